/*
 * Starts the state of a tab, takes the sort worker's listings into the active one, and turns
 * folders and virtual views into labels and crumbs. A tab's state pairs a folder model with the
 * link to its sort worker; listings come back apart from it and enter through
 * apply_sorted_listing, which checks generation and request number before it touches the rows.
 * Requests to show an item that is not listed yet leave its name in the tab's search state, and a
 * later complete listing selects it. The crumb and label functions further down compute their
 * answer from their arguments alone and change nothing.
 */
#include "app/browse/browser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "app/browse/breadcrumb.h"
#include "app/browse/browse_record.h"
#include "app/browse/reveal_glow.h"
#include "app/browse/search_shown.h"
#include "app/browse/tabs.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/scan/tab_host.h"
#include "app/settings/aliases.h"
#include "app/settings/copy.h"
#include "app/settings/start_paths.h"
#include "app/startup/perf/perf.h"
#include "app/window/state.h"
#include "core/network_path.h"
#include "core/path.h"
#include "core/sys/memory.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::browse {

namespace {

// Starts at 1, so 0 is not handed out as a tab's id.
std::atomic<std::uint64_t> tab_counter{1};
// Set by the first complete listing that finds a performance variable of the outline.
std::atomic<bool> perf_expand_taken{false};

// Whether the tab's latest listing holds an entry of that name.
bool is_listed(const scan::TabState& tab, std::string_view name) {
    // The entries are null until a listing has been stored, and then no name counts as listed.
    // This reads the whole listing, not the shown one, so a name the current query hides is still
    // found.
    return tab.listing.entries &&
           std::ranges::any_of(*tab.listing.entries, [&](const FileEntry& entry) { return entry.name == name; });
}

// Looks in the shown rows, so a name that a query filters out leaves the scroll position as it is.
void scroll_to_name(scan::TabHost& host, std::string_view name) {
    if (auto row = scan::find_row_by_name(host.tab.shown_listing, name)) host.scroll_to_row(*row);
}

// The performance harness's outline expansion and hover target, once per process, on the
// first complete listing that finds one of its variables.
void perf_expand_once(BrowseHost& host, const OutlineSteps& outline) {
    // The plain load spares later listings the environment lookups. The turn itself is taken by
    // the exchange below, and only once a variable is found, so without one the flag stays clear
    // and the next complete listing looks again.
    if (perf_expand_taken.load()) return;
    const char* expand = std::getenv("QUILLON_PERF_EXPAND");
    const char* hover = std::getenv("QUILLON_PERF_HOVER");
    if (!expand && !hover) return;
    if (perf_expand_taken.exchange(true)) return;
    const std::size_t count = expand ? perf_expand_count(expand) : 0;
    // Hovering needs one folder even when nothing expands. A count of 3 gathers up to 3 folders;
    // no count but a hover variable gathers 1, sets it as the hover target and expands none.
    const std::size_t wanted = std::max<std::size_t>(count, hover ? 1 : 0);
    std::vector<std::string> folders;
    const scan::Listing& shown = host.tab().shown_listing;
    if (shown.rows && shown.entries)
        for (const scan::DisplayRow& row : *shown.rows) {
            if (folders.size() >= wanted) break;
            // Rows of other kinds carry no entry to look up, and the bounds check keeps a row from
            // reading past the entries.
            if (row.kind != scan::DisplayRow::Kind::entry || row.index >= shown.entries->size()) continue;
            const EntryName& name = (*shown.entries)[row.index].name;
            const FileEntry* entry = host.tab().model.find_entry(name);
            if (entry && entry->kind == EntryKind::directory) folders.emplace_back(name);
        }
    if (startup::perf::PerfStats* perf = host.perf(); hover && !folders.empty() && perf)
        perf->hover_target.emplace(folders.front(), std::chrono::steady_clock::now());
    // The names were gathered first, so no folder expands while the loop above still walks the
    // rows. Fewer folders than asked for simply means fewer expansions.
    for (std::size_t i = 0; i < std::min(count, folders.size()); ++i) outline.expand_folder(host, folders[i]);
}

// Rejects what filename() gives for a path that ends in a separator (an empty name) and the two
// dot names, none of which can match an entry of a listing.
bool is_normal_name(const std::filesystem::path& name) {
    return !name.empty() && name != "." && name != "..";
}

// A path as a label: its trailing separators dropped, unless it is nothing but separators.
std::string path_label(const std::filesystem::path& path) {
    std::string_view text = path.native();
    const std::size_t last = text.find_last_not_of('/');
    if (last != std::string_view::npos) text = text.substr(0, last + 1);
    return lossy_utf8(text);
}

}  // namespace

