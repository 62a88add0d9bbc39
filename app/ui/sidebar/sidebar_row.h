#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings/fwd.h"
#include "app/settings/start_paths.h"
#include "app/ui/components/fwd.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

// The one builder of every clickable entry of the sidebar: pins, places, mounted volumes,
// connected storage folders, drives that are not mounted and workspaces. A row keeps
// nothing between frames; what it shows and does is read from the window each frame.
namespace quillon::app::ui::sidebar {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The in-place name field that replaces a row's label: the input holding the typed name,
// whether the typed name is refused (the ring turns red) and whether the caret shows.
struct RowRename {
    uikit::Handle<components::TextInput> input;
    bool error = false;
    bool caret = true;
};

// The eject button of a mounted volume.
struct RowEject {
    uikit::Element icon;
    std::string path;
    std::string tooltip;  // also the button's accessible name
};

// What a click on the row opens, by the kind of row.
struct OpenPin {
    std::filesystem::path path;
};
struct OpenPlace {
    settings::PlaceKind place = settings::PlaceKind::Home;
};
struct OpenFolder {  // a mounted volume or a connected storage folder
    std::filesystem::path path;
};
struct OpenWorkspace {
    std::uint64_t id = 0;
};
struct MountDrive {
    std::string device;
};
using RowOpen = std::variant<OpenPin, OpenPlace, OpenFolder, OpenWorkspace, MountDrive>;

struct SidebarRowSpec {
    std::string key;  // the row's element id; "row-{key}" is its hover group
    std::string label;
    std::string accessible_name;
    std::vector<app::window::commands::OverlayMenuItem> menu;  // empty: no menu
    std::optional<std::string> tooltip;
    // Items dropped on the row go into this folder; files from other programs too, unless
    // `outside_files_too` is off (a pin: they fall through to the pin drop zone).
    std::optional<std::filesystem::path> drop_folder;
    bool outside_files_too = true;
    std::optional<std::filesystem::path> new_tab_folder;
    std::optional<std::string> badge;
    std::optional<std::string> trailing;
    std::optional<RowRename> rename;
    std::shared_ptr<const uikit::Image> image;
    std::optional<uikit::Element> icon;
    bool small_image = false;
    bool current = false;
    std::optional<RowEject> eject;
};

// The row's fixed sizes in px.
inline constexpr float kRowHeight = 32;
inline constexpr float kRowPadding = 12;
inline constexpr float kIconSlot = 20;

// The red of a refused name's ring in the look.
uikit::Rgba rename_error_ring(bool dark);

// Builds the row with its looks and listeners. Every listener holds the window weakly and
// does nothing once it is gone.
uikit::Element sidebar_row(SidebarRowSpec spec, const settings::ThemePalette& palette, bool dark, RowOpen open,
                           uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::sidebar
