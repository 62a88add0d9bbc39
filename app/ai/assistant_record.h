#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/fwd.h"
#include "app/settings/keybinding_types.h"
#include "app/window/fwd.h"
#include "uikit/entity/entity.h"

namespace quillon::app::window::assistant {
class HubListing;
}  // namespace quillon::app::window::assistant

// A main window's assistant as the window keeps it: its hub, the copy of the hub's status
// the window draws from, the panel beside the file lists and the assistant's hand-offs to
// the next frame. The main window builds and links the hub (app/window/assistant).
namespace quillon::app::ai {

// The state byte while the assistant is on; it is 0 otherwise.
inline constexpr std::uint8_t kAssistantOn = 2;

// What the window reads of its hub, as its observer last copied it.
struct AiHubStatus {
    std::uint8_t state = 0;  // kAssistantOn while the assistant is on, else 0
    std::uint8_t privacy_mode = 0;
    std::uint8_t knowledge_default = 0;
    std::uint8_t enabled = 0;

    bool operator==(const AiHubStatus&) const = default;
};

// One item to open the rename review for, and the name proposed for it.
struct RenameReviewRequest {
    std::filesystem::path item;
    std::optional<std::string> proposed;
    friend bool operator==(const RenameReviewRequest&, const RenameReviewRequest&) = default;
};

// The window's assistant: its hub and the status as the window last copied it, and the
// hand-offs between the assistant and the window.
struct AssistantRecord {
    std::unique_ptr<app::window::assistant::HubListing> listing;
    std::optional<uikit::Handle<AiHub>> hub;  // none only while the window is being built
    AiHubStatus status;                       // 0 in every byte until the first copy
    uikit::Subscription hub_watch;
    // The panel beside the file lists: its chat view, made by the first opening and kept
    // for the window's life; whether it is shown and at its wide size; the openings so
    // far, which name its entrance animation; and the window's hold on the view's events.
    std::optional<uikit::Handle<ChatView>> chat_view;
    bool panel_open = false;
    bool panel_expanded = false;
    std::uint64_t panel_openings = 0;
    uikit::Subscription chat_view_events;
    // A command the assistant left for the next frame to run; command byte kNoCommand: none.
    settings::BindingCode pending_action = settings::kNoCommand;
    // An item the assistant proposed renaming, with the proposed name (none: no
    // proposal), for the next frame to open the rename review of.
    std::optional<RenameReviewRequest> pending_rename_review;
};

// The state byte as last copied: kAssistantOn while the assistant is on, else 0.
std::uint8_t assistant_state(const app::window::QuillonWindow& w);

}  // namespace quillon::app::ai
