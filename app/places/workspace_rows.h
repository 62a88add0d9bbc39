#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/places/path_details.h"
#include "app/scan/tab.h"
#include "app/settings/settings_types.h"

// The rows of a workspace shown in a pane: its items in the workspace's order or under one
// heading per parent folder, and where each of its result rows stands in the shown list.
// What the active tab's workspace view shows is the window's (app/places/workspace_view.h).
namespace quillon::app::places {

// The heading of one parent-folder group: the parent as shown to users and how many
// items the group holds.
struct Heading {
    std::string label;
    std::uint64_t count = 0;
    bool operator==(const Heading&) const = default;
};
// One workspace item, by its index in the workspace.
struct Item {
    std::uint64_t index = 0;
    bool operator==(const Item&) const = default;
};
using WorkspaceRow = std::variant<Heading, Item>;

// The rows of the entries: without grouping, one item row per entry in order; with it,
// the groups of entries with the same parent, ordered by the lower-cased parent label
// (bytes) and then by the parents' components, each a heading followed by its items in
// workspace order.
std::vector<WorkspaceRow> workspace_content_rows(std::span<const PathDetails> entries, bool grouped);

// How many result rows the tab holds.
std::size_t shown_result_count(const scan::TabState& tab);
// Whether workspace views group their items by parent folder.
bool workspace_rows_grouped(const settings::Settings& settings);

// The order a tab's `result_count` result rows are shown in: grouped by folder when
// `grouped` holds the entries of the grouped workspace view the tab shows and they agree
// with the rows in number, else 0, 1, …, n − 1. `grouped` is empty for any other place.
std::vector<std::size_t> list_row_order(std::span<const PathDetails> grouped, std::size_t result_count);

// The position in the shown list of result row `index`: in a grouped workspace view the
// headings above it count; elsewhere the index itself.
std::size_t list_row_position(std::span<const PathDetails> grouped, std::size_t result_count, std::size_t index);

}  // namespace quillon::app::places
