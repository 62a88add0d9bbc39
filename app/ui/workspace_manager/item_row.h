#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/browse/virtual_views/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// One item of a workspace shown in a pane, as a 48 px row: its tile, its name with its
// tag ribbons, the folder it lives in on a chip that reveals it there, its size or item
// count, when it changed, and on hover a button that takes it out of the workspace. An
// item no longer on disk is dimmed and says so. Built on every frame from the active
// tab's entries.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// A folder's cached item count: "1 item", else "{count} items" with the thousands
// grouped; a count that reached the cache's limit reads "10k+ items".
std::string folder_count_text(const settings::CopyCatalog& catalog, std::uint64_t count);

// What the size column says of an entry: "Not found" for a missing item, a file's size
// ("—" when unknown), a folder's item count once the window's cache knows it, else "—".
std::string item_size_text(const app::window::QuillonWindow& w, const browse::virtual_views::PathDetails& entry);

// The row of item `index` of the active tab's workspace view, in `palette`, whose remove
// button takes the item out of `workspace`; `hover` gives rows their hover fill (off
// while the view's hover pause lasts). Nothing when the index is not below both the
// tab's result rows and its entries.
std::optional<uikit::Element> render_workspace_item_row(app::window::QuillonWindow& w, std::size_t index,
                                                        const settings::ThemePalette& palette, std::uint64_t workspace,
                                                        bool hover, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
