#include "app/startup/window_start.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ai/chats/store.h"
#include "app/ai/apps_sheet/files.h"
#include "app/ai/hub/hub.h"
#include "app/desktop/vault.h"
#include "app/scan/sorter.h"
#include "app/settings/logging/diagnostics.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/shared_copy.h"
#include "app/settings/state_file.h"
#include "app/settings/view_options.h"
#include "app/startup/entry.h"
#include "app/startup/host/first_window_start.h"
#include "app/startup/launch_plan.h"
#include "app/startup/log_writer.h"
#include "app/startup/logger.h"
#include "app/startup/perf/perf.h"
#include "app/startup/start_paths.h"
#include "core/log.h"
#include "core/sys/environment.h"
#include "core/sys/thread.h"
#include "core/sys/time.h"
#include "fs/own_files.h"
#include "linux/bus_requests.h"
#include "linux/gpu_driver.h"
#include "linux/single_instance.h"
#include "renderer/window/window_gpu.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "quillon";

bool is_plain_file(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void set_variable(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
}

// Scans and sorts the start folder while the window is being made, with the loaded view
// options and the UTC offset of this moment.
std::shared_ptr<scan::SortWarmUp> start_sort_warm_up(const stdfs::path& folder, const settings::Settings& settings) {
    scan::WarmUpRequest request;
    request.folder = folder;
    const settings::ViewOptions view = settings::view_options_of(settings);
    request.sort = view.sort_spec();
    request.group = view.group_mode;
    request.hidden = settings.hidden;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    request.utc_offset_seconds =
        local_utc_offset(std::chrono::floor<std::chrono::seconds>(now).count(), startup_utc_offset()).total_seconds();
    return scan::SortWarmUp::start(std::move(request));
}

// What writers of the program's own files left when they were killed before their
// rename: files such as a chat or the apps catalogue may not be written again for a long
// time, so their stale temporaries go now rather than at their next write.
void sweep_own_temporaries(const std::optional<stdfs::path>& settings_file) {
    if (!settings_file || !settings_file->has_parent_path()) return;
    std::vector<stdfs::path> files = {*settings_file};
    for (const auto& own :
         {settings::state_path_for(settings_file), settings::session_path_for(settings_file),
          ai::hub::make_shared_ai_settings(settings_file)->path, ai::apps_sheet::apps_overlay_path_for(settings_file)})
        if (own) files.push_back(*own);
    // One reading of each folder for the files it holds.
    std::vector<stdfs::path> folders;
    for (const stdfs::path& file : files)
        if (std::ranges::find(folders, file.parent_path()) == folders.end()) folders.push_back(file.parent_path());
    for (const stdfs::path& folder : folders) {
        std::vector<std::string> names;
        for (const stdfs::path& file : files)
            if (file.parent_path() == folder) names.push_back(file.filename().native());
        const std::vector<std::string_view> views(names.begin(), names.end());
        fs::remove_stale_temporaries_of(folder, views);
    }
    fs::remove_stale_temporaries_in(::quillon::ai::chats_folder_for(*settings_file));
    if (const auto icons = ai::apps_sheet::app_icons_folder_for(settings_file)) fs::remove_stale_temporaries_in(*icons);
}

}  // namespace

// The loaders' own variables, the renderer's back-end and adapter choices, and the PRIME
// and GLX vendor switches.
const std::vector<std::string_view> driver_selection_variables = {
    "VK_LOADER_DRIVERS_SELECT",  "VK_LOADER_DRIVERS_DISABLE", "VK_DRIVER_FILES", "VK_ICD_FILENAMES",
    renderer::backend_variable,  "UIKIT_GPU_DEVICE_ID",       "DRI_PRIME",       "__NV_PRIME_RENDER_OFFLOAD",
    "__GLX_VENDOR_LIBRARY_NAME",
};

void choose_gpu_drivers(const stdfs::path& drm_folder, const stdfs::path& mesa_egl_file) {
    for (std::string_view name : driver_selection_variables)
        if (std::getenv(std::string(name).c_str()) != nullptr) return;
    const auto choice =
        quillon_linux::driver_globs(quillon_linux::detect_gpus(drm_folder), is_plain_file(mesa_egl_file));
    set_variable("VK_LOADER_DRIVERS_SELECT", choice.select_globs);
    set_variable("VK_LOADER_DRIVERS_DISABLE", choice.disable_globs);
    if (std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") == nullptr)
        set_variable("__EGL_VENDOR_LIBRARY_FILENAMES", choice.egl_vendor_file);
}

int run_window_mode(host::StartupHost& host, std::span<const std::string> raw_args, const WindowModeOptions& options) {
    // Provider keys live in the vault from the first moment on.
    desktop::register_ai_key_store();
    // Before any thread exists, so that everything loaded later sees the same values.
    choose_gpu_drivers(options.drm_folder, options.mesa_egl_file);
    // Every window of the program has this class; named now, the first window changes
    // no variable while the warm-up threads read theirs.
    uikit::SdlPlatform::name_windows("quillon");
    // The catalogue is parsed meanwhile, off the window's path; without this thread the
    // first window parses it itself.
    if (auto catalogue = try_spawn_named_thread("copy-warm-up", [] { (void)settings::shared_copy_catalog(); }))
        catalogue->detach();

    const StartPaths paths = start_paths();
    std::optional<stdfs::path> settings_file = paths.settings_file;
    if (settings_file && settings_file->empty()) settings_file.reset();
    settings::SettingsDocument document =
        settings_file ? settings::read_settings_document(*settings_file)
                      : settings::SettingsDocument{settings::Settings::defaults(), std::nullopt};
    settings::Settings settings = std::move(document.settings);
    std::optional<stdfs::path> settings_set_aside = std::move(document.set_aside_copy);
    settings::settings_store().fill(settings_file, settings);
    sweep_own_temporaries(settings_file);

    store_startup_utc_offset();
    const std::vector<std::string_view> raw_views(raw_args.begin(), raw_args.end());
    const bool debug = debug_decision(env_value("QUILLON_DEBUG"), settings.debug_mode, raw_views);
    if (auto writer = start_log_writer())
        install_app_logger(std::move(writer->queue), std::move(writer->folder), debug);
    perf::perf_mark("settings_and_log");

    // This sender lives until the start routine returns, so the bus servers going away
    // never close the channel under the window; the platform's open callback takes a copy.
    auto [open_sender, open_receiver] = make_open_request_channel();
    const std::vector<std::string> args = utf8_args(raw_args);

    bool service = false;
    if (!quillon_linux::runs_alone()) {
        if (quillon_linux::start_single_instance(args, bus_request_callback(open_sender))) return 0;
        // Started by the bus, the process waits for the bus's requests; one that ended up
        // serving nothing would wait for good, so it opens its window like any start.
        service =
            std::ranges::find(args, "--dbus-service") != args.end() && quillon_linux::session_connection() != nullptr;
    }
    perf::perf_mark("dbus");
    log_session_header(settings::diagnostics_settings(settings));

    LaunchPlan plan = make_launch_plan(args);
    if (!service) {
        StartFolder start = choose_start_folder(plan, paths.start_dir, settings_file, settings, paths.home);
        host.fill_startup_slot(host::FirstWindowStart{settings, settings_file, std::move(settings_set_aside),
                                                      std::move(start.folder), std::move(start.session)},
                               start_sort_warm_up);
    }

    options.run_app(host,
                    StartRequest{std::move(plan.folders), std::move(plan.reveal), std::move(open_receiver), service});
    // A record no window took: its warm-up is stopped and joined here.
    host.clear_startup_slot();
    return 0;
}

}  // namespace quillon::app::startup
