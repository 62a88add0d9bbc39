#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/startup/host/startup_host.h"
#include "uikit/fwd.h"

// The window's side of the start, as the program's entry hands it to the start routine,
// and the application's own handlers of the menu and key actions that no window listener
// took: About, CheckForUpdates, OpenWebsite, Hide, HideOthers, ShowAll, DockOpen and Quit.
namespace quillon::app::window::hosts {

// Where the update check asked for by the user goes; the release service by default.
struct AppActionOptions {
    std::function<void(uikit::App&)> start_user_update_check;
};

// Registers the eight handlers with the application's keymap, once at start.
void register_app_actions(uikit::App& app, AppActionOptions options = {});

class WindowStartupHost final : public startup::host::StartupHost {
public:
    // ---- startup: the main windows, the application's actions and the first window's slot
    std::optional<uikit::WindowId> open_main_window(uikit::App& app,
                                                    std::optional<std::filesystem::path> folder) override;
    std::vector<uikit::WindowId> main_windows(uikit::App& app) override;
    void show_items(uikit::App& app, uikit::WindowId window, const std::filesystem::path& folder,
                    const std::vector<std::string>& names, bool take_focus) override;
    void register_app_actions(uikit::App& app) override;
    [[noreturn]] void report_startup_failure(std::string_view error) override;
    void fill_startup_slot(startup::host::FirstWindowStart start,
                           const startup::host::StartSortWarmUp& start_sort) override;
    void clear_startup_slot() override;
};

// The one host of the process; it holds nothing, so it serves every start and every test.
startup::host::StartupHost& startup_host();

}  // namespace quillon::app::window::hosts
