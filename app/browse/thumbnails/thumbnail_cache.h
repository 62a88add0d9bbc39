#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "uikit/fwd.h"

// The window's one cache of what the rows show beside an item's name: a picture's
// thumbnail and pixel size, a folder's item count. Keyed by full path, bounded by its
// number of entries and by the bytes of its pictures, oldest first out. Main thread only.
namespace quillon::app::browse::thumbnails {

// The side of the square a thumbnail fits in.
inline constexpr std::uint32_t kThumbnailBox = 128;
// Items one worker run reads before its results are stored.
inline constexpr std::size_t kThumbnailChunk = 6;
inline constexpr std::size_t kThumbnailEntryLimit = 800;
inline constexpr std::uint64_t kThumbnailByteLimit = 64ull << 20;
// A folder count stops here; the number stands for "this many or more".
inline constexpr std::uint64_t kItemCountLimit = 10001;

using PixelSize = std::pair<std::uint32_t, std::uint32_t>;  // width, height

// What was found for one path. An entry that holds nothing is an answer too: the path is
// not read again until it goes stale or leaves the cache.
struct ThumbnailEntry {
    std::optional<std::uint64_t> child_count;     // folders: items the hidden mode shows
    std::shared_ptr<const uikit::Image> picture;  // pictures: BGRA, within kThumbnailBox
    std::optional<PixelSize> pixel_size;          // pictures: the size the file stores

    bool operator==(const ThumbnailEntry&) const = default;
};

// The bytes of an entry's picture; 0 without one or for a picture without pixels.
std::uint64_t entry_bytes(const ThumbnailEntry& entry);

// One worker answer.
struct ThumbnailResult {
    std::filesystem::path path;
    ThumbnailEntry entry;
};

// Paths are held in their key form (thumbnail_key), so that /a/b, /a//b and /a/./b are
// one key.
struct ThumbnailCache {
    std::deque<std::string> order;  // keys of `entries`, oldest first, each once
    std::unordered_map<std::string, ThumbnailEntry> entries;
    std::unordered_set<std::string> pending;  // sent to a worker, not answered yet
    std::unordered_set<std::string> stale;    // cached, to be read again when asked for
    std::uint64_t bytes = 0;                  // the sum of entry_bytes over `entries`
};

std::string thumbnail_key(const std::filesystem::path& path);

// What the cache holds for a path; none before its first answer.
const ThumbnailEntry* cached_thumbnail(const ThumbnailCache& cache, const std::filesystem::path& path);

// Stores answers in order: each leaves `pending` and `stale`, replaces an older entry in
// place (a path keeps its place in `order`) or joins at the back, and after each one the
// oldest entries leave while more than kThumbnailEntryLimit are held or their pictures
// pass kThumbnailByteLimit. Answers the pictures that left, which the caller releases.
std::vector<std::shared_ptr<const uikit::Image>> store_thumbnails(ThumbnailCache& cache,
                                                                  std::vector<ThumbnailResult> results);

// The item counts of the folders directly inside `folder` are to be read again; without
// a folder every item count is dropped (they depend on the hidden mode). Pictures stay.
void forget_folder_thumbnails(ThumbnailCache& cache, const std::optional<std::filesystem::path>& folder);

}  // namespace quillon::app::browse::thumbnails
