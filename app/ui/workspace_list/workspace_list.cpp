/*
 * Turns the visible slice of a workspace's rows into elements and asks for the data those rows
 * will show. workspace_list_rows settles the hover state first, then collects and sends the tag
 * and thumbnail requests, and last builds headings itself and items through the caller's builder.
 * A row position counts headings too, while an item carries its own index into the tab's entries,
 * so the two numbers must not be mixed. The pill and count helpers at the end keep no state and
 * serve the view's other builders.
 */
#include "app/ui/workspace_list/workspace_list.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/thumbnail_tasks.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/tags.h"
#include "app/scan/tab.h"
#include "app/settings/format.h"
#include "app/settings/state_file.h"
#include "app/ui/components/icon.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "core/unicode.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_list {

namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

// The item rows define the same height in their own file, so the two constants have to change
// together.
constexpr float kRowHeight = 48;
constexpr float kPillIcon = 14;
constexpr float kPillWash = 0.12f;

}  // namespace

// Reads rows by position and entries by item index. With rows heading, item 0, item 1, heading,
// item 2 and the range [1, 4), positions 1 and 2 ask for entries 0 and 1, and the heading at
// position 3 asks for nothing.
VisibleRequests visible_item_requests(std::span<const places::WorkspaceRow> rows, std::size_t first, std::size_t end,
                                      std::span<const browse::virtual_views::PathDetails> entries) {
    VisibleRequests out;
    // An end past the list is cut back; a first at or beyond it leaves the loop with nothing to
    // do.
    end = std::min(end, rows.size());
    for (std::size_t p = first; p < end; ++p) {
        const places::Item* item = std::get_if<places::Item>(&rows[p]);
        // Rows and entries may differ in length, for example when no entries are there yet, so the
        // index is checked before it is used.
        if (!item || item->index >= entries.size()) continue;
        const browse::virtual_views::PathDetails& entry = entries[item->index];
        if (entry.missing) continue;
        out.tags.push_back(entry.path);
        // A file whose name gives no extension still asks for its tags, but not for a thumbnail.
        if (entry.is_dir || settings::file_extension(stdfs::path(entry.name)))
            out.thumbnails.push_back({entry.path, entry.is_dir});
    }
    return out;
}

// A heading labelled "Docs" with 3 items is announced as "DOCS 3"; with an empty label only the
// count is announced, without a leading space. The count is written without grouping of thousands.
uikit::Element workspace_heading_element(const places::Heading& heading, std::size_t position, uikit::Rgba colour) {
    std::string label = unicode::to_upper_full(heading.label);
    std::string count = std::to_string(heading.count);
    uikit::Box row;
    row.id(uikit::ElementId("ws-heading", position))
        .accessible_name(label.empty() ? count : label + " " + count)
        .w(uikit::frac(1))
        .h(px(kRowHeight))
        .shrink_0()
        .flex_row()
        .items_end()
        .gap(rem(0.5f))
        .padding_x(rem(1.25f))
        .pb(rem(0.25f))
        .font_family("Inter")
        .font_weight(500)
        .text_size(rem(0.6875f))
        .text_color(colour)
        .child(uikit::Text(std::move(label)))
        .child(uikit::Text(std::move(count)));
    return row;
}

std::vector<uikit::Element> workspace_list_rows(QuillonWindow& w, scan::TabState& tab,
                                                const browse::BrowseRecord& browse, std::size_t first, std::size_t end,
                                                std::span<const places::WorkspaceRow> rows, const ListColours& colours,
                                                uikit::Window& window, WindowCx& cx, const ItemRowBuilder& item_row) {
    scan::SearchState& search = tab.search;
    // Rows sliding under a still pointer take no hover look until the pointer moves.
    bool hover = false;
    // When the offset has moved, the pause is set at the pointer's place and this frame is drawn
    // without hover; otherwise the pause itself says whether hover is allowed again.
    if (uikit::note_scroll_offset(search.results_hover.last_scroll_offset, search.results_scroll.offset()))
        uikit::pause_hover(search.results_hover, window.mouse_position());
    else
        hover = search.results_hover.hover_enabled();

    // Stays empty when the tab has no view details. Headings are still built then, but no tags or
    // thumbnails are asked for.
    std::span<const browse::virtual_views::PathDetails> entries;
    if (const auto fields = browse.virtual_view_fields.find(tab.id);
        fields != browse.virtual_view_fields.end() && fields->second.view_details)
        entries = *fields->second.view_details;
    // The entries are last read here and the requests hold their own copies of the paths, so the
    // calls below do not depend on the span staying valid.
    VisibleRequests asked = visible_item_requests(rows, first, end, entries);
    if (!asked.thumbnails.empty())
        browse::thumbnails::request_thumbnails(app::window::hosts::browse_host(w).ref(), std::move(asked.thumbnails));
    if (!asked.tags.empty()) places::load_tags(app::window::hosts::places_host(w).ref(), std::move(asked.tags));

    std::vector<uikit::Element> elements;
    // visible_item_requests cut back only its own copy of end, so the range is cut again before
    // the rows are read.
    end = std::min(end, rows.size());
    for (std::size_t p = first; p < end; ++p) {
        if (const places::Heading* heading = std::get_if<places::Heading>(&rows[p])) {
            // The position, not an item index, makes the heading's element id distinct from those
            // of other headings.
            elements.push_back(workspace_heading_element(*heading, p, colours.heading));
            continue;
        }
        // std::get throws if the row holds something else, so a new kind of row needs its own
        // branch before this line.
        const std::size_t index = std::get<places::Item>(rows[p]).index;
        // An item the builder declines is left out, so the result can be shorter than the range
        // asked for.
        if (std::optional<uikit::Element> built = item_row(w, index, colours, hover, window, cx))
            elements.push_back(std::move(*built));
    }
    return elements;
}

// The label is used twice: copied as the accessible name, then moved into the visible text, which
// therefore has to come last.
uikit::Box header_pill(uikit::ElementId id, fs::Icon icon, std::string label, bool on, const PillColours& colours) {
    const uikit::Rgba ink = on ? colours.on : colours.off;
    uikit::Box pill;
    pill.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(rem(1.75f))
        .padding_x(rem(0.625f))
        .gap(rem(0.375f))
        .rounded(6)
        .flex_row()
        .items_center()
        .shrink_0()
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .text_color(ink)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = colours.hover](uikit::StylePatch& p) { p.bg(fill); })
        .child(components::icon(icon, fs::IconWeight::Regular, ink, kPillIcon))
        .child(uikit::Text(std::move(label)));
    if (on) pill.bg(settings::with_alpha(colours.on, kPillWash));
    return pill;
}

// The phrase is chosen by the count, the digits are formatted separately, and the result takes the
// place of {count} in the phrase.
std::string item_count_text(const settings::CopyCatalog& catalog, std::uint64_t count) {
    return settings::fill_placeholder(settings::counted_str(catalog, "metadata", "items", count, "one_item"), "{count}",
                                      settings::format_count(count));
}

}  // namespace quillon::app::ui::workspace_list
