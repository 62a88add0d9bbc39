/*
 * Builds two lists from a tab's model: the selected paths, cached in the tab by folder and
 * selection revision, and the names of the entries in a row range.
 */
#include "app/browse/selection.h"

#include <algorithm>
#include <utility>

#include "app/scan/tab.h"
#include "core/path.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;

PathList selection_snapshot(scan::TabState& tab) {
    const std::uint64_t revision = tab.model.selection_revision();
    // The folder counts too, since the same names under another folder give other paths.
    if (tab.selection_snapshot && tab.selection_snapshot->revision == revision &&
        same_path(tab.selection_snapshot->folder, tab.folder))
        return tab.selection_snapshot->paths;
    std::vector<stdfs::path> selected;
    selected.reserve(tab.model.selection().size());
    for (const std::string& name : tab.model.selection()) selected.push_back(tab.folder / name);
    auto paths = std::make_shared<const std::vector<stdfs::path>>(std::move(selected));
    tab.selection_snapshot = scan::SelectionSnapshot{tab.folder, revision, paths};
    return paths;
}

std::vector<std::string> names_in_row_range(const scan::Listing& listing, std::size_t a, std::size_t b) {
    std::vector<std::string> out;
    const auto& rows = *listing.rows;
    if (rows.empty()) return out;
    // With 10 rows, a = 12 and b = 3 give 3 to 9; both ends past the last row give just that row.
    // The empty check above keeps size() - 1 from wrapping.
    const std::size_t high = std::min(std::max(a, b), rows.size() - 1);
    const std::size_t low = std::min(std::min(a, b), high);
    for (std::size_t i = low; i <= high; ++i) {
        const scan::DisplayRow& row = rows[i];
        if (row.kind != scan::DisplayRow::Kind::entry || row.index >= listing.entry_count()) continue;
        out.emplace_back((*listing.entries)[row.index].name);
    }
    return out;
}

}  // namespace quillon::app::browse
