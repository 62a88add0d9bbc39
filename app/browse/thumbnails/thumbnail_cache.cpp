/*
 * Keeps thumbnail answers in a map under normalized path keys, with a queue of the same keys for
 * the order in which they arrived. Storing an answer clears its pending and stale marks, adjusts
 * the byte total and then drops entries from the front of the queue until both limits hold. Code
 * that adds or removes an entry has to change map, queue and byte total together, or eviction goes
 * by wrong numbers.
 */
#include "app/browse/thumbnails/thumbnail_cache.h"

#include <vector>

#include "fs/path_key.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {

std::uint64_t entry_bytes(const ThumbnailEntry& entry) {
    return entry.picture ? entry.picture->bytes.size() : 0;
}

std::string thumbnail_key(const std::filesystem::path& path) {
    return fs::path_key(path.native());
}

// The pointer leads into the map: it survives the adding of other entries, but not the removal of
// its own.
const ThumbnailEntry* cached_thumbnail(const ThumbnailCache& cache, const std::filesystem::path& path) {
    const auto found = cache.entries.find(thumbnail_key(path));
    return found == cache.entries.end() ? nullptr : &found->second;
}

std::vector<std::shared_ptr<const uikit::Image>> store_thumbnails(ThumbnailCache& cache,
                                                                  std::vector<ThumbnailResult> results) {
    std::vector<std::shared_ptr<const uikit::Image>> released;
    // Null pictures are skipped here, so the caller gets a list without empty pointers.
    const auto release = [&](std::shared_ptr<const uikit::Image> picture) {
        if (picture) released.push_back(std::move(picture));
    };
    for (ThumbnailResult& result : results) {
        std::string key = thumbnail_key(result.path);
        cache.pending.erase(key);
        cache.stale.erase(key);
        // The size has to be added before the entry is moved into the map, since a moved-from
        // entry counts 0 bytes.
        cache.bytes += entry_bytes(result.entry);
        // When the key exists, try_emplace leaves its arguments alone, so result.entry is still
        // whole for the exchange below. Replacing 100 bytes by 60 adds 60 and takes off 100.
        if (auto [at, inserted] = cache.entries.try_emplace(key, std::move(result.entry)); !inserted) {
            cache.bytes -= entry_bytes(at->second);
            release(std::exchange(at->second, std::move(result.entry)).picture);
        } else {
            cache.order.push_back(std::move(key));
        }
        // The entry just stored can leave too: a single picture above the byte limit empties the
        // whole queue.
        while (!cache.order.empty() &&
               (cache.order.size() > kThumbnailEntryLimit || cache.bytes > kThumbnailByteLimit)) {
            const std::string oldest = std::move(cache.order.front());
            cache.order.pop_front();
            cache.stale.erase(oldest);
            if (auto gone = cache.entries.find(oldest); gone != cache.entries.end()) {
                // Taken off before the picture is moved out, for the same reason.
                cache.bytes -= entry_bytes(gone->second);
                release(std::move(gone->second.picture));
                cache.entries.erase(gone);
            }
        }
    }
    return released;
}

void forget_folder_thumbnails(ThumbnailCache& cache, const std::optional<std::filesystem::path>& folder) {
    const std::optional<std::string> parent = folder ? std::optional(thumbnail_key(*folder)) : std::nullopt;
    std::unordered_set<std::string> counted;
    for (const auto& [key, entry] : cache.entries) {
        if (!entry.child_count) continue;
        // parent_key changes its argument in place, so it works on a copy of the key.
        std::string above = key;
        if (parent && (!fs::parent_key(above) || above != *parent)) continue;
        counted.insert(key);
    }
    // With a folder given, the old counts stay cached and can be shown until the new answers
    // replace them.
    if (parent) {
        cache.stale.insert(counted.begin(), counted.end());
        return;
    }
    // Folder entries hold no picture: the byte total stays.
    for (const std::string& key : counted) {
        cache.entries.erase(key);
        cache.stale.erase(key);
    }
    // A key left behind here would stand in the queue twice once its folder is counted again.
    std::erase_if(cache.order, [&](const std::string& key) { return counted.contains(key); });
}

}  // namespace quillon::app::browse::thumbnails
