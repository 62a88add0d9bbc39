/*
 * Turns the active tab's query into the rows it shows. run_search puts the stored listing back for
 * a blank query, hands wider scopes to the tree index, and otherwise sends the query to a named
 * thread that fuzzy-matches the folder's names. The thread's answers return through a foreground
 * task, which finds the tab by id and lets apply_engine_result rebuild the shown rows. A
 * generation counter shared with the thread goes up on each run, and an answer carrying another
 * number is dropped. The worker has to be started from a stored listing before the folder filter
 * can answer.
 */
#include "app/search/search.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/startup/perf/perf.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/thread.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "search/name_block.h"
#include "search/walk_index.h"
#include "uikit/exec/channel.h"

namespace quillon::app::search {

namespace {

constexpr std::string_view kLog = "quillon::search";

using EngineQuery = ::quillon::search::EngineQuery;
using EngineResult = ::quillon::search::EngineResult;

bool is_blank(std::string_view text) {
    return unicode::trim_white_space(text).empty();
}

// The group of a name the folder model does not know, or whose entry has no group: the
// last group of each mode.
GroupKey fallback_group(GroupMode mode) {
    switch (mode) {
        case GroupMode::kind:
            return KindGroup::other;
        case GroupMode::category:
            return FileCategory::other;
        case GroupMode::modified:
            return DateGroup::no_date;
        case GroupMode::size:
            return SizeGroup::unknown;
        case GroupMode::initial:
        case GroupMode::none:
            break;
    }
    // Two above the largest code point: after the group of every real character.
    return InitialGroup{InitialGroup::Kind::other, 0x10FFFF + 2};
}

// The worker's answers, carried to the tab that started it until either side ends.
uikit::Task<void> engine_result_task(SearchLink link, uikit::Receiver<EngineResult> results, std::uint64_t tab_id,
                                     std::uint64_t listing_generation) {
    while (auto result = co_await results.recv()) {
        const scan::TabReach reach = update_tab(
            link, tab_id, [&](SearchHost& host) { apply_engine_result(host, std::move(*result), listing_generation); });
        if (reach == scan::TabReach::window_gone) co_return;
    }
}

void show_full_listing(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    tab.shown_listing = tab.listing;
    host.outline_rows_refreshed();
    if (tab.model.tracked_name)
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.tracked_name)) w.scroll_to_row(*row);
}

void select_hit(SearchHost& host, std::size_t hit) {
    host.tabs().tab.search.selected_hit = hit;
    scroll_to_hit(host, hit);
    host.tabs().redraw();
}

}  // namespace

// ---- The folder filter's worker.

void apply_listing_to_filter(SearchHost& host, const scan::SortedListing& listing) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    scan::SearchState& search = tab.search;
    const bool mode_changed = search.engine_hidden && *search.engine_hidden != listing.hidden;
    const bool complete = listing.flags.forced;
    // A partial listing starts nothing, so the worker is not handed half a folder. A changed
    // hidden mode is the exception: with engine_hidden false and listing.hidden true a new worker
    // replaces the running one at once.
    if (!(mode_changed || (complete && !search.engine))) return;
    // A measured run's load time ends with the first listing that has rows.
    if (startup::perf::PerfStats* perf = host.perf();
        perf && w.self.is_valid() && tab.listing.rows && !tab.listing.rows->empty())
        startup::perf::note_perf_ready(*perf, w.self.app().now());

    search.engine_hidden = listing.hidden;
    // The worker shares the listing's names: its copies read the listing's own bytes.
    ::quillon::search::NameBlock names;
    // The names come from tab.listing while the flags come from the parameter, so the caller has
    // to store the listing in the tab first. Null entries give a worker with no names.
    if (tab.listing.entries) {
        names.reserve(tab.listing.entries->size(), 0);
        for (const FileEntry& entry : *tab.listing.entries) names.push_back(entry.name);
    }
    auto [queries, queries_rx] = make_channel<EngineQuery>(0);
    auto [results_tx, results] = uikit::make_channel<EngineResult>(1);
    // The lambda owns what the thread uses, and is mutable so that it can move it on. The copied
    // generation handle still points at the counter that run_search raises, so the thread can
    // compare against the newest query.
    auto started = try_spawn_named_thread(
        "quillon-search", [names = std::move(names), rx = std::move(queries_rx), generation = search.generation,
                           tx = std::move(results_tx)]() mutable {
            ::quillon::search::filter_rows_fuzzy(std::move(names), std::move(rx), std::move(generation), std::move(tx));
        });
    if (!started) {
        QLOG_WARN(kLog, "search worker: {}", started.error());
        w.status_message = w.error_text("search_failed");
        return;
    }
    started->detach();
    search.engine = std::move(queries);
    // The task remembers the scan generation of the listing the names came from, so its answers
    // are refused once the tab has moved to another scan.
    auto task = engine_result_task(host.link(), std::move(results), tab.id, tab.scan_generation);
    task.start_on(w.self.app().foreground());
    search.engine_task = std::move(task);
    // The new worker has not seen the current query. run_search issues it again under a new
    // generation, which also makes late answers of a replaced worker stale.
    if (!is_blank(tab.query)) run_search(host);
}

