/*
 * Loads named assets, turns encoded pictures and SVG documents into pixels, and caches the results
 * for painting. An image's id is a hash of its content, so equal images share one cache entry. A
 * first request starts a background decode and returns null; the result is posted back to the app,
 * stored under the id, and every window is asked for a new frame so that painting can ask again.
 * SVG masks are prepared ahead in batches, and paint then takes each one or learns that it must
 * make it. The asset source and the cache are both held as app globals.
 */
#include "uikit/assets/assets.h"

#include <vips/vips.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/log.h"
#include "core/svg.h"
#include "tools/picture_probe.h"
#include "uikit/app.h"

namespace quillon::uikit {

namespace {

// Gives the source a type of its own, because app globals are looked up by type.
struct InstalledAssets {
    std::shared_ptr<AssetSource> source;
};

// 64-bit FNV-1a with the seed mixed into the starting value. Empty input returns that starting
// value, so different seeds still give different results, and one hash can be fed in as the seed
// of the next.
std::uint64_t fnv1a(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The libvips error buffer is shared and accumulates text, so it is copied first and then cleared;
// otherwise the next failure would report this one again.
std::string take_vips_error() {
    std::string message = vips_error_buffer();
    vips_error_clear();
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message.empty() ? std::string("unknown decoder error") : message;
}

// Drops a vips object reference when the scope ends.
struct VipsRef {
    VipsImage* image = nullptr;
    ~VipsRef() {
        if (image) g_object_unref(image);
    }
    // Takes over the caller's reference to next and gives up the old one. A libvips operation
    // holds its own reference to its input, so the previous stage can be released while the new
    // image still reads from it.
    void reset(VipsImage* next) {
        if (image) g_object_unref(image);
        image = next;
    }
};

// Builds a libvips pipeline that ends in 8-bit RGBA. The pixels are computed only when the image
// is written to memory, and libvips reads the encoded buffer in place, so bytes must stay valid
// until this returns.
std::expected<DecodedImage, std::string> decode_encoded(std::span<const std::uint8_t> bytes) {
    if (!tools::start_picture_codecs()) return std::unexpected(std::string("the image decoder is unavailable"));
    // The header says how large the picture is before any pixel is decoded: a tiny file
    // can declare sides that would take gigabytes to hold.
    const auto declared = tools::probe_picture(as_text(bytes));
    if (!declared) return std::unexpected(std::string("not a picture in a format that may be read"));
    if (tools::has_too_many_pixels(*declared))
        return std::unexpected(fmt::format("{} ({} × {}, at most {})", tools::kTooManyPixels, declared->width,
                                           declared->height, tools::kMaxDecodedPixels));
    VipsRef image;
    // Sequential access: the whole image is read once, top to bottom.
    image.image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!image.image) return std::unexpected(take_vips_error());
    VipsImage* out = nullptr;
    if (vips_colourspace(image.image, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
        return std::unexpected(take_vips_error());
    image.reset(out);
    // Opaque pictures gain an alpha band here, so three sRGB bands become the four that the layout
    // check below expects.
    if (!vips_image_hasalpha(image.image)) {
        if (vips_addalpha(image.image, &out, nullptr) != 0) return std::unexpected(take_vips_error());
        image.reset(out);
    }
    if (vips_image_get_format(image.image) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(image.image, &out, nullptr) != 0) return std::unexpected(take_vips_error());
        image.reset(out);
    }
    std::size_t length = 0;
    // The whole pipeline runs here, so damage past the header may first show up as a null result.
    // The block belongs to the caller and is released with g_free on both paths below.
    void* memory = vips_image_write_to_memory(image.image, &length);
    if (!memory) return std::unexpected(take_vips_error());
    DecodedImage decoded;
    decoded.size = {vips_image_get_width(image.image), vips_image_get_height(image.image)};
    const int bands = vips_image_get_bands(image.image);
    // Widened before multiplying so that large sides do not overflow int. A 3 × 2 picture has 6
    // pixels and must come out as exactly 24 bytes.
    const std::size_t pixels = static_cast<std::size_t>(decoded.size.width) * decoded.size.height;
    if (bands != 4 || length != pixels * 4) {
        g_free(memory);
        return std::unexpected(std::string("unexpected pixel layout after decoding"));
    }
    const auto* src = static_cast<const std::uint8_t*>(memory);
    decoded.rgba.assign(src, src + length);
    g_free(memory);
    return decoded;
}

}  // namespace

void MemoryAssetSource::add(std::string path, std::string_view text) {
    add(std::move(path), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The span registered under the path points into the vector kept in owned_, so that vector must
// live as long as the entry. Each one sits behind its own pointer and stays put when owned_ grows.
void MemoryAssetSource::add_copy(std::string path, std::vector<std::uint8_t> bytes) {
    owned_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    add(std::move(path), std::span<const std::uint8_t>(*owned_.back()));
}

std::optional<std::span<const std::uint8_t>> MemoryAssetSource::load(std::string_view path) {
    auto it = assets_.find(path);
    if (it == assets_.end()) return std::nullopt;
    return it->second;
}

// Names the files directly inside dir, without descending. With "icons/a.svg" and
// "icons/dark/b.svg" stored, "icons" gives only "a.svg". An empty dir gives the paths that contain
// no slash.
std::vector<std::string> MemoryAssetSource::list(std::string_view dir) {
    std::string prefix(dir);
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::vector<std::string> names;
    // Keys are sorted, so all paths with the prefix are adjacent and the scan can stop at the
    // first one without it.
    for (auto it = assets_.lower_bound(prefix); it != assets_.end() && it->first.starts_with(prefix); ++it) {
        std::string_view rest = std::string_view(it->first).substr(prefix.size());
        if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
        names.emplace_back(rest);
    }
    return names;
}

void set_asset_source(App& app, std::shared_ptr<AssetSource> source) {
    app.set_global(InstalledAssets{std::move(source)});
}

// Null when no source was installed, and also when a null one was. The pointer is borrowed from
// the global, so it should not be kept across a call to set_asset_source.
AssetSource* asset_source(App& app) {
    if (!app.has_global<InstalledAssets>()) return nullptr;
    return app.global<InstalledAssets>().source.get();
}

std::shared_ptr<const Image> Image::encoded(std::vector<std::uint8_t> bytes) {
    auto image = std::make_shared<Image>();
    // Hashed before the move on the next line, which empties bytes.
    image->id = fnv1a(bytes, 0);
    image->bytes = std::move(bytes);
    return image;
}

std::shared_ptr<const Image> Image::raw(ImageFormat format, Size<std::int32_t> size, std::vector<std::uint8_t> bytes) {
    auto image = std::make_shared<Image>();
    image->format = format;
    image->size = size;
    // The sides are part of the id because the pixels alone are ambiguous: a 2 × 3 and a 3 × 2
    // image can hold the same 24 bytes.
    const std::uint32_t dims[2] = {static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    // Chained hashing: the format seeds the hash of the sides, and that result seeds the hash of
    // the pixels.
    image->id = fnv1a(bytes, fnv1a({reinterpret_cast<const std::uint8_t*>(dims), sizeof dims},
                                   static_cast<std::uint64_t>(format) + 1));
    image->bytes = std::move(bytes);
    return image;
}

std::expected<DecodedImage, std::string> decode_image(const Image& image) {
    if (image.format == ImageFormat::Encoded) return decode_encoded(image.bytes);
    if (image.size.width <= 0 || image.size.height <= 0 ||
        image.bytes.size() != static_cast<std::size_t>(image.size.width) * image.size.height * 4)
        return std::unexpected(std::string("raw image bytes do not match its size"));
    DecodedImage decoded{image.size, image.bytes};
    // Swaps the first and third byte of each pixel in the copy, so 10, 20, 30, 255 becomes 30, 20,
    // 10, 255. The source image is left unchanged.
    if (image.format == ImageFormat::Bgra)
        for (std::size_t i = 0; i + 3 < decoded.rgba.size(); i += 4) std::swap(decoded.rgba[i], decoded.rgba[i + 2]);
    return decoded;
}

std::expected<GlyphImage, std::string> rasterize_svg_mask(std::span<const std::uint8_t> document,
                                                          Size<std::int32_t> device_size) {
    SvgRenderRequest request;
    request.document = as_text(document);
    // A negative side becomes 0; cast directly, -1 would turn into 4294967295.
    request.width = static_cast<std::uint32_t>(std::max(device_size.width, 0));
    request.height = static_cast<std::uint32_t>(std::max(device_size.height, 0));
    request.format = SvgPixels::Alpha;
    auto raster = render_svg(request);
    if (!raster)
        return std::unexpected(raster.error().message.empty() ? std::string("svg pixel allocation failed")
                                                              : raster.error().message);
    return GlyphImage{{static_cast<std::int32_t>(raster->width), static_cast<std::int32_t>(raster->height)},
                      std::move(raster->pixels)};
}

// Renders on the calling thread. The result is a raw image whose id comes from its pixels and
// size, not from the document text.
std::expected<std::shared_ptr<const Image>, std::string> svg_image(std::span<const std::uint8_t> document,
                                                                   Size<std::int32_t> size) {
    SvgRenderRequest request;
    request.document = as_text(document);
    request.width = static_cast<std::uint32_t>(std::max(size.width, 0));
    request.height = static_cast<std::uint32_t>(std::max(size.height, 0));
    request.format = SvgPixels::Rgba;
    auto raster = render_svg(request);
    if (!raster)
        return std::unexpected(raster.error().message.empty() ? std::string("svg pixel allocation failed")
                                                              : raster.error().message);
    return Image::raw(ImageFormat::Rgba, size, std::move(raster->pixels));
}

// Null means still decoding, failed, or no image given. A failed entry stays in the map, so it is
// not tried again until evict removes it.
std::shared_ptr<const DecodedImage> ImageCache::get(const std::shared_ptr<const Image>& image) {
    if (!image) return nullptr;
    // The entry is inserted before the worker starts, so repeated calls during the decode find it
    // and do not start another.
    auto [it, inserted] = entries_.try_emplace(image->id);
    if (!inserted) return it->second.decoded;
    ++started_;
    App* app = app_;
    std::weak_ptr<bool> alive = alive_;
    const std::uint64_t id = image->id;
    app->background()
        .spawn([image, app, alive, id]() {
            auto decoded = decode_image(*image);
            app->post([decoded = std::move(decoded), app, alive, id]() mutable {
                // The weak pointer expires with the cache's alive_ flag, and the result is then
                // dropped. The cache is looked up again through the app instead of capturing this.
                if (!alive.lock()) return;
                ImageCache& cache = image_cache(*app);
                auto entry = cache.entries_.find(id);
                if (entry == cache.entries_.end()) return;  // evicted while it decoded
                if (!decoded) {
                    QLOG_WARN("uikit::assets", "could not decode image {:016x}: {}", id, decoded.error());
                    entry->second.failed = true;
                } else {
                    entry->second.decoded = std::make_shared<const DecodedImage>(std::move(*decoded));
                }
                // The cache does not record which window asked, so all of them repaint, after a
                // failure too.
                for (const AnyWindowHandle& handle : app->windows())
                    if (Window* window = app->window(handle.id())) window->request_frame();
            });
        })
        .detach();
    return nullptr;
}

// Drops the decoded pixels and the matching tile in each window's atlas. A decode already running
// is not cancelled; its result is discarded if the id is still absent when it arrives.
void ImageCache::evict(std::uint64_t id) {
    entries_.erase(id);
    for (const AnyWindowHandle& handle : app_->windows())
        if (Window* window = app_->window(handle.id()))
            if (PlatformAtlas* atlas = window->renderer().sprite_atlas()) atlas->remove(ImageTileKey{id, 0});
}

std::size_t ImageCache::decodes_running() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        entries_, [](const auto& entry) { return !entry.second.decoded && !entry.second.failed; }));
}

// A mask's rasterising is claimed once, by a worker or by paint, whichever comes first.
struct ImageCache::SvgJob {
    enum class Stage { waiting, working, done, made_by_paint };
    std::mutex mutex;
    std::condition_variable finished;
    Stage stage = Stage::waiting;
    std::vector<std::uint8_t> document;
    Size<std::int32_t> size;
    std::optional<std::expected<GlyphImage, std::string>> mask;
};

void ImageCache::prepare_svg_masks(std::span<const SvgTileKey> keys) {
    if (keys.empty() && svg_jobs_.empty()) return;
    // Forgets masks from the last batch that were not taken. Their workers share ownership of the
    // job, so one still running finishes without harm and its result goes unused.
    svg_jobs_.clear();
    AssetSource* source = asset_source(*app_);
    if (!source) return;
    for (const SvgTileKey& key : keys) {
        if (svg_jobs_.contains(key)) continue;
        auto document = source->load(key.path);
        if (!document) continue;
        auto job = std::make_shared<SvgJob>();
        // A copy: the source may be replaced while the worker runs.
        job->document.assign(document->begin(), document->end());
        job->size = {key.width, key.height};
        svg_jobs_.emplace(key, job);
        app_->background()
            .spawn([job] {
                {
                    std::lock_guard lock(job->mutex);
                    if (job->stage != SvgJob::Stage::waiting) return;
                    job->stage = SvgJob::Stage::working;
                }
                // Runs without the lock, so paint can take the mutex meanwhile, see the working
                // stage and wait for the result.
                auto mask = rasterize_svg_mask(job->document, job->size);
                std::lock_guard lock(job->mutex);
                job->mask = std::move(mask);
                job->stage = SvgJob::Stage::done;
                job->finished.notify_all();
            })
            .detach();
    }
}

// An empty optional means there is no prepared mask and the caller must rasterise it. A present
// value may still hold an error, meaning the worker tried and failed. The job leaves the map, so a
// second call for the same key returns empty.
std::optional<std::expected<GlyphImage, std::string>> ImageCache::take_svg_mask(const SvgTileKey& key) {
    auto found = svg_jobs_.find(key);
    if (found == svg_jobs_.end()) return std::nullopt;
    const std::shared_ptr<SvgJob> job = std::move(found->second);
    svg_jobs_.erase(found);
    std::unique_lock lock(job->mutex);
    if (job->stage == SvgJob::Stage::waiting) {
        // Claims the job, so a worker that starts later returns at once. Waiting for it here could
        // stall paint behind unrelated background work.
        job->stage = SvgJob::Stage::made_by_paint;
        return std::nullopt;
    }
    job->finished.wait(lock, [&] { return job->stage == SvgJob::Stage::done; });
    return std::move(job->mask);
}

bool ImageCache::holds(std::uint64_t id) const {
    auto it = entries_.find(id);
    return it != entries_.end() && it->second.decoded != nullptr;
}

std::shared_ptr<const Image> ImageCache::asset(const std::string& path) {
    if (auto it = assets_.find(path); it != assets_.end()) return it->second;
    AssetSource* source = asset_source(*app_);
    if (!source) return nullptr;
    auto bytes = source->load(path);
    if (!bytes) {
        QLOG_WARN("uikit::assets", "no image asset at \"{}\"", path);
        // Remembers the miss, so the warning is logged once per path and not on every request.
        // With no source installed nothing is remembered, so a later call can still succeed.
        assets_.emplace(path, nullptr);
        return nullptr;
    }
    auto image = Image::encoded({bytes->begin(), bytes->end()});
    assets_.emplace(path, image);
    return image;
}

ImageCache& image_cache(App& app) {
    if (!app.has_global<ImageCache>()) app.set_global(ImageCache(app));
    return app.global<ImageCache>();
}

}  // namespace quillon::uikit
