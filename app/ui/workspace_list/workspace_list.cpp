#include "app/ui/workspace_list/workspace_list.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <utility>

#include "app/browse/thumbnails/thumbnails.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/tags.h"
#include "app/settings/format.h"
#include "app/settings/state_file.h"
#include "app/ui/components/hover_pause.h"
#include "app/ui/components/icon.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_list {

namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

constexpr float kRowHeight = 48;
constexpr float kPillIcon = 14;
constexpr float kPillWash = 0.12f;

// The components of a path that name something: repeated "/", a trailing "/" and "."
// components do not count, as paths compare elsewhere.
std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t stop = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(at, stop - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = stop + 1;
    }
    return parts;
}

// Byte order of the components, one after the other; a path whose components begin the
// other's comes first.
bool parent_before(const stdfs::path& a, const stdfs::path& b) {
    const auto left = components_of(a.native());
    const auto right = components_of(b.native());
    return std::ranges::lexicographical_compare(left, right);
}

}  // namespace

std::vector<WorkspaceRow> workspace_content_rows(std::span<const browse::virtual_views::PathDetails> entries,
                                                 bool grouped) {
    std::vector<WorkspaceRow> rows;
    if (!grouped) {
        rows.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) rows.emplace_back(Item{i});
        return rows;
    }

    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const browse::virtual_views::PathDetails& entry : entries)
        keys.push_back(unicode::to_lower_full(entry.parent_label));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares as unsigned bytes, a prefix first.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return parent_before(entries[a].parent, entries[b].parent);
    });

    rows.reserve(entries.size() + order.size());
    std::optional<std::size_t> previous;
    for (std::size_t lead : order) {
        if (previous && keys[*previous] == keys[lead] && same_path(entries[*previous].parent, entries[lead].parent))
            continue;
        previous = lead;
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (same_path(entries[i].parent, entries[lead].parent)) members.push_back(i);
        rows.emplace_back(Heading{entries[members.front()].parent_label, members.size()});
        for (std::size_t i : members) rows.emplace_back(Item{i});
    }
    return rows;
}

VisibleRequests visible_item_requests(std::span<const WorkspaceRow> rows, std::size_t first, std::size_t end,
                                      std::span<const browse::virtual_views::PathDetails> entries) {
    VisibleRequests out;
    end = std::min(end, rows.size());
    for (std::size_t p = first; p < end; ++p) {
        const Item* item = std::get_if<Item>(&rows[p]);
        if (!item || item->index >= entries.size()) continue;
        const browse::virtual_views::PathDetails& entry = entries[item->index];
        if (entry.missing) continue;
        out.tags.push_back(entry.path);
        if (entry.is_dir || settings::file_extension(stdfs::path(entry.name)))
            out.thumbnails.push_back({entry.path, entry.is_dir});
    }
    return out;
}

uikit::Element workspace_heading_element(const Heading& heading, std::size_t position, uikit::Rgba colour) {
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

std::vector<uikit::Element> workspace_list_rows(QuillonWindow& w, std::size_t first, std::size_t end,
                                                std::span<const WorkspaceRow> rows, const ListColours& colours,
                                                uikit::Window& window, WindowCx& cx, const ItemRowBuilder& item_row) {
    search::SearchState& search = w.tab.search;
    // Rows sliding under a still pointer take no hover look until the pointer moves.
    bool hover = false;
    if (components::note_scroll_offset(search.results_hover.last_scroll_offset, search.results_scroll.offset()))
        components::pause_hover(search.results_hover, window.mouse_position());
    else
        hover = search.results_hover.hover_enabled();

    std::span<const browse::virtual_views::PathDetails> entries;
    if (const auto fields = w.virtual_view_fields.find(w.tab.id);
        fields != w.virtual_view_fields.end() && fields->second.view_details)
        entries = *fields->second.view_details;
    VisibleRequests asked = visible_item_requests(rows, first, end, entries);
    if (!asked.thumbnails.empty()) browse::thumbnails::request_thumbnails(w, std::move(asked.thumbnails));
    if (!asked.tags.empty()) places::load_tags(w, std::move(asked.tags));

    std::vector<uikit::Element> elements;
    end = std::min(end, rows.size());
    for (std::size_t p = first; p < end; ++p) {
        if (const Heading* heading = std::get_if<Heading>(&rows[p])) {
            elements.push_back(workspace_heading_element(*heading, p, colours.heading));
            continue;
        }
        const std::size_t index = std::get<Item>(rows[p]).index;
        if (std::optional<uikit::Element> built = item_row(w, index, colours, hover, window, cx))
            elements.push_back(std::move(*built));
    }
    return elements;
}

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

std::string item_count_text(const settings::CopyCatalog& catalog, std::uint64_t count) {
    return settings::fill_placeholder(settings::copy_text(catalog, "metadata", "items"), "{count}",
                                      settings::format_count(count));
}

}  // namespace quillon::app::ui::workspace_list
