#include "app/scan/navigation.h"

#include <limits>
#include <utility>

#include "app/scan/scan_tasks.h"
#include "app/scan/sorter.h"
#include "app/scan/tab_tasks.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/memory.h"

namespace quillon::app::scan {

namespace {

constexpr std::string_view kLog = "quillon::scan";

void send_to_sorter(TabState& tab, SorterMessage message) {
    (void)tab.sort_worker.channel.send(std::move(message));
}

// A tab whose sort thread could not be started tries again at each scan; answers whether
// the tab has a worker now.
bool ensure_sort_worker(TabHost& host) {
    TabState& tab = host.tab;
    if (!tab.sort_worker.not_started) return true;
    SortWorkerEnds worker = spawn_sort_worker();
    if (worker.link.not_started) return false;
    tab.sort_worker = std::move(worker.link);
    spawn_folder_task(host, std::move(worker.listings));
    return true;
}

// Files the held listing and then the listing of the folder just left, so that the one
// left earlier is the older one in the queue.
void file_listings(TabHost& host, std::optional<CachedListing> candidate) {
    if (host.tab.held_listing) {
        CachedListing held = std::move(*host.tab.held_listing);
        host.tab.held_listing.reset();
        auto path = held.path;
        cache_folder_listing(host.listing_cache, std::move(path), std::move(held));
    }
    if (candidate) {
        auto path = candidate->path;
        cache_folder_listing(host.listing_cache, std::move(path), std::move(*candidate));
    }
}

// Whether the listing's rows are its entries alone, each once and in their order: rows
// a cached listing need not keep, since they are made again in a moment.
bool rows_are_the_entries(const Listing& listing) {
    if (!listing.rows || !listing.notices->empty()) return false;
    const std::vector<DisplayRow>& rows = *listing.rows;
    if (rows.size() != listing.entry_count()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] != DisplayRow::entry_at(i)) return false;
    return true;
}

std::shared_ptr<const std::vector<DisplayRow>> rows_of_entries(std::size_t count) {
    auto rows = std::make_shared<std::vector<DisplayRow>>();
    rows->reserve(count);
    for (std::size_t i = 0; i < count; ++i) rows->push_back(DisplayRow::entry_at(i));
    return rows;
}

// Takes the cached listing of `folder` out of the cache, its rows made again if it was
// kept without them; one taken under other view options is dropped.
std::optional<CachedListing> take_cached(TabHost& host, const std::filesystem::path& folder) {
    auto& queue = host.listing_cache.listings;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!same_path(it->path, folder)) continue;
        CachedListing found = std::move(*it);
        queue.erase(it);
        if (found.view_options != host.listing_options()) return std::nullopt;
        if (!found.listing.rows) found.listing.rows = rows_of_entries(found.listing.entry_count());
        return found;
    }
    return std::nullopt;
}

// The tree search's name index and a walk still building one belong to the folder left,
// unless they are of the home folder, which the Home search of every folder shares.
void drop_left_tree_index(TabHost& host) {
    scan::SearchState& search = host.tab.search;
    if (search.walk_index && !same_path(search.walk_index->root, host.home)) search.walk_index.reset();
    if (search.pending_build && !same_path(search.pending_build->root, host.home)) {
        // The walk gives up once the counter moves on, and what it hands back is dropped.
        search.build_generation->fetch_add(1);
        search.pending_build.reset();
    }
}

}  // namespace

std::uint64_t next_generation(std::uint64_t current) {
    return current == std::numeric_limits<std::uint64_t>::max() ? 1 : current + 1;
}

void navigate_to(TabHost& host, std::filesystem::path path) {
    host.settings_open = false;
    const bool stale = std::exchange(host.tab.stale, false);
    // `stale` is taken first, so leaving the view does not read the folder by itself.
    host.leave_virtual_view();
    if (same_path(path, host.tab.folder)) {
        if (stale) rescan_folder(host);
        return;
    }
    host.tab.back.push_back(host.tab.folder);
    host.tab.forward.clear();
    show_folder(host, std::move(path));
}

