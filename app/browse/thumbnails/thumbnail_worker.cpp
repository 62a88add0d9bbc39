/*
 * Turns a list of paths into one answer each. A folder is counted entry by entry unless the passed
 * network test claims it; any other path is decoded to a small BGRA picture, with the size in the
 * file's header as the fallback. Failures are not reported but leave fields of the answer empty,
 * so the caller can still match answers to requests. No state is kept between calls.
 */
#include "app/browse/thumbnails/thumbnail_worker.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "core/categories.h"
#include "fs/dir_fd.h"
#include "tools/thumbnail.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse::thumbnails {

namespace {

bool shown_under(settings::HiddenMode hidden, std::string_view name) {
    switch (hidden) {
        case settings::HiddenMode::hide:
            return !is_hidden_name(name);
        case settings::HiddenMode::show:
            return true;
        case settings::HiddenMode::only:
            return is_hidden_name(name);
    }
    // Reached only by a value outside the enumeration, which then hides nothing.
    return true;
}

// Sizes beyond 32 bits are capped at the largest value instead of wrapping: 4294967297 would
// otherwise become 1.
PixelSize pixel_size(tools::PictureSize size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    return {static_cast<std::uint32_t>(std::min(size.width, kMax)),
            static_cast<std::uint32_t>(std::min(size.height, kMax))};
}

}  // namespace

std::optional<std::uint64_t> count_items(const std::filesystem::path& folder, settings::HiddenMode hidden) {
    auto dir = fs::open_dir_at(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes);
    if (!dir) return std::nullopt;
    fs::DirReader reader(dir->get());
    std::uint64_t count = 0;
    // Names the mode filters out do not bring the limit nearer, so a folder full of them is read
    // to its end.
    while (count < kItemCountLimit) {
        auto entry = reader.next();
        // A read error drops the partial count, which would otherwise pass for a complete one. An
        // empty entry without an error is the normal end of the folder.
        if (!entry) return std::nullopt;
        if (!*entry) break;
        if (shown_under(hidden, (*entry)->name)) ++count;
    }
    return count;
}

ThumbnailEntry picture_entry(const std::filesystem::path& path) {
    ThumbnailEntry entry;
    struct stat info {};
    // The size may be looked at only after stat has succeeded. A file of exactly the limit is
    // still decoded.
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) <= kThumbnailFileLimit) {
        if (auto made = tools::make_thumbnail(path, kThumbnailBox, kThumbnailFileLimit)) {
            entry.picture =
                uikit::Image::raw(uikit::ImageFormat::Bgra,
                                  {static_cast<std::int32_t>(made->width), static_cast<std::int32_t>(made->height)},
                                  std::move(made->bgra));
            // This is the size of the original, not that of the thumbnail: a 300 × 200 file
            // reports 300 × 200 beside its 128 × 85 picture.
            entry.pixel_size = pixel_size(made->source);
            return entry;
        }
    }
    // Too large, too many pixels or not decodable: the header may still tell the size.
    if (auto size = tools::read_image_size(path)) entry.pixel_size = pixel_size(*size);
    return entry;
}

std::vector<ThumbnailResult> thumbnail_worker(const std::vector<ThumbnailRequest>& requests,
                                              settings::HiddenMode hidden, const NetworkTest& on_network_mount) {
    std::vector<ThumbnailResult> results;
    results.reserve(requests.size());
    for (const ThumbnailRequest& request : requests) {
        // Starts with an empty entry, which is what a folder on a network mount keeps.
        ThumbnailResult result{request.path, {}};
        if (!request.folder)
            result.entry = picture_entry(request.path);
        else if (!on_network_mount(request.path))
            result.entry.child_count = count_items(request.path, hidden);
        results.push_back(std::move(result));
    }
    return results;
}

}  // namespace quillon::app::browse::thumbnails
