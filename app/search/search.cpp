#include "app/search/search.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "app/browse/browser.h"
#include "app/browse/outline/outline.h"
#include "app/browse/preview_key.h"
#include "app/browse/search_shown.h"
#include "app/files/archive_actions.h"
#include "app/places/network/servers.h"
#include "app/places/workspace_rows.h"
#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/settings_ops.h"
#include "app/startup/perf/perf.h"
#include "app/ui/components/text_input.h"
#include "app/window/outline_host.h"
#include "app/window/platform_record.h"
#include "app/window/server_host.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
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

using window::QuillonWindow;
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
uikit::Task<void> engine_result_task(window::WindowLink link, uikit::Receiver<EngineResult> results,
                                     std::uint64_t tab_id, std::uint64_t listing_generation) {
    while (auto result = co_await results.recv()) {
        const scan::TabReach reach = scan::update_tab(
            link, tab_id, [&](QuillonWindow& w) { apply_engine_result(w, std::move(*result), listing_generation); });
        if (reach == scan::TabReach::window_gone) co_return;
    }
}

void show_full_listing(QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    tab.shown_listing = tab.listing;
    window::WindowOutlineHost host(w);
    browse::outline::outline_rows_refreshed(host);
    if (tab.model.tracked_name)
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.tracked_name)) w.scroll_to_row(*row);
}

void select_hit(QuillonWindow& w, std::size_t hit) {
    w.tab.search.selected_hit = hit;
    scroll_to_hit(w, hit);
    w.redraw();
}

}  // namespace

// ---- The folder filter's worker.

void start_search_engine(QuillonWindow& w, const scan::SortedListing& listing) {
    scan::TabState& tab = w.tab;
    scan::SearchState& search = tab.search;
    const bool mode_changed = search.engine_hidden && *search.engine_hidden != listing.hidden;
    const bool complete = listing.flags.forced;
    if (!(mode_changed || (complete && !search.engine))) return;
    // A measured run's load time ends with the first listing that has rows.
    if (w.platform->perf && w.self.is_valid() && tab.listing.rows && !tab.listing.rows->empty())
        startup::perf::note_perf_ready(*w.platform->perf, w.self.app().now());

    search.engine_hidden = listing.hidden;
    // The worker shares the listing's names: its copies read the listing's own bytes.
    ::quillon::search::NameBlock names;
    if (tab.listing.entries) {
        names.reserve(tab.listing.entries->size(), 0);
        for (const FileEntry& entry : *tab.listing.entries) names.push_back(entry.name);
    }
    auto [queries, queries_rx] = make_channel<EngineQuery>(0);
    auto [results_tx, results] = uikit::make_channel<EngineResult>(1);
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
    auto task = engine_result_task(window::WindowLink(w), std::move(results), tab.id, tab.scan_generation);
    task.start_on(w.self.app().foreground());
    search.engine_task = std::move(task);
    if (!is_blank(tab.query)) run_search(w);
}

void stop_search_engine(scan::TabState& tab) {
    scan::SearchState& search = tab.search;
    search.engine.reset();
    search.engine_task = uikit::Task<void>();
    search.engine_hidden.reset();
    search.generation->fetch_add(1);
}

void apply_engine_result(QuillonWindow& w, EngineResult result, std::uint64_t listing_generation) {
    scan::TabState& tab = w.tab;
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
        std::map<GroupKey, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            std::optional<GroupKey> key;
            if (const FileEntry* known = model.find_entry((*entries)[i].name)) key = group_key(*known, mode, clock);
            groups[key.value_or(fallback_group(mode))].push_back(i);
        }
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
        auto first = std::ranges::find(shown, scan::DisplayRow::Kind::entry, &scan::DisplayRow::kind);
        if (first != shown.end()) {
            const std::string name((*tab.shown_listing.entries)[first->index].name);
            tab.model.select_only(name);
            w.scroll_to_row(static_cast<std::size_t>(first - shown.begin()));
            if (tab.model.focus()) browse::follow_quick_view(w, tab.folder / *tab.model.focus());
        }
    } else if (tab.model.tracked_name) {
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.tracked_name)) w.scroll_to_row(*row);
    }
    w.redraw();
}