std::uint64_t next_tab_id() {
    // Relaxed order is enough: the addition is atomic, so two callers cannot get the same id, and
    // no other data is published through the counter.
    return tab_counter.fetch_add(1, std::memory_order_relaxed);
}

// `request_counter` must be the number of the last request already sent through `sorter`: it
// becomes `resort_number`, against which apply_sorted_listing decides whether a listing is the
// awaited one.
scan::TabState init_browser_state(std::filesystem::path folder, FolderModel model, scan::SortWorkerLink sorter,
                                  std::uint64_t generation, std::uint64_t request_counter, bool folder_changed,
                                  bool scanning, uikit::TimePoint now) {
    scan::TabState tab;
    tab.id = next_tab_id();
    tab.folder = std::move(folder);
    tab.model = std::move(model);
    tab.sort_worker = std::move(sorter);
    tab.scan_generation = generation;
    tab.resort_number = request_counter;
    tab.folder_changed = folder_changed;
    tab.scanning = scanning;
    tab.load_started = now;
    return tab;
}

// The tab starts at generation 0 with no request sent and no scan running. The worker's two ends
// part here: the link goes into the tab's state, while the caller receives the end that delivers
// the listings and has to feed them to the tab.
NewTab new_tab_browser(std::filesystem::path folder, uikit::TimePoint now) {
    scan::SortWorkerEnds worker = scan::spawn_sort_worker();
    return NewTab{init_browser_state(std::move(folder), FolderModel(), std::move(worker.link), 0, 0, true, false, now),
                  std::move(worker.listings)};
}

// Empties `warm` of its folder, model and sorter, so it can be adopted once. The tab takes over
// the warm-up's generation and request count, because apply_sorted_listing drops listings of
// another generation and expects request numbers to go on from those already sent.
scan::TabState adopt_warm_listing(scan::WarmListing& warm, uikit::TimePoint now) {
    // Still scanning when the warm-up was stopped before the scan's end; the window reads on.
    const bool scanning = warm.outcome == scan::WarmListing::Outcome::interrupted && !warm.scan_ended;
    scan::TabState tab = init_browser_state(std::move(warm.folder), std::move(warm.model), std::move(warm.sorter),
                                            scan::kWarmUpGeneration, warm.requests_sent, false, scanning, now);
    tab.unreadable_count = warm.unreadable_count;
    return tab;
}

