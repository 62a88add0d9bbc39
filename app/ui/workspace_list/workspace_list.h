#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/browse/thumbnails/thumbnail_worker.h"
#include "app/browse/virtual_views/view_rows.h"
#include "app/places/workspace_rows.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "fs/icons.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The rows of a workspace shown in a pane, as app/places/workspace_rows.h orders them: the
// elements of the rows in view (with their tags and thumbnails asked for, and hover paused
// while the list scrolls), and the small builders the view's header and item rows use.
// Drawn anew on every frame; nothing is kept but the tab's scroll offset and hover pause.
namespace quillon::app::ui::workspace_list {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// What the rows in view ask for: the tags of every present item and the thumbnails of
// present folders and pictures. Missing items ask for nothing.
struct VisibleRequests {
    std::vector<std::filesystem::path> tags;
    std::vector<browse::thumbnails::ThumbnailRequest> thumbnails;
    bool operator==(const VisibleRequests&) const = default;
};
VisibleRequests visible_item_requests(std::span<const places::WorkspaceRow> rows, std::size_t first, std::size_t end,
                                      std::span<const browse::virtual_views::PathDetails> entries);

// The colours the view hands to its list: its palette and the headings' text colour.
struct ListColours {
    settings::ThemePalette palette;
    uikit::Rgba heading;
};

// Builds the row of item `index`, with hover effects or without; nothing when the index
// lies beyond the view's hits.
using ItemRowBuilder = std::function<std::optional<uikit::Element>(app::window::QuillonWindow& w, std::size_t index,
                                                                   const ListColours& colours, bool hover,
                                                                   uikit::Window& window, WindowCx& cx)>;

// The elements of rows [first, end) of the workspace view of `tab`, the active tab of `w`,
// in row order, its entries as `browse` holds them. A scroll of more than half a pixel
// since the last call pauses hover where the pointer stands; the items in range ask for
// their tags and thumbnails; headings are drawn here and items by `item_row`.
std::vector<uikit::Element> workspace_list_rows(app::window::QuillonWindow& w, scan::TabState& tab,
                                                const browse::BrowseRecord& browse, std::size_t first, std::size_t end,
                                                std::span<const places::WorkspaceRow> rows, const ListColours& colours,
                                                uikit::Window& window, WindowCx& cx, const ItemRowBuilder& item_row);

// The element of the heading at row position `position`: the label in capitals and the
// count, 48 px high like the item rows.
uikit::Element workspace_heading_element(const places::Heading& heading, std::size_t position, uikit::Rgba colour);

// A pill of the view's header: a 14 px icon and the label. On: both in `on`, over `on`
// at 12 %; off: both in `off`, no background; hovered: `hover` behind. The caller
// attaches the click.
struct PillColours {
    uikit::Rgba on;
    uikit::Rgba off;
    uikit::Rgba hover;
};
uikit::Box header_pill(uikit::ElementId id, fs::Icon icon, std::string label, bool on, const PillColours& colours);

// "{count} items" with the count's thousands grouped, for every count.
std::string item_count_text(const settings::CopyCatalog& catalog, std::uint64_t count);

}  // namespace quillon::app::ui::workspace_list
