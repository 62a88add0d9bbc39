#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/files.h"
#include "app/ai/hub/web_icon.h"
#include "linux/environment.h"
#include "uikit/assets/assets.h"

// The apps sheet's jobs off the main thread: the website icons and their cache, the
// installed applications that open the file's kind, and saving the reviewed changes into
// the overlay file. Each owns its input, touches no sheet, window or hub, and never throws.
namespace quillon::app::ai::apps_sheet {

// Asks the sites for their icons; the requests' names are name keys. In the program the
// pool of fetch_app_icons; a client that cannot be made answers an empty list.
using IconFetcher = std::function<std::vector<hub::FetchedIcon>(std::vector<hub::AppSite> requests)>;

// What a miss marker's age is measured against.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// A site that gave no icon is not asked again while its marker is younger than this.
inline constexpr std::int64_t kIconMissHoldSeconds = 7 * 24 * 60 * 60;

struct AppIconsInput {
    std::vector<hub::AppSite> requests;  // name key and website, in order
    std::optional<std::filesystem::path> icons_folder;
    bool forced = false;  // the user asked to refresh the icons
    IconFetcher fetch;
    WallClock now = [] { return std::chrono::system_clock::now(); };
};

struct AppIconsResult {
    std::vector<std::string> tried_keys;      // every request's key, skipped ones too
    std::vector<hub::FetchedIcon> downloads;  // as the fetcher returned them
};

// Sends the requests not held back by a recent miss marker (unless forced), keeps every
// download of a cacheable kind as the key's only icon file in the icons folder, and marks
// the sent keys that gave nothing, but only when the run reached some site at all: a run
// without any download (no network, no client) marks nothing. Cache errors are ignored.
AppIconsResult app_icons_worker(AppIconsInput input);

// The picture the sheet draws for an icon file: its bytes as they are, or for an ICO its
// largest PNG frame. None for an ICO without one (the picture codecs read no ICO).
std::shared_ptr<const uikit::Image> icon_file_image(hub::IconImageKind kind, const std::string& bytes);

struct InstalledAppsInput {
    std::filesystem::path file;          // the file the sheet was opened for
    std::vector<std::string> app_names;  // the apps the sheet lists, in list order
    std::optional<std::filesystem::path> icons_folder;
    quillon_linux::EnvironmentView env;  // where desktop entries and themes are looked up
};

struct InstalledAppsResult {
    InstalledApps installed;
    std::map<std::string, std::shared_ptr<const uikit::Image>> system_icons;                // by entry key
    std::vector<std::pair<std::string, std::shared_ptr<const uikit::Image>>> cached_icons;  // by app key
};

// The desktop entries that open the file's type under their stems' name keys (a later
// entry of a key replaces the earlier), the theme icons of the entries some listed app
// matches loosely, and the website icons already cached for the listed apps.
InstalledAppsResult installed_apps_worker(InstalledAppsInput input);

struct AppsSaveInput {
    std::filesystem::path overlay;                  // the overlay file
    std::vector<::quillon::ai::AppChange> changes;  // in review order
    std::string ext;                                // the kind's extension, lower case, no dot
};

// Applies the changes to the overlay file and answers the kind's list as it now stands
// (built-in catalogue with the overlay laid over it), or the text of the failure. The file
// is replaced atomically and never when it could not be read or parsed. Saves of the whole
// process run one after another, each on the file the previous one left.
std::expected<std::vector<::quillon::ai::App>, std::string> apps_catalogue_worker(AppsSaveInput input);

}  // namespace quillon::app::ai::apps_sheet
