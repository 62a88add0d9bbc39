/*
 * Stands between a window and its real renderer, writing to a file what the window hands over and
 * then passing it on. The factory wraps the first renderer it makes successfully and writes the
 * starting size and transparency. From then on the renderer wrapper records resizes, transparency
 * changes and scenes, while the atlas wrapper it hands out records tiles built and removed. Both
 * wrappers share ownership of one file object, whose mutex keeps each event's bytes together.
 * Queries such as `contains` or `next_frame_at` are forwarded without a record.
 */
#include "renderer/window/frame_recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "core/log.h"
#include "renderer/gpu/atlas.h"

namespace quillon::renderer {
namespace {

constexpr std::string_view kLog = "renderer::recording";

// The file the recording renderer writes, shared with its atlas; painting may build tiles
// off the loop's thread, so every event is written under one lock.
class RecordingFile {
public:
    explicit RecordingFile(std::FILE* file) : file_(file) {
        // The buffer has to be set before the first write to the stream; it is 1 MiB, so small
        // fields do not each cost a system call.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        put(frame_recording_magic, sizeof frame_recording_magic);
        // The order here must match `RecordedArray` and the order in which `frame` writes its
        // arrays, since a reader finds each record size by position.
        const std::uint32_t sizes[recorded_array_count] = {
            sizeof(uikit::scene::Shadow),         sizeof(uikit::scene::Quad),
            sizeof(uikit::scene::Path),           sizeof(uikit::scene::PathVertex),
            sizeof(uikit::scene::Underline),      sizeof(uikit::scene::MonochromeSprite),
            sizeof(uikit::scene::SubpixelSprite), sizeof(uikit::scene::PolychromeSprite),
            sizeof(uikit::scene::Batch),          sizeof(uikit::scene::Fingerprint),
        };
        put(sizes, sizeof sizes);
    }
    ~RecordingFile() { std::fclose(file_); }
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    void tile(const uikit::AtlasKey& key, const uikit::scene::AtlasTile& tile, const uikit::GlyphImage& image) {
        std::lock_guard lock(mutex_);
        // A new key takes the map's size before the insertion as its number: the first gets 0, the
        // second 1. A known key keeps its old number, because `try_emplace` leaves an existing
        // entry alone.
        const auto [at, fresh] = keys_.try_emplace(key, static_cast<std::uint32_t>(keys_.size()));
        tag(RecordedEvent::Tile);
        value(at->second);
        value(static_cast<std::uint32_t>(tile_kind(key)));
        value(tile);
        value(image.size.width);
        value(image.size.height);
        value(static_cast<std::uint64_t>(image.bytes.size()));
        put(image.bytes.data(), image.bytes.size());
    }
    void remove(const uikit::AtlasKey& key) {
        std::lock_guard lock(mutex_);
        const auto found = keys_.find(key);
        // A key with no recorded tile has no number to write, so its removal leaves no event.
        if (found == keys_.end()) return;
        tag(RecordedEvent::Remove);
        // The entry stays in `keys_`: erasing it would shrink the map and give a later key a
        // number already in use.
        value(found->second);
    }
    void size(uikit::Size<float> device_size) {
        std::lock_guard lock(mutex_);
        tag(RecordedEvent::Size);
        value(device_size.width);
        value(device_size.height);
    }
    void transparent(bool transparent) {
        std::lock_guard lock(mutex_);
        tag(RecordedEvent::Transparent);
        value(static_cast<std::uint8_t>(transparent));
    }
    void frame(const uikit::scene::Scene& scene) {
        std::lock_guard lock(mutex_);
        tag(RecordedEvent::Frame);
        value(scene.viewport().width);
        value(scene.viewport().height);
        array(scene.shadows());
        array(scene.quads());
        array(scene.paths());
        array(scene.all_path_vertices());
        array(scene.underlines());
        array(scene.monochrome_sprites());
        array(scene.subpixel_sprites());
        array(scene.polychrome_sprites());
        array(scene.batches());
        array(scene.fingerprints());
    }

private:
    void put(const void* data, std::size_t size) {
        // An empty array may have a null data pointer, so zero bytes skip the write. `failed_`
        // limits the warning to the first short write.
        if (size > 0 && std::fwrite(data, 1, size, file_) != size && !failed_) {
            failed_ = true;
            QLOG_WARN(kLog, "the frame recording stopped: {}", std::strerror(errno));
        }
    }
    void tag(RecordedEvent event) { value(static_cast<std::uint8_t>(event)); }
    template <typename T>
    void value(const T& v) {
        // Copies the object's bytes as they lie in memory, padding included, so T must be
        // trivially copyable and hold no pointers a reader would need.
        put(&v, sizeof v);
    }
    template <typename T>
    void array(std::span<const T> records) {
        // The count is written even for an empty array, which then takes just these eight zero
        // bytes; the arrays carry no tags, so leaving one out would shift all that follow.
        value(static_cast<std::uint64_t>(records.size()));
        put(records.data(), records.size_bytes());
    }

