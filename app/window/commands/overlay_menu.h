#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/desktop/app_icons.h"
#include "app/menus/menu_rows.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// The window's side of every popup menu: opening, driving and closing the menu held in the
// dialog slot (its rows are app/menus/menu_rows.h).
namespace quillon::app::window::commands {

// ---- The window's side, on the main thread. Each ends by redrawing the window.

using MenuWindowCx = uikit::Ctx<QuillonWindow>;

// Delay before a submenu the pointer has left closes.
inline constexpr std::chrono::milliseconds kSubmenuCloseDelay{250};

// Shows `rows` as the popup at `menu_anchor`, replacing whatever the slot held; while
// `menu_parent` names a row of the open menu they become that row's submenu instead.
// Asks for the application icons the rows show.
void show_menu_rows(QuillonWindow& w, std::vector<OverlayMenuItem> rows, MenuWindowCx& cx);
// Opens a menu made by the caller: the slot's old value is dropped.
void open_overlay_menu(QuillonWindow& w, OverlayMenu menu, MenuWindowCx& cx);
// Runs `command` as the submenu request of main-menu row `row`; an open submenu of the
// same row is kept as it is.
void open_row_submenu(QuillonWindow& w, std::size_t row, CommandCall command, uikit::Window& window, MenuWindowCx& cx);
// Closes the menu, gives the keyboard back to the window and runs `command`; the Open
// With application lists run with the menu left open, in the row's place.
void run_popup_entry(QuillonWindow& w, CommandCall command, bool in_submenu, std::optional<std::size_t> parent,
                     uikit::Window& window, MenuWindowCx& cx);
// A click on an enabled entry.
void click_menu_entry(QuillonWindow& w, bool in_submenu, std::optional<std::size_t> parent, std::size_t row,
                      CommandCall command, uikit::Window& window, MenuWindowCx& cx);
// A press on the layer under the boxes: the menu closes, focus stays where it is.
void dismiss_menu(QuillonWindow& w, MenuWindowCx& cx);

// The rows' application icons: starts loading the icons of the desktop files in `paths`
// that are neither cached nor being loaded (each once), in batches of kAppIconBatch, in
// the background, storing each batch in the desktop record's cache and redrawing the
// window before the next begins. Nothing starts when none is left to load.
void request_app_icons(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, MenuWindowCx& cx,
                       desktop::AppIconLoader loader = desktop::load_app_icons);
// The pointer entered main-menu row `row`.
void on_menu_row_hover(QuillonWindow& w, std::size_t row, CommandCall command, bool opens, bool enabled,
                       uikit::Window& window, MenuWindowCx& cx);
// Closes the submenu 250 ms from now unless the pointer has acted since (generation
// `generation`) or rests in the submenu.
void submenu_close_timer(QuillonWindow& w, std::uint64_t generation, MenuWindowCx& cx);
// A key pressed while the slot holds the menu; whether the menu took it.
bool menu_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, MenuWindowCx& cx);

}  // namespace quillon::app::window::commands