void apply_sorted_listing(BrowseHost& host, scan::SortedListing listing, const OutlineSteps& outline) {
    scan::TabState& tab = host.tab();
    // The `forced` flag is what counts as complete here; `final` is a separate flag, read below
    // for the scrolling.
    const bool complete = listing.flags.forced;
    // Drops a listing of another scan, one older than what is already applied, and, while the old
    // rows are kept, any incomplete one. An equal request number passes, so several batches may
    // answer the same request.
    if (listing.generation != tab.scan_generation || listing.request_number < tab.applied_request ||
        (tab.keep_rows && !complete))
        return;

    // The measured run counts every batch applied, and times the one that answers the
    // re-sort the window waits for.
    const auto applying = host.perf() ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // Has to be worked out before `applied_request` moves on. With 4 applied and 6 awaited,
    // listing 5 is applied but is not the answer, listing 6 is, and a second listing numbered 6 is
    // applied without counting again, since 6 < 6 fails.
    const bool answers_resort = tab.applied_request < tab.resort_number && listing.request_number == tab.resort_number;
    tab.applied_request = listing.request_number;
    tab.applied_hidden = listing.hidden;
    // While the first rows of another folder are awaited, the tab still shows the listing
    // of the folder it left: that is the listing these rows replace.
    const std::size_t replaced =
        tab.held_listing ? tab.held_listing->listing.entry_count() : tab.shown_listing.entry_count();
    tab.listing = listing.listing;
    // Once the scan is over, the tab's model holds the sort worker's entries rather than
    // a copy of its own.
    if (tab.listing.entries) tab.model.share_entries(tab.listing.entries->array());
    // A query of blanks searches for nothing, so it shows the whole listing too.
    if (unicode::trim_white_space(tab.query).empty()) {
        // With a real query the shown rows stay as they are here, and the new listing reaches the
        // search through `listing_stored` below. The outline is told after the assignment, so it
        // finds the new rows in place.
        tab.shown_listing = tab.listing;
        outline.rows_refreshed(host);
        scan::settle_left_listing(host.tabs());
        if (tab.shown_listing.entry_count() > 0) startup::perf::perf_mark("first_listing");
        // A large listing left for a small one (another folder, a rescan that found most
        // entries gone): its pages are handed back once nothing holds it any more, and
        // those of what reading it took (the scan's batches, the copies made meanwhile)
        // even when the cache keeps it.
        if (worth_releasing(replaced, tab.shown_listing.entry_count())) release_free_memory();
        // The tracked name is looked up in the shown rows, so this has to follow their
        // replacement. Batches without the final flag leave the scroll position alone.
        if (listing.flags.final && tab.model.tracked_name) scroll_to_name(host.tabs(), *tab.model.tracked_name);
    }
    if (complete) {
        // From here on incomplete batches pass the check at the top again.
        tab.keep_rows = false;
        // Comes after the listing and the model's entries are stored, since the waiting names are
        // looked up in the one and selected in the other.
        select_pending_items(host.tabs());
        perf_expand_once(host, outline);
    }
    // Runs for every listing that was accepted, with or without a query.
    host.record().search_effects.listing_stored(host, listing);
    if (startup::perf::PerfStats* perf = host.perf()) {
        if (answers_resort) ++perf->sort_applied_total;
        if (perf->measuring) {
            ++perf->rows_replacements_during_scroll;
            if (answers_resort)
                perf->sync_display_ui_thread.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - applying).count());
        }
    }
    host.redraw();
}

// Sorts the entries and keeps one per name. For a repeated name the place is that of its first
// occurrence in sorted order, while the entry put there is the last one of the input. If the input
// x1, y, x2 sorts in that same order, the result is x2, y.
std::vector<FileEntry> sorted_entry_names(std::span<const FileEntry> entries, const SortSpec& spec) {
    // The keys are views into the names in `entries`, which has to outlive the map. A later
    // duplicate overwrites the index of an earlier one.
    std::unordered_map<std::string_view, std::size_t> last;
    for (std::size_t i = 0; i < entries.size(); ++i) last[entries[i].name] = i;
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return compare_entries(entries[a], entries[b], spec) < 0; });
    std::vector<FileEntry> out;
    out.reserve(last.size());
    for (std::size_t i : order) {
        auto found = last.find(entries[i].name);
        if (found == last.end()) continue;
        out.push_back(entries[found->second]);
        // Erasing the name makes its further occurrences fall through the check above.
        last.erase(found);
    }
    return out;
}

// Reads a decimal count with an optional leading plus: "+12" goes 1, then 1 * 10 + 2 = 12. Empty
// text, a lone "+" and text with any other character, such as "12x", give 0, which expands
// nothing.
std::size_t perf_expand_count(std::string_view value) {
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return 0;
    std::size_t count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        count = count * 10 + static_cast<std::size_t>(c - '0');
    }
    return count;
}

// Answers false and changes nothing when the model lacks the name, so that the caller can leave
// the name waiting instead.
bool reveal_listed_item(scan::TabHost& host, const std::string& name) {
    if (!host.tab.model.find_entry(name)) return false;
    host.tab.model.select_only(name);
    scroll_to_name(host, name);
    start_reveal_glow(host, {name});
    host.redraw();
    return true;
}

