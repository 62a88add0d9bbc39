#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "renderer/gpu/gpu_types.h"
#include "uikit/scene/scene.h"
#include "uikit/text/platform_text.h"

// The window's glyph atlas: the small images drawn as sprites (glyphs, vector and raster
// images) packed into a few large textures per kind. Tiles are reserved from any thread
// under the atlas mutex; the GL textures themselves are made, filled and deleted only on
// the drawing thread, in the frame's upload flush.
namespace quillon::renderer {

using uikit::scene::AtlasBounds;
using uikit::scene::AtlasTextureId;
using uikit::scene::AtlasTile;

enum class AtlasTextureKind : std::uint32_t { Monochrome = 0, Polychrome = 1, Subpixel = 2 };

// Colour glyphs and image frames go to colour textures, subpixel glyphs to their own,
// everything else (plain glyphs, SVG masks) to coverage textures.
AtlasTextureKind tile_kind(const uikit::AtlasKey& key);

// A bucketed shelf packer: rows of one rounded height, first fit within a row, freed
// spans merged again, and an emptied last row given back.
class ShelfPacker {
public:
    struct Allocation {
        std::uint32_t id = 0;
        std::int32_t x = 0, y = 0;
        std::int32_t width = 0, height = 0;  // as reserved, possibly rounded up
    };

    // Ids start at `first_id` and are never handed out twice.
    ShelfPacker(std::int32_t width, std::int32_t height, std::uint32_t first_id = 1)
        : width_(width), height_(height), next_id_(first_id) {}
    std::optional<Allocation> allocate(std::int32_t width, std::int32_t height);
    void deallocate(std::uint32_t id);
    // The rows the shelves take, from the top: every allocation lies above it.
    std::int32_t used_height() const { return shelves_.empty() ? 0 : shelves_.back().y + shelves_.back().height; }

private:
    struct Span {
        std::int32_t x, width;
    };
    struct Shelf {
        std::int32_t y, height;
        std::vector<Span> free;  // sorted by x
        std::uint32_t used = 0;
    };
    struct Placed {
        std::size_t shelf;
        Span span;
    };

    std::int32_t width_, height_;
    std::vector<Shelf> shelves_;
    std::map<std::uint32_t, Placed> placed_;
    std::uint32_t next_id_;
};

// A pixel copy waiting for the next frame's upload flush.
struct PendingUpload {
    std::vector<std::uint8_t> bytes;
    AtlasTextureId texture_id;
    AtlasBounds bounds;
};

// What the drawing thread needs to sample one atlas texture. The serial tells a texture
// apart from an earlier one in the same slot (GL reuses texture names), and from itself
// before it grew. `height` is the GL texture's: the rows its tiles take, not the packer's.
struct AtlasTextureView {
    unsigned texture = 0;
    std::uint64_t serial = 0;
    TextureFormat format = TextureFormat::R8Unorm;
    std::int32_t width = 0, height = 0;
};

// Builders hand over rows of texels, 1 byte each for coverage, 4 (blue, green, red,
// alpha) for colour.
class GlyphAtlas final : public uikit::PlatformAtlas {
public:
    // `color_format` is Rgba8Unorm or Bgra8Unorm; `max_texture_dimension` the device's largest side.
    GlyphAtlas(TextureFormat color_format, std::uint32_t max_texture_dimension);
    ~GlyphAtlas() override;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The tile of `key`, built (with the atlas locked; a builder must not call the atlas)
    // and queued for upload when new. None when the builder has no image.
    std::expected<std::optional<AtlasTile>, std::string> get_or_insert_with(
        const uikit::AtlasKey& key, const uikit::AtlasTileBuilder& build) override;
    void remove(const uikit::AtlasKey& key) override;
    bool contains(const uikit::AtlasKey& key) const override;

    // Drawing thread, context current: deletes freed textures, makes new ones and writes
    // every pending upload whose texture still exists. Once uploads are held until sealed,
    // it writes and deletes only what came before the last seal().
    void flush_uploads();
    // For a window whose frames are drawn on another thread while the next one is painted:
    // what painting the next frame queues (uploads, tiles over freed ones, emptied textures)
    // must not reach the frame being drawn. A texture whose last tile goes stays whole, and
    // takes no new tiles, until the next seal.
    void hold_uploads_until_sealed();
    // Hands what was queued so far to the next flush.
    void seal();
    // The texture in a slot, if any; made by the last flush.
    std::optional<AtlasTextureView> texture(AtlasTextureId id) const;
    // Forgets every tile, texture and upload (GL names are deleted on the next flush).
    void clear();
    // Empties the atlas and takes the new device's colour format and texture limit; the old
    // device's textures went with it, so their names are dropped, not deleted.
    void reset_for_new_device(TextureFormat color_format, std::uint32_t max_texture_dimension);

    TextureFormat color_format() const;
    // For tests and diagnostics.
    std::vector<PendingUpload> pending_uploads() const;
    std::size_t texture_count(AtlasTextureKind kind) const;

private:
    struct Texture {
        ShelfPacker packer;
        AtlasTextureId id;
        std::uint64_t serial = 0;
        TextureFormat format = TextureFormat::R8Unorm;
        std::int32_t width = 0, height = 0;  // the packer's
        std::uint32_t live_tiles = 0;
        unsigned gl_texture = 0;  // 0 until the flush made it
        std::int32_t rows = 0;    // the GL texture's height: the packer's top rows
        bool retiring = false;    // emptied while held: freed at the next seal
    };
    struct Kind {
        std::vector<std::optional<Texture>> slots;
        std::vector<std::uint32_t> free_slots;
    };

    void clear_locked(bool delete_names);
    void seal_locked();
    Texture* find(AtlasTextureId id);
    const Texture* find(AtlasTextureId id) const;

    mutable std::mutex mutex_;
    std::array<Kind, 3> kinds_;
    std::vector<PendingUpload> pending_;
    std::vector<unsigned> doomed_textures_;
    bool held_ = false;
    std::vector<PendingUpload> sealed_uploads_;
    std::vector<unsigned> sealed_doomed_;
    std::vector<AtlasTextureId> retiring_;
    std::uint64_t next_texture_serial_ = 0;
    // Beyond every tile id handed out so far. A texture made in a slot an earlier one had
    // numbers its tiles from here, so that a record naming a tile names the same pixels
    // for as long as the atlas lives: frames drawn only where they changed rely on it.
    std::uint32_t next_tile_id_ = 1;
    TextureFormat color_format_;
    std::uint32_t max_texture_dimension_;
    std::map<uikit::AtlasKey, AtlasTile> tiles_by_key_;
};

}  // namespace quillon::renderer
