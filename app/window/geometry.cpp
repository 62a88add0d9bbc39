/*
 * Keeps the main window's place, size and state in the settings, and writes its panes and tabs to
 * the session file when the window goes away. Each change of the bounds raises a generation and
 * starts its own delayed task. Only the task whose generation is still the newest saves, so a long
 * drag ends in one save instead of one per step. The delayed and the closing save share the same
 * comparison with the stored geometry.
 */
#include "app/window/geometry.h"

#include <algorithm>
#include <cstdint>

#include "app/settings/session.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_store.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::window {
namespace {

using State = uikit::WindowOptions::State;

// Stores the geometry in the settings and writes them, unless they hold exactly that
// already. A NaN never equals itself, so it always counts as a change.
void remember_geometry(QuillonWindow& window, const settings::WindowGeometry& geometry) {
    const std::optional<settings::WindowGeometry>& saved = settings::settings_store().settings().window;
    if (saved && *saved == geometry) return;
    // Saved as the window saves its settings: a window without a settings file keeps the
    // geometry in memory.
    settings::save_settings(
        window, [&](settings::Settings& settings) { settings.window = geometry; }, settings::LiveViewValues::left_out);
}

// Hands in the saved geometry as well, because a maximised or full-screen window takes its normal
// rectangle from there.
settings::WindowGeometry current_geometry(uikit::Window& platform_window) {
    return geometry_to_remember(platform_window.bounds(), platform_window.is_maximized(),
                                settings::settings_store().settings().window);
}

// The folder of a tab of the window, wherever its state is held.
const std::filesystem::path* tab_folder(const QuillonWindow& window, std::uint64_t id) {
    // The current tab's state sits in window.tab and that of the rest in other_tabs, so both
    // places are searched. Null means that neither holds the id. The pointer reaches into the
    // window's state, so use it before the tabs change.
    if (window.tab.id == id) return &window.tab.folder;
    const auto found = std::ranges::find(window.other_tabs, id, &scan::TabState::id);
    return found == window.other_tabs.end() ? nullptr : &found->folder;
}

}  // namespace

settings::WindowGeometry geometry_to_remember(const uikit::WindowBounds& bounds, bool maximized,
                                              const std::optional<settings::WindowGeometry>& saved) {
    settings::WindowState state = settings::WindowState::windowed;
    if (bounds.state == State::Fullscreen)
        state = settings::WindowState::fullscreen;
    else if (bounds.state == State::Maximized || maximized)
        state = settings::WindowState::maximized;

    settings::WindowGeometry geometry{bounds.bounds.origin.x, bounds.bounds.origin.y, bounds.bounds.size.width,
                                      bounds.bounds.size.height, state};
    // With 800 by 600 at 100, 100 saved, a window maximised to 1920 by 1080 at 0, 0 is remembered
    // as maximised but still 800 by 600 at 100, 100. Storing the large rectangle would lose the
    // normal one.
    if (state != settings::WindowState::windowed && saved) {
        geometry.x = saved->x;
        geometry.y = saved->y;
        geometry.width = saved->width;
        geometry.height = saved->height;
    }
    return geometry;
}

uikit::Task<void> save_window_geometry_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                            uikit::WindowId window_id, std::uint64_t generation,
                                            settings::WindowGeometry geometry) {
    co_await acx.timer(kGeometrySaveDelay);
    // The window may close during the wait. This checks the platform window, while the weak handle
    // in the update covers the entity.
    if (!acx.app().window(window_id)) co_return;
    (void)acx.update(weak, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>&) {
        // A later change has its own task.
        if (w.platform->bounds_generation == generation) remember_geometry(w, geometry);
    });
}

void on_window_bounds_changed(QuillonWindow& window, uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    const std::uint64_t generation = ++window.platform->bounds_generation;
    // Read now and not after the wait: each task carries the bounds of its own change, and the
    // newest task therefore carries the last ones.
    const settings::WindowGeometry geometry = current_geometry(platform_window);
    const uikit::WindowId window_id = platform_window.id();
    cx.spawn([=](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return save_window_geometry_task(std::move(weak), acx, window_id, generation, geometry);
      }).detach();
}

void observe_window_bounds(uikit::Window& platform_window, uikit::Ctx<QuillonWindow>& cx) {
    // The observer holds the window weakly, so registering it does not keep the window alive; a
    // change that arrives after the window is gone does nothing.
    platform_window.observe_bounds([weak = cx.weak_handle()](uikit::Window& changed) {
        if (auto strong = weak.upgrade())
            changed.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
                on_window_bounds_changed(w, changed, wcx);
            });
    });
}

void save_session(QuillonWindow& window, uikit::Window& platform_window) {
    remember_geometry(window, current_geometry(platform_window));

    const auto path = settings::session_path_for(window.settings_path);
    if (!path) return;
    settings::Session session;
    for (const browse::Pane& pane : window.panes) {
        // A pane lists its tabs by id, so each id is turned into its folder here, in the pane's
        // order.
        settings::SessionPane& saved = session.panes.emplace_back();
        for (std::uint64_t id : pane.tabs)
            if (const std::filesystem::path* folder = tab_folder(window, id)) saved.tabs.push_back(*folder);
        saved.active = pane.active;
    }
    session.focused = window.focused_pane;
    session.share = window.split_share;
    settings::write_session(*path, session);
}

}  // namespace quillon::app::window
