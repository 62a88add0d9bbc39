/*
 * Two detached coroutines and one visibility callback feed a window's state. The callback writes
 * platform->hidden, and folder_refresh_pass reads it with the folder_sizes setting before it asks
 * for changed paths. The refresh loop repeats for as long as its update reaches the window; the
 * icon task runs once, preparing images in the background and storing them in chrome->icons inside
 * an update.
 */
#include "app/window/state_tasks.h"

#include <chrono>
#include <expected>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/window/chrome_record.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::window {

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLog = "quillon::state";
constexpr uikit::Duration kFolderRefreshEvery = 20s;
constexpr uikit::Duration kOtherThemeIconsAfter = 250ms;

void spawn_folder_refresh(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak) {
    app.spawn([weak](uikit::AsyncCtx acx) -> uikit::Task<void> {
           // The timer comes first, so the first pass runs 20 s after the start. An update without
           // a value means the window is gone and ends the loop.
           for (bool alive = true; alive;) {
               co_await acx.timer(kFolderRefreshEvery);
               alive = acx.update(weak,
                                  [](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                                      folder_refresh_pass(w);
                                      if (w.take_redraw()) cx.notify();
                                  })
                           .has_value();
           }
       })
        .detach();
}

void spawn_other_theme_icons(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, bool dark) {
    app.spawn([&app, weak, dark](uikit::AsyncCtx acx) -> uikit::Task<void> {
           co_await acx.timer(kOtherThemeIconsAfter);
           auto job = app.background().spawn([dark] { return settings::icons::prepare_icons(dark); });
           std::expected<settings::icons::IconImages, settings::icons::IconPrepError> prepared = co_await job;
           if (!prepared) {
               QLOG_WARN(kLog, "icon preparation: {}", prepared.error().text);
               co_return;
           }
           (void)acx.update(weak, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>&) {
               // Images under a key already present are replaced; other keys stay.
               for (auto& [key, image] : *prepared) w.chrome->icons.insert_or_assign(key, std::move(image));
           });
       })
        .detach();
}

}  // namespace

void folder_refresh_pass(QuillonWindow& w) {
    if (w.platform->hidden || !w.settings.folder_sizes) return;
    browse::folder_sizes::refresh_changed_paths(w, w.browse->folder_size_state);
}

void start_window_state_tasks(QuillonWindow& w, uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    const auto weak = cx.weak_handle();
    window.observe_visibility([&app, weak](uikit::Window&, bool hidden) {
        if (auto strong = weak.upgrade())
            app.update(*strong, [&](QuillonWindow& w, auto&) { w.platform->hidden = hidden; });
    });
    // A dark window passes false here, any other theme true, so the icons prepared are those not
    // on screen.
    spawn_other_theme_icons(app, weak, w.theme != settings::Theme::dark);
    spawn_folder_refresh(app, weak);
}

}  // namespace quillon::app::window
