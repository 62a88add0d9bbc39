/*
 * Matches catalogue apps to installed desktop entries by name key, orders apps for display and
 * works out paths beside the settings file. An app name becomes a key that is compared loosely
 * with the keys of an ordered map, and whether a match was found feeds the display order. Icon
 * files are read back by cache key and kept when their bytes agree with their extension. Nothing
 * here holds state between calls.
 */
#include "app/ai/apps_sheet/files.h"

#include <array>

#include "ai/apps/name_key.h"
#include "app/ai/hub/hub.h"
#include "core/unicode.h"
#include "fs/regular_file.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace stdfs = std::filesystem;

// The shorter key must be this long to begin the longer: "vi" is not "vim".
constexpr std::size_t kShortestPrefix = 3;

// The length check is on the shorter key: "code" matches "codeoss" either way round, while "vi"
// against "vim" fails. It also keeps an empty key from matching every entry.
bool keys_match(std::string_view app_key, std::string_view entry_key) {
    if (app_key == entry_key) return true;
    if (app_key.size() >= kShortestPrefix && entry_key.starts_with(app_key)) return true;
    return entry_key.size() >= kShortestPrefix && app_key.starts_with(entry_key);
}

// The folder that holds the settings file, joined with "ai" and `name`.
std::optional<stdfs::path> beside_settings(const std::optional<stdfs::path>& settings_path, std::string_view name) {
    if (!settings_path) return std::nullopt;
    const stdfs::path& settings = *settings_path;
    // A root's parent is the root itself: it holds no settings file.
    if (!settings.has_relative_path()) return std::nullopt;
    stdfs::path parent = settings.parent_path();
    // A bare file name has an empty parent; joining onto it would give a path relative to the
    // working directory.
    if (parent.empty()) return std::nullopt;
    return parent / "ai" / name;
}

struct IconExtension {
    std::string_view extension;
    hub::IconImageKind kind;
};

constexpr std::array<IconExtension, 5> kIconExtensions = {{
    {"png", hub::IconImageKind::Png},
    {"jpg", hub::IconImageKind::Jpeg},
    {"gif", hub::IconImageKind::Gif},
    {"webp", hub::IconImageKind::WebP},
    {"ico", hub::IconImageKind::Ico},
}};

}  // namespace

std::optional<std::pair<std::string, stdfs::path>> find_app_by_key(const InstalledApps& installed,
                                                                   std::string_view app_name) {
    return find_app_by_name_key(installed, ::quillon::ai::app_name_key(app_name));
}

std::optional<std::pair<std::string, stdfs::path>> find_app_by_name_key(const InstalledApps& installed,
                                                                        std::string_view app_key) {
    // The scan stops at the first match in byte order, so a shorter key can win over an equal one:
    // with entries "cod" and "codium", the key "codium" takes "cod".
    for (const auto& [entry_key, desktop_entry] : installed)
        if (keys_match(app_key, entry_key)) return std::pair(entry_key, desktop_entry);
    return std::nullopt;
}

AppOrderKey app_order_key(const ::quillon::ai::App& app, bool installed) {
    return {::quillon::ai::app_kind_rank(app.kind), installed, unicode::to_lower_full(app.name)};
}

bool app_display_order(const AppOrderKey& a, const AppOrderKey& b) {
    if (a.kind_rank != b.kind_rank) return a.kind_rank < b.kind_rank;
    if (a.installed != b.installed) return a.installed;
    // Equal names give false both ways, which leaves the pair to the stability of the sort.
    return a.lower_name < b.lower_name;
}

bool app_display_order(const ::quillon::ai::App& a, const ::quillon::ai::App& b, const InstalledApps& installed) {
    return app_display_order(app_order_key(a, find_app_by_key(installed, a.name).has_value()),
                             app_order_key(b, find_app_by_key(installed, b.name).has_value()));
}

std::optional<stdfs::path> apps_overlay_path_for(const std::optional<stdfs::path>& settings_path) {
    return beside_settings(settings_path, "apps-overlay.toml");
}

std::optional<stdfs::path> app_icons_folder_for(const std::optional<stdfs::path>& settings_path) {
    return beside_settings(settings_path, "app-icons");
}

std::optional<stdfs::path> apps_overlay_path(const hub::AiHub& hub) {
    return apps_overlay_path_for(hub.settings_path);
}

std::optional<stdfs::path> app_icons_folder(const hub::AiHub& hub) {
    return app_icons_folder_for(hub.settings_path);
}

std::vector<CachedIconFile> cached_icon_files(std::span<const std::string> keys, const stdfs::path& folder) {
    std::vector<CachedIconFile> found;
    for (const std::string& key : keys) {
        if (!hub::is_icon_cache_name(key)) continue;
        for (const auto& [extension, kind] : kIconExtensions) {
            std::string name = key;
            name += '.';
            name += extension;
            auto bytes = fs::read_regular_file(folder / name, kCachedIconFileLimit, fs::OverLimit::refuse);
            // An unreadable file or one of another format does not end the search: the next
            // extension is tried for the same key.
            if (!bytes || hub::sniff_image_format(*bytes) != kind) continue;
            found.push_back(CachedIconFile{key, kind, std::move(*bytes)});
            break;
        }
    }
    return found;
}

}  // namespace quillon::app::ai::apps_sheet
