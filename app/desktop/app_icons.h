#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/fwd.h"

// The icons of desktop applications named by their desktop files, loaded in the
// background in small batches into the desktop record's bounded cache (`app_icons`, with
// `app_icon_order` and `app_icons_pending`), where the popup menus' rows find them. The
// window runs the loading (app/window/commands/overlay_menu.h).
namespace quillon::app::desktop {

struct DesktopRecord;

// The cache holds at most this many desktop files; the first stored leaves first.
inline constexpr std::size_t kAppIconLimit = 600;
// Desktop files looked up per background step.
inline constexpr std::size_t kAppIconBatch = 8;
// The size an SVG icon is drawn at.
inline constexpr int kAppIconSvgSize = 64;

// One looked-up desktop file: its icon picture, or none when it has no usable icon.
struct LoadedAppIcon {
    std::string path;
    std::shared_ptr<const uikit::Image> picture;
};

// Looks up the icons of `paths`, in order. Blocking file reads; any thread.
std::vector<LoadedAppIcon> load_app_icons(const std::vector<std::string>& paths);

// What looks up one batch; load_app_icons unless a test gives another.
using AppIconLoader = std::function<std::vector<LoadedAppIcon>(const std::vector<std::string>&)>;

// The desktop files of `paths` that are neither cached nor being loaded, each once, in
// order: they are marked as being loaded.
std::vector<std::string> claim_app_icons(DesktopRecord& record, const std::vector<std::filesystem::path>& paths);

// The picture kept for `path` (its own form, else its form by components); none when the
// path is not kept or its application has no usable icon. Reads the cache only.
std::shared_ptr<const uikit::Image> kept_app_icon(const DesktopRecord& record, const std::filesystem::path& path);

// Stores one result: the path leaves the pending set and enters the cache (its first
// insertion is remembered); beyond kAppIconLimit the oldest entries leave the cache and
// `evict` is given the id of each picture that leaves with them.
void store_app_icon(DesktopRecord& record, LoadedAppIcon loaded, const std::function<void(std::uint64_t)>& evict);

}  // namespace quillon::app::desktop
