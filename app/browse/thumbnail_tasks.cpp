#include "app/browse/thumbnail_tasks.h"

#include <algorithm>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/network_mount.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {

namespace {

constexpr std::string_view kLog = "quillon::thumbnails";

}  // namespace

std::size_t request_thumbnails(window::QuillonWindow& w, std::vector<ThumbnailRequest> requests) {
    ThumbnailCache& cache = w.browse->thumbnail_cache;
    std::vector<ThumbnailRequest> kept;
    for (ThumbnailRequest& request : requests) {
        std::string key = thumbnail_key(request.path);
        // The tab marks pictures whose size or time changed since they were read.
        if (w.tab.stale_thumbnails.erase(request.path) != 0 && cache.entries.contains(key)) cache.stale.insert(key);
        if (cache.entries.contains(key) && !cache.stale.contains(key)) continue;
        if (!cache.pending.insert(std::move(key)).second) continue;
        kept.push_back(std::move(request));
    }
    if (kept.empty() || !w.self.is_valid()) return kept.size();
    const std::size_t count = kept.size();
    thumbnail_task(window::WindowLink(w), std::move(kept), w.hidden).start_on(w.self.app().foreground()).detach();
    return count;
}

uikit::Task<void> thumbnail_task(window::WindowLink link, std::vector<ThumbnailRequest> items,
                                 settings::HiddenMode hidden) {
    for (std::size_t first = 0; first < items.size(); first += kThumbnailChunk) {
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
        const bool stored =
            link.with([&](window::QuillonWindow& w) { store_window_thumbnails(w, std::move(results)); });
        if (!stored) co_return;
    }
}

void store_window_thumbnails(window::QuillonWindow& w, std::vector<ThumbnailResult> results) {
    QLOG_DEBUG(kLog, "storing {} answers", results.size());
    const auto released = store_thumbnails(w.browse->thumbnail_cache, std::move(results));
    if (w.self.is_valid()) {
        uikit::ImageCache& images = uikit::image_cache(w.self.app());
        for (const auto& picture : released) images.evict(picture->id);
    }
    w.redraw();
}

}  // namespace quillon::app::browse::thumbnails
