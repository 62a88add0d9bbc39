#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/fwd.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

namespace quillon::app::settings {
enum class CommandId : std::uint8_t;
}  // namespace quillon::app::settings

namespace quillon::app::ai {
namespace hub {
struct HubWindowLink;
struct SharedAiSettings;
}  // namespace hub
namespace knowledge {
struct KnowledgeHookup;
}  // namespace knowledge
}  // namespace quillon::app::ai

// A main window's assistant as the window keeps it: its hub, the copy of the hub's status
// the window draws from, the panel beside the file lists and the assistant's hand-offs to
// the next frame; and the hubs of the open main windows, in the order the windows opened,
// with the program-wide hub the rest of the program talks to, which is the hub of the
// newest main window still open. The main window builds and links the hub
// (app/window/hosts/assistant.h).
namespace quillon::app::ai {

// A main window's entry in the program's list of open windows' hubs: leaving it, when the
// window goes, hands the program-wide hub on to the newest window still open.
class HubListing {
public:
    HubListing(uikit::App& app, uikit::WeakHandle<hub::AiHub> hub) : app_(&app), hub_(std::move(hub)) {}
    HubListing(const HubListing&) = delete;
    HubListing& operator=(const HubListing&) = delete;
    ~HubListing();

private:
    uikit::App* app_;
    uikit::WeakHandle<hub::AiHub> hub_;
};

// The program-wide hub: the hub of the newest main window still open, none once every
// main window has closed. Replaced as a whole, never removed.
struct AiHubGlobal {
    std::optional<uikit::Handle<hub::AiHub>> hub;
};

// The program-wide hub, when a main window is open.
std::optional<uikit::Handle<hub::AiHub>> global_ai_hub(uikit::App& app);

// The settings record of the hubs already open for the same settings file; none when no
// such hub is open, and the new hub then makes the record the next ones share.
std::shared_ptr<hub::SharedAiSettings> open_hubs_settings(uikit::App& app,
                                                          const std::optional<std::filesystem::path>& settings_path);

// The knowledge set-up of the hubs already open for the same settings file, which is the
// process's: one service session and one local indexer for all of them. None when no
// such hub is open.
std::shared_ptr<knowledge::KnowledgeHookup> open_hubs_knowledge(
    uikit::App& app, const std::optional<std::filesystem::path>& settings_path);

// The main window `hub` acts through: its own while that is open; once it has closed,
// the newest main window still open, to which the hub's link then moves. With no main
// window open, the link as it is (a closed window runs nothing). Not called from inside
// an update of `hub`.
std::optional<hub::HubWindowLink> live_hub_window(uikit::App& app, const uikit::Handle<hub::AiHub>& hub);

// Lists a new window's hub last among the open ones and makes it the program-wide hub;
// the listing returned takes it off the list when it goes.
std::unique_ptr<HubListing> list_window_hub(uikit::App& app, const uikit::Handle<hub::AiHub>& hub);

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
// hand-offs between the assistant and the window. An entity the window owns
// (app/window/state.h): the assistant's tasks update it through their link and ask the
// window for the rest with its events (app/ai/ai_events.h).
struct AssistantRecord {
    std::unique_ptr<HubListing> listing;
    std::optional<uikit::Handle<hub::AiHub>> hub;  // none only while the window is being built
    AiHubStatus status;                            // 0 in every byte until the first copy
    uikit::Subscription hub_watch;
    // The panel beside the file lists: its chat view, made by the first opening and kept
    // for the window's life; whether it is shown and at its wide size; the openings so
    // far, which name its entrance animation; and the window's hold on the view's events.
    std::optional<uikit::Handle<ChatView>> chat_view;
    bool panel_open = false;
    bool panel_expanded = false;
    std::uint64_t panel_openings = 0;
    uikit::Subscription chat_view_events;
    // A command the assistant left for the next frame to run.
    std::optional<settings::CommandId> pending_action;
    // An item the assistant proposed renaming, with the proposed name (none: no
    // proposal), for the next frame to open the rename review of.
    std::optional<RenameReviewRequest> pending_rename_review;
};

// The state byte as last copied: kAssistantOn while the assistant is on, else 0.
std::uint8_t assistant_state(const AssistantRecord& assistant);

}  // namespace quillon::app::ai