// Serves the two kinds of waiting names: `pending_select`, a group selected together, and
// `reveal_name`, a single item. What is not listed yet stays waiting for the next call, so calling
// this too early does no harm.
void select_pending_items(scan::TabHost& host) {
    scan::TabState& tab = host.tab;
    scan::SearchState& search = tab.search;
    const bool had_pending = !search.pending_select.empty() || search.reveal_name;
    // All or nothing: while one name of the group is missing, none is selected and the whole group
    // goes on waiting.
    if (!search.pending_select.empty() &&
        std::ranges::all_of(search.pending_select, [&](const std::string& name) { return is_listed(tab, name); })) {
        // Taking the names out of the search state keeps the next complete listing from selecting
        // them again over what the user has selected since.
        std::vector<std::string> names = std::exchange(search.pending_select, {});
        tab.model.clear_selection();
        tab.model.select_names(names);
        scroll_to_name(host, names.front());
        start_reveal_glow(host, names);
        host.redraw();
    }
    if (search.reveal_name && is_listed(tab, *search.reveal_name)) {
        // The name moves into a local first, because the reset destroys the string that the call
        // below takes by reference.
        std::string name = std::move(*search.reveal_name);
        search.reveal_name.reset();
        reveal_listed_item(host, name);
    }
    // The glow is disarmed once nothing waits any more, and only if something did when this call
    // began; otherwise its state is left as it was.
    if (had_pending && search.pending_select.empty() && !search.reveal_name) arm_reveal_glow(host, false);
}

// Needs a path with both a folder and a name: "/", "docs/" and a bare "a.txt" are ignored. The
// search ends first, so that the folder's own rows can show the item.
void reveal_in_folder(BrowseHost& host, const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    const std::filesystem::path parent = path.parent_path();
    if (!is_normal_name(name) || parent.empty()) return;
    host.record().search_effects.end_search(host);
    const bool here = same_path(host.tab().folder, parent);
    if (here && reveal_listed_item(host.tabs(), name.native())) return;
    // Reached when the folder is another one or the item is not in the model yet. The name is set
    // before navigating, so it is already waiting when the folder's listings arrive. In the same
    // folder there is no navigation, and a later complete listing resolves it.
    host.tab().search.reveal_name = name.native();
    if (!here) scan::navigate_to(host.tabs(), parent);
    host.redraw();
}

// Takes one of three paths: a single name is revealed, several are selected as a group, and none
// just navigates to the folder, even when the tab already shows it.
void show_items_in_folder(BrowseHost& host, const std::filesystem::path& folder,
                          const std::vector<std::string>& names) {
    scan::TabHost& tabs = host.tabs();
    tabs.settings_open = false;
    arm_reveal_glow(tabs, !names.empty());
    if (names.size() == 1) {
        reveal_in_folder(host, folder / names.front());
        host.redraw();
        return;
    }
    host.record().search_effects.end_search(host);
    if (!names.empty()) {
        // Stored before either branch: in the same folder the group is tried at once and goes on
        // waiting if a name is missing, elsewhere the new folder's complete listing picks it up.
        tabs.tab.search.pending_select = names;
        if (same_path(tabs.tab.folder, folder))
            select_pending_items(tabs);
        else
            scan::navigate_to(tabs, folder);
    } else {
        scan::navigate_to(tabs, folder);
    }
    host.redraw();
}

// Compares the finished transfer with the tab's model and answers the tab's id when the two
// disagree. After moving /a/x to /b/x, a tab on /a is stale while its model still holds x, and a
// tab on /b while its model lacks x. A tab whose model already caught up gives nothing.
std::optional<std::uint64_t> listing_stale_after_transfer(const FinishedTransfer& transfer, const scan::TabState& tab,
                                                          bool shows_virtual_view) {
    // The rows of a virtual view are not those of the folder beneath it.
    if (shows_virtual_view) return std::nullopt;
    // An item of the tab's folder: its name there, when the path has a normal last name.
    auto name_in_tab = [&](const std::filesystem::path& path) -> std::optional<std::string> {
        const std::filesystem::path name = path.filename();
        if (!is_normal_name(name) || !same_path(path.parent_path(), tab.folder)) return std::nullopt;
        return name.native();
    };
    for (const auto& [source, destination] : transfer.items)
        if (auto name = name_in_tab(destination); name && !tab.model.find_entry(*name)) return tab.id;
    // A copy leaves its sources in place, so finding them in the model says nothing.
    if (!transfer.is_move) return std::nullopt;
    for (const auto& [source, destination] : transfer.items) {
        // An item moved onto itself is rightly still there and must not count as a leftover.
        if (same_path(source, destination)) continue;
        if (auto name = name_in_tab(source); name && tab.model.find_entry(*name)) return tab.id;
    }
    return std::nullopt;
}