void stop_search_engine(scan::TabState& tab) {
    scan::SearchState& search = tab.search;
    // Clearing engine_hidden along with the worker makes the next start wait for a complete
    // listing, because without a recorded mode there is no mode change to react to.
    search.engine.reset();
    search.engine_task = uikit::Task<void>();
    search.engine_hidden.reset();
}

void apply_engine_result(SearchHost& host, EngineResult result, std::uint64_t listing_generation) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    // The first test drops answers about another listing, the second answers to an older query: if
    // "ze" went out as 5 and "zeb" as 6, the answer numbered 5 stops here even when it arrives
    // last.
    if (tab.scan_generation != listing_generation || result.generation != tab.search.generation->load()) return;

    const FolderModel& model = tab.model;
    auto entries = std::make_shared<std::vector<FileEntry>>();
    auto rows = std::make_shared<std::vector<scan::DisplayRow>>();
    entries->reserve(result.names.size());
    for (std::string& name : result.names) {
        if (const FileEntry* known = model.find_entry(name)) {
            entries->push_back(*known);
        } else {
            FileEntry bare;
            bare.name = std::move(name);
            entries->push_back(std::move(bare));
        }
    }
    const GroupMode mode = w.view_options.group_mode;
    if (mode == GroupMode::none) {
        rows->reserve(entries->size());
        for (std::size_t i = 0; i < entries->size(); ++i) rows->push_back(scan::DisplayRow::entry_at(i));
    } else {
        const GroupClock clock{settings::wall_clock_now(), w.utc_offset_seconds()};
        // The map's key order becomes the order of the headings. Indices are appended in ascending
        // order, so each group keeps the order in which the worker returned the names.
        std::map<GroupKey, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            std::optional<GroupKey> key;
            // The model is asked again because a bare entry looks like a real one here; grouping
            // its default values could put it under a wrong heading instead of the fallback.
            if (const FileEntry* known = model.find_entry((*entries)[i].name)) key = group_key(*known, mode, clock);
            groups[key.value_or(fallback_group(mode))].push_back(i);
        }
        // One heading is added per group: 5 names in 2 groups make 7 rows.
        rows->reserve(entries->size() + groups.size());
        for (const auto& [key, members] : groups) {
            rows->push_back(scan::DisplayRow::heading(key));
            for (std::size_t i : members) rows->push_back(scan::DisplayRow::entry_at(i));
        }
    }
    tab.shown_listing =
        scan::Listing{std::make_shared<const scan::ListedEntries>(std::move(*entries)), std::move(rows)};

    if (tab.query_typed_in_list) {
        const auto& shown = *tab.shown_listing.rows;
        // With grouping on, row 0 is a heading, so the first entry is searched for. Its position
        // among the rows is what scrolling needs, while first->index finds it in the entries.
        auto first = std::ranges::find(shown, scan::DisplayRow::Kind::entry, &scan::DisplayRow::kind);
        if (first != shown.end()) {
            const std::string name((*tab.shown_listing.entries)[first->index].name);
            tab.model.select_only(name);
            w.scroll_to_row(static_cast<std::size_t>(first - shown.begin()));
            if (tab.model.focus()) host.follow_quick_view(tab.folder / *tab.model.focus());
        }
    } else if (tab.model.tracked_name) {
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.tracked_name)) w.scroll_to_row(*row);
    }
    w.redraw();
}

// ---- Search control.

