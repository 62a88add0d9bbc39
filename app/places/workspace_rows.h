#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/places/path_details.h"
#include "app/window/fwd.h"

// The rows of a workspace shown in a pane: its items in the workspace's order or under one
// heading per parent folder, what the active tab's workspace view shows, and where each
// of its result rows stands in the shown list.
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

// The workspace the active tab shows; none for any other place.
std::optional<std::uint64_t> shown_workspace(const window::QuillonWindow& w);
// The details of the entries the active tab's view shows; none until they are gathered.
std::span<const PathDetails> shown_workspace_entries(const window::QuillonWindow& w);
// How many result rows the active tab holds.
std::size_t shown_result_count(const window::QuillonWindow& w);
// Whether workspace views group their items by parent folder.
bool workspace_rows_grouped(const window::QuillonWindow& w);

// The order the active tab's result rows are shown in: grouped by folder in a grouped
// workspace view whose rows and entries agree in number, else 0, 1, …, n − 1.
std::vector<std::size_t> list_row_order(const window::QuillonWindow& w);

// The position in the shown list of result row `index`: in a grouped workspace view the
// headings above it count; elsewhere the index itself.
std::size_t list_row_position(const window::QuillonWindow& w, std::size_t index);

}  // namespace quillon::app::places
