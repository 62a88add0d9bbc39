/*
 * Copies a chosen picture and applies it as wallpaper in a background job, then returns to the
 * window to write the result line. The job hands back one `Outcome`, which carries both the error
 * text and whether the desktop refused the change.
 */
#include "app/window/secondary/wallpaper_window.h"

#include "app/desktop/wallpaper.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/utf8.h"

namespace quillon::app::window::secondary {
namespace {

using desktop::apply_wallpaper;
using desktop::prepare_wallpaper_copy;
using desktop::wallpaper_folder;
using desktop::wallpaper_report;

using window::QuillonWindow;

// `refused` can be true only together with an error in `result`; failures before the apply step
// leave it false.
struct Outcome {
    std::expected<void, std::string> result;
    bool refused = false;
};

Outcome set_picture(const std::filesystem::path& picture, bool lock_screen) {
    auto folder = wallpaper_folder();
    if (!folder) return {std::unexpected(folder.error()), false};
    auto copy = prepare_wallpaper_copy(picture, *folder);
    if (!copy) return {std::unexpected(copy.error()), false};
    // The desktop's tools run here too, off the UI thread; the result line follows them.
    auto applied = apply_wallpaper(*copy, lock_screen);
    if (applied) return {{}, false};
    // A refusal is recognised by its error kind or by the lowercase word "policy" in its text, so
    // "blocked by policy" counts and "Policy error" alone doesn't.
    const bool refused =
        applied.error().kind == ErrorKind::PermissionDenied || applied.error().text.find("policy") != std::string::npos;
    return {std::unexpected(applied.error().text), refused};
}

}  // namespace

void start_wallpaper_task(QuillonWindow&, WindowCx& cx, std::vector<std::filesystem::path> paths, bool lock_screen) {
    if (paths.empty()) return;
    std::filesystem::path picture = std::move(paths.back());
    // A path ending in a slash has no file name and gives an empty item. The name is taken here
    // because `picture` is moved into the task below.
    std::string item = picture.has_filename() ? lossy_utf8(picture.filename().native()) : std::string();
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle(), picture = std::move(picture), item = std::move(item),
               lock_screen](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto job = app.background().spawn([picture, lock_screen] { return set_picture(picture, lock_screen); });
           Outcome outcome = co_await job;
           (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
               w.status_message = wallpaper_report(w.catalog, item, lock_screen, outcome.result, outcome.refused);
               wcx.notify();
           });
       })
        .detach();
}

}  // namespace quillon::app::window::secondary
