#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/fwd.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "uikit/entity/entity.h"

namespace quillon::uikit {
class App;
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// A main window's assistant: the hub every main window builds and keeps, the copy of the
// hub's status the window draws from, and the program-wide hub the rest of the program
// talks to, which is the hub of the newest main window still open.
namespace quillon::app::window::assistant {

using WindowCx = uikit::Ctx<QuillonWindow>;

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

// The window's entry in the program's list of open windows' hubs: leaving it, when the
// window goes, hands the program-wide hub on to the newest window still open.
class HubListing {
public:
    HubListing(uikit::App& app, uikit::WeakHandle<ai::AiHub> hub) : app_(&app), hub_(std::move(hub)) {}
    HubListing(const HubListing&) = delete;
    HubListing& operator=(const HubListing&) = delete;
    ~HubListing();

private:
    uikit::App* app_;
    uikit::WeakHandle<ai::AiHub> hub_;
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
    std::unique_ptr<HubListing> listing;
    std::optional<uikit::Handle<ai::AiHub>> hub;  // none only while the window is being built
    AiHubStatus status;                           // 0 in every byte until the first copy
    uikit::Subscription hub_watch;
    // The panel beside the file lists: its chat view, made by the first opening and kept
    // for the window's life; whether it is shown and at its wide size; the openings so
    // far, which name its entrance animation; and the window's hold on the view's events.
    std::optional<uikit::Handle<ai::ChatView>> chat_view;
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

// The program-wide hub: the hub of the newest main window still open, none once every
// main window has closed. Replaced as a whole, never removed.
struct AiHubGlobal {
    std::optional<uikit::Handle<ai::AiHub>> hub;
};

// The program-wide hub, when a main window is open.
std::optional<uikit::Handle<ai::AiHub>> global_ai_hub(uikit::App& app);

// Builds the window's hub (with the settings record and the knowledge set-up every hub of
// the same settings file shares, and the program's icon fetches), makes it the
// program-wide hub, watches it, links it to the window and sets its knowledge up. The
// window's status stays 0 until `read_hub_status`.
void create_window_hub(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The hub's observer: copies its status into the window (the AI switch into the window's
// settings record, which is not saved), offers the assistant tour when the assistant
// has just become available, tells the tour that the assistant is on, and redraws.
void sync_from_ai_hub(QuillonWindow& w, const uikit::Handle<ai::AiHub>& hub, WindowCx& cx);
// The first copy, made while the window is built.
void read_hub_status(QuillonWindow& w, WindowCx& cx);

// The state byte as last copied: kAssistantOn while the assistant is on, else 0.
std::uint8_t assistant_state(const QuillonWindow& w);

// The hub follows the window's look and redraws.
void hand_look_to_hub(QuillonWindow& w, WindowCx& cx);
// The hub follows the AI switch: switched off it stops its answer and drops its runtime.
void hand_switch_to_hub(QuillonWindow& w, bool on, WindowCx& cx);

// The settings page's two settings that the hub keeps in ai.toml: the privacy mode and
// the knowledge default, each stored as the value sent.
void apply_ai_setting(QuillonWindow& w, const settings::SettingChoice& update, WindowCx& cx);

// The settings page's Make Default on a provider row.
void make_default_provider(QuillonWindow& w, std::string id, WindowCx& cx);

}  // namespace quillon::app::window::assistant
