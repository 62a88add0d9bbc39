#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/browse/browser.h"
#include "app/menus/menu_rows.h"
#include "linux/exec.h"
#include "uikit/base/geometry.h"

// The two menus of a right press in the file list: the folder's own menu on the list's
// empty space, and the items' menu on a row or card, which selects the row first when it
// is not selected. Both go into the window's dialog slot at the press.
namespace quillon::app::browse {

// The name the editor entry shows for an editor: "VS Code", "Zed", "Cursor".
std::string_view code_editor_display_name(quillon_linux::CodeEditor editor);

// Whether the active tab shows tree-search results in place of its folder's listing.
bool tree_results_shown(BrowseHost& host);

// The folder menu's rows for the active tab's folder, `ejectable` being the mount points
// of the volumes the user can eject. Paste is enabled when the window's clipboard holds
// items; the rest follow the view, the assistant, the installed editors and the hidden
// mode.
std::vector<menus::OverlayMenuItem> folder_menu_items(BrowseHost& host,
                                                      const std::vector<std::filesystem::path>& ejectable);

// A right press on the list's empty space at `press`: the folder menu opens there. With
// nothing on the window's clipboard, the system clipboard is read in the background and
// a URI list found there enables Paste while the same menu is open.
void folder_background_menu(BrowseHost& host, uikit::Point<float> press);

// A right press on the row of `name` (a name of the active tab's listing) at `press`,
// with Alt held or not: an unselected row becomes the only selected one, and the items'
// menu opens at the press, which becomes the point later menus open from.
void row_context_menu(BrowseHost& host, const std::string& name, uikit::Point<float> press, bool alt);

// The click on the status bar's "…": a popup menu of the folded crumbs' folders in path
// order, each entry moving the active tab there, opened at `anchor` in place of any popup
// or dialog.
void open_crumb_menu(BrowseHost& host, std::span<const BreadcrumbSegment> folded, uikit::Point<float> anchor);

// Whether the desktop clipboard holds copied files or a URI list with at least one local
// path. Blocking.
bool clipboard_has_paths();
// Looks in the background for paths on the desktop clipboard and, when there are some,
// enables the Paste entry of the folder menu opened at `anchor` if it is still open.
void check_clipboard_for_paste(BrowseHost& host, uikit::Point<float> anchor);
// Enables the Paste entries of the open context menu when it is the one opened at
// `anchor`; whether any changed.
bool enable_menu_paste(BrowseHost& host, uikit::Point<float> anchor);

}  // namespace quillon::app::browse