// ---- Search control.

void run_search(QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    scan::SearchState& search = tab.search;
    const std::uint64_t generation = search.generation->fetch_add(1) + 1;

    if (is_blank(tab.query)) {
        reset_results(tab);
        show_full_listing(w);
        w.redraw();
        return;
    }
    if (!in_connected_storage(w) && !tab.query_typed_in_list &&
        w.settings.search_scope != settings::SearchScope::folder && refresh_tree_index(w)) {
        w.redraw();
        return;
    }
    if (search.engine && !search.engine->send(EngineQuery{generation, tab.query}))
        w.status_message = w.error_text("search_failed");
    w.redraw();
}

void search_field_changed(QuillonWindow& w, std::string text) {
    w.tab.query = std::move(text);
    w.tab.query_typed_in_list = false;
    if (!w.tab.query.empty()) {
        w.settings_open = false;
        w.search_field->active = true;
    }
    run_search(w);
}

std::filesystem::path search_root(const QuillonWindow& w) {
    if (in_connected_storage(w)) return w.tab.folder;
    if (!w.tab.query_typed_in_list && w.settings.search_scope == settings::SearchScope::home) return w.home;
    return w.tab.folder;
}

std::string search_place_label(const QuillonWindow& w) {
    const std::filesystem::path root = search_root(w);
    if (same_path(root, w.home)) return settings::copy_text(w.catalog, "places", "home");
    for (auto part = root.end(); part != root.begin();) {
        --part;
        if (!part->empty() && *part != "." && *part != "/") return lossy_utf8(part->native());
    }
    return lossy_utf8(root.native());
}

void set_search_scope(QuillonWindow& w, settings::SearchScope scope) {
    settings::save_settings(w, [scope](settings::Settings& settings) { settings.search_scope = scope; });
    w.tab.search.tree_refusal.reset();
    constexpr std::string_view kEchoKeys[] = {"scope_folder", "scope_subfolders", "scope_home"};
    w.status_message = settings::copy_text(w.catalog, "echo", kEchoKeys[static_cast<std::size_t>(scope)]);
    if (!w.tab.query.empty())
        run_search(w);
    else
        run_tree_search(w);
    w.redraw();
}

// ---- Typing into the file list.

bool quick_filter_key(QuillonWindow& w, const uikit::KeyDownEvent& event, bool list_focused) {
    const KeyModifiers& held = event.modifiers;
    if (held.ctrl || held.alt || held.platform || held.function) return false;
    scan::TabState& tab = w.tab;
    const bool leaving = tab.load_started.has_value() || tab.held_listing.has_value();
    if (!list_focused || w.search_field->active || w.settings_open || browse::shows_virtual_view(w, tab.id) ||
        leaving || (!tab.query_typed_in_list && search_active(w)))
        return false;

    if (tab.query_typed_in_list) {
        if (event.key == "backspace") {
            tab.query.resize(ui::components::text_input::previous_boundary(tab.query, tab.query.size()));
            if (tab.query.empty())
                clear_quick_filter(w);
            else
                run_search(w);
            return true;
        }
        if (event.key == "escape") {
            clear_quick_filter(w);
            return true;
        }
    }

    if (!event.typed_text || event.typed_text->empty()) return false;
    const std::string& typed = *event.typed_text;
    const DecodedChar c = decode_utf8(typed, 0);
    if (!c.valid || c.length != typed.size()) return false;
    if (c.code_point < 32 || (c.code_point >= 127 && c.code_point <= 159)) return false;
    // A space cannot start a filter.
    if (c.code_point == U' ' && !tab.query_typed_in_list) return false;
    tab.query += typed;
    tab.query_typed_in_list = true;
    run_search(w);
    return true;
}

