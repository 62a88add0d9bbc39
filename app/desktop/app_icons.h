#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window/fwd.h"
#include "app/window/overlay_menu.h"

namespace quillon::uikit {
struct Image;
}

// The icons of desktop applications named by their desktop files, loaded in the
// background in small batches into the window's bounded cache (`app_icons`, with
// `app_icon_order` and `app_icons_pending`), where the popup menus' rows find them.
namespace quillon::app::desktop {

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

// Starts loading the icons of the desktop files in `paths` that are neither cached nor
// being loaded (each once), in batches of kAppIconBatch, storing each batch and redrawing
// the window before the next begins. Nothing starts when none is left to load.
void request_app_icons(window::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                       window::MenuWindowCx& cx, AppIconLoader loader = load_app_icons);

// Stores one result: the path leaves the pending set and enters the cache (its first
// insertion is remembered); beyond kAppIconLimit the oldest entries leave the cache and
// `evict` is given the id of each picture that leaves with them.
void store_app_icon(window::QuillonWindow& w, LoadedAppIcon loaded, const std::function<void(std::uint64_t)>& evict);

}  // namespace quillon::app::desktop
