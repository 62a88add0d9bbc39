#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/ai/assistant_record.h"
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

// The window's assistant record, with the assistant's area (app/ai/assistant_record.h).
using ai::AiHubStatus;
using ai::assistant_state;
using ai::AssistantRecord;
using ai::kAssistantOn;
using ai::RenameReviewRequest;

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
