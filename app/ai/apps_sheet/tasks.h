#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/apps_sheet/workers.h"
#include "uikit/app.h"

// The apps sheet's background tasks: each starts on the main thread with copies of what
// it needs, the number of the sheet it serves and the sheet's link to the window, runs
// its worker on the background pool, and hands the result back inside an update of the
// window. A hand-back writes only into the sheet it was started for: when the window is
// gone, or the slot holds no sheet of that number (closed, or another opened since), the
// result changes no sheet. No task is ever cancelled.
namespace quillon::app::ai::apps_sheet {

// ---- The installed applications, looked up when the sheet opens.

struct InstalledAppsRequest {
    std::uint64_t sheet_id = 0;
    std::filesystem::path file;          // the file the sheet was opened for
    std::vector<std::string> app_names;  // the sheet's apps, in list order
    std::optional<std::filesystem::path> icons_dir;
};

void start_installed_apps_task(SheetLink link, InstalledAppsRequest request);

// Replaces the sheet's installed entries and theme icons, lays the cached site icons over
// its site icons, then asks for the icons still missing.
void installed_apps_loaded(SheetHost& host, std::uint64_t sheet_id, InstalledAppsResult result);

// ---- Site icon downloads.

struct AppIconsRequest {
    std::uint64_t sheet_id = 0;
    std::vector<hub::AppSite> items;  // name key and website
    std::optional<std::filesystem::path> icons_dir;
    IconFetcher fetch;
    bool forced = false;
};

// What a download brought: every key it asked for, and the icons that came, as pictures.
struct AppIconsLoaded {
    std::vector<std::string> tried_keys;
    std::vector<std::pair<std::string, SharedImage>> icons;
};

void start_app_icons_task(SheetLink link, AppIconsRequest request);

// Ends the sheet's download: every tried key is recorded as asked, the icons that came
// replace the site icons of their keys, and apps that appeared meanwhile are asked for.
void app_icons_loaded(SheetHost& host, std::uint64_t sheet_id, AppIconsLoaded loaded);

// ---- Saving the chosen changes.

struct AppsSaveRequest {
    std::uint64_t sheet_id = 0;
    std::filesystem::path overlay;
    std::vector<::quillon::ai::AppChange> changes;  // in review order
    std::string ext;
};

using AppsSaveResult = std::expected<std::vector<::quillon::ai::App>, std::string>;

void start_apps_save_task(SheetLink link, AppsSaveRequest request);

// Ends the sheet's save. Kept: the sheet shows the kind's list as it now stands and how
// many changes were kept, and the result line says the changes were kept (also when the
// sheet has closed). Failed: logged, and the sheet keeps its review to try again.
void apps_saved_echo(SheetHost& host, std::uint64_t sheet_id, AppsSaveResult result, std::size_t count);

// The sheet's "Refresh icons" button: a forced download.
void refresh_app_icons(SheetHost& host);

}  // namespace quillon::app::ai::apps_sheet
