#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/menus/command_types.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// The rows of a popup menu, its keyboard highlight and its one submenu, and the pure
// operations on them. The window opens, drives and closes the menu held in its dialog
// slot (app/window/commands/overlay_menu.h); the areas build the rows.
namespace quillon::app::settings {
enum class CommandId : std::uint8_t;
struct EffectiveBindings;
}  // namespace quillon::app::settings

namespace quillon::app::menus {

// A picture before an entry's label.
struct MenuColorDot {
    struct Rgb {
        std::uint8_t r = 0, g = 0, b = 0;
        friend bool operator==(const Rgb&, const Rgb&) = default;
    };
    std::optional<Rgb> color;  // none: an outlined ring (tag entries)
};
struct MenuImage {
    std::filesystem::path path;
    std::shared_ptr<const uikit::Image> loaded;  // null until the icon cache has it
};
using MenuIcon = std::variant<MenuColorDot, MenuImage>;

// One row of a popup menu.
struct OverlayMenuItem {
    enum class Kind : std::uint8_t { Entry, Heading, Separator };

    Kind kind = Kind::Entry;
    // The fields below the label count for entries only.
    std::optional<MenuIcon> icon;
    std::string label;
    std::optional<std::string> shortcut;  // the keystroke label at the row's right end
    CommandCall command;
    bool checked = false;
    bool enabled = true;

    static OverlayMenuItem entry(std::string label, CommandCall command);
    static OverlayMenuItem heading(std::string label);
    static OverlayMenuItem separator();

    bool is_entry() const { return kind == Kind::Entry; }
};

inline constexpr float kMenuEntryHeight = 30;
inline constexpr float kMenuHeadingHeight = 26;
inline constexpr float kMenuSeparatorHeight = 9;
inline constexpr float kMenuMinWidth = 260;
inline constexpr float kMenuMaxWidth = 420;

// One open popup menu. Copies share the scroll state and copy the submenu.
struct OverlayMenu {
    struct Submenu {
        std::size_t parent = 0;  // the row of this menu that owns it
        std::unique_ptr<OverlayMenu> menu;
    };

    std::optional<std::size_t> highlighted;
    std::vector<OverlayMenuItem> items;
    uikit::ScrollHandle scroll_handle;
    uikit::Point<float> anchor;  // where it opened; the top-left corner before it is fitted
    std::optional<Submenu> submenu;
    bool submenu_focused = false;  // the keyboard acts in the submenu
    // Its rows open their menus in its place rather than beside them (the application
    // menu's list of menus).
    bool opens_in_place = false;

    OverlayMenu() = default;
    OverlayMenu(const OverlayMenu& other);
    OverlayMenu& operator=(const OverlayMenu& other);
    OverlayMenu(OverlayMenu&&) noexcept = default;
    OverlayMenu& operator=(OverlayMenu&&) noexcept = default;

    // The submenu's menu, or null.
    OverlayMenu* child() const { return submenu ? submenu->menu.get() : nullptr; }
};

// ---- The model.

// Whether a row of `menu` running `command` opens a submenu beside it when chosen or
// hovered, rather than running.
bool row_opens_submenu(const OverlayMenu& menu, const CommandCall& command);

// A menu of plain enabled entries, one per (label, command), opening at `anchor`.
OverlayMenu new_overlay_menu(std::vector<std::pair<std::string, CommandCall>> entries, uikit::Point<float> anchor);
// A closed-to-the-keyboard menu of `items` at `anchor`.
OverlayMenu overlay_menu_of(std::vector<OverlayMenuItem> items, uikit::Point<float> anchor);

// The indices of the enabled entries, ascending.
std::vector<std::size_t> menu_enabled_indices(const std::vector<OverlayMenuItem>& items);
// Highlights the first (or last) enabled entry; clears the highlight when there is none.
void menu_highlight_edge(OverlayMenu& menu, bool first);
// Moves the highlight `delta` places among the enabled entries, wrapping at both ends;
// with no enabled entry nothing changes.
void menu_move_highlight(OverlayMenu& menu, int delta);
// Highlights the next enabled entry after the highlight whose label begins with `c`,
// ignoring case, wrapping once; the highlighted row itself is found last.
void menu_jump_to_letter(OverlayMenu& menu, char32_t c);
// Whether row `index` is an entry whose label's first character folds to `folded`.
bool menu_label_starts_with(const std::vector<OverlayMenuItem>& items, char32_t folded, std::size_t index);
// The highlighted row's command when it is an enabled entry in range.
std::optional<CommandCall> menu_highlighted_command(const OverlayMenu& menu);
// Destroys the open submenu and returns the keyboard to this menu.
void close_submenu(OverlayMenu& menu);
// The first character of the character's Unicode lower-case mapping; itself without one.
char32_t menu_fold(char32_t c);

// The estimated width in px, 260 to 420, from character counts alone.
float context_menu_width(const std::vector<OverlayMenuItem>& items);
// The natural height in px: the rows' heights plus 10 of padding and border.
float menu_height(const std::vector<OverlayMenuItem>& items);

// Whether the pointer moving from `last` to `pointer` still heads for the submenu drawn at
// `submenu`: the triangle from `last` to the submenu's near edge, grown 15 px above and
// below. A point on an edge counts as inside.
bool in_safe_triangle(uikit::Bounds<float> submenu, uikit::Point<float> last, uikit::Point<float> pointer);

// The entry with its key label: the first key, now, of the first key row outside the
// search field that runs `command`; no label when none has a key. Headings and separators
// pass through.
OverlayMenuItem menu_entry_with_keys(OverlayMenuItem item, settings::CommandId command,
                                     const settings::EffectiveBindings& bindings);

}  // namespace quillon::app::menus
