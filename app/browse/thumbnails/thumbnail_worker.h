#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/settings/setting_words.h"

// The background read behind the thumbnail cache: folders are counted, pictures made
// small. Runs on the background executor and touches no window state.
namespace quillon::app::browse::thumbnails {

// One path to read: a folder is counted, anything else is made a thumbnail of.
struct ThumbnailRequest {
    std::filesystem::path path;
    bool folder = false;

    bool operator==(const ThumbnailRequest&) const = default;
};

// Files above this are never decoded: their pixel size comes from the header.
inline constexpr std::uint64_t kThumbnailFileLimit = 41'943'040;

// Whether a path lies on a network mount, replaceable for tests.
using NetworkTest = std::function<bool(const std::filesystem::path&)>;

// The items of `folder` the hidden mode lets the list show, counted up to
// kItemCountLimit; none when the folder cannot be listed.
std::optional<std::uint64_t> count_items(const std::filesystem::path& folder, settings::HiddenMode hidden);

// A picture's thumbnail and pixel size; only the size (from the header) when the file is
// too large or declares too many pixels to decode; nothing when neither reads.
ThumbnailEntry picture_entry(const std::filesystem::path& path);

// One answer per request, in request order. Folders on a network mount are not listed.
std::vector<ThumbnailResult> thumbnail_worker(const std::vector<ThumbnailRequest>& requests,
                                              settings::HiddenMode hidden, const NetworkTest& on_network_mount);

}  // namespace quillon::app::browse::thumbnails
