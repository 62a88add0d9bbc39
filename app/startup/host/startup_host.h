#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan/fwd.h"
#include "uikit/app.h"

namespace quillon::app::settings {
struct Settings;
}  // namespace quillon::app::settings

// The window's side of the start as the start routine and the open requests see it: the
// main windows they open and show items in, the application's own actions, and the first
// main window's warm-ups and start-up slot. The program's entry hands one in
// (app/window/hosts/startup_host.h); the start never sees the window itself. Main thread
// only.
namespace quillon::app::startup::host {

struct FirstWindowStart;  // app/startup/host/first_window_start.h

// Starts the scan and sort of the start folder with the loaded settings.
using StartSortWarmUp = std::function<std::shared_ptr<scan::SortWarmUp>(const std::filesystem::path& folder,
                                                                        const settings::Settings& settings)>;

class StartupHost {
public:
    virtual ~StartupHost() = default;

    // ---- startup: the main windows, the application's actions and the first window's slot
    // Opens a main window on `folder` (none: the window chooses); nothing when none was made.
    virtual std::optional<uikit::WindowId> open_main_window(uikit::App& app,
                                                            std::optional<std::filesystem::path> folder) = 0;
    // The main windows open now: the active one first, then the others in window order.
    virtual std::vector<uikit::WindowId> main_windows(uikit::App& app) = 0;
    // Shows the folder in that main window with the named items selected, the window's
    // focus handle taking the keyboard focus afterwards when `take_focus`.
    virtual void show_items(uikit::App& app, uikit::WindowId window, const std::filesystem::path& folder,
                            const std::vector<std::string>& names, bool take_focus) = 0;
    // Registers the application's own handlers of the menu and key actions, once at start.
    virtual void register_app_actions(uikit::App& app) = 0;
    // Logs the error, shows the start-up failure dialog and ends the process with code 1.
    [[noreturn]] virtual void report_startup_failure(std::string_view error) = 0;
    // Starts the first main window's warm-ups (its icons, then state.toml and the probe,
    // then `start_sort` on the start folder) and leaves them with `start` in its slot.
    virtual void fill_startup_slot(FirstWindowStart start, const StartSortWarmUp& start_sort) = 0;
    // Empties the slot, stopping and joining the warm-ups a record no window took started.
    virtual void clear_startup_slot() = 0;
};

}  // namespace quillon::app::startup::host
