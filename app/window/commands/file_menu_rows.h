#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/process_cells.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "linux/exec.h"

// The menu of the items under a right press in the file list: its rows in seven groups
// (in the Trash led by Put Back),
// each row under its own conditions, with its label, the user's current key and the
// command it hands to the dispatcher. The rows are a plain function of the item, the
// selection count, the Alt key and the facts the window gathers at the press.
namespace quillon::app::window::commands {

using Paths = std::vector<std::filesystem::path>;

// The item under the pointer.
struct MenuTarget {
    std::filesystem::path path;
    bool is_file = false;  // not a folder
};

// What the rows depend on besides the item, read from the window at the press.
struct MenuFacts {
    const settings::CopyCatalog* catalog = nullptr;         // the labels
    const settings::EffectiveBindings* bindings = nullptr;  // the key labels
    Paths selected;                                         // the active tab's selected paths
    std::size_t pane_count = 1;
    std::size_t focused_pane = 0;                 // 0 left, 1 right
    bool search_active = false;                   // search results or a virtual view are shown
    std::optional<std::uint64_t> workspace_view;  // the workspace whose view is shown
    bool trash_view = false;                      // the home trash's items are shown
    std::vector<quillon_linux::CodeEditor> code_editors;
    std::optional<std::string> editor_setting;
    bool ai_available = false;
    bool share_senders = false;
    bool services = false;
    Paths pins;
    Paths ejectable_mount_points;
    settings::WallpaperSupport wallpaper;
    // Whether the name announces an archive.
    std::function<bool(const std::filesystem::path&)> has_archive_name;
    // Whether the items can be converted to anything.
    std::function<bool(const Paths&)> has_convert_targets;
    // Whether the item's info can be edited (a picture, audio or office document).
    std::function<bool(const std::filesystem::path&)> has_metadata_kind;
    // Whether the item's hidden info can be removed.
    std::function<bool(const std::filesystem::path&)> can_be_cleaned;
};

// The facts of the window as they are now.
MenuFacts menu_facts(const QuillonWindow& w);

// The items a menu command acts on: the whole selection when `clicked` is one of
// `selected` (compared component by component), else `clicked` alone.
Paths menu_targets(std::span<const std::filesystem::path> selected, const std::filesystem::path& clicked);
Paths menu_targets(const QuillonWindow& w, const std::filesystem::path& clicked);

// Whether the name's extension, any letter case, is that of a picture.
bool is_picture_name(const std::filesystem::path& path);
// Whether the metadata remover takes the file: a JPEG, PNG, WebP or TIFF by its name.
bool cleanable_name(const std::filesystem::path& path);
// Whether the name announces an archive format.
bool archive_name(const std::filesystem::path& path);

// An entry with the catalogue text of (`section`, `key`) and no key label.
OverlayMenuItem menu_entry(const settings::CopyCatalog& catalog, std::string_view section, std::string_view key,
                           CommandCall command);
// The entry with the key label of the default table's action `action`.
OverlayMenuItem with_keys(OverlayMenuItem item, std::string_view action, const settings::EffectiveBindings& bindings);

// The copy-list, workspace, pin and tag entries for the item.
std::vector<OverlayMenuItem> collection_menu_items(const std::filesystem::path& clicked, const MenuFacts& facts);
std::vector<OverlayMenuItem> collection_menu_items(const QuillonWindow& w, const std::filesystem::path& clicked);

// The Properties entry of the item.
OverlayMenuItem properties_item(const MenuTarget& target, const settings::CopyCatalog& catalog);
OverlayMenuItem properties_item(const QuillonWindow& w, const std::filesystem::path& target, bool is_file);

// The rows of the menu, groups parted by separators.
std::vector<OverlayMenuItem> file_context_menu(const MenuTarget& target, std::size_t selection_count, bool alt,
                                               const MenuFacts& facts);
// The rows for the item of the window at `target`, after the caller made the selection.
std::vector<OverlayMenuItem> file_context_menu(const QuillonWindow& w, const std::filesystem::path& target,
                                               std::size_t selection_count, bool alt);

}  // namespace quillon::app::window::commands
