/*
 * Decides which folders get measured, which results are kept and when a kept size counts as out of
 * date. A candidate passes queue_folder_sizes into the queue and the pending set,
 * folder_size_worker turns a request into a result, and store_folder_size clears the pending mark
 * and files the result in the cache. The request carries its tab's generation all the way, so a
 * result that comes back after a renewal is recognised and dropped. Nothing here locks; only the
 * cancel flags are atomic.
 */
#include "app/browse/folder_sizes/folder_sizes.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/path.h"
#include "fs/path_key.h"

namespace quillon::app::browse::folder_sizes {

namespace stdfs = std::filesystem;

namespace {

// Whole seconds since `at` above 4; a time in the future is not old.
bool measured_long_ago(uikit::TimePoint at, uikit::TimePoint now) {
    // The cast drops the fraction: an age of 4999 ms counts as 4 and is too recent, while 5000 ms
    // counts as 5 and is old enough.
    return now >= at && std::chrono::duration_cast<std::chrono::seconds>(now - at).count() > 4;
}

}  // namespace

stdfs::path size_key(const stdfs::path& folder) {
    return stdfs::path(fs::path_key(folder.native()));
}

std::pair<std::uint64_t, std::shared_ptr<std::atomic<bool>>> token_for(FolderSizeState& sizes, std::uint64_t tab_id) {
    // The lookup inserts a token for an unknown tab, so it cannot serve to test whether a tab has
    // one; store_folder_size uses find for that.
    const RequestToken& token = sizes.tokens[tab_id];
    return {token.generation, token.cancel};
}

void renew_cancel_token(FolderSizeState& sizes, std::uint64_t tab_id) {
    if (auto found = sizes.tokens.find(tab_id); found != sizes.tokens.end()) {
        RequestToken& token = found->second;
        // Raised before it is replaced, so that no task started earlier can miss it.
        token.cancel->store(true);
        token.cancel = std::make_shared<std::atomic<bool>>(false);
        ++token.generation;
    }
    // Queue and pending must shrink together: queue_folder_sizes skips a folder for as long as its
    // key is pending.
    std::erase_if(sizes.queue, [&](const FolderSizeRequest& request) {
        if (request.tab_id != tab_id) return false;
        sizes.pending.erase(size_key(request.folder));
        return true;
    });
}

std::size_t queue_folder_sizes(FolderSizeState& sizes, std::span<const stdfs::path> candidates, std::uint64_t tab_id,
                               uikit::TimePoint now) {
    const std::uint64_t generation = token_for(sizes, tab_id).first;
    std::size_t queued = 0;
    for (const stdfs::path& candidate : candidates) {
        stdfs::path key = size_key(candidate);
        if (sizes.pending.contains(key)) continue;
        // A folder with no cache entry is queued whatever the stale set says; a cached one must be
        // both stale and old enough.
        if (auto cached = sizes.cache.find(key); cached != sizes.cache.end())
            if (!sizes.stale.contains(key) || !measured_long_ago(cached->second.measured_at, now)) continue;
        // The key is copied into the request before the next line moves it into pending; the other
        // way round, the request would carry a moved-from path.
        sizes.queue.push_back({key, tab_id, generation});
        sizes.pending.insert(std::move(key));
        ++queued;
    }
    return queued;
}

bool store_folder_size(FolderSizeState& sizes, const FolderSizeResult& result, bool setting_on, uikit::TimePoint now) {
    // The count and the pending mark come off before the checks below, because a rejected result
    // has ended its measurement too. The test for zero keeps the unsigned count from wrapping.
    if (sizes.in_flight > 0) --sizes.in_flight;
    const stdfs::path key = size_key(result.request.folder);
    sizes.pending.erase(key);
    const auto token = sizes.tokens.find(result.request.tab_id);
    if (!setting_on || token == sizes.tokens.end() || token->second.generation != result.request.generation)
        return false;
    sizes.stale.erase(key);
    const FolderSizeEntry entry{result.bytes, result.outcome, now};
    // Only a new key is appended, which keeps one place in order per cached folder; a duplicate
    // would make the loop below evict an entry too early.
    if (auto [at, inserted] = sizes.cache.insert_or_assign(key, entry); inserted) sizes.order.push_back(key);
    // The key leaves the cache and the stale set before pop_front, since both erases read it from
    // the front of the queue.
    while (sizes.order.size() > kFolderSizeCacheLimit) {
        sizes.cache.erase(sizes.order.front());
        sizes.stale.erase(sizes.order.front());
        sizes.order.pop_front();
    }
    return true;
}

void collect_children_in(FolderSizeState& sizes, const stdfs::path& folder) {
    const stdfs::path parent = size_key(folder);
    // The entries stay in the cache with their old bytes until a new result replaces them. For /w
    // this marks /w/a but not /w/a/deep, whose parent is /w/a.
    for (const auto& [path, entry] : sizes.cache)
        if (same_path(path.parent_path(), parent)) sizes.stale.insert(path);
}

std::vector<std::pair<std::string, std::uint64_t>> counted_sizes_in(const FolderSizeState& sizes,
                                                                    const stdfs::path& folder) {
    const stdfs::path parent = size_key(folder);
    std::vector<std::pair<std::string, std::uint64_t>> out;
    // An incomplete size is passed on like a complete one, with the bytes counted so far.
    for (const auto& [path, entry] : sizes.cache)
        if (entry.outcome != FolderSizeOutcome::unmeasured && same_path(path.parent_path(), parent))
            out.emplace_back(path.filename().native(), entry.bytes);
    return out;
}

void forget_folder_sizes(FolderSizeState& sizes) {
    // Raised before the map is cleared, since clearing drops the handles through which the flags
    // are reached from here.
    for (auto& [id, token] : sizes.tokens) token.cancel->store(true);
    sizes.tokens.clear();
    sizes.cache.clear();
    sizes.order.clear();
    sizes.stale.clear();
    sizes.pending.clear();
    sizes.queue.clear();
}

FolderSizeResult folder_size_worker(FolderSizeRequest request, const std::atomic<bool>& cancel,
                                    const fs::FolderSizeEnvironment& environment) {
    // Any status other than Partial or Skipped counts as complete. The request is moved into the
    // result only after its folder has been read here.
    const fs::FolderSize size = fs::count_folder_size(request.folder, cancel, environment);
    FolderSizeOutcome outcome = FolderSizeOutcome::complete;
    if (size.status == fs::FolderSizeStatus::Partial) outcome = FolderSizeOutcome::incomplete;
    if (size.status == fs::FolderSizeStatus::Skipped) outcome = FolderSizeOutcome::unmeasured;
    return {std::move(request), size.bytes, outcome};
}

void refresh_changed_paths(scan::TabHost& host, FolderSizeState& sizes) {
    std::vector<std::uint64_t> tab_ids{host.tab.id};
    host.forget_folder_thumbnails(host.tab.folder);
    for (const scan::TabState& other : host.other_tabs) {
        tab_ids.push_back(other.id);
        host.forget_folder_thumbnails(other.folder);
    }
    if (host.folder_sizes)
        for (const auto& [path, entry] : sizes.cache) sizes.stale.insert(path);
    // Works from the copied ids, so other_tabs is not being iterated while update_tab runs.
    for (std::uint64_t id : tab_ids) {
        (void)scan::update_tab(host, id, [](scan::TabHost& at) {
            at.tab.laid_out_rows.reset();
            if (at.folder_sizes) at.tab.all_folders_queued = false;
        });
    }
    host.redraw();
}

}  // namespace quillon::app::browse::folder_sizes