void run_search(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    scan::SearchState& search = tab.search;
    // fetch_add returns the old value: a counter at 4 becomes 5 and this run is 5. It goes up
    // before any branch, so a blank query or a tree search also makes folder answers on their way
    // stale.
    const std::uint64_t generation = search.generation->fetch_add(1) + 1;

    if (is_blank(tab.query)) {
        reset_results(tab);
        show_full_listing(host);
        w.redraw();
        return;
    }
    // refresh_tree_index stands last because it does work and must be reached only when the
    // earlier tests allow a tree search. When it answers true the folder worker gets no query.
    if (!host.in_connected_storage() && !tab.query_typed_in_list && host.scope() != settings::SearchScope::folder &&
        refresh_tree_index(host)) {
        w.redraw();
        return;
    }
    // Without a worker the query just waits in the tab; apply_listing_to_filter runs the search
    // once one has started.
    if (search.engine && !search.engine->send(EngineQuery{generation, tab.query}))
        w.status_message = w.error_text("search_failed");
    w.redraw();
}

void search_field_changed(SearchHost& host, std::string text) {
    scan::TabHost& w = host.tabs();
    w.tab.query = std::move(text);
    w.tab.query_typed_in_list = false;
    if (!w.tab.query.empty()) {
        w.settings_open = false;
        host.field().active = true;
    }
    run_search(host);
}

std::filesystem::path search_root(const SearchPlace& place) {
    if (place.in_connected_storage) return place.folder;
    if (!place.typed_in_list && place.scope == settings::SearchScope::home) return place.home;
    return place.folder;
}

std::string search_place_label(const SearchPlace& place, const settings::CopyCatalog& catalog) {
    const std::filesystem::path root = search_root(place);
    if (same_path(root, place.home)) return settings::copy_text(catalog, "places", "home");
    // The parts are walked from the end because a trailing slash adds an empty last part:
    // "/data/work/" gives "/", "data", "work", "", and the label is "work". A bare "/" has no
    // usable part and falls through to the whole path.
    for (auto part = root.end(); part != root.begin();) {
        --part;
        if (!part->empty() && *part != "." && *part != "/") return lossy_utf8(part->native());
    }
    return lossy_utf8(root.native());
}

SearchPlace search_place(SearchHost& host) {
    const scan::TabHost& w = host.tabs();
    return SearchPlace{w.tab.folder, w.home, host.scope(), w.tab.query_typed_in_list, host.in_connected_storage()};
}

void set_search_scope(SearchHost& host, settings::SearchScope scope) {
    scan::TabHost& w = host.tabs();
    host.save_scope(scope);
    w.tab.search.tree_refusal.reset();
    // The keys are indexed by the enum's value, so they must follow the order of SearchScope and
    // cover each of its values.
    constexpr std::string_view kEchoKeys[] = {"scope_folder", "scope_subfolders", "scope_home"};
    w.status_message = settings::copy_text(host.catalog(), "echo", kEchoKeys[static_cast<std::size_t>(scope)]);
    if (!w.tab.query.empty())
        run_search(host);
    else
        run_tree_search(host);
    w.redraw();
}

// ---- Typing into the file list.

bool quick_filter_key(SearchHost& host, const uikit::KeyDownEvent& event, bool list_focused) {
    const KeyModifiers& held = event.modifiers;
    if (held.ctrl || held.alt || held.platform || held.function) return false;
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    const bool leaving = tab.load_started.has_value() || tab.held_listing.has_value();
    if (!list_focused || host.field().active || w.settings_open || host.shows_virtual_view() || leaving ||
        (!tab.query_typed_in_list && host.search_shown()))
        return false;

    if (tab.query_typed_in_list) {
        if (event.key == "backspace") {
            // Cutting at a text boundary rather than one byte keeps the query valid UTF-8:
            // removing "é" takes both its bytes.
            tab.query.resize(ui::components::text_input::previous_boundary(tab.query, tab.query.size()));
            if (tab.query.empty())
                clear_quick_filter(host);
            else
                run_search(host);
            return true;
        }
        if (event.key == "escape") {
            clear_quick_filter(host);
            return true;
        }
    }

    if (!event.typed_text || event.typed_text->empty()) return false;
    const std::string& typed = *event.typed_text;
    const DecodedChar c = decode_utf8(typed, 0);
    // The event must carry exactly one code point. A one-code-point "é" has length 2 and size 2
    // and passes; "ab" has length 1 and size 2 and is refused.
    if (!c.valid || c.length != typed.size()) return false;
    if (c.code_point < 32 || (c.code_point >= 127 && c.code_point <= 159)) return false;
    // A space cannot start a filter.
    if (c.code_point == U' ' && !tab.query_typed_in_list) return false;
    tab.query += typed;
    // Set before run_search, which reads it to keep a quick filter in the open folder whatever the
    // scope.
    tab.query_typed_in_list = true;
    run_search(host);
    return true;
}

