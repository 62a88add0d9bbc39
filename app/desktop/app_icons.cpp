/*
 * Keeps a bounded cache of application icons, keyed by desktop file path. claim_app_icons picks
 * the paths still to be looked up and marks them pending, load_app_icons reads them without
 * touching the record, and store_app_icon moves each result from pending into the cache.
 */
#include "app/desktop/app_icons.h"

#include <utility>

#include "app/desktop/desktop_record.h"
#include "fs/path_key.h"
#include "linux/app_icon.h"
#include "uikit/assets/assets.h"

namespace quillon::app::desktop {
namespace {

std::shared_ptr<const uikit::Image> icon_picture(const quillon_linux::AppIcon& icon) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(icon.bytes.data());
    std::vector<std::uint8_t> bytes(first, first + icon.bytes.size());
    if (icon.format == quillon_linux::IconFormat::Png) return uikit::Image::encoded(std::move(bytes));
    // Every format other than PNG is drawn as SVG here; a drawing that fails gives no picture.
    auto drawn = uikit::svg_image(bytes, {kAppIconSvgSize, kAppIconSvgSize});
    if (!drawn) return nullptr;
    return std::move(*drawn);
}

}  // namespace

std::vector<LoadedAppIcon> load_app_icons(const std::vector<std::string>& paths) {
    std::vector<LoadedAppIcon> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        const auto icon = quillon_linux::find_app_icon(path);
        // A path without an icon still yields a result, so it is stored with a null picture and
        // not looked up again while cached.
        out.push_back({path, icon ? icon_picture(*icon) : nullptr});
    }
    return out;
}

std::vector<std::string> claim_app_icons(DesktopRecord& record, const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> to_load;
    for (const std::filesystem::path& path : paths) {
        const std::string& key = path.native();
        if (record.app_icons.contains(key) || record.app_icons_pending.contains(key)) continue;
        // Marking at once also drops repeats within the same call: a, b, a gives a, b.
        record.app_icons_pending.insert(key);
        to_load.push_back(key);
    }
    return to_load;
}

std::shared_ptr<const uikit::Image> kept_app_icon(const DesktopRecord& record, const std::filesystem::path& path) {
    // A cached null picture is returned as it is; the second key is tried only when the first is
    // absent.
    if (const auto found = record.app_icons.find(path.native()); found != record.app_icons.end()) return found->second;
    if (const auto found = record.app_icons.find(fs::path_key(path.native())); found != record.app_icons.end())
        return found->second;
    return nullptr;
}

void store_app_icon(DesktopRecord& record, LoadedAppIcon loaded, const std::function<void(std::uint64_t)>& evict) {
    record.app_icons_pending.erase(loaded.path);
    if (auto found = record.app_icons.find(loaded.path); found != record.app_icons.end()) {
        found->second = std::move(loaded.picture);
    } else {
        // The order list gets a path only when the map does, so both hold the same keys. The path
        // is copied here before the next line moves it.
        record.app_icon_order.push_back(loaded.path);
        record.app_icons.emplace(std::move(loaded.path), std::move(loaded.picture));
    }
    // With 600 entries kept, storing a new one makes 601, and the front path leaves. A null
    // picture has no id to report.
    while (record.app_icon_order.size() > kAppIconLimit) {
        const auto oldest = record.app_icons.find(record.app_icon_order.front());
        if (oldest != record.app_icons.end()) {
            if (oldest->second) evict(oldest->second->id);
            record.app_icons.erase(oldest);
        }
        record.app_icon_order.pop_front();
    }
}

}  // namespace quillon::app::desktop
