/*
 * Builds one line of text by collecting parts in a vector and joining them with a middle dot. A
 * search or special view takes its parts from the hits and the name index behind them, any other
 * pane from its item rows and selection; the place, cloud or local, closes the line in both cases.
 * The row count and the selection's size stay in the caller's ResultBar between calls, beside the
 * marks that show when they are stale, so the saving needs the same bar to come back.
 */
#include "app/ui/footer/status_line.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/search/search.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/ui/workspace_manager/view.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/state.h"
#include "search/walk_index.h"

namespace quillon::app::ui::footer {
namespace {

constexpr std::string_view kJoin = " \u00B7 ";

// An empty answer means there is nothing worth saying; folder_parts then adds no part.
std::string selection_part(const app::window::QuillonWindow& w, std::size_t selected,
                           const browse::SelectionSize& size) {
    std::string part = settings::fill_placeholder(settings::copy_str(w.catalog, "status", "selected"), "{count}",
                                                  settings::format_count(selected));
    // Without a counted size, one selected item yields no part, while two or more still yield the
    // bare count without brackets.
    if (!size.counted) return selected > 1 ? part : std::string();
    const settings::SizeLabels labels = settings::size_labels(w.catalog);
    part += " (";
    part += settings::format_size(size.bytes, labels, {});
    part += ')';
    return part;
}

// The rows of the listing that show items: group headings and notices are no items.
std::size_t item_rows(const scan::Listing& listing) {
    // A listing whose rows are null counts as 0 items.
    if (!listing.rows) return 0;
    return static_cast<std::size_t>(std::ranges::count_if(
        *listing.rows, [](const scan::DisplayRow& row) { return row.kind == scan::DisplayRow::Kind::entry; }));
}

bool shows_workspace(const app::window::QuillonWindow& w) {
    const auto view = w.browse->virtual_views.find(w.tab.id);
    return view != w.browse->virtual_views.end() && view->second.kind == browse::VirtualView::Kind::workspace;
}

// What a search or a special view shows: "Looking through {place}…" while the index of a
// search with no hit yet is built, the workspace's summary, or the count of results with
// the index's limit and, for a search of the home folder, its age.
void results_parts(const app::window::QuillonWindow& w, std::vector<std::string>& parts) {
    const scan::SearchState& search = w.tab.search;
    const std::size_t rows = search.hits ? search.hits->size() : 0;
    // Hits that are already there outrank the build: with one row or more the count is shown even
    // while the index is pending.
    if (search.pending_build && rows == 0) {
        parts.push_back(
            settings::fill_placeholder(settings::copy_str(w.catalog, "search", "indexing"), "{place}",
                                       search::search_place_label(app::window::hosts::search_place(w), w.catalog)));
        return;
    }
    if (shows_workspace(w) && rows > 0) {
        parts.push_back(workspace_manager::workspace_summary(w));
        return;
    }
    // Exactly one hit has a text of its own; 0 takes the plural text with "0" filled in.
    parts.push_back(rows == 1 ? std::string(settings::copy_str(w.catalog, "search", "result_one"))
                              : settings::fill_placeholder(settings::copy_str(w.catalog, "search", "results"),
                                                           "{count}", settings::format_count(rows)));
    if (!search.walk_index || !search.walk_index->index) return;
    const ::quillon::search::WalkIndex& index = *search.walk_index->index;
    // Without a valid window handle there is no clock to ask, so the build time stands in for now
    // and the age becomes 0.
    const uikit::TimePoint now = w.self.is_valid() ? w.self.app().now() : index.built_at;
    // A clock that reads earlier than the build time gives 0, not a negative age.
    const auto age = now > index.built_at
                         ? std::chrono::duration_cast<std::chrono::seconds>(now - index.built_at).count()
                         : std::chrono::seconds::rep{0};
    if (index.truncated) parts.emplace_back(settings::copy_str(w.catalog, "search", "truncated"));
    if (index.unreadable > 0)
        parts.push_back(index.unreadable == 1
                            ? std::string(settings::copy_str(w.catalog, "search", "unread_folder_one"))
                            : settings::fill_placeholder(settings::copy_str(w.catalog, "search", "unread_folders"),
                                                         "{count}", settings::format_count(index.unreadable)));
    // Minutes are cut down, not rounded: 59 s adds no part, 119 s tells 1 and 150 s tells 2.
    if (!app::window::hosts::in_connected_storage(w) && !w.tab.query_typed_in_list && age >= 60 &&
        w.settings.search_scope == settings::SearchScope::home)
        parts.push_back(settings::fill_placeholder(settings::copy_str(w.catalog, "search", "indexed_ago"), "{minutes}",
                                                   std::to_string(age / 60)));
}

// The item rows of the shown listing, counted once for each list of rows.
std::size_t counted_item_rows(const app::window::QuillonWindow& w, app::window::ResultBar& bar) {
    const std::shared_ptr<const std::vector<scan::DisplayRow>>& rows = w.tab.shown_listing.rows;
    // Compares owners, not addresses: two pointers are the same here when neither orders before
    // the other, which means they share one control block.
    const bool same = !bar.counted_rows.owner_before(rows) && !rows.owner_before(bar.counted_rows);
    // Two empty pointers compare as the same, so null rows are tested apart; otherwise a listing
    // without rows could leave an unset count standing.
    if (!rows || !same) {
        bar.item_rows = item_rows(w.tab.shown_listing);
        bar.counted_rows = rows;
    }
    return bar.item_rows;
}

void folder_parts(const app::window::QuillonWindow& w, app::window::ResultBar& bar, std::vector<std::string>& parts) {
    const FolderModel& model = w.tab.model;
    std::optional<browse::SelectionSize>& cache = bar.selection_size;
    const std::size_t rows = counted_item_rows(w, bar);
    parts.push_back(settings::fill_placeholder(settings::counted_str(w.catalog, "status", "items", rows), "{count}",
                                               settings::format_count(rows)));
    if (const std::size_t selected = model.selection().size(); selected > 0) {
        // A change of either revision makes the sum stale. An empty cache is never current, so it
        // is filled below before selection_part reads through it.
        const bool current = cache && cache->entries_revision == model.entries_revision() &&
                             cache->selection_revision == model.selection_revision();
        if (!current) cache = browse::sum_selection(model);
        if (std::string part = selection_part(w, selected, *cache); !part.empty()) parts.push_back(std::move(part));
    }
}

}  // namespace

std::string search_status_line(const app::window::QuillonWindow& w, app::window::ResultBar& bar) {
    std::vector<std::string> parts;
    if (app::window::hosts::search_active(w))
        results_parts(w, parts);
    else
        folder_parts(w, bar, parts);
    parts.emplace_back(settings::copy_str(
        w.catalog, "status", app::window::hosts::in_connected_storage(w) ? "source_cloud" : "source_local"));

    std::string line;
    for (const std::string& part : parts) {
        // An empty line stands for "no part yet", which holds because the first part has text.
        if (!line.empty()) line += kJoin;
        line += part;
    }
    return line;
}

}  // namespace quillon::app::ui::footer