void clear_quick_filter(QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    if (!tab.query_typed_in_list) return;
    tab.query_typed_in_list = false;
    tab.query.clear();
    run_search(w);
    if (tab.model.focus())
        if (auto row = scan::find_row_by_name(tab.shown_listing, *tab.model.focus())) w.scroll_to_row(*row);
}

// ---- The hits of a tree search.

void select_adjacent_hit(QuillonWindow& w, HitStep step) {
    const std::vector<std::size_t> order = places::list_row_order(w);
    if (order.empty()) return;
    const auto& selected = w.tab.search.selected_hit;
    auto at = selected ? std::ranges::find(order, *selected) : order.end();
    if (at == order.end()) {
        select_hit(w, order.front());
        return;
    }
    if (step == HitStep::down && std::next(at) != order.end()) ++at;
    if (step == HitStep::up && at != order.begin()) --at;
    select_hit(w, *at);
}

void select_edge_hit(QuillonWindow& w, bool last) {
    const std::vector<std::size_t> order = places::list_row_order(w);
    if (order.empty()) return;
    select_hit(w, last ? order.back() : order.front());
}

void scroll_to_hit(QuillonWindow& w, std::size_t hit) {
    w.tab.search.results_scroll.scroll_to_item(places::list_row_position(w, hit), uikit::ScrollStrategy::Nearest);
    w.redraw();
}

void open_search_hit(QuillonWindow& w, std::size_t hit, uikit::Ctx<QuillonWindow>& cx) {
    const auto hits = w.tab.search.hits;
    if (!hits || hit >= hits->size()) return;
    const std::filesystem::path path = (*hits)[hit].path;
    const bool is_dir = (*hits)[hit].is_dir;
    // Rows of the Network view carry server addresses as their paths.
    const std::string text = lossy_utf8(path.native());
    if (text.find("://") != std::string::npos) {
        window::WindowServerHost host(w, cx);
        places::network::connect_server(host, text);
    } else {
        files::open_item(w, path, is_dir ? files::IsFolder::yes : files::IsFolder::no, cx);
    }
    w.redraw();
}

void open_result_at(QuillonWindow& w, std::size_t hit) {
    const auto hits = w.tab.search.hits;
    if (!hits || hit >= hits->size()) return;
    browse::reveal_in_folder(w, (*hits)[hit].path);
}

// ---- The title-bar field's commands.

void cancel_search_command(QuillonWindow& w, uikit::Window& window) {
    w.tab.search.generation->fetch_add(1);
    w.search_field->active = false;
    clear_search_field(w);
    search_field_changed(w, std::string());
    window.focus(w.focus);
    w.redraw();
}

bool step_search_command(QuillonWindow& w, HitStep step) {
    if (!search_active(w)) return false;
    select_adjacent_hit(w, step);
    return true;
}

// ---- Leaving a search.

void clear_search_field(QuillonWindow& w) {
    if (!w.search_field->input.is_valid() || !w.self.is_valid()) return;
    w.self.app().update(w.search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
        if (!input.text.empty()) input.clear_text_quietly(cx);
    });
}

void load_search_field(QuillonWindow& w, std::string_view text) {
    if (!w.search_field->input.is_valid() || !w.self.is_valid()) return;
    w.self.app().update(w.search_field->input,
                        [&](ui::components::TextInput& input, uikit::Ctx<ui::components::TextInput>& cx) {
                            if (text.empty())
                                input.clear_text_quietly(cx);
                            else
                                input.set_text_quietly(text, cx);
                        });
}

void end_search_for_reveal(QuillonWindow& w) {
    clear_search_field(w);
    search_field_changed(w, std::string());
    w.search_field->active = false;
}

void leave_search(QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    tab.query.clear();
    tab.query_typed_in_list = false;
    tab.search.tree_refusal.reset();
    reset_results(tab);
    w.search_field->active = false;
    clear_search_field(w);
}

void reset_results(scan::TabState& tab) {
    tab.search.hits.reset();
    tab.search.hits_query.clear();
    tab.search.selected_hit.reset();
}

}  // namespace quillon::app::search
