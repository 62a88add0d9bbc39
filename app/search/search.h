#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/scan/tab.h"
#include "app/search/search_host.h"
#include "app/settings/copy.h"
#include "app/settings/setting_words.h"
#include "search/list_filter.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// How a tab is searched: filtering the open folder's rows on the tab's "quillon-search"
// worker, or (for the wider scopes) the tree search; the scope setting; typing straight
// into the file list; the keyboard's hit selection; and the title-bar field's Escape.
// Everything runs on the main thread on the window's active tab.
namespace quillon::app::search {

// ---- The folder filter's worker.

// The last step of a listing's hand-back: starts the tab's worker on the listing just
// stored when none runs and the listing is complete, or restarts it when the listing's
// hidden-items mode is not the one the worker was started on; then sends the current
// query. A worker that cannot be started leaves "Search could not be completed".
void apply_listing_to_filter(SearchHost& host, const scan::SortedListing& listing);
// Ends the tab's worker (a rescan of the folder): its answers on their way go with it. An
// answer of the tree search on its way still lands, since the rescan leaves the index alone.
void stop_search_engine(scan::TabState& tab);
// Shows one answer of the worker in the tab in the active place, unless the tab shows
// another listing than `listing_generation` or the answer is stale: the matching names
// replace the visible rows, grouped like the view, best first within each group.
void apply_engine_result(SearchHost& host, ::quillon::search::EngineResult result, std::uint64_t listing_generation);

// ---- Search control.

// Searches the active tab for its query: a blank query shows the whole listing again;
// otherwise the tree search, or when that does not apply or is refused, the folder
// filter.
void run_search(SearchHost& host);
// The title-bar field's text changed (its only route into the search).
void search_field_changed(SearchHost& host, std::string text);
// What the searched place depends on: the tab's folder, the home folder, the scope
// setting, whether the query was typed into the list and whether the folder lies in
// connected storage. It refers to values it does not own.
struct SearchPlace {
    const std::filesystem::path& folder;
    const std::filesystem::path& home;
    settings::SearchScope scope = settings::SearchScope::folder;
    bool typed_in_list = false;
    bool in_connected_storage = false;
};
// The folder a tree search covers: the open folder inside connected storage, else the
// home folder for the Home scope (unless the query was typed into the list), else the open
// folder.
std::filesystem::path search_root(const SearchPlace& place);
// The searched place's name: "Home" for the home folder, else the root's last name (the
// whole path when it has none).
std::string search_place_label(const SearchPlace& place, const settings::CopyCatalog& catalog);
// The place the active tab's search covers.
SearchPlace search_place(SearchHost& host);
// Saves the scope, shows its echo and searches again (or prepares the new root's index).
void set_search_scope(SearchHost& host, settings::SearchScope scope);

// ---- Typing into the file list.

// A key that reached the file list while it holds the keyboard (`list_focused`): a
// character starts or extends the quick filter, Backspace shortens it, Escape ends it.
// Answers whether the key was used.
bool quick_filter_key(SearchHost& host, const uikit::KeyDownEvent& event, bool list_focused);
// Ends the quick filter, shows the whole listing and brings the focused row into view.
void clear_quick_filter(SearchHost& host);

// ---- The hits of a tree search.

enum class HitStep : std::uint8_t { up, down };
// Moves the hit selection one row, never past either end; with none selected the first.
void select_adjacent_hit(SearchHost& host, HitStep step);
// Selects the first or the last hit.
void select_edge_hit(SearchHost& host, bool last);
// Brings the row of hit `hit` into view at the next layout, with the least movement.
void scroll_to_hit(SearchHost& host, std::size_t hit);
// "Show in folder": shows hit `hit` selected in its folder, which ends the search. Nothing
// for an index past the hits.
void open_result_at(SearchHost& host, std::size_t hit);

// ---- The title-bar field's commands.

// Command 77, Escape in the search field: cancels the running search, empties the field,
// ends the search and gives the keyboard to the file list.
void cancel_search_command(SearchHost& host, uikit::Window& window);
// Command 79, Up or Down in the search field: moves the hit selection while a search
// shows and answers true; answers false otherwise, leaving the move to the file list.
bool step_search_command(SearchHost& host, HitStep step);

// ---- Leaving a search.

// Empties the title-bar field without telling its observers.
void clear_search_field(SearchHost& host);
// The title-bar field shows `text` with the caret at its end, without starting a search.
void load_search_field(SearchHost& host, std::string_view text);
// Ends the search as a reveal does: an empty field, no query, the keyboard back to the list.
void end_search_for_reveal(SearchHost& host);
// Ends the tab's search as it leaves its folder: no query, no quick filter, no hits, no
// refusal, an empty field. Items waiting to be selected stay.
void leave_search(SearchHost& host);
// Forgets the tree search's hits.
void reset_results(scan::TabState& tab);

}  // namespace quillon::app::search
