/*
 * Finds the folders whose sizes a tab needs, measures them in the background and passes the
 * results to the tab's sort thread. prepare_folder_sizes gathers candidates, sends cached sizes
 * and queues the rest; request_folder_sizes starts queued measurements up to the limit. Each task
 * ends in a FolderSizeMeasured event, and store_folder_sizes keeps a result and asks for the next
 * ones, which drives the queue onward. The cache, queue and running count live in the window's
 * record and are shared by its tabs, while sizes_sent and all_folders_queued belong to one tab.
 */
#include "app/browse/folder_size_tasks.h"

#include <algorithm>
#include <optional>

#include "app/browse/browse_events.h"
#include "app/browse/browse_record.h"
#include "app/scan/scan_tasks.h"
#include "core/path.h"

namespace quillon::app::browse::folder_sizes {

namespace stdfs = std::filesystem;

namespace {

// Grouping by size depends on the sizes as much as sorting does, so either one calls for a resort
// when they change.
bool ordered_by_size(const scan::TabHost& host) {
    return host.view_options.sort_key == SortKey::size || host.view_options.group_mode == GroupMode::size;
}

uikit::TimePoint now_of(const scan::TabHost& tabs) {
    return tabs.self.is_valid() ? tabs.self.app().now() : uikit::Clock::now();
}

// The folder entries of the listing's entry rows in [first, end).
void push_folders(const scan::TabHost& w, const FolderModel& model, std::size_t first, std::size_t end,
                  std::vector<stdfs::path>& out) {
    // Rows come from the shown listing but the kind comes from the model, looked up by name. A row
    // whose index is past the entries, or whose name the model lacks, is skipped. The caller keeps
    // end within the row count.
    const scan::Listing& listing = w.tab.shown_listing;
    for (std::size_t row = first; row < end; ++row) {
        const scan::DisplayRow& r = (*listing.rows)[row];
        if (r.kind != scan::DisplayRow::Kind::entry || r.index >= listing.entry_count()) continue;
        const EntryName& name = (*listing.entries)[r.index].name;
        const FileEntry* entry = model.find_entry(name);
        if (entry && entry->kind == EntryKind::directory) out.push_back(w.tab.folder / name.view());
    }
}

}  // namespace

void prepare_folder_sizes(BrowseHost& host, std::span<const stdfs::path> visible_folders, std::size_t first,
                          std::size_t s, std::size_t e) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    const FolderModel& model = tab.held_listing ? tab.held_listing->model : tab.model;
    const std::size_t len = w.tab.shown_listing.rows->size();
    // Requires s <= e, since the subtraction is unsigned. The range is widened by its own length
    // on both sides and clamped to the listing: with s = 40, e = 60 and 70 rows, n is 20 and rows
    // 20 to 69 are looked at.
    const std::size_t n = e - s;

    std::vector<stdfs::path> candidates(visible_folders.begin(), visible_folders.end());
    if (first < e)
        push_folders(w, model, s > n ? s - n : 0, std::min(e + n, len), candidates);
    else
        push_folders(w, model, s, e, candidates);
    // Ordering by size needs the folders out of view as well. The flag limits this full pass to
    // once, until clear_folder_sizes resets it.
    if (ordered_by_size(w) && !tab.all_folders_queued) {
        tab.all_folders_queued = true;
        push_folders(w, model, 0, len, candidates);
    }

    // Sizes known already reach the sort thread once per listing; an unmeasured folder's
    // count means nothing, so it is not sorted as if it were empty.
    FolderSizeState& sizes = host.record().folder_size_state;
    std::vector<std::pair<std::string, std::uint64_t>> known;
    for (const stdfs::path& candidate : candidates) {
        const auto cached = sizes.cache.find(size_key(candidate));
        if (cached == sizes.cache.end() || cached->second.outcome == FolderSizeOutcome::unmeasured) continue;
        // Sizes go to the sorter by name below the tab's folder, so a path outside that folder, or
        // the folder itself, is passed over.
        std::optional<std::string> name = path_below(candidate.native(), tab.folder.native());
        if (!name || name->empty()) continue;
        // A folder may be among the candidates twice, as a visible one and as a row; the insert
        // lets its size through the first time only.
        if (tab.sizes_sent.insert(*name).second) known.emplace_back(std::move(*name), cached->second.bytes);
    }
    if (!known.empty()) send_folder_sizes(w, std::move(known));

    (void)queue_folder_sizes(sizes, candidates, tab.id, now_of(w));
    request_folder_sizes(host);
}

