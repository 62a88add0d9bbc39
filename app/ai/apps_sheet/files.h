#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/apps/catalog.h"
#include "app/ai/fwd.h"
#include "app/ai/hub/web_icon.h"

// What the apps sheet keeps beside the settings file, and how it recognises one
// application under the names of the catalogue, the desktop entries and the icon files.

namespace quillon::app::ai::apps_sheet {

// Name key of a desktop entry file's stem → that desktop entry. Keys in byte order, so
// the first entry a loose match takes is the same on every run.
using InstalledApps = std::map<std::string, std::filesystem::path>;

// The installed entry that matches the app named `app_name` loosely: the first entry, in
// the map's order, whose key equals the name's key or where the shorter of the two keys
// is at least 3 bytes long and begins the longer. None when no entry qualifies.
std::optional<std::pair<std::string, std::filesystem::path>> find_app_by_key(const InstalledApps& installed,
                                                                             std::string_view app_name);

// The installed entry that matches an app whose name key is `app_key`, as find_app_by_key.
std::optional<std::pair<std::string, std::filesystem::path>> find_app_by_name_key(const InstalledApps& installed,
                                                                                  std::string_view app_key);

// What the display order compares of one app, worked out once for a whole sort.
struct AppOrderKey {
    int kind_rank = 0;
    bool installed = false;
    std::string lower_name;  // the name lower-cased in full
};

AppOrderKey app_order_key(const ::quillon::ai::App& app, bool installed);

// The display order on keys worked out beforehand: the same as app_display_order.
bool app_display_order(const AppOrderKey& a, const AppOrderKey& b);

// Whether the sheet lists `a` before `b`: by kind (open-source, free, freemium, paid),
// then an installed app before one that is not, then by the names lower-cased in full,
// compared as bytes. For a stable sort.
bool app_display_order(const ::quillon::ai::App& a, const ::quillon::ai::App& b, const InstalledApps& installed);

// The user's overlay of the catalogue: ai/apps-overlay.toml beside the settings file.
// None when the hub knows no settings path or the path has no parent folder.
std::optional<std::filesystem::path> apps_overlay_path(const hub::AiHub& hub);
std::optional<std::filesystem::path> apps_overlay_path_for(const std::optional<std::filesystem::path>& settings_path);

// The folder of downloaded application icons: ai/app-icons beside the settings file.
// None as for apps_overlay_path.
std::optional<std::filesystem::path> app_icons_folder(const hub::AiHub& hub);
std::optional<std::filesystem::path> app_icons_folder_for(const std::optional<std::filesystem::path>& settings_path);

// One icon read back from the icons folder.
struct CachedIconFile {
    std::string key;
    hub::IconImageKind kind = hub::IconImageKind::Png;
    std::string bytes;

    friend bool operator==(const CachedIconFile&, const CachedIconFile&) = default;
};

// The largest icon file read back; the fetcher never keeps more than kIconBodyLimit, so
// anything much larger is not one of its files.
inline constexpr std::size_t kCachedIconFileLimit = std::size_t{1} << 20;

// For each key that may name a cache file, in the keys' order, the first of "{key}.png",
// "{key}.jpg", "{key}.gif", "{key}.webp" and "{key}.ico" in `folder` that reads whole,
// is at most kCachedIconFileLimit bytes and starts as a picture of its extension's
// format. Keys without such a file give nothing; read errors are passed over.
std::vector<CachedIconFile> cached_icon_files(std::span<const std::string> keys, const std::filesystem::path& folder);

}  // namespace quillon::app::ai::apps_sheet
