#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "renderer/gpu/atlas.h"
#include "renderer/gpu/shader_records.h"
#include "uikit/scene/scene.h"

// Shapes that come back frame after frame, at whole-pixel steps from where they were first
// drawn: a page of folder cards draws the same few paths and the same shadow on every card.
// Each such shape is drawn once into a texture of its own place and composited from there,
// in the main pass, as a sprite; the rest are drawn the ordinary way every frame. Kept:
// paths, drop shadows, and small quads filled with a gradient. This is the bookkeeping;
// the frame does the drawing.
namespace quillon::renderer {

class ShapeCache {
public:
    // Largest side, in px, of a path the cache keeps. A drop shadow is kept at any size
    // the texture holds: blurring is costly per pixel, rasterising a path is not.
    static constexpr std::int32_t kLargestSide = 256;
    // Positions are keyed in steps of 1/kSteps px from the shape's whole-pixel origin, so
    // that copies whose sums rounded a little differently still share their image.
    static constexpr float kSteps = 64;

    // A shape's image in the cache texture: whole pixels, origin top left.
    struct Image {
        std::int32_t x = 0, y = 0;
        std::int32_t width = 0, height = 0;
    };
    struct Use {
        Image image;
        // Placed this frame: its pixels are still to be drawn (see `vertices` and `moved`).
        bool fresh = false;
        // From a screen position of the shape to its texel in the cache texture.
        float offset_x = 0, offset_y = 0;
    };

    ShapeCache(std::int32_t width, std::int32_t height);

    // Starts a frame: only a shape also met in the frame before is given an image, so that
    // a shape drawn once, or one that moves by fractions of a pixel, costs no raster.
    void begin_frame();

    // The image `shadow` is composited from, as for a path; inset shadows are not kept.
    std::optional<Use> use(const uikit::scene::Shadow& shadow);
    // What the shadow program covers of a drop shadow: its rectangle and three blur radii
    // around it.
    static gpu::Bounds covered(const uikit::scene::Shadow& shadow);
    // The shadow that draws a fresh image of `shadow` at its place in the cache texture.
    static uikit::scene::Shadow moved(const uikit::scene::Shadow& shadow, const Use& use);

    // The image a quad filled with a linear gradient is composited from: its pixels are the
    // costliest the quad program shades, and a page of tiles draws the same few gradients
    // on every tile. Other fills, whose quads are many and of many sizes, would crowd the
    // shadows out of the texture; quads larger than kLargestSide on a side are not kept.
    std::optional<Use> use(const uikit::scene::Quad& quad);
    // The quad that draws a fresh image of `quad` at its place in the cache texture.
    static uikit::scene::Quad moved(const uikit::scene::Quad& quad, const Use& use);

    // The image `path` is composited from, or none when the path is drawn the ordinary way:
    // too large, new, or no room left once every image unused in this frame and the one
    // before has gone. A path
    // whose fill is not one colour is another shape under another cut by its mask, since
    // the rasteriser lays the fill over the cut bounds.
    std::optional<Use> use(const uikit::scene::Path& path, std::span<const uikit::scene::PathVertex> vertices);

    // The vertices that draw a fresh image of `path` at its place in the cache texture: the
    // path's own, moved there by whole pixels.
    static void vertices(const uikit::scene::Path& path, std::span<const uikit::scene::PathVertex> vertices,
                         const Use& use, std::vector<gpu::PathRasterizationVertex>& out);

    std::size_t image_count() const { return images_.size(); }
    // The rows of the cache's space, from the top, that its images lie in.
    std::int32_t used_height() const { return packer_.used_height(); }
    // The rows, from the top, that the shelves of the images used in this frame or the
    // one before take: what the texture needs to go on serving them.
    std::int32_t rows_in_use() const;
    // Lets go of the images unused in this frame and the one before whose shelves reach
    // below `rows`; once none reaches below it, no more than `rows` are used.
    void release_below(std::int32_t rows);
    // Forgets every image (the texture under them is gone or cleared).
    void clear();

private:
    struct Entry {
        Image image;
        std::uint32_t allocation = 0;
        std::uint64_t last_used = 0;
        std::int32_t shelf_end = 0;  // the row below the shelf it lies on
    };
    struct KeyHash {
        std::size_t operator()(const std::vector<std::int32_t>& key) const;
    };

    // The image of the shape keyed by `key_`, whose pixels start at (ox, oy).
    std::optional<Use> place(float ox, float oy, std::int32_t width, std::int32_t height);
    bool make_room(std::int32_t width, std::int32_t height, std::optional<ShelfPacker::Allocation>& placed);

    std::int32_t width_, height_;
    ShelfPacker packer_;
    std::unordered_map<std::vector<std::int32_t>, Entry, KeyHash> images_;
    std::unordered_set<std::size_t> seen_now_, seen_before_;  // key hashes
    std::vector<std::int32_t> key_;                           // reused
    std::uint64_t frame_ = 0;
};

}  // namespace quillon::renderer