PlaceTexts PlaceTexts::from(const settings::CopyCatalog& catalog) {
    PlaceTexts texts;
    texts.home = settings::copy_text(catalog, "places", "home");
    texts.recents = settings::copy_text(catalog, "places", "recents");
    texts.shared = settings::copy_text(catalog, "places", "shared");
    texts.network = settings::copy_text(catalog, "places", "network");
    texts.trash = settings::copy_text(catalog, "places", "trash");
    // Unlike the others this is a pattern: virtual_view_label puts the server's name in place of
    // its {host}.
    texts.shares_title = settings::copy_text(catalog, "shared", "shares_title");
    return texts;
}

void crumb_click(BrowseHost& host, std::filesystem::path folder, const uikit::ClickEvent& click) {
    // Opening the folder may replace the crumbs, so the mark of the crumb under the pointer is
    // dropped first rather than left to a leave event.
    host.clear_crumb_hover();
    if (crumb_click_opens_tab(click))
        open_in_new_tab(host, std::move(folder));
    else
        scan::navigate_to(host.tabs(), std::move(folder));
    host.redraw();
}

void crumb_middle_press(BrowseHost& host, std::filesystem::path folder) {
    host.clear_crumb_hover();
    open_in_new_tab(host, std::move(folder));
    host.redraw();
}

bool in_connected_storage(const window::QuillonWindow& w) {
    return std::ranges::any_of(w.places->storage.connected, [&](const places::storage::ConnectedStorage& storage) {
        return path_within(w.tab.folder, storage.path);
    });
}

bool shows_virtual_view(const window::QuillonWindow& w, std::uint64_t tab_id) {
    return w.browse->virtual_views.contains(tab_id);
}

// A virtual view counts as an active search whatever the query. Otherwise all the conditions must
// hold, so a query of blanks, one typed in the list, the folder scope, connected storage or a
// refused tree each turn it off.
bool search_active(const window::QuillonWindow& w) {
    if (shows_virtual_view(w, w.tab.id)) return true;
    const scan::TabState& tab = w.tab;
    return !unicode::trim_white_space(tab.query).empty() && !in_connected_storage(w) && !tab.query_typed_in_list &&
           w.settings.search_scope != settings::SearchScope::folder && !tab.search.tree_refusal;
}

// Gives the label that makes `path` an anchor, or nothing. The order decides between several
// matches: an alias wins over the Trash, the Trash over a volume and a volume over a mount. Home
// is not covered here; breadcrumb_segments tests for it itself.
std::optional<std::string> alias_for_path(const TabWhereabouts& where, const std::filesystem::path& path) {
    // An alias on a standard place relabels its segment without making it an anchor.
    if (std::optional<std::string> alias = settings::alias_of(where.aliases, path);
        alias && !settings::standard_place_kind(path, where.home))
        return alias;
    // The Trash's items live in a folder named "files" deep in the data folder: the
    // breadcrumb starts at the Trash and hides the folders that hold it.
    if (!where.trash.empty() && same_path(where.trash, path)) return where.texts.trash;
    for (const PlaceVolume& volume : where.volumes)
        if (same_path(volume.root, path)) return volume.label;
    for (const PlaceVolume& mount : where.mounts)
        if (same_path(mount.root, path)) return mount.label;
    return std::nullopt;
}

