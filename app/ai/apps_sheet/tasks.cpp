#include "app/ai/apps_sheet/tasks.h"

#include <utility>

#include "app/settings/copy.h"
#include "app/window/state.h"
#include "core/log.h"

namespace quillon::app::ai::apps_sheet {
namespace {

using app::window::QuillonWindow;
using SheetCx = uikit::Ctx<QuillonWindow>;

constexpr std::string_view kLog = "quillon::ai";

void redraw(QuillonWindow& w, SheetCx& cx) {
    w.redraw();
    cx.notify();
}

void note_gone(const std::expected<void, uikit::WindowNotFound>& reach, std::string_view what) {
    if (!reach) QLOG_DEBUG(kLog, "apps sheet {}: window not found, result dropped", what);
}

// The jobs are named values: a task made inside the co_await expression does not
// survive it with this compiler.

uikit::Task<void> installed_apps_task(uikit::App& app, SheetWindow window, InstalledAppsRequest request) {
    auto job = app.background().spawn(
        [input = InstalledAppsInput{request.file, request.app_names, request.icons_dir, {}}]() mutable {
            return installed_apps_worker(std::move(input));
        });
    InstalledAppsResult result = co_await job;
    note_gone(window.update(app,
                            [&](QuillonWindow& w, uikit::Window& platform, SheetCx& cx) {
                                installed_apps_loaded(w, request.sheet_id, std::move(result), platform, cx);
                            }),
              "lookup");
}

uikit::Task<void> app_icons_task(uikit::App& app, SheetWindow window, AppIconsRequest request) {
    AppIconsInput input;
    input.requests = std::move(request.items);
    input.icons_folder = std::move(request.icons_dir);
    input.forced = request.forced;
    input.fetch = std::move(request.fetch);
    // The pictures are made off the main thread too: an ICO's frames are read there.
    auto job = app.background().spawn([input = std::move(input)]() mutable {
        AppIconsResult result = app_icons_worker(std::move(input));
        AppIconsLoaded loaded;
        loaded.tried_keys = std::move(result.tried_keys);
        for (FetchedIcon& icon : result.downloads)
            if (SharedImage image = icon_file_image(icon.kind, icon.bytes))
                loaded.icons.emplace_back(std::move(icon.name), std::move(image));
        return loaded;
    });
    AppIconsLoaded loaded = co_await job;
    note_gone(window.update(app,
                            [&](QuillonWindow& w, uikit::Window& platform, SheetCx& cx) {
                                app_icons_loaded(w, request.sheet_id, std::move(loaded), platform, cx);
                            }),
              "icons");
}

uikit::Task<void> apps_save_task(uikit::App& app, SheetWindow window, AppsSaveRequest request) {
    const std::size_t count = request.changes.size();
    auto job = app.background().spawn(
        [input = AppsSaveInput{request.overlay, std::move(request.changes), request.ext}]() mutable {
            return apps_catalogue_worker(std::move(input));
        });
    AppsSaveResult result = co_await job;
    note_gone(window.update(app,
                            [&](QuillonWindow& w, uikit::Window& platform, SheetCx& cx) {
                                apps_saved_echo(w, request.sheet_id, std::move(result), count, platform, cx);
                            }),
              "save");
}

}  // namespace

void start_installed_apps_task(uikit::App& app, SheetWindow window, InstalledAppsRequest request) {
    installed_apps_task(app, window, std::move(request)).start_on(app.foreground()).detach();
}

void start_app_icons_task(uikit::App& app, SheetWindow window, AppIconsRequest request) {
    app_icons_task(app, window, std::move(request)).start_on(app.foreground()).detach();
}

void start_apps_save_task(uikit::App& app, SheetWindow window, AppsSaveRequest request) {
    apps_save_task(app, window, std::move(request)).start_on(app.foreground()).detach();
}

void installed_apps_loaded(QuillonWindow& w, std::uint64_t sheet_id, InstalledAppsResult result, uikit::Window& window,
                           SheetCx& cx) {
    AppsSheet* sheet = own_apps_sheet(w.modal, sheet_id);
    if (!sheet) return;
    sheet->installed = std::move(result.installed);
    sheet->system_icons.clear();
    for (auto& [key, image] : result.system_icons) sheet->system_icons.emplace(key, std::move(image));
    for (auto& [key, image] : result.cached_icons) sheet->web_icons.insert_or_assign(std::move(key), std::move(image));
    load_app_icons(w, false, window, cx);
    redraw(w, cx);
}

void app_icons_loaded(QuillonWindow& w, std::uint64_t sheet_id, AppIconsLoaded loaded, uikit::Window& window,
                      SheetCx& cx) {
    AppsSheet* sheet = own_apps_sheet(w.modal, sheet_id);
    if (!sheet) return;
    sheet->icons_loading = false;
    for (std::string& key : loaded.tried_keys) sheet->icon_tries.insert(std::move(key));
    for (auto& [key, image] : loaded.icons) sheet->web_icons.insert_or_assign(std::move(key), std::move(image));
    load_app_icons(w, false, window, cx);
    redraw(w, cx);
}

void apps_saved_echo(QuillonWindow& w, std::uint64_t sheet_id, AppsSaveResult result, std::size_t count,
                     uikit::Window& window, SheetCx& cx) {
    AppsSheet* sheet = own_apps_sheet(w.modal, sheet_id);
    if (!result) {
        QLOG_WARN(kLog, "apps overlay not saved: {}", result.error());
        if (sheet) {
            sheet->applying = false;
            sheet->error = std::move(result.error());
        }
        redraw(w, cx);
        return;
    }
    if (sheet) {
        sheet->applying = false;
        sheet->apps = std::move(*result);
        sheet->review_rows.clear();
        sheet->reviewing = false;
        sheet->saved_count = count;
    }
    w.status_message = settings::copy_text(w.catalog, "ai", "apps_saved");
    if (sheet) load_app_icons(w, false, window, cx);
    redraw(w, cx);
}

void refresh_app_icons(QuillonWindow& w, uikit::Window& window, SheetCx& cx) {
    load_app_icons(w, true, window, cx);
}

}  // namespace quillon::app::ai::apps_sheet