void go_back(TabHost& host) {
    host.tour_note_went_back();
    if (host.leave_virtual_view()) {
        host.redraw();
        return;
    }
    if (host.tab.back.empty()) return;
    std::filesystem::path target = std::move(host.tab.back.back());
    host.tab.back.pop_back();
    host.tab.forward.push_back(host.tab.folder);
    show_folder(host, std::move(target));
}

void go_forward(TabHost& host) {
    if (host.tab.forward.empty()) return;
    std::filesystem::path target = std::move(host.tab.forward.back());
    host.tab.forward.pop_back();
    host.tab.back.push_back(host.tab.folder);
    show_folder(host, std::move(target));
}

void show_folder(TabHost& host, std::filesystem::path path) {
    TabState& tab = host.tab;
    if (same_path(path, tab.folder)) {
        rescan_folder(host);
        return;
    }
    host.status_message.clear();
    tab.pending_reveal.reset();
    host.close_outline();

    std::filesystem::path old_folder = std::exchange(tab.folder, std::move(path));
    tab.folder_changed = true;
    tab.keep_waiting = false;
    tab.wheel_point.reset();

    FolderModel old_model = std::exchange(tab.model, FolderModel());
    Listing old_listing = std::exchange(tab.shown_listing, Listing());
    tab.listing = Listing();
    // A listing that was never shown (the tab moved on before its first rows) is not kept.
    std::optional<CachedListing> candidate;
    if (!tab.held_listing)
        candidate =
            CachedListing{std::move(old_folder), std::move(old_model), std::move(old_listing), host.listing_options()};

    if (auto cached = take_cached(host, tab.folder)) {
        file_listings(host, std::move(candidate));
        tab.model = std::move(cached->model);
        tab.listing = cached->listing;
        tab.shown_listing = std::move(cached->listing);
        tab.keep_rows = true;
        tab.load_started.reset();
        ++tab.swap_count;
        host.reset_scroll();
        if (tab.model.tracked_name)
            if (auto row = find_row_by_name(tab.shown_listing, *tab.model.tracked_name)) host.scroll_to_row(*row);
    } else {
        if (candidate) tab.held_listing = std::move(candidate);
        tab.keep_rows = false;
        const uikit::TimePoint now = host.self.app().now();
        tab.load_started = now;
        loading_ticker_task(host.self, tab.id, now).start_on(host.self.app().foreground()).detach();
    }

    tab.model.sort = host.view_options.sort_spec();
    tab.model.group = host.view_options.group_mode;
    drop_left_tree_index(host);
    host.leave_search();
    host.reset_listing();
    host.clear_row_caches();
    rescan_folder(host);
}

void rescan_folder(TabHost& host) {
    TabState& tab = host.tab;
    tab.scan_task.reset();
    tab.watch_task.reset();
    tab.rescan_requested = false;
    host.cancel_search();
    tab.metadata_pending.clear();
    tab.metadata_failed.clear();

    const std::uint64_t generation = next_generation(std::max(tab.scan_generation, tab.model.generation()));
    tab.scan_generation = generation;
    if (auto begun = tab.model.begin_scan(generation); !begun) {
        QLOG_WARN(kLog, "scan start {}: {}; starting afresh", tab.folder.string(), model_error_name(begun.error()));
        FolderModel fresh;
        fresh.sort = tab.model.sort;
        fresh.group = tab.model.group;
        tab.model = std::move(fresh);
        (void)tab.model.begin_scan(generation);
    }

    const bool folder_changed = std::exchange(tab.folder_changed, false);
    const bool sorting = ensure_sort_worker(host);
    if (folder_changed) {
        tab.sort_worker.folder_changed->store(true);
        host.renew_size_token();
        tab.sizes_sent.clear();
    } else {
        tab.keep_rows = true;
    }
    send_to_sorter(tab, SorterReset{tab.folder, generation, folder_changed});

    if (folder_changed && host.folder_sizes) {
        SorterFolderSizes sizes;
        for (auto& [name, size] : host.counted_sizes_in(tab.folder)) {
            tab.sizes_sent.insert(name);
            sizes.sizes.emplace_back(std::move(name), size);
        }
        if (!sizes.sizes.empty()) send_to_sorter(tab, std::move(sizes));
    }

    tab.scanning = true;
    tab.scan_aborted = false;
    tab.scan_error.reset();
    tab.failure_kind.reset();
    tab.needs_access.reset();
    tab.unreadable_count = 0;

    // Without a sort thread no rows could ever be shown: the listing fails as a folder
    // that cannot be read does, and a later scan tries again.
    if (!sorting) {
        handle_scan_message(
            host, fs::ScanFailed{generation, SystemError::make(ErrorKind::Other, std::string(kSorterNotStarted))});
        return;
    }

    // The folder is read once its watch is in place.
    watch_shown_folder(host, generation);
    host.redraw();
}

