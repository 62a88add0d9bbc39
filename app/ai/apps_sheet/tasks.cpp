/*
 * Runs the sheet's slow work as coroutines on the foreground executor, which await a worker on the
 * background pool and then go through `link.run` to a hand-back. No pointer to the sheet is kept
 * across the wait: the request carries its number, and the hand-back looks it up again with
 * own_apps_sheet. Each hand-back can end in load_app_icons, so a lookup, a save or a finished
 * download may start the next download.
 */
#include "app/ai/apps_sheet/tasks.h"

#include <utility>

#include "app/settings/copy.h"
#include "core/log.h"

namespace quillon::app::ai::apps_sheet {
namespace {

constexpr std::string_view kLog = "quillon::ai";

void note_gone(bool reached, std::string_view what) {
    if (!reached) QLOG_DEBUG(kLog, "apps sheet {}: window not found, result dropped", what);
}

// The jobs are named values: a task made inside the co_await expression does not
// survive it with this compiler.

uikit::Task<void> installed_apps_task(SheetLink link, InstalledAppsRequest request) {
    uikit::App& app = *link.app;
    auto job = app.background().spawn(
        [input = InstalledAppsInput{request.file, request.app_names, request.icons_dir, {}}]() mutable {
            return installed_apps_worker(std::move(input));
        });
    InstalledAppsResult result = co_await job;
    // `link.run` calls the lambda before it returns, so capturing the coroutine's locals by
    // reference is enough.
    note_gone(link.run([&](SheetHost& host) { installed_apps_loaded(host, request.sheet_id, std::move(result)); }),
              "lookup");
}

uikit::Task<void> app_icons_task(SheetLink link, AppIconsRequest request) {
    uikit::App& app = *link.app;
    AppIconsInput input;
    // The request may be emptied here: only its sheet_id, a plain number, is read after the await.
    input.requests = std::move(request.items);
    input.icons_folder = std::move(request.icons_dir);
    input.forced = request.forced;
    input.fetch = std::move(request.fetch);
    // The pictures are made off the main thread too: an ICO's frames are read there.
    auto job = app.background().spawn([input = std::move(input)]() mutable {
        AppIconsResult result = app_icons_worker(std::move(input));
        AppIconsLoaded loaded;
        loaded.tried_keys = std::move(result.tried_keys);
        // Bytes that give no picture are left out of `icons`, but their key stays in `tried_keys`,
        // so an unforced round does not ask for them again.
        for (hub::FetchedIcon& icon : result.downloads)
            if (SharedImage image = icon_file_image(icon.kind, icon.bytes))
                loaded.icons.emplace_back(std::move(icon.name), std::move(image));
        return loaded;
    });
    AppIconsLoaded loaded = co_await job;
    note_gone(link.run([&](SheetHost& host) { app_icons_loaded(host, request.sheet_id, std::move(loaded)); }), "icons");
}

uikit::Task<void> apps_save_task(SheetLink link, AppsSaveRequest request) {
    uikit::App& app = *link.app;
    // Counted before the changes are moved into the worker's input; afterwards the vector no
    // longer tells how many there were.
    const std::size_t count = request.changes.size();
    auto job = app.background().spawn(
        [input = AppsSaveInput{request.overlay, std::move(request.changes), request.ext}]() mutable {
            return apps_catalogue_worker(std::move(input));
        });
    AppsSaveResult result = co_await job;
    note_gone(link.run([&](SheetHost& host) { apps_saved_echo(host, request.sheet_id, std::move(result), count); }),
              "save");
}

}  // namespace

void start_installed_apps_task(SheetLink link, InstalledAppsRequest request) {
    // Taken before `link` is moved into the coroutine. The task is detached, so it runs to its end
    // with nobody holding it.
    uikit::App& app = *link.app;
    installed_apps_task(std::move(link), std::move(request)).start_on(app.foreground()).detach();
}

void start_app_icons_task(SheetLink link, AppIconsRequest request) {
    uikit::App& app = *link.app;
    app_icons_task(std::move(link), std::move(request)).start_on(app.foreground()).detach();
}

void start_apps_save_task(SheetLink link, AppsSaveRequest request) {
    uikit::App& app = *link.app;
    apps_save_task(std::move(link), std::move(request)).start_on(app.foreground()).detach();
}

void installed_apps_loaded(SheetHost& host, std::uint64_t sheet_id, InstalledAppsResult result) {
    AppsSheet* sheet = own_apps_sheet(host, sheet_id);
    if (!sheet) return;
    sheet->installed = std::move(result.installed);
    sheet->system_icons.clear();
    for (auto& [key, image] : result.system_icons) sheet->system_icons.emplace(key, std::move(image));
    for (auto& [key, image] : result.cached_icons) sheet->web_icons.insert_or_assign(std::move(key), std::move(image));
    load_app_icons(host, false);
    host.redraw();
}

void app_icons_loaded(SheetHost& host, std::uint64_t sheet_id, AppIconsLoaded loaded) {
    AppsSheet* sheet = own_apps_sheet(host, sheet_id);
    if (!sheet) return;
    // Cleared before load_app_icons below, which starts nothing while a download runs.
    sheet->icons_loading = false;
    // Must also come before load_app_icons: a site that gave no icon would otherwise be asked for
    // again at the end of every round.
    for (std::string& key : loaded.tried_keys) sheet->icon_tries.insert(std::move(key));
    for (auto& [key, image] : loaded.icons) sheet->web_icons.insert_or_assign(std::move(key), std::move(image));
    load_app_icons(host, false);
    host.redraw();
}

void apps_saved_echo(SheetHost& host, std::uint64_t sheet_id, AppsSaveResult result, std::size_t count) {
    // No early return without a sheet: the save has ended either way, so its failure is still
    // logged and its success still shown in the result line.
    AppsSheet* sheet = own_apps_sheet(host, sheet_id);
    if (!result) {
        QLOG_WARN(kLog, "apps overlay not saved: {}", result.error());
        if (sheet) {
            sheet->applying = false;
            sheet->error = std::move(result.error());
        }
        host.redraw();
        return;
    }
    if (sheet) {
        sheet->applying = false;
        sheet->apps = std::move(*result);
        sheet->review_rows.clear();
        // Has to be set before load_app_icons, which looks at the apps on view: those of the
        // review while this is true, the saved list after.
        sheet->reviewing = false;
        sheet->saved_count = count;
    }
    host.set_echo(std::string(settings::copy_text(host.catalog(), "ai", "apps_saved")));
    if (sheet) load_app_icons(host, false);
    host.redraw();
}

void refresh_app_icons(SheetHost& host) {
    load_app_icons(host, true);
}

}  // namespace quillon::app::ai::apps_sheet
