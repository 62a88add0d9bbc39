/*
 * Turns a workspace's entries into display rows and maps result indexes to their places among
 * those rows. Grouping sorts a list of indexes, not the entries, so an Item's index refers to
 * workspace order in both modes. The order and position lookups rebuild the same grouped plan on
 * each call and keep no state between calls. When there are no entries, or their number differs
 * from the result rows, both fall back to plain index order.
 */
#include "app/places/workspace_rows.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string_view>

#include "core/path.h"
#include "core/unicode.h"
#include "search/walk_index.h"

namespace quillon::app::places {

namespace {

namespace stdfs = std::filesystem;

// The components of a path that name something: repeated "/", a trailing "/" and "."
// components do not count, as paths compare elsewhere.
std::vector<std::string_view> components_of(std::string_view path) {
    // The parts are views into the caller's text, which must outlive them. "/a//./b/" gives "a"
    // and "b"; ".." is kept as an ordinary component.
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
    // Comparing by component keeps a folder next to its children: "/a/b" sorts before "/a-b",
    // though as whole strings '-' comes before '/'.
    const auto left = components_of(a.native());
    const auto right = components_of(b.native());
    return std::ranges::lexicographical_compare(left, right);
}

// The grouped rows, when keyboard steps and scrolling follow them: the tab shows a
// grouped workspace whose result rows and entries agree in number.
std::optional<std::vector<WorkspaceRow>> grouped_plan(std::span<const PathDetails> grouped, std::size_t result_count) {
    // The plan's indexes are used as result row indexes, so a count that differs would point at
    // the wrong rows.
    if (grouped.empty() || grouped.size() != result_count) return std::nullopt;
    return workspace_content_rows(grouped, true);
}

}  // namespace

std::vector<WorkspaceRow> workspace_content_rows(std::span<const PathDetails> entries, bool grouped) {
    std::vector<WorkspaceRow> rows;
    if (!grouped) {
        rows.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) rows.emplace_back(Item{i});
        return rows;
    }

    // Lower-cased once per entry, since the sort compares each key many times.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const PathDetails& entry : entries) keys.push_back(unicode::to_lower_full(entry.parent_label));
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
        // Sorting made entries of one group neighbours, so comparing with the last group's lead is
        // enough to skip the rest of it.
        if (previous && keys[*previous] == keys[lead] && same_path(entries[*previous].parent, entries[lead].parent))
            continue;
        previous = lead;
        std::vector<std::size_t> members;
        // Scanning the entries from the start gives the members in workspace order, and the first
        // of them supplies the heading's label.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (same_path(entries[i].parent, entries[lead].parent)) members.push_back(i);
        rows.emplace_back(Heading{entries[members.front()].parent_label, members.size()});
        for (std::size_t i : members) rows.emplace_back(Item{i});
    }
    return rows;
}

std::size_t shown_result_count(const scan::TabState& tab) {
    return tab.search.hits ? tab.search.hits->size() : 0;
}

bool workspace_rows_grouped(const settings::Settings& settings) {
    return settings.workspace_group == settings::WorkspaceGroup::folder;
}

std::vector<std::size_t> list_row_order(std::span<const PathDetails> grouped, std::size_t result_count) {
    std::vector<std::size_t> order;
    if (const std::optional<std::vector<WorkspaceRow>> plan = grouped_plan(grouped, result_count)) {
        order.reserve(result_count);
        for (const WorkspaceRow& row : *plan)
            if (const auto* item = std::get_if<Item>(&row)) order.push_back(item->index);
        return order;
    }
    order.resize(result_count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

std::size_t list_row_position(std::span<const PathDetails> grouped, std::size_t result_count, std::size_t index) {
    if (const std::optional<std::vector<WorkspaceRow>> plan = grouped_plan(grouped, result_count)) {
        // With parents B, A, B the rows are heading A, item 1, heading B, item 0, item 2, so index
        // 0 stands at position 3. An index the plan lacks is returned unchanged.
        const auto found = std::ranges::find(*plan, WorkspaceRow(Item{index}));
        if (found != plan->end()) return static_cast<std::size_t>(found - plan->begin());
    }
    return index;
}

}  // namespace quillon::app::places