void cache_folder_listing(ListingCache& cache, std::filesystem::path path, CachedListing listing) {
    auto& queue = cache.listings;
    std::erase_if(queue, [&](const CachedListing& kept) { return same_path(kept.path, path); });
    if (listing.listing.entry_count() > ListingCache::kMaxEntries) {
        listing = {};
        release_free_memory();
        return;
    }
    listing.path = std::move(path);
    // Rows that only repeat the entries' order (no groups, no notices) are not kept: 12
    // bytes an entry, made again when the tab comes back.
    if (rows_are_the_entries(listing.listing)) listing.listing.rows.reset();
    queue.push_back(std::move(listing));
    std::size_t total = 0;
    for (const auto& kept : queue) total += kept.listing.entry_count();
    std::size_t dropped = 0;
    while (queue.size() > ListingCache::kMaxListings || total > ListingCache::kMaxEntries) {
        total -= queue.front().listing.entry_count();
        dropped += queue.front().listing.entry_count();
        queue.pop_front();
    }
    if (worth_releasing(dropped, 0)) release_free_memory();
}

void settle_left_listing(TabHost& host) {
    TabState& tab = host.tab;
    if (tab.held_listing) {
        CachedListing held = std::move(*tab.held_listing);
        tab.held_listing.reset();
        auto path = held.path;
        cache_folder_listing(host.listing_cache, std::move(path), std::move(held));
    }
    if (tab.load_started) {
        tab.load_started.reset();
        ++tab.swap_count;
        host.reset_scroll();
    }
}

std::optional<std::size_t> find_row_by_name(const Listing& listing, std::string_view name) {
    if (!listing.rows || !listing.entries) return std::nullopt;
    const auto& rows = *listing.rows;
    const auto& entries = *listing.entries;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind != DisplayRow::Kind::entry || rows[i].index >= entries.size()) continue;
        if (entries[rows[i].index].name == name) return i;
    }
    return std::nullopt;
}

void watch_shown_folder(TabHost& host, std::optional<std::uint64_t> read_generation,
                        std::optional<std::expected<fs::FolderWatch, SystemError>> started) {
    TabState& tab = host.tab;
    bool on_share = false;
    for (const auto& mount : host.network_share_mounts())
        if (path_within(tab.folder, mount)) on_share = true;
    auto task = on_share ? poll_folder_task(host.self, tab.folder, tab.id, read_generation)
                         : watch_folder_task(host.self, tab.folder, tab.id, read_generation, std::move(started));
    task.start_on(host.self.app().foreground());
    tab.watch_task = std::move(task);
}

void start_reading(TabHost& host, std::uint64_t generation) {
    TabState& tab = host.tab;
    if (tab.scan_generation != generation || !tab.scanning || tab.scan_task.is_valid()) return;
    spawn_scan_receiver(host, host.spawn_reader(tab.folder, generation));
    host.redraw();
}

void spawn_scan_receiver(TabHost& host, fs::ScanHandle handle) {
    auto task = scan_receive_task(host.self, std::move(handle), host.tab.id);
    task.start_on(host.self.app().foreground());
    host.tab.scan_task = std::move(task);
}

void spawn_folder_task(TabHost& host, uikit::Receiver<SortedListing> listings) {
    auto task = listing_refresh_task(host.self, std::move(listings), host.tab.id);
    task.start_on(host.self.app().foreground());
    host.tab.listing_task = std::move(task);
}

}  // namespace quillon::app::scan