void clear_quick_filter(SearchHost& host) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    if (!tab.query_typed_in_list) return;
    tab.query_typed_in_list = false;
    tab.query.clear();
    run_search(host);
    if (tab.model.focus())
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.focus())) w.scroll_to_row(*row);
}

// ---- The hits of a tree search.

void select_adjacent_hit(SearchHost& host, HitStep step) {
    const std::vector<std::size_t> order = host.hit_order();
    if (order.empty()) return;
    const auto& selected = host.tabs().tab.search.selected_hit;
    // The order lists hit indices as displayed. With order {2, 0, 1} and hit 2 selected, down goes
    // to hit 0. A selected hit missing from the order is treated like no selection.
    auto at = selected ? std::ranges::find(order, *selected) : order.end();
    if (at == order.end()) {
        select_hit(host, order.front());
        return;
    }
    if (step == HitStep::down && std::next(at) != order.end()) ++at;
    if (step == HitStep::up && at != order.begin()) --at;
    select_hit(host, *at);
}

void select_edge_hit(SearchHost& host, bool last) {
    const std::vector<std::size_t> order = host.hit_order();
    if (order.empty()) return;
    select_hit(host, last ? order.back() : order.front());
}

void scroll_to_hit(SearchHost& host, std::size_t hit) {
    host.tabs().tab.search.results_scroll.scroll_to_item(host.hit_position(hit), uikit::ScrollStrategy::Nearest);
    host.tabs().redraw();
}

void open_result_at(SearchHost& host, std::size_t hit) {
    // The copy shares ownership of the hits. Revealing ends the search and drops the tab's own
    // pointer, while the path passed below is a reference into this vector.
    const auto hits = host.tabs().tab.search.hits;
    if (!hits || hit >= hits->size()) return;
    host.reveal_in_folder((*hits)[hit].path);
}

// ---- The title-bar field's commands.

void cancel_search_command(SearchHost& host, uikit::Window& window) {
    host.tabs().tab.search.generation->fetch_add(1);
    host.field().active = false;
    clear_search_field(host);
    // clear_search_field tells no observers, so the tab's query has to be emptied by this call.
    search_field_changed(host, std::string());
    host.focus_file_list(window);
    host.tabs().redraw();
}

bool step_search_command(SearchHost& host, HitStep step) {
    if (!host.search_shown()) return false;
    select_adjacent_hit(host, step);
    return true;
}

// ---- Leaving a search.

void clear_search_field(SearchHost& host) {
    const SearchFieldRecord& field = host.field();
    const scan::HostLink& self = host.tabs().self;
    if (!field.input.is_valid() || !self.is_valid()) return;
    self.app().update(field.input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        if (!input.text.empty()) input.clear_text_quietly(cx);
    });
}

void load_search_field(SearchHost& host, std::string_view text) {
    const SearchFieldRecord& field = host.field();
    const scan::HostLink& self = host.tabs().self;
    if (!field.input.is_valid() || !self.is_valid()) return;
    self.app().update(field.input, [&](ui::components::TextInput& input, uikit::Ctx<ui::components::TextInput>& cx) {
        if (text.empty())
            input.clear_text_quietly(cx);
        else
            input.set_text_quietly(text, cx);
    });
}

void end_search_for_reveal(SearchHost& host) {
    clear_search_field(host);
    search_field_changed(host, std::string());
    host.field().active = false;
}

void leave_search(SearchHost& host) {
    // Nothing is searched here, unlike in end_search_for_reveal: the shown rows and the generation
    // counter stay as they are.
    scan::TabState& tab = host.tabs().tab;
    tab.query.clear();
    tab.query_typed_in_list = false;
    tab.search.tree_refusal.reset();
    reset_results(tab);
    host.field().active = false;
    clear_search_field(host);
}

void reset_results(scan::TabState& tab) {
    tab.search.hits.reset();
    tab.search.hits_query.clear();
    tab.search.selected_hit.reset();
}

scan::TabReach update_tab(const SearchLink& link, std::uint64_t tab_id, const std::function<void(SearchHost&)>& op) {
    scan::TabReach reach = scan::TabReach::window_gone;
    // Calling an empty std::function would throw, so a link without one counts as a gone window.
    if (!link.run) return reach;
    (void)link.run(
        [&](SearchHost& host) { reach = scan::update_tab(host.tabs(), tab_id, [&](scan::TabHost&) { op(host); }); });
    return reach;
}

}  // namespace quillon::app::search
