/*
 * Rasterises the full set of interface icons for one theme on several threads and gathers them
 * into one map. The key list is cut into contiguous chunks, each handled by a detached worker that
 * reports through a promise. The caller then waits for the chunks in key order and stops at the
 * first error, so the result is either complete or a failure. icon_warmup turns such a failure
 * into a logged warning and an empty map.
 */
#include "app/settings/icons/icon_preparation.h"

#include <algorithm>
#include <exception>
#include <future>
#include <span>
#include <utility>

#include "core/log.h"
#include "core/sys/thread.h"
#include "fs/parallel_walk.h"

namespace quillon::app::settings::icons {
namespace {

constexpr std::string_view kLog = "quillon::state";
constexpr std::size_t kMaxWorkers = 8;
constexpr std::uint8_t kSizeStep = 1;

using Pairs = std::vector<std::pair<IconKey, std::shared_ptr<const uikit::Image>>>;
using ChunkResult = std::expected<Pairs, IconPrepError>;

// One worker's whole job; it owns its keys and its memo, so it may outlive the caller.
ChunkResult rasterise_chunk(const std::vector<IconKey>& keys, fs::IconDocumentSource documents) {
    // Each worker has its own cache, so the workers share no raster cache and need no lock for
    // one.
    fs::IconRasterCache memo(documents);
    if (auto made = memo.rasterize(keys); !made) return std::unexpected(IconPrepError{made.error().text});
    Pairs out;
    out.reserve(keys.size());
    for (const IconKey& key : keys) {
        // The whole chunk has been rasterised by now, so a key absent from the cache is reported
        // as a failure and not skipped.
        auto raster = memo.find(key);
        if (!raster) return std::unexpected(IconPrepError{"icon pixel allocation failed"});
        const uikit::Size<std::int32_t> size{static_cast<std::int32_t>(raster->width),
                                             static_cast<std::int32_t>(raster->height)};
        out.emplace_back(key, uikit::Image::raw(uikit::ImageFormat::Rgba, size, raster->rgba));
    }
    return out;
}

}  // namespace

std::uint32_t icon_slot_color(IconSlot slot, bool dark) {
    switch (slot) {
        case IconSlot::plain:
            return dark ? 0xa29a8c : 0x88806f;
        case IconSlot::accent:
            return dark ? 0x9fbfae : 0x3d6b55;
        case IconSlot::trash_badge:
            return dark ? 0xc9a15e : 0x9e7636;
    }
    // Reached only by a value outside the enumerators, since every named slot returns above.
    return 0;
}

std::vector<IconKey> prepared_icon_keys(bool dark) {
    auto key = [&](fs::Icon icon, IconSlot slot, fs::IconWeight weight) {
        return IconKey{icon, weight, static_cast<std::uint8_t>(slot), icon_slot_color(slot, dark), kSizeStep};
    };
    std::vector<IconKey> keys;
    // Two keys per icon, plain Light and accent Fill, plus the extra trash badge added after the
    // loop.
    keys.reserve(2 * fs::kIconCount + 1);
    for (std::size_t i = 0; i < fs::kIconCount; ++i) {
        const auto icon = static_cast<fs::Icon>(i);
        keys.push_back(key(icon, IconSlot::plain, fs::IconWeight::Light));
        keys.push_back(key(icon, IconSlot::accent, fs::IconWeight::Fill));
    }
    keys.push_back(key(fs::Icon::Trash, IconSlot::trash_badge, fs::IconWeight::Fill));
    return keys;
}

std::size_t icon_chunk_length(std::size_t key_count, std::size_t workers) {
    workers = std::max<std::size_t>(workers, 1);
    const std::size_t quotient = key_count / workers;
    // Rounds up so that there are never more chunks than workers: 10 keys for 4 workers give
    // length 3, hence chunks of 3, 3, 3 and 1. With no keys the length is still 1, because the
    // caller advances by it and a zero step would never finish.
    return quotient + ((key_count % workers != 0 || quotient == 0) ? 1 : 0);
}

std::size_t icon_worker_count() {
    // When the processor count is unknown, one worker is used.
    return std::clamp<std::size_t>(fs::available_processors().value_or(1), 1, kMaxWorkers);
}

std::expected<IconImages, IconPrepError> prepare_icons(bool dark, const IconPrepOptions& options) {
    const std::vector<IconKey> keys = prepared_icon_keys(dark);
    // The clamp applies to a caller's number too: 0 becomes 1, and 20 becomes 8.
    const std::size_t workers = std::clamp<std::size_t>(options.workers.value_or(icon_worker_count()), 1, kMaxWorkers);
    const std::size_t length = icon_chunk_length(keys.size(), workers);

    std::vector<std::future<ChunkResult>> results;
    for (std::size_t from = 0; from < keys.size(); from += length) {
        std::vector<IconKey> chunk(keys.begin() + static_cast<std::ptrdiff_t>(from),
                                   keys.begin() + static_cast<std::ptrdiff_t>(std::min(from + length, keys.size())));
        std::promise<ChunkResult> promise;
        // The future must be taken before the promise is moved into the thread's closure.
        results.push_back(promise.get_future());
        // The closure owns its chunk and promise and has its own copy of the document source,
        // because the thread may still be running after this function has returned.
        auto thread = try_spawn_named_thread("icon-prepare", [chunk = std::move(chunk), documents = options.documents,
                                                              promise = std::move(promise)]() mutable {
            // A worker never brings the program down: whatever escapes it is logged and
            // is the preparation stopping.
            try {
                promise.set_value(rasterise_chunk(chunk, documents));
            } catch (const std::exception& failure) {
                QLOG_WARN(kLog, "an icon preparation worker failed: {}", failure.what());
                promise.set_value(std::unexpected(IconPrepError{std::string(kIconPreparationStopped)}));
            } catch (...) {
                QLOG_WARN(kLog, "an icon preparation worker failed with an unknown exception");
                promise.set_value(std::unexpected(IconPrepError{std::string(kIconPreparationStopped)}));
            }
        });
        if (!thread) {
            std::promise<ChunkResult> failed;
            failed.set_value(std::unexpected(IconPrepError{std::string(kIconPreparationStopped)}));
            // The promise given to the thread that failed to start will never be fulfilled.
            // Swapping in a future that already holds the error lets the loop below report it as
            // an ordinary failure instead of get() throwing. No further chunks are started.
            results.back() = failed.get_future();
            break;
        }
        // Waited for through its future; one not waited for after a failure runs out alone.
        thread->detach();
    }

    IconImages images;
    for (auto& result : results) {
        ChunkResult chunk = result.get();
        // Returning early does not block on the remaining workers, since futures obtained from a
        // promise do not wait when destroyed.
        if (!chunk) return std::unexpected(std::move(chunk.error()));
        images.reserve(images.size() + chunk->size());
        for (auto& [key, image] : *chunk) images.insert_or_assign(key, std::move(image));
    }
    return images;
}

IconImages icon_warmup(bool dark, const IconPrepOptions& options) {
    auto images = prepare_icons(dark, options);
    if (images) return std::move(*images);
    QLOG_WARN(kLog, "icon preparation: {}", images.error().text);
    // An empty map means that nothing was prepared; icons from chunks that did succeed are not
    // kept.
    return {};
}

}  // namespace quillon::app::settings::icons
