/*
 * Runs a picture request for the window without blocking it: the last path is taken at once, a
 * background job copies the picture and runs the desktop's tools, and the outcome then becomes the
 * window's status message. The task owns its copies of the path and item name and reaches the
 * window only through a weak handle, so it does not keep a closed window alive.
 */
#include "app/desktop/wallpaper_window.h"

#include "app/desktop/wallpaper.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/utf8.h"

namespace quillon::app::desktop {
namespace {

using window::QuillonWindow;

std::string with_item(std::string text, std::string_view item) {
    constexpr std::string_view kItem = "{item}";
    if (auto at = text.find(kItem); at != std::string::npos) text.replace(at, kItem.size(), item);
    return text;
}

struct Outcome {
    std::expected<void, std::string> result;
    bool refused = false;
};

// Stops at the first step that fails. Only a failure of the last step can count as refused,
// because the earlier ones concern the copy, not the desktop.
Outcome set_picture(const std::filesystem::path& picture, bool lock_screen) {
    auto folder = wallpaper_folder();
    if (!folder) return {std::unexpected(folder.error()), false};
    auto copy = prepare_wallpaper_copy(picture, *folder);
    if (!copy) return {std::unexpected(copy.error()), false};
    // The desktop's tools run here too, off the UI thread; the result line follows them.
    auto applied = apply_wallpaper(*copy, lock_screen);
    if (applied) return {{}, false};
    // The text is searched for "policy" exactly as spelled here, in lower case.
    const bool refused =
        applied.error().kind == ErrorKind::PermissionDenied || applied.error().text.find("policy") != std::string::npos;
    return {std::unexpected(applied.error().text), refused};
}

}  // namespace

std::string wallpaper_report(const settings::CopyCatalog& catalog, std::string_view item, bool lock_screen,
                             const std::expected<void, std::string>& outcome, bool refused) {
    if (outcome)
        return with_item(settings::copy_text(catalog, "wallpaper", lock_screen ? "lock_done" : "desktop_done"), item);
    if (lock_screen && refused) return settings::copy_text(catalog, "wallpaper", "lock_refused");
    QLOG_WARN("quillon::wallpaper", "wallpaper {}: {}", item, outcome.error());
    return with_item(settings::copy_text(catalog, "wallpaper", "failed"), item);
}

void start_wallpaper_task(QuillonWindow&, WindowCx& cx, std::vector<std::filesystem::path> paths, bool lock_screen) {
    if (paths.empty()) return;
    std::filesystem::path picture = std::move(paths.back());
    // Made before the path moves into the task. A path ending in a slash has no file name and
    // gives an empty item.
    std::string item = picture.has_filename() ? lossy_utf8(picture.filename().native()) : std::string();
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle(), picture = std::move(picture), item = std::move(item),
               lock_screen](uikit::AsyncCtx acx) -> uikit::Task<void> {
           // The job gets its own copy of the path, and the coroutine resumes with the finished
           // outcome.
           auto job = app.background().spawn([picture, lock_screen] { return set_picture(picture, lock_screen); });
           Outcome outcome = co_await job;
           (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
               w.status_message = wallpaper_report(w.catalog, item, lock_screen, outcome.result, outcome.refused);
               wcx.notify();
           });
       })
        .detach();
}

}  // namespace quillon::app::desktop
