#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/browse/outline/outline_host.h"
#include "uikit/input/events.h"

// The outline (tree) mode of the compact and details views: folder rows opened in place,
// their items indented below them. The operations that open, close, re-read and walk it,
// each on the window's active tab on the main thread; those that change what is shown
// ask for a redraw unless said otherwise.
namespace quillon::app::browse::outline {

// The most rows an Alt-click opens across the whole outline, and the most open folders
// a tab watches.
inline constexpr std::uint64_t kOutlineRowLimit = 2000;
inline constexpr std::size_t kMaxWatchedFolders = 16;

// A click on a folder row's disclosure arrow: a mouse click with Alt held opens the
// whole subtree within the row budget; any other click, a keyboard one with Alt too,
// closes an open folder or opens a closed one.
void toggle_outline_folder(OutlineHost& host, const std::string& relative, const uikit::ClickEvent& click);

// Opens one folder and starts reading it, and watching it while fewer than 16 open
// folders are watched. Refused outside the compact and details views, while a query or
// search results are shown, while the folder being left still shows, and for a name
// that is not a folder of the listing.
void expand_outline_folder(OutlineHost& host, const std::string& relative);

// Closes an open folder and everything open inside it; a selection inside it becomes
// the folder itself.
void collapse_outline_folder(OutlineHost& host, const std::string& relative);

// Closes the whole outline of the active tab (another folder, or the preview or grid
// view). Asks for no redraw: its callers do.
void close_outline(OutlineHost& host);

// Reads every open folder again; their items stay shown until the new listings come.
void reload_outline(OutlineHost& host);

// Reads the open folder at the absolute path `folder` again, if it is one.
void refresh_outline_folder(OutlineHost& host, const std::filesystem::path& folder);

// Left (`right` false) or right in every view but the grid: walks into and out of open
// folders, opens and closes them. Answers whether the key was used.
bool outline_arrow_key(OutlineHost& host, bool right);

// The tab's rows were refreshed (a sorted listing, a filter cleared): open folders are
// read again under a changed hidden mode or re-ordered in memory under changed view
// options, and the rows rebuilt.
void outline_rows_refreshed(OutlineHost& host);

}  // namespace quillon::app::browse::outline
