#include "app/startup/start_routine.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/desktop/update.h"
#include "app/startup/launch_plan.h"
#include "app/startup/open_targets.h"
#include "app/startup/perf/perf.h"
#include "app/startup/program_assets/program_assets.h"
#include "core/log.h"
#include "core/sys/environment.h"
#include "embed/quillon_fonts.h"
#include "linux/single_instance.h"
#include "renderer/window/window_gpu.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "quillon";

// The target's path or, walking up, the first folder above it that still exists.
std::optional<stdfs::path> nearest_existing_folder(const std::string& target) {
    auto path = target_to_path(target);
    if (!path) return std::nullopt;
    std::error_code error;
    for (stdfs::path at = *path; !at.empty(); at = at.parent_path()) {
        if (stdfs::is_directory(at, error)) return at;
        if (at == at.parent_path()) break;
    }
    return std::nullopt;
}

// What is done with a request that opened nothing.
void open_nearest_folder(host::StartupHost& host, uikit::App& app, const std::vector<std::string>& targets) {
    QLOG_WARN(kLog, "open request named nothing on disk: {}", quillon_linux::target_list_text(targets));
    for (const std::string& target : targets) {
        if (auto folder = nearest_existing_folder(target)) {
            (void)host.open_main_window(app, std::move(*folder));
            return;
        }
    }
    activate_or_open_window(host, app);
}

// The start-up marks of what the user sees: the first frame on screen, then the first
// that shows the start folder's rows, logged with every mark before it. A start folder
// that shows no rows within a minute (an empty one) ends the watch.
bool watch_start_up_frames() {
    perf::perf_mark("first_presented");
    const std::vector<perf::PerfMark> marks = perf::perf_marks();
    const bool listed = std::ranges::any_of(
        marks, [](const perf::PerfMark& mark) { return std::string_view(mark.name) == "first_listing"; });
    if (!listed) return std::chrono::steady_clock::now() - perf::process_start_instant() < std::chrono::minutes(1);
    perf::perf_mark("listing_presented");
    const std::vector<perf::PerfMark> all = perf::perf_marks();
    std::string text;
    // "name ms" pairs: a long "name=ms" word would pass for a key and be blanked in the log.
    for (const perf::PerfMark& mark : all)
        text += fmt::format("{}{} {:.1f}", text.empty() ? "" : ", ", mark.name, mark.ms);
    QLOG_INFO(kLog, "start-up: the folder was on screen after {:.0f} ms ({})", all.back().ms, text);
    return false;
}

}  // namespace

void start_app(host::StartupHost& host, uikit::App& app, StartRequest request, std::optional<std::string> font_error) {
    // 1, 2. The fonts were handed to the text system when the renderer was installed.
    if (font_error) QLOG_WARN(kLog, "font registration failed (system font fallback): {}", *font_error);
    perf::perf_mark("fonts");

    // 3. Quitting gives the bus names back and starts the exit watchdog.
    app.on_quit([](uikit::App&) { quillon_linux::release_bus_names(); });

    // 4, 5. Application actions and the update task.
    host.register_app_actions(app);
    desktop::auto_update_loop(app);

    // 6. The start-up windows.
    bool opened = !request.window_plans.empty() || request.service;
    for (stdfs::path& folder : request.window_plans) (void)host.open_main_window(app, std::move(folder));
    if (!request.reveal.empty()) opened = reveal_items(host, app, request.reveal) || opened;
    uikit::Receiver<OpenRequest> requests(std::move(request.open_requests));
    while (auto queued = requests.try_receive()) {
        QLOG_INFO(kLog, "incoming request: {}", queued->text());
        opened = open_targets(host, app, *queued) || opened;
        if (queued->acknowledgement) queued->acknowledgement();
    }
    if (!opened) (void)host.open_main_window(app, std::nullopt);

    // 7. Activating the application is a request the Linux platform ignores.
    // 8. Later requests.
    open_request_task(host, app, std::move(requests)).detach();
}

uikit::Task<void> open_request_task(host::StartupHost& host, uikit::App& app, uikit::Receiver<OpenRequest> requests) {
    return app.spawn([&host, requests = std::move(requests)](uikit::AsyncCtx cx) mutable -> uikit::Task<void> {
        while (auto request = co_await requests.recv()) {
            QLOG_INFO(kLog, "incoming request: {}", request->text());
            const std::vector<std::string> targets = request->targets;
            if (!open_targets(host, cx.app(), *request)) open_nearest_folder(host, cx.app(), targets);
            if (request->acknowledgement) request->acknowledgement();
        }
    });
}

void run_app(host::StartupHost& host, StartRequest request) {
    std::optional<stdfs::path> program_cache;
    if (auto cache = user_cache_folder()) program_cache = *cache / "quillon";
    // The interface faces (Inter, and Vazirmatn for Arabic script) at the three weights
    // the views use go in beside IBM Plex, which backs the layer's aliases. Their thread
    // starts, and SDL loads what it loads, before the driver starts loading: while it
    // loads, starting a thread or loading a library waits for the load to end.
    std::vector<std::span<const std::uint8_t>> faces;
    for (const auto& file : renderer::fonts::embedded().files())
        if (file.name.find("/Inter-") != std::string_view::npos ||
            file.name.find("/Vazirmatn-") != std::string_view::npos)
            faces.push_back(file.bytes);
    auto text = renderer::start_text_system(faces);
    uikit::SdlPlatform::prepare();
    renderer::start_driver_warm_up(program_cache);
    auto platform = uikit::SdlPlatform::create();
    if (!platform) host.report_startup_failure(platform.error());
    uikit::App app(std::move(*platform));
    std::optional<std::string> font_error;
    renderer::InstallOptions options;
    if (text)
        options.text = std::move(*text);
    else
        options.faces = std::move(faces);
    // Compiled once per driver, the GL programs come back from the cache folder after.
    options.program_cache_folder = std::move(program_cache);
    options.watch_presented = watch_start_up_frames;
    if (auto installed = renderer::install(app, std::move(options)); !installed) font_error = installed.error();
    program_assets::install_program_assets(app);
    perf::perf_mark("platform");
    // SDL has no callback for URLs the desktop asks to open, nor for a reopen request:
    // those reach the program as bus requests only.
    app.run([&](uikit::App& a) { start_app(host, a, std::move(request), std::move(font_error)); });
}

}  // namespace quillon::app::startup
