#pragma once

#include <functional>

#include "uikit/fwd.h"

// The application's own handlers of the menu and key actions that no window listener took:
// About, CheckForUpdates, OpenWebsite, Hide, HideOthers, ShowAll, DockOpen and Quit.
namespace quillon::app::startup {

// Where the update check asked for by the user goes; the release service by default.
struct AppActionOptions {
    std::function<void(uikit::App&)> start_user_update_check;
};

// Registers the eight handlers with the application's keymap, once at start.
void register_app_actions(uikit::App& app, AppActionOptions options = {});

}  // namespace quillon::app::startup
