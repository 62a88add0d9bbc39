/*
 * Composes the status line of a search from the number of item rows, the selection if there is
 * one, and the kind of place searched. The selection's size is kept in a cache that the caller
 * owns and passes in again, so a repeated call with nothing changed does no new sum.
 */
#include "app/ui/status_line.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/copy.h"
#include "app/format.h"
#include "app/search/search.h"
#include "app/window/state.h"

namespace quillon::app::ui::footer {
namespace {

constexpr std::string_view kJoin = " \u00B7 ";

std::string selection_part(const state::QuillonWindow& w, std::size_t selected, const SelectionSize& size) {
    std::string part = fill_placeholder(copy_str(w.catalog, "status", "selected"), "{count}", format_count(selected));
    // An uncounted size leaves one selected item with an empty part, which the caller drops; two
    // or more still show their count.
    if (!size.counted) return selected > 1 ? part : std::string();
    const SizeLabels labels = size_labels(w.catalog);
    part += " (";
    part += format_size(size.bytes, labels, {});
    part += ')';
    return part;
}

// The rows of the listing that show items: group headings and notices are no items.
std::size_t item_rows(const scan::Listing& listing) {
    if (!listing.rows) return 0;
    return static_cast<std::size_t>(std::ranges::count_if(
        *listing.rows, [](const scan::DisplayRow& row) { return row.kind == scan::DisplayRow::Kind::entry; }));
}

}  // namespace

std::string search_status_line(const state::QuillonWindow& w, std::optional<SelectionSize>& cache) {
    const FolderModel& model = w.tab.model;
    std::vector<std::string> parts;
    parts.push_back(fill_placeholder(copy_str(w.catalog, "status", "items"), "{count}",
                                     format_count(item_rows(w.tab.shown_listing))));
    if (const std::size_t selected = model.selection().size(); selected > 0) {
        // Both revisions must match, since the same selection can have another size once the
        // entries change. With nothing selected the cache is left untouched.
        const bool current = cache && cache->entries_revision == model.entries_revision() &&
                             cache->selection_revision == model.selection_revision();
        if (!current) cache = sum_selection(model);
        if (std::string part = selection_part(w, selected, *cache); !part.empty()) parts.push_back(std::move(part));
    }
    parts.emplace_back(
        copy_str(w.catalog, "status", search::in_connected_storage(w) ? "source_cloud" : "source_local"));

    std::string line;
    for (const std::string& part : parts) {
        // An empty line marks the first part, so the separator stands only between parts.
        if (!line.empty()) line += kJoin;
        line += part;
    }
    return line;
}

}  // namespace quillon::app::ui::footer
