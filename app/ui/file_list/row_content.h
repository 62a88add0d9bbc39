#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/browse/selection.h"
#include "app/scan/fwd.h"
#include "app/settings/setting_words.h"
#include "app/settings/settings_types.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "core/entry.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// One row of the file list as the compact, details and preview views draw it: a group
// heading, the notice of an outline folder that could not be read, or an item with its
// icon box, name, cells and badges. Rows read the window and write nothing; what they
// show was fetched for the visible rows beforehand.
namespace quillon::app::ui::file_list {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// What the rows of one drawn range share.
struct RowContext {
    uikit::Rgba hover_fill;
    uikit::Rgba edge_colour;  // reveal glow, drop-target border, icon badges
    settings::ThemePalette palette;
    uikit::Rgba danger;
    uikit::Rgba stripe;
    browse::PathList selection;
    float row_height = 32;
    std::uint16_t icon_size = 20;
    settings::ViewMode view_mode = settings::ViewMode::details;
    bool hover_enabled = true;
    bool striped = false;
};

// The name part of an item row, growing to fill the row: the name on one line, cut with
// an ellipsis, in `colour`; in the preview view `meta` goes under it in small muted
// figures. Rows add the badges that follow the name.
uikit::Box row_name_part(const std::string& name, uikit::Rgba colour, std::optional<std::string> meta,
                         const settings::ThemePalette& palette);
// A cell of the details view: `text` small and muted on one line, cut with an ellipsis,
// in tabular figures when it holds numbers; the row gives it its width.
uikit::Box row_cell(std::string text, const settings::ThemePalette& palette, bool figures);

// The stripe colour of the look: #F0EDE7 light, #1F1C19 dark.
uikit::Rgba stripe_colour(bool dark);
// The danger colour of the look: #B05543 light, #C97B6B dark.
uikit::Rgba danger_colour(bool dark);

// The element of row `index` of the active tab's shown rows; an empty box past the end.
uikit::Element render_row_content(app::window::QuillonWindow& w, std::size_t index, const RowContext& context,
                                  uikit::Window& window, WindowCx& cx);

// Whether an item row is striped: only unselected rows of a striped list, by their count
// below the nearest heading above them (or by index in a list without headings), odd ones.
bool row_is_striped(const scan::Listing& listing, std::size_t index);

// The preview view's line under a name: the extension or kind, size and picture size of a
// file, or the kind and item count of a folder, joined by " · ".
std::string preview_meta_line(const app::window::QuillonWindow& w, std::string_view name, const FileEntry* entry,
                              std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size,
                              std::optional<std::uint64_t> item_count);

// The folder item count as rows and cards write it: "Empty", "1 item", "{count} items",
// "10k+ items" above 10000.
std::string item_count_text(const app::window::QuillonWindow& w, std::uint64_t count);

}  // namespace quillon::app::ui::file_list
