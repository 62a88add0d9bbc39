#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/settings/settings_types.h"
#include "app/settings/view_options.h"
#include "app/settings/view_texts.h"
#include "app/window/fwd.h"
#include "linux/exec.h"
#include "uikit/base/geometry.h"
#include "uikit/fwd.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The window's view: the view options every listing is ordered and grouped by, with the
// one writer that keeps the window's, the tab's and the file's copies equal; the view
// mode; and the choices of outside programs and folders that several commands share.
namespace quillon::app::window::panes {

using WindowCx = uikit::Ctx<QuillonWindow>;

// ---- View options. Each change shows its result line, saves the settings and asks the
// active tab's sort thread for a new order.

// The one writer: the window's live options and the active tab's take `options`, the
// result line takes `echo`, the settings are saved and a re-sort request with the next
// number goes to the active tab's sort thread. Marks the window for a redraw.
void set_sort_order(QuillonWindow& w, const settings::ViewOptions& options, std::string echo);

// The sort-by menu: the same key keeps its direction, another takes its own.
void set_sort_key(QuillonWindow& w, SortKey key, WindowCx& cx);
void set_sort_direction(QuillonWindow& w, bool descending, WindowCx& cx);
// name → modified → created → size → kind → name, each with its initial direction.
void cycle_sort_key(QuillonWindow& w, WindowCx& cx);
void toggle_folders_first(QuillonWindow& w, WindowCx& cx);
// Groups by `mode` (the key binding passes the next of the cycle).
void cycle_group_mode(QuillonWindow& w, GroupMode mode, WindowCx& cx);
void reset_view(QuillonWindow& w, WindowCx& cx);

// Appends a separator and "Reset view" to the sort-by or group-by menu's rows, only while
// the view differs from the default one.
void reset_view_item(const QuillonWindow& w, std::vector<commands::OverlayMenuItem>& rows);

// The details view's layout of a fixed column from the user's stored widths.
settings::ColumnWidth column_width(const QuillonWindow& w, settings::FixedColumn column);

// Opens the hidden-items menu at the toolbar button's `anchor`, in place of whatever the
// dialog slot holds; the current mode's entry is checked.
void hidden_items_menu(QuillonWindow& w, uikit::Point<float> anchor, WindowCx& cx);

// ---- View mode.

// Shows the listings in `mode`: the outline closes for preview and grid, the list is laid
// out again when the grid comes or goes, and the settings are saved, the same mode
// included. Marks the window for a redraw.
void set_view_mode(QuillonWindow& w, settings::ViewMode mode);

// Scrolls the active tab's list by `delta` px, positive towards the end: the grid's
// logical top moves from where it is, never above the first row; the other views' offset
// stays between the top and the list's end. Answers whether it moved.
bool scroll_tab_list_by(QuillonWindow& w, float delta);

// ---- Outside programs and selected folders.

// What an outside terminal is asked for: none chosen lets the opening choose.
inline constexpr std::uint8_t kAutomaticTerminal = 255;

// The installed terminal whose id is the `terminal` setting, as its number; automatic
// without a setting or when that terminal is not installed.
std::uint8_t preferred_terminal(const QuillonWindow& w);

// The code editor to open items in: the one the `editor` setting names when it is
// installed, else the first installed one; none when none is installed.
std::optional<quillon_linux::CodeEditor> editor_choice(const QuillonWindow& w);
// The same rule over an `editor` setting and the installed editors in probe order.
std::optional<quillon_linux::CodeEditor> editor_choice(const std::optional<std::string>& setting,
                                                       std::span<const quillon_linux::CodeEditor> installed);

// The selected names of the active tab joined onto its folder, in selection order.
std::vector<std::filesystem::path> selected_paths(const QuillonWindow& w);
// The selected items of the active tab that are folders (links followed), in selection
// order; items whose metadata cannot be read are left out.
std::vector<std::filesystem::path> selected_folders(const QuillonWindow& w);
// The selection's only item when it is a folder.
std::optional<std::filesystem::path> single_selected_folder(const QuillonWindow& w);

}  // namespace quillon::app::window::panes