void request_folder_sizes(BrowseHost& host) {
    FolderSizeState& sizes = host.record().folder_size_state;
    while (sizes.in_flight < kMeasuringAtOnce && !sizes.queue.empty()) {
        FolderSizeRequest request = std::move(sizes.queue.front());
        sizes.queue.pop_front();
        // The token is looked up while request still holds its tab id, before the request is moved
        // into the task.
        auto cancel = token_for(sizes, request.tab_id).second;
        ++sizes.in_flight;
        if (!host.tabs().self.is_valid()) continue;
        folder_size_task(host.link(), std::move(request), std::move(cancel), sizes.environment)
            .start_on(host.app().foreground())
            .detach();
    }
}

// The parameters are taken by value because the detached task outlives its caller. The job shares
// ownership of the cancel flag, so the reference given to the worker stays valid until it
// finishes.
uikit::Task<void> folder_size_task(BrowseLink link, FolderSizeRequest request,
                                   std::shared_ptr<std::atomic<bool>> cancel, fs::FolderSizeEnvironment environment) {
    // Awaited through a named task: GCC destroys temporaries of an awaited expression twice.
    auto job = link.app().background().spawn(
        [request = std::move(request), cancel = std::move(cancel), environment = std::move(environment)] {
            return folder_size_worker(request, *cancel, environment);
        });
    auto result = co_await job;
    // Storing it reaches the setting, the tab's sort thread and the next measurements: the
    // window's step.
    (void)link.update([&](BrowseRecord&, uikit::Ctx<BrowseRecord>& cx) {
        cx.emit(BrowseEvent{browse_event::FolderSizeMeasured{std::move(result)}});
    });
}

void store_folder_sizes(BrowseHost& host, const FolderSizeResult& result) {
    if (store_folder_size(host.record().folder_size_state, result, host.settings().folder_sizes, now_of(host.tabs()))) {
        // An unmeasured result has no meaningful byte count, so it is kept from the sorter. The
        // result goes to the tab that asked, which need not be the active one.
        if (result.outcome != FolderSizeOutcome::unmeasured)
            (void)scan::update_tab(host.tabs(), result.request.tab_id, [&](scan::TabHost& tabs) {
                apply_folder_sizes(tabs, result.request.folder, result.bytes);
            });
        host.redraw();
    }
    // Runs whether or not the result was stored, so waiting requests are not held up by one that
    // was dropped.
    request_folder_sizes(host);
}

void apply_folder_sizes(scan::TabHost& host, const stdfs::path& folder, std::uint64_t bytes) {
    // The tab may have gone to another folder during the measurement; the result then has no name
    // below it and is ignored. For /data/music in a tab on /data, the name sent is music.
    std::optional<std::string> name = path_below(folder.native(), host.tab.folder.native());
    if (!name || name->empty()) return;
    // Marks the name as sent, so the next prepare_folder_sizes does not send the same size again
    // from the cache.
    host.tab.sizes_sent.insert(*name);
    send_folder_sizes(host, {{std::move(*name), bytes}});
}

void send_folder_sizes(scan::TabHost& host, std::vector<std::pair<std::string, std::uint64_t>> sizes) {
    scan::SorterFolderSizes message;
    for (auto& [name, bytes] : sizes) message.sizes.emplace_back(std::move(name), bytes);
    (void)host.tab.sort_worker.channel.send(std::move(message));
    // The sizes are sent before the resort is requested. In any other order they are still handed
    // over, but the rows stay where they are.
    if (ordered_by_size(host)) scan::request_resort(host, scan::ResortFlags::sizes_arrived(host.tab.scanning));
}

// Turning sizes off empties sizes_sent together with the sorter's sizes; if the names stayed,
// prepare_folder_sizes would hold them back after sizes are turned on again. Both directions reset
// the full pass and the laid-out rows.
void clear_folder_sizes(scan::TabHost& host, bool enabled) {
    if (!enabled) {
        host.tab.sizes_sent.clear();
        (void)host.tab.sort_worker.channel.send(scan::SorterClearSizes{});
        if (ordered_by_size(host)) scan::request_resort(host, scan::ResortFlags::sizes_cleared(host.tab.scanning));
    }
    host.tab.all_folders_queued = false;
    host.tab.laid_out_rows.reset();
}

void set_folder_sizes(BrowseHost& host, bool enabled) {
    host.keep_folder_sizes_setting(enabled);
    scan::TabHost& w = host.tabs();
    w.folder_sizes = enabled;
    if (!enabled) forget_folder_sizes(host.record().folder_size_state);
    // The ids are copied first, so the loop does not walk other_tabs while update_tab works on the
    // same host.
    std::vector<std::uint64_t> tab_ids{w.tab.id};
    for (const scan::TabState& other : w.other_tabs) tab_ids.push_back(other.id);
    for (std::uint64_t id : tab_ids)
        (void)scan::update_tab(w, id, [&](scan::TabHost& tabs) { clear_folder_sizes(tabs, enabled); });
    host.redraw();
}

}  // namespace quillon::app::browse::folder_sizes
