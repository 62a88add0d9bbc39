/*
 * Turns a list of wanted paths into background reads and puts the answers into the browse record's
 * cache. request_thumbnails filters the paths against the cache's entries, stale and pending sets;
 * thumbnail_task sends the kept ones to a worker in chunks and stores each chunk through
 * store_window_thumbnails. A key enters the pending set on request and leaves it when its answer
 * is stored, which keeps overlapping requests from reading one path twice at once.
 */
#include "app/browse/thumbnail_tasks.h"

#include <algorithm>
#include <utility>

#include "app/browse/browse_record.h"
#include "core/log.h"
#include "fs/network_mount.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {

namespace {

constexpr std::string_view kLog = "quillon::thumbnails";

}  // namespace

std::size_t request_thumbnails(BrowseHost& host, std::vector<ThumbnailRequest> requests) {
    ThumbnailCache& cache = host.record().thumbnail_cache;
    std::vector<ThumbnailRequest> kept;
    for (ThumbnailRequest& request : requests) {
        std::string key = thumbnail_key(request.path);
        // The tab marks pictures whose size or time changed since they were read.
        if (host.tab().stale_thumbnails.erase(request.path) != 0 && cache.entries.contains(key))
            cache.stale.insert(key);
        if (cache.entries.contains(key) && !cache.stale.contains(key)) continue;
        if (!cache.pending.insert(std::move(key)).second) continue;
        kept.push_back(std::move(request));
    }
    if (kept.empty() || !host.tabs().self.is_valid()) return kept.size();
    const std::size_t count = kept.size();
    thumbnail_task(host.link(), std::move(kept), host.tabs().hidden).start_on(host.app().foreground()).detach();
    return count;
}

uikit::Task<void> thumbnail_task(BrowseLink link, std::vector<ThumbnailRequest> items, settings::HiddenMode hidden) {
    for (std::size_t first = 0; first < items.size(); first += kThumbnailChunk) {
        // The last chunk may be short: with a chunk of 6, 13 items give the ranges 0 to 6, 6 to 12
        // and 12 to 13.
        const std::size_t end = std::min(first + kThumbnailChunk, items.size());
        std::vector<ThumbnailRequest> chunk(items.begin() + static_cast<std::ptrdiff_t>(first),
                                            items.begin() + static_cast<std::ptrdiff_t>(end));
        // Awaited through a named task: GCC destroys temporaries of an awaited expression
        // twice.
        auto job = link.app().background().spawn([chunk = std::move(chunk), hidden] {
            return thumbnail_worker(chunk, hidden,
                                    [](const std::filesystem::path& path) { return fs::is_on_network_mount(path); });
        });
        auto results = co_await job;
        const bool stored = link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
            store_window_thumbnails(record, cx, std::move(results));
        });
        if (!stored) co_return;
    }
}

void store_window_thumbnails(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, std::vector<ThumbnailResult> results) {
    QLOG_DEBUG(kLog, "storing {} answers", results.size());
    // The returned list still owns the pictures whose entries are gone, so their ids can be read
    // below to evict them from the image cache.
    const auto released = store_thumbnails(record.thumbnail_cache, std::move(results));
    uikit::ImageCache& images = uikit::image_cache(cx.app());
    for (const auto& picture : released) images.evict(picture->id);
    cx.notify();
}

}  // namespace quillon::app::browse::thumbnails