    std::mutex mutex_;
    std::FILE* file_;
    std::map<uikit::AtlasKey, std::uint32_t> keys_;
    bool failed_ = false;
};

// The window's atlas, noting each tile it builds and each it takes away.
class RecordingAtlas final : public uikit::PlatformAtlas {
public:
    RecordingAtlas(uikit::PlatformAtlas& inner, std::shared_ptr<RecordingFile> file)
        : inner_(&inner), file_(std::move(file)) {}

    std::expected<std::optional<uikit::scene::AtlasTile>, std::string> get_or_insert_with(
        const uikit::AtlasKey& key, const uikit::AtlasTileBuilder& build) override {
        // Filled only if the inner atlas calls the builder. When it already has the tile, this
        // stays empty and no event is written.
        std::optional<uikit::GlyphImage> built;
        auto tile =
            inner_->get_or_insert_with(key, [&]() -> std::expected<std::optional<uikit::GlyphImage>, std::string> {
                auto image = build();
                // The pixels are copied because the image itself is returned to the inner atlas,
                // while the event also needs the tile's place, known only after the insertion.
                if (image && *image) built = **image;
                return image;
            });
        // Three things must hold: the atlas reported no error, it returned a tile, and this call
        // built the pixels. The file's lock is taken only now, so it is not held during a build.
        if (tile && *tile && built) file_->tile(key, **tile, *built);
        return tile;
    }
    void remove(const uikit::AtlasKey& key) override {
        file_->remove(key);
        inner_->remove(key);
    }
    bool contains(const uikit::AtlasKey& key) const override { return inner_->contains(key); }

    uikit::PlatformAtlas* inner() const { return inner_; }

private:
    // Not owned; the atlas belongs to the wrapped renderer and must outlive this wrapper.
    uikit::PlatformAtlas* inner_;
    std::shared_ptr<RecordingFile> file_;
};

class RecordingRenderer final : public uikit::WindowRenderer {
public:
    RecordingRenderer(std::unique_ptr<uikit::WindowRenderer> inner, std::shared_ptr<RecordingFile> file)
        : inner_(std::move(inner)), file_(std::move(file)) {}

    void resize(uikit::Size<float> device_size) override {
        file_->size(device_size);
        inner_->resize(device_size);
    }
    void set_transparent(bool transparent) override {
        file_->transparent(transparent);
        inner_->set_transparent(transparent);
    }
    bool draw(const uikit::scene::Scene& scene) override {
        file_->frame(scene);
        return inner_->draw(scene);
    }
    bool take_needs_redraw() override { return inner_->take_needs_redraw(); }
    std::optional<uikit::TimePoint> next_frame_at() const override { return inner_->next_frame_at(); }
    uikit::PlatformAtlas* sprite_atlas() override {
        uikit::PlatformAtlas* atlas = inner_->sprite_atlas();
        if (atlas == nullptr) return nullptr;
        // The wrapper is kept between calls so callers get a stable pointer. It is replaced only
        // when the inner renderer returns a different atlas, which ends the life of the earlier
        // wrapper.
        if (!atlas_ || atlas_->inner() != atlas) atlas_ = std::make_unique<RecordingAtlas>(*atlas, file_);
        return atlas_.get();
    }
    bool subpixel_text() const override { return inner_->subpixel_text(); }

private:
    // Declared first so that it is destroyed last, after the atlas wrapper that points into it.
    std::unique_ptr<uikit::WindowRenderer> inner_;
    std::shared_ptr<RecordingFile> file_;
    std::unique_ptr<RecordingAtlas> atlas_;
};

}  // namespace

uikit::RendererFactory recording_renderer_factory(uikit::RendererFactory inner, std::filesystem::path path) {
    return [inner = std::move(inner), path = std::move(path), taken = false](uikit::RendererRequest request) mutable
           -> std::expected<std::unique_ptr<uikit::WindowRenderer>, std::string> {
        // Both values are read before the request is moved into the inner factory.
        const bool transparent = request.transparent;
        const uikit::Size<float> size = request.device_size;
        auto made = inner(std::move(request));
        // A failed creation short-circuits before the exchange and does not use up the turn: if
        // the first request fails and the second succeeds, the second is recorded and the third
        // returned unwrapped. The turn is spent before the file is opened, so a failed open is not
        // retried.
        if (!made || std::exchange(taken, true)) return made;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            QLOG_WARN(kLog, "no frame recording: {}: {}", path.string(), std::strerror(errno));
            return made;
        }
        auto recording = std::make_shared<RecordingFile>(file);
        // The renderer received these in its request, not through `resize` or `set_transparent`,
        // so they are written here to put the surface's state ahead of the first frame.
        recording->size(size);
        recording->transparent(transparent);
        return std::unique_ptr<uikit::WindowRenderer>(
            std::make_unique<RecordingRenderer>(std::move(*made), std::move(recording)));
    };
}

}  // namespace quillon::renderer
