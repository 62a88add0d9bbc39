#include "app/window/hosts/startup_host.h"

#include <optional>
#include <utility>

#include "app/desktop/update.h"
#include "app/settings/copy.h"
#include "app/settings/state_file.h"
#include "app/startup/host/first_window_start.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/main_window.h"
#include "app/window/secondary/about.h"
#include "app/window/startup_record.h"
#include "app/window/startup_slot.h"
#include "app/window/startup_warm_up.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_listeners.h"
#include "core/log.h"
#include "uikit/app.h"
#include "uikit/input/keymap.h"

namespace quillon::app::window::hosts {
namespace {

constexpr std::string_view kLog = "quillon::actions";

// The first main window in the framework's window order.
std::optional<window::WindowRef> first_main_window(uikit::App& app) {
    for (const uikit::AnyWindowHandle& handle : app.windows())
        if (handle.root<window::QuillonWindow>(app)) return window::WindowRef(handle.id());
    return std::nullopt;
}

void open_from_dock(const window::commands::DockOpen& action, uikit::App& app) {
    std::optional<window::WindowRef> main = first_main_window(app);
    if (!main) {
        (void)window::open_main_window(app, std::nullopt);
        main = first_main_window(app);
    }
    if (!main) return;
    app.platform().activate(main->id());
    // A window that closed meanwhile runs nothing: the line is dropped without a word.
    window::dock_open(app, *main, action.target);
}

// Quit where no window listener took it (the About window has the focus, say): the work of
// the main windows must not be cut off, so the first one's gate asks, as its own Quit does.
void quit(uikit::App& app) {
    const std::optional<window::WindowRef> main = first_main_window(app);
    if (!main) {
        app.quit();
        return;
    }
    const auto ran =
        main->update(app, [&](window::QuillonWindow& w, uikit::Window& platform_window,
                              uikit::Ctx<window::QuillonWindow>& cx) { window::on_quit(w, platform_window, cx); });
    if (!ran) {
        app.quit();
        return;
    }
    // The gate's dialog, when it asks, is in that window: it comes forward.
    if (!app.is_quitting()) app.platform().activate(main->id());
}

}  // namespace

void register_app_actions(uikit::App& app, AppActionOptions options) {
    if (!options.start_user_update_check)
        options.start_user_update_check = [](uikit::App& a) { desktop::start_update_check(a, false); };
    uikit::Keymap& keymap = uikit::keymap(app);
    keymap.on_action<window::commands::About>(
        [](const window::commands::About&, uikit::App& a) { window::secondary::open_about_window(a); });
    keymap.on_action<window::commands::CheckForUpdates>(
        [start = std::move(options.start_user_update_check)](const window::commands::CheckForUpdates&, uikit::App& a) {
            window::secondary::open_about_window(a);
            start(a);
        });
    keymap.on_action<window::commands::OpenWebsite>([](const window::commands::OpenWebsite&, uikit::App& a) {
        if (auto opened = a.open_url(settings::kMakerWebsite); !opened)
            QLOG_DEBUG(kLog, "the web site did not open: {}", opened.error());
    });
    // The Linux desktop has no application hiding: these three are the menu's, and do nothing.
    keymap.on_action<window::commands::Hide>([](const window::commands::Hide&, uikit::App&) {});
    keymap.on_action<window::commands::HideOthers>([](const window::commands::HideOthers&, uikit::App&) {});
    keymap.on_action<window::commands::ShowAll>([](const window::commands::ShowAll&, uikit::App&) {});
    keymap.on_action<window::commands::DockOpen>(open_from_dock);
    keymap.on_action<window::commands::Quit>([](const window::commands::Quit&, uikit::App& a) { quit(a); });
}

// ---- startup: the main windows, the application's actions and the first window's slot

std::optional<uikit::WindowId> WindowStartupHost::open_main_window(uikit::App& app,
                                                                   std::optional<std::filesystem::path> folder) {
    const std::optional<MainWindowHandle> opened = window::open_main_window(app, std::move(folder));
    if (!opened) return std::nullopt;
    return opened->id();
}

std::vector<uikit::WindowId> WindowStartupHost::main_windows(uikit::App& app) {
    std::vector<uikit::WindowId> ids;
    for (const WindowRef& handle : window::main_windows(app)) ids.push_back(handle.id());
    return ids;
}

void WindowStartupHost::show_items(uikit::App& app, uikit::WindowId window, const std::filesystem::path& folder,
                                   const std::vector<std::string>& names, bool take_focus) {
    window::show_items(app, WindowRef(window), folder, names, take_focus ? TakeFocus::yes : TakeFocus::no);
}

void WindowStartupHost::register_app_actions(uikit::App& app) {
    hosts::register_app_actions(app);
}

void WindowStartupHost::report_startup_failure(std::string_view error) {
    window::report_startup_failure(error);
}

void WindowStartupHost::fill_startup_slot(startup::host::FirstWindowStart start,
                                          const startup::host::StartSortWarmUp& start_sort) {
    auto icons = start_icon_warm_up(start.settings.theme == settings::Theme::dark);
    StateWarmUp state_warm_up = start_state_warm_up(settings::state_path_for(start.settings_file));
    auto sort_warm_up = start_sort(start.start_folder, start.settings);
    window::fill_startup_slot(StartupRecord{std::move(start.settings), std::move(start.settings_file),
                                            std::move(start.settings_set_aside), std::move(start.start_folder),
                                            std::move(start.session), std::move(state_warm_up.state_document),
                                            std::move(sort_warm_up), std::move(icons), std::move(state_warm_up.probe)});
}

void WindowStartupHost::clear_startup_slot() {
    window::clear_startup_slot();
}

startup::host::StartupHost& startup_host() {
    static WindowStartupHost host;
    return host;
}

}  // namespace quillon::app::window::hosts
