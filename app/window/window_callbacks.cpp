/*
 * Lets code outside a main window act on it through a WindowRef, which may outlive the window.
 * Each call that changes a window enters it through update(), does its work on the window entity,
 * and in most cases turns a pending redraw request into a notify before leaving. Calls that need
 * the update context for their work call update() themselves, since on_window keeps the context to
 * itself. Raising a window goes through the platform instead, outside any update.
 */
#include "app/window/window_callbacks.h"

#include <algorithm>
#include <utility>

#include "app/ai/panel.h"
#include "app/ai/settings_tool.h"
#include "app/browse/browser.h"
#include "app/scan/navigation.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "core/path.h"

namespace quillon::app::window {
namespace {

// Runs `fn(window entity, platform window)` in an update of the window and redraws it
// when `fn` asked; nothing when the window is gone.
template <typename F>
void on_window(uikit::App& app, const WindowRef& window, F&& fn) {
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
        // fn runs first, because the redraw request read on the next line is the one it may have
        // made.
        fn(w, platform_window);
        if (w.take_redraw()) cx.notify();
    });
}

}  // namespace

void show_items(uikit::App& app, const WindowRef& window, const std::filesystem::path& folder,
                const std::vector<std::string>& names, TakeFocus focus) {
    on_window(app, window, [&](QuillonWindow& w, uikit::Window& platform_window) {
        browse::show_items_in_folder(app::window::hosts::browse_host(w).ref(), folder, names);
        // With any other value the keyboard focus stays where it was, and only the listing
        // changes.
        if (focus == TakeFocus::yes) platform_window.focus(w.focus);
        w.redraw();
    });
}

void show_assistant_settings(uikit::App& app, const WindowRef& window) {
    const auto shown =
        window.update(app, [](QuillonWindow& w, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
            window::show_settings_page(w, platform_window, cx);
        });
    // The result is empty when the window is gone, so nothing is activated then. Activation waits
    // until the update has ended.
    if (shown) app.platform().activate(window.id());
}

void show_update_notice(uikit::App& app, const WindowRef& window, std::string text) {
    on_window(app, window, [&](QuillonWindow& w, uikit::Window&) {
        // Replaces whatever the result line said before.
        w.status_message = std::move(text);
        w.redraw();
    });
}

void dock_open(uikit::App& app, const WindowRef& window, DockLine line) {
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
        commands::on_dock_open(w, line, cx);
        w.redraw();
        if (w.take_redraw()) cx.notify();
    });
}

void start_folder_task(uikit::App& app, const WindowRef& window, std::uint8_t kind, std::filesystem::path folder) {
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
        // No redraw is forced here: the window is notified only if something asked for it.
        ai::start_folder_task(hosts::ai_host(w, cx).ref(), kind, std::move(folder));
        if (w.take_redraw()) cx.notify();
    });
}

void reveal(uikit::App& app, const WindowRef& window, std::filesystem::path path) {
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
        // The page is switched by a toggle, so it is called only when the page is open; otherwise
        // it would open the settings over the revealed item.
        if (w.settings_open) window::toggle_settings(w, platform_window, cx);
        browse::reveal_in_folder(app::window::hosts::browse_host(w).ref(), path);
        w.redraw();
        if (w.take_redraw()) cx.notify();
    });
}

void answer_settings_proposal(uikit::App& app, const WindowRef& window, std::uint8_t answer) {
    (void)window.update(app, [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
        ::quillon::app::ai::answer_settings_card(hosts::ai_host(w, cx).ref(), answer);
    });
}

void bring_to_front(uikit::App& app, const WindowRef& window) {
    // Looks the id up first, so a window closed in the meantime is not passed to the platform.
    if (app.window(window.id())) app.platform().activate(window.id());
}

std::vector<WindowRef> main_windows(uikit::App& app) {
    std::vector<WindowRef> out;
    for (const uikit::AnyWindowHandle& any : app.windows()) {
        // Windows whose root is of another type are left out.
        if (!any.root<window::QuillonWindow>(app)) continue;
        const WindowRef handle(any.id());
        const uikit::Window* window = app.window(any.id());
        // The active window goes to the front, the others keep the app's order: 1, 2, 3 with 3
        // active gives 3, 1, 2. With none active the order is unchanged, so callers must not take
        // the first entry for the active one.
        if (window && window->is_active())
            out.insert(out.begin(), handle);
        else
            out.push_back(handle);
    }
    return out;
}

}  // namespace quillon::app::window