std::vector<BreadcrumbSegment> breadcrumb_segments(const TabWhereabouts& where) {
    if (where.virtual_view)
        return {BreadcrumbSegment{virtual_view_label(*where.virtual_view, where.texts), where.folder}};

    std::vector<std::filesystem::path> parts;
    // An absolute path yields its root as the first part, and a trailing separator yields an empty
    // one, which is skipped so that it does not become a blank crumb.
    for (const auto& part : where.folder)
        if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return {BreadcrumbSegment{path_label(where.folder), where.folder}};

    // The anchor is the closest folder at or above the one shown that is aliased, a volume
    // or mount root, or Home; the topmost folder when there is none.
    std::vector<std::filesystem::path> prefixes;
    prefixes.reserve(parts.size());
    std::filesystem::path running;
    // Keeps `prefixes[n]` the full path down to `parts[n]`; the segments below rely on the shared
    // index.
    for (const auto& part : parts) {
        running /= part;
        prefixes.push_back(running);
    }
    std::size_t anchor = 0;
    std::optional<std::string> anchor_alias;
    // Runs from the deepest folder upwards, so the closest anchor wins. For /home/u/docs with Home
    // at /home/u the prefixes are "/", "/home", "/home/u" and "/home/u/docs"; index 3 does not
    // match, index 2 is Home, and the crumbs become Home and docs. Without a match `anchor` stays
    // 0 and `anchor_alias` ends empty.
    for (std::size_t n = prefixes.size(); n-- > 0;) {
        anchor_alias = alias_for_path(where, prefixes[n]);
        if (anchor_alias || same_path(prefixes[n], where.home)) {
            anchor = n;
            break;
        }
    }

    std::vector<BreadcrumbSegment> segments;
    segments.reserve(parts.size() - anchor);
    std::string first_label = anchor_alias                              ? *anchor_alias
                              : same_path(prefixes[anchor], where.home) ? where.texts.home
                                                                        : path_label(prefixes[anchor]);
    segments.push_back({std::move(first_label), prefixes[anchor]});
    for (std::size_t n = anchor + 1; n < parts.size(); ++n)
        segments.push_back({lossy_utf8(parts[n].native()), prefixes[n]});

    // A second pass over the labels alone: it gives aliased standard places, which did not serve
    // as anchors above, their alias. The segments' paths stay as they are, so the crumbs lead to
    // the same folders.
    if (!where.aliases.empty())
        for (BreadcrumbSegment& segment : segments)
            if (std::optional<std::string> alias = settings::alias_of(where.aliases, segment.path))
                segment.label = std::move(*alias);
    return segments;
}

std::string virtual_view_label(const VirtualView& view, const PlaceTexts& texts) {
    switch (view.kind) {
        case VirtualView::Kind::recents:
            return texts.recents;
        case VirtualView::Kind::shared:
            return texts.shared;
        case VirtualView::Kind::network:
            return texts.network;
        case VirtualView::Kind::server:
            return settings::fill_placeholder(texts.shares_title, "{host}", server_host(view.text));
        case VirtualView::Kind::tag:
        case VirtualView::Kind::workspace:
            return view.text;
        case VirtualView::Kind::trash:
            return texts.trash;
    }
    // Reached only by a kind outside those listed above.
    return view.text;
}

// Names the folder after the deepest volume that holds it, even when the folder lies far below
// that volume's root. The folder's own name is used when no volume holds it.
std::string folder_display_name(const std::filesystem::path& folder, std::span<const PlaceVolume> volumes,
                                const std::map<std::string, std::string>& aliases) {
    const PlaceVolume* innermost = nullptr;
    std::size_t innermost_depth = 0;
    for (const PlaceVolume& volume : volumes) {
        if (!path_within(folder, volume.root)) continue;
        std::size_t depth = 0;
        // Empty and "." parts do not count, so differently written roots compare alike:
        // "/mnt/./usb/" and "/mnt/usb" both have depth 3 and win over "/" with depth 1.
        for (const auto& part : volume.root) depth += !part.empty() && part != ".";
        // Of equally deep mount points the later one wins.
        if (!innermost || depth >= innermost_depth) {
            innermost = &volume;
            innermost_depth = depth;
        }
    }
    if (!innermost) return scan::folder_item_name(folder);
    return settings::alias_or_default(aliases, innermost->root, innermost->label);
}

}  // namespace quillon::app::browse
