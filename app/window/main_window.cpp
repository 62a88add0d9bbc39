/*
 * Works out where a main window goes, opens it, and deals with the case that it cannot be opened.
 * open_main_window turns the folder into start paths and hands them to open_main_window_with,
 * which takes its placement from the saved geometry and the current displays and builds the
 * window's root entity in the callback given to open_window. On failure, whether a main window was
 * open beforehand decides between ending the process and returning nothing; both ways log the
 * error and build their message with startup_failure_text.
 */
#include "app/window/main_window.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/settings/copy.h"
#include "app/settings/icons/logo.h"
#include "app/settings/logging/log_writer.h"
#include "app/settings/settings.h"
#include "app/settings/shared_copy.h"
#include "app/settings/start_paths.h"
#include "app/startup/perf/perf.h"
#include "app/window/startup_record.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "core/log.h"
#include "core/sys/memory.h"
#include "core/sys/thread.h"
#include "core/utf8.h"
#include "linux/exec.h"

namespace quillon::app::window {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "quillon";

// Negative when the two spans do not touch. A window at x 1850, 800 wide, on a display from 0 to
// 1920 gives min(2650, 1920) - max(1850, 0) = 70.
float overlap(float a_start, float a_length, float b_start, float b_length) {
    return std::min(a_start + a_length, b_start + b_length) - std::max(a_start, b_start);
}

// The saved geometry: from the start-up's record while it is there, else read afresh.
std::optional<settings::WindowGeometry> saved_geometry() {
    if (auto settings = peek_startup_settings()) return settings->window;
    const settings::StartPaths paths = settings::start_paths();
    if (!paths.settings_file || paths.settings_file->empty()) return std::nullopt;
    settings::Settings settings;
    settings::load_settings(settings, *paths.settings_file);
    return settings.window;
}

}  // namespace

WindowPlacement window_placement(const std::optional<settings::WindowGeometry>& saved,
                                 std::span<const uikit::Display> displays) {
    if (!saved) return {};
    // The raised size is also the one tested against the displays below: a saved 600 x 400 is
    // tested and opened as 720 x 480. Nothing here caps it to the size of a display.
    const uikit::Size<float> size{std::max(saved->width, kMinWindowSize.width),
                                  std::max(saved->height, kMinWindowSize.height)};
    // One display must satisfy both directions by itself; overlaps with several displays are not
    // added up. With no displays at all the answer is false and the default placement is used.
    const bool usable = std::ranges::any_of(displays, [&](const uikit::Display& display) {
        const auto& b = display.bounds;
        return overlap(saved->x, size.width, b.origin.x, b.size.width) >= kLeastDisplayOverlap.width &&
               overlap(saved->y, size.height, b.origin.y, b.size.height) >= kLeastDisplayOverlap.height;
    });
    if (!usable) return {};
    const bool maximized = saved->state != settings::WindowState::windowed;
    return {size, uikit::Point<float>{saved->x, saved->y},
            maximized ? uikit::WindowOptions::State::Maximized : uikit::WindowOptions::State::Windowed};
}

settings::StartPaths window_paths(std::optional<stdfs::path> folder) {
    settings::StartPaths paths = settings::start_paths();
    // The folder only fills a gap: a start_dir already set by start_paths stays and the folder is
    // dropped.
    if (!paths.start_dir) paths.start_dir = std::move(folder);
    return paths;
}

std::optional<MainWindowHandle> open_main_window(uikit::App& app, std::optional<stdfs::path> folder) {
    return open_main_window_with(app, window_paths(std::move(folder)));
}

std::optional<MainWindowHandle> open_main_window_with(uikit::App& app, settings::StartPaths paths) {
    const WindowPlacement placement = window_placement(saved_geometry(), app.displays());
    startup::perf::perf_mark("before_window");

    uikit::WindowOptions options;
    options.title = std::string(settings::kProductName);
    options.size = placement.size;
    options.position = placement.position;
    options.state = placement.state;
    options.min_size = kMinWindowSize;
    options.app_id = "quillon";
    options.icon = settings::icons::x11_window_icon();
    options.decorations = uikit::DecorationsRequest::Client;

    // Asked before the opening, so the answer concerns only the windows that were there already.
    const bool first = main_windows(app).empty();
    // Opening the window makes its GPU context (the first window's) and surface: the
    // driver's many short-lived allocations reuse the pages they free, until the window
    // is built.
    std::optional<ReuseFreedPagesBriefly> reuse(std::in_place);
    // The callback holds references to locals and moves paths out, so it must run at most once and
    // before this function returns.
    auto opened = app.open_window<QuillonWindow>(options, [&](uikit::Window& window, uikit::App& a) {
        // Ends the page reuse before the window's content is built. If the callback never runs,
        // the optional ends it when the function returns.
        reuse.reset();
        auto root = a.create<QuillonWindow>(
            [&](uikit::Ctx<QuillonWindow>& cx) { return QuillonWindow::create(window, cx, std::move(paths)); });
        // start needs the finished entity, so it runs in an update after create has handed back
        // the root.
        a.update(root, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) { w.start(window, cx); });
        return root;
    });
    if (opened) return *opened;
    // Does not return, so the lines below run only when another main window was open.
    if (first) report_startup_failure(opened.error());

    // Windows are open and may be running jobs: this one request fails, the program stays.
    QLOG_ERROR(kLog, "the window could not be opened: {}", opened.error());
    // Built here and copied into the thread's lambda, which therefore refers to nothing of this
    // call once detached. If no thread can be had, the log line above is the only report.
    const std::string text = startup_failure_text(opened.error(), settings::logging::logs_dir());
    // The dialog waits for the user; the main thread must not.
    if (auto thread = try_spawn_named_thread("failure-dialog", [text] { quillon_linux::show_error_dialog(text); }))
        thread->detach();
    return std::nullopt;
}

std::string startup_failure_text(std::string_view error, const std::optional<stdfs::path>& log_folder) {
    std::string text =
        settings::fill_product_name(settings::copy_str(settings::shared_copy_catalog(), "startup", "window_failed"));
    text = settings::fill_placeholder(std::move(text), "{error}", error);
    // A path's native bytes need not be valid UTF-8, hence the lossy conversion. Without a log
    // folder the placeholder is filled with empty text.
    return settings::fill_placeholder(std::move(text), "{log}",
                                      log_folder ? lossy_utf8(log_folder->native()) : std::string());
}

void report_startup_failure(std::string_view error) {
    QLOG_ERROR(kLog, "the window could not be opened: {}", error);
    // Shown on the calling thread, unlike the dialog of a later window: no main window is waiting
    // for that thread.
    quillon_linux::show_error_dialog(startup_failure_text(error, settings::logging::logs_dir()));
    log::flush();
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so the log and the C
    // streams are flushed by hand just before.
    std::_Exit(1);
}

}  // namespace quillon::app::window
