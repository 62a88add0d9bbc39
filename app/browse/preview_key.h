#pragma once

#include <filesystem>
#include <optional>

#include "app/browse/browse_host.h"

// The preview key over the file list: the quick view on the item under the keyboard
// cursor, moved along with the cursor while the key's preview shows, and closed again by
// the next press. The window's key listeners keep the hold of the key (`space_peek`): a
// preview opened by a held key closes on its release.
namespace quillon::app::browse {

// The item under the keyboard cursor: while a search shows its results, the result under
// the results cursor; otherwise the open folder joined with the focused name, which for an
// outline row is relative, so it names the item where it really lies. None without one.
std::optional<std::filesystem::path> cursor_item_path(BrowseHost& host);

// The preview key: closes a quick view the Properties command opened, else opens the
// quick view on the cursor item, or closes the one the key opened.
void toggle_preview(BrowseHost& host);

// The quick view on `item` as the preview key opens it, from the item menu's Quick View:
// it follows the cursor afterwards and the next press of the key closes it.
void open_preview(BrowseHost& host, const std::filesystem::path& item);

// After the cursor moved: a preview opened by the key shows the new cursor item.
void preview_follow_cursor(BrowseHost& host);
// A preview opened by the key shows `item`, which the cursor moved to; nothing otherwise.
void follow_quick_view(BrowseHost& host, const std::filesystem::path& item);

}  // namespace quillon::app::browse
