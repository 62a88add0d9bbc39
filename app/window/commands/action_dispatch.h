#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/window/commands/command_types.h"
#include "app/window/fwd.h"
#include "linux/exec_requests.h"
#include "uikit/base/geometry.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"
#include "uikit/input/focus.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// What the window's commands share (command_dispatch.h runs them): the file list's cursor
// moves, type-to-filter, the choice of the key target, the opening of items in outside
// programs, and the keymap that the UI framework keeps for quit, close-window and the menu
// labels.
namespace quillon::app::window::commands {

using WindowCx = uikit::Ctx<QuillonWindow>;

// ---- Key targets.

// The element that should hold the keyboard: an open inline rename (workspace row, place,
// file item), the open dialog, the title-bar search field while it is the key target;
// none when the file list keeps it.
std::optional<uikit::FocusHandle> focus_target(const QuillonWindow& w);

// The text input the text-editing commands act on: the focused field, else the open
// dialog's focused input, else the one `focus_target` names, else the title-bar search
// field.
uikit::Handle<ui::components::TextInput> text_input_target(const QuillonWindow& w,
                                                           std::optional<uikit::FocusId> focused, WindowCx& cx);

// Whether a key press typed into the file list was taken by its quick filter: a printable
// character starts or extends it, backspace shortens or ends it, escape ends it. Asked
// before the bindings for every key press that reaches them.
bool type_to_filter(QuillonWindow& w, const uikit::KeyDownEvent& key, std::optional<uikit::FocusId> focused,
                    WindowCx& cx);

// ---- The file list's cursor.

enum class CursorMove : std::uint8_t { left = 0, right = 1, up = 2, down = 3 };

// One row of the grid view's layout: a row of cards (or another row, a heading) with the
// display rows it holds, [first, end).
struct GridLayoutRow {
    bool cards = true;
    std::size_t first = 0;
    std::size_t end = 0;
    friend bool operator==(const GridLayoutRow&, const GridLayoutRow&) = default;
};

// The display row the cursor moves to from `cursor` (none: no cursor row yet) among
// `rows`; none when the listing has no entry row. Up and down in the grid walk `grid`'s
// card rows keeping the column, clamped to the last card of a shorter row.
std::optional<std::size_t> cursor_destination(const scan::Listing& listing, std::optional<std::size_t> cursor,
                                              CursorMove move, bool grid, std::span<const GridLayoutRow> layout);

// The names of the entry rows from display row `a` to `b`, both included, in display
// order (either may come first), clamped to the listing.
std::vector<std::string> paths_in_row_range(const scan::Listing& listing, std::size_t a, std::size_t b);

// Moves the cursor one step; nothing when the listing has no rows.
void move_cursor(QuillonWindow& w, CursorMove move, bool extend, WindowCx& cx);
// Puts the cursor on display row `row` (ignored unless an entry row): without `extend`
// the row alone is selected, with it the rows from the anchor to it. Scrolls to the row.
void set_cursor_row(QuillonWindow& w, std::size_t row, bool extend, WindowCx& cx);
// The cursor to the last entry row (`last`) or the first.
void cursor_to_end(QuillonWindow& w, bool last, bool extend, WindowCx& cx);

// The display row a page key takes the cursor to: `steps` moves up or down as
// `cursor_destination` makes them (rows in the list, lines of cards in the grid, keeping
// the column), stopping early at the first or last item; none when the listing has no
// entry row.
std::optional<std::size_t> page_destination(const scan::Listing& listing, std::optional<std::size_t> cursor, bool down,
                                            std::size_t steps, bool grid, std::span<const GridLayoutRow> layout);
// How many rows (list) or lines of cards (grid) one page of the active tab's view holds
// whole: at least one.
std::size_t page_steps(const QuillonWindow& w);
// Page Up and Page Down, with or without Shift, while the file list is shown: the cursor
// moves a page and the selection follows as with the arrow keys, Shift extending it from
// the anchor. Answers whether the key was one of them.
bool page_key(QuillonWindow& w, const uikit::KeyDownEvent& key, WindowCx& cx);
// Where a menu opened from the keyboard for the item drawn at `item` opens: below the
// item, a little in from its left edge (at most the middle of a narrow card).
uikit::Point<float> keyboard_menu_point(uikit::Bounds<float> item);
// The Menu key and Shift+F10 while the file list is shown: the items' menu of the item
// under the list's cursor opens at that item, as a right press on it would; with no such
// item drawn, the folder's menu opens at the top left of the view. Answers whether the key
// was one of them.
bool context_menu_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, WindowCx& cx);

// ---- Outside programs.

// Opens `path` the way `kind` asks, on the background executor; a failure shows its text
// in the result line. A reveal first says that the item is being shown.
void open_external(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path, WindowCx& cx);
// The same where no context of the window is at hand; a reveal's result line waits for
// the window's next redraw.
void open_external(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path);

// ---- The framework keymap and the menus.

// Empties the UI framework's keymap and fills it again: ctrl-q to quit and ctrl-w to
// close the window, whatever the user's keys, and the first ctrl key of each menu-bar
// command, which labels its menu entry; then installs the menus.
void bind_keys(const settings::EffectiveBindings& bindings, const settings::CopyCatalog& catalog, uikit::App& app);

// After a change of the user's key overrides: the bindings computed anew (each refused
// override logged), installed in the window and in the framework keymap, and the
// settings saved.
void rebind_shortcuts(QuillonWindow& w, WindowCx& cx);

// The highlighted entry of the popup menu, with its command, when it is an enabled entry.
std::optional<std::pair<std::size_t, CommandCall>> highlighted_menu_command(const OverlayMenu& menu);

}  // namespace quillon::app::window::commands
