/*
 * Lets shapes that come back frame after frame be drawn once into a shared texture and composited
 * from there. Each `use` overload turns its shape into words in the shared `key_`, measured from
 * the whole pixel at its top left, and `place` looks that key up or allocates room for it.
 * `begin_frame` has to run before a frame's first `use`, since both admission and eviction count
 * in frames. Nothing is drawn here: a fresh `Use` tells the caller to draw the image, with `moved`
 * or `vertices` giving the shape at its place in the texture.
 */
#include "renderer/gpu/shape_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quillon::renderer {
namespace {

using uikit::scene::Path;
using uikit::scene::PathVertex;
using uikit::scene::Quad;
using uikit::scene::Shadow;

// Positions further than this from the path's origin are not kept (their steps would not
// fit the key's words).
constexpr float kFarthest = 1 << 20;

// Rounding absorbs the small float differences left by subtracting different origins, so a shape
// moved by whole pixels normally gets the same key again.
std::int32_t steps(float v) {
    return static_cast<std::int32_t>(std::lround(v * ShapeCache::kSteps));
}

// What the rasteriser lays a path's fill over and cuts it by: its bounds cut by its mask.
// A fill of one colour does not depend on them, and a cut by the mask alone is left to the
// sprite that composites the image, so that every cut of one shape shares its image.
gpu::Bounds fill_bounds(const Path& path) {
    const gpu::Bounds& b = path.bounds;
    if (path.color.tag == uikit::scene::BackgroundTag::Solid) return b;
    const gpu::Bounds& m = path.content_mask;
    const float x = std::max(b.left(), m.left()), y = std::max(b.top(), m.top());
    // Clamped to zero because a mask that misses the bounds would give a negative size: bounds
    // ending at 10 and a mask from 20 give 10 - 20 = -10, kept as 0.
    return {{x, y},
            {std::max(0.0f, std::min(b.right(), m.right()) - x), std::max(0.0f, std::min(b.bottom(), m.bottom()) - y)}};
}

// The whole pixels a shape with these bounds touches, from (x, y); none when the bounds
// are not finite or touch no pixel.
struct PixelBox {
    float x = 0, y = 0, width = 0, height = 0;
};
std::optional<PixelBox> pixel_box(const gpu::Bounds& b) {
    if (!std::isfinite(b.left()) || !std::isfinite(b.top()) || !std::isfinite(b.right()) || !std::isfinite(b.bottom()))
        return std::nullopt;
    // Rounded outwards so that partly covered pixels count: left 10.3 and right 15.3 give x 10 and
    // width 16 - 10 = 6.
    const float x = std::floor(b.left()), y = std::floor(b.top());
    const PixelBox box{x, y, std::ceil(b.right()) - x, std::ceil(b.bottom()) - y};
    if (!(box.width > 0 && box.height > 0)) return std::nullopt;
    return box;
}

}  // namespace

std::size_t ShapeCache::KeyHash::operator()(const std::vector<std::int32_t>& key) const {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ key.size();
    for (std::int32_t word : key) {
        // Taken as unsigned first, or a negative word would be sign-extended and flip the upper
        // half too.
        h ^= static_cast<std::uint32_t>(word);
        h *= 0xff51afd7ed558ccdull;
        // A product carries changes only upwards; this brings them back to the low bits.
        h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
}

ShapeCache::ShapeCache(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), packer_(width, height) {}

// After the swap `seen_before_` holds the shapes asked for in the frame just ended, and those of
// the frame before that are forgotten.
void ShapeCache::begin_frame() {
    ++frame_;
    seen_before_.swap(seen_now_);
    seen_now_.clear();
}

// Images and packer are reset together, as the entries hold the packer's allocation ids. The seen
// sets stay, so a shape from the previous frame gets a new, fresh image at its next use.
void ShapeCache::clear() {
    images_.clear();
    packer_ = ShelfPacker(width_, height_);
}

std::optional<ShapeCache::Use> ShapeCache::use(const Path& path, std::span<const PathVertex> vertices) {
    const std::optional<PixelBox> box = pixel_box(path.bounds);
    if (vertices.empty() || !box || box->width > kLargestSide || box->height > kLargestSide) return std::nullopt;
    const float ox = box->x, oy = box->y, w = box->width, h = box->height;

    const gpu::Bounds fill = fill_bounds(path);
    key_.clear();
    // A path's key starts with its width, at least 1, while shadows start with -1 and gradient
    // quads with -2, so keys of different kinds can't be equal.
    key_.insert(key_.end(), {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), steps(fill.left() - ox),
                             steps(fill.top() - oy), steps(fill.size.width), steps(fill.size.height)});
    std::int32_t colour[sizeof(path.color) / sizeof(std::int32_t)];
    std::memcpy(colour, &path.color, sizeof colour);
    key_.insert(key_.end(), std::begin(colour), std::end(colour));
    for (const PathVertex& v : vertices) {
        const float x = v.xy_position.x - ox, y = v.xy_position.y - oy;
        // Written negated so that NaN is refused as well. Leaving with `key_` half filled does no
        // harm, since every `use` clears it first.
        if (!(std::abs(x) < kFarthest && std::abs(y) < kFarthest)) return std::nullopt;
        key_.insert(key_.end(), {steps(x), steps(y), std::bit_cast<std::int32_t>(v.st_position.x),
                                 std::bit_cast<std::int32_t>(v.st_position.y)});
    }
    return place(ox, oy, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
}

std::optional<ShapeCache::Use> ShapeCache::use(const Shadow& shadow) {
    // The negated comparison also turns away a NaN blur.
    if (shadow.inset != 0 || !(shadow.blur_radius >= 0)) return std::nullopt;
    const gpu::Bounds& b = shadow.bounds;
    const std::optional<PixelBox> box = pixel_box(covered(shadow));
    // Strictly smaller, because `place` asks for one pixel more each way: in a cache 800 wide, a
    // shadow of 799 takes 800 and still fits.
    if (!box || !(box->width < static_cast<float>(width_) && box->height < static_cast<float>(height_)))
        return std::nullopt;
    const float ox = box->x, oy = box->y, w = box->width, h = box->height;
    key_.clear();
    key_.insert(key_.end(), {-1, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), steps(b.left() - ox),
                             steps(b.top() - oy), steps(b.size.width), steps(b.size.height)});
    // Exact bits, not steps. The content mask is left out of the key, so shadows that differ only
    // in their mask share an image.
    for (float v : {shadow.blur_radius, shadow.corner_radii.top_left, shadow.corner_radii.top_right,
                    shadow.corner_radii.bottom_right, shadow.corner_radii.bottom_left, shadow.color.h, shadow.color.s,
                    shadow.color.l, shadow.color.a})
        key_.push_back(std::bit_cast<std::int32_t>(v));
    return place(ox, oy, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
}

std::optional<ShapeCache::Use> ShapeCache::use(const Quad& quad) {
    if (quad.background.tag != uikit::scene::BackgroundTag::LinearGradient) return std::nullopt;
    const gpu::Bounds& b = quad.bounds;
    const std::optional<PixelBox> box = pixel_box(b);
    if (!box || box->width > kLargestSide || box->height > kLargestSide) return std::nullopt;
    const float ox = box->x, oy = box->y, w = box->width, h = box->height;
    key_.clear();
    key_.insert(key_.end(), {-2, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), steps(b.left() - ox),
                             steps(b.top() - oy), steps(b.size.width), steps(b.size.height),
                             static_cast<std::int32_t>(quad.border_style)});
    // Appends a part's bytes as whole words; the assertion stops a part whose tail would be cut
    // off.
    auto add_words = [&](const auto& part) {
        static_assert(sizeof part % sizeof(std::int32_t) == 0);
        std::int32_t words[sizeof part / sizeof(std::int32_t)];
        std::memcpy(words, &part, sizeof part);
        key_.insert(key_.end(), std::begin(words), std::end(words));
    };
    add_words(quad.background);
    add_words(quad.border_color);
    add_words(quad.corner_radii);
    add_words(quad.border_widths);
    return place(ox, oy, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h));
}

Quad ShapeCache::moved(const Quad& quad, const Use& use) {
    Quad out = quad;
    // The offset is whole pixels, so the fraction is kept: with the box at x 10 and the image at x
    // 64 the offset is 54, and a left edge of 10.3 becomes 64.3.
    out.bounds.origin = {quad.bounds.origin.x + use.offset_x, quad.bounds.origin.y + use.offset_y};
    // The image's rectangle replaces the quad's own mask, so drawing can't spill into neighbouring
    // images and the result doesn't depend on a mask the key lacks.
    out.content_mask = {{static_cast<float>(use.image.x), static_cast<float>(use.image.y)},
                        {static_cast<float>(use.image.width), static_cast<float>(use.image.height)}};
    return out;
}

// The blur reaches three radii past each side: a 100 by 50 shadow at (20, 20) with radius 4 covers
// 124 by 74 from (8, 8).
gpu::Bounds ShapeCache::covered(const Shadow& shadow) {
    const float margin = 3 * shadow.blur_radius;
    return {shadow.bounds.origin - uikit::Point<float>{margin, margin},
            {shadow.bounds.size.width + 2 * margin, shadow.bounds.size.height + 2 * margin}};
}

Shadow ShapeCache::moved(const Shadow& shadow, const Use& use) {
    Shadow out = shadow;
    out.bounds.origin = {shadow.bounds.origin.x + use.offset_x, shadow.bounds.origin.y + use.offset_y};
    out.content_mask = {{static_cast<float>(use.image.x), static_cast<float>(use.image.y)},
                        {static_cast<float>(use.image.width), static_cast<float>(use.image.height)}};
    return out;
}

std::optional<ShapeCache::Use> ShapeCache::place(float ox, float oy, std::int32_t width, std::int32_t height) {
    const std::size_t hash = KeyHash{}(key_);
    // Noted before any return, so a shape refused now can be admitted in the next frame. Only the
    // hash is kept: a collision would merely admit a shape one frame early, as images are found by
    // their whole key.
    seen_now_.insert(hash);
    auto offset_use = [&](const Image& image, bool fresh) {
        return Use{image, fresh, static_cast<float>(image.x) - ox, static_cast<float>(image.y) - oy};
    };
    if (auto found = images_.find(key_); found != images_.end()) {
        // Marks the image as in use, which keeps `make_room` and `release_below` from dropping it
        // during this frame and the next.
        found->second.last_used = frame_;
        return offset_use(found->second.image, false);
    }
    // A shape gets room only when the previous frame asked for it too, so one that changes every
    // frame doesn't push out lasting images.
    if (!seen_before_.contains(hash)) return std::nullopt;
    // A gutter of one pixel keeps neighbouring images apart.
    std::optional<ShelfPacker::Allocation> placed = packer_.allocate(width + 1, height + 1);
    if (!placed && !make_room(width + 1, height + 1, placed)) return std::nullopt;
    // The image's size leaves out the gutter, while the shelf end comes from the allocation
    // itself.
    Entry entry{{placed->x, placed->y, width, height}, placed->id, frame_, placed->y + placed->height};
    images_.emplace(key_, entry);
    return offset_use(entry.image, true);
}

// Counts images used in this frame or the one before: in frame 10, a last use in 9 counts and one
// in 8 doesn't. Zero when none is in use.
std::int32_t ShapeCache::rows_in_use() const {
    std::int32_t rows = 0;
    for (const auto& [key, entry] : images_)
        if (entry.last_used + 1 >= frame_) rows = std::max(rows, entry.shelf_end);
    return rows;
}

// Images in use stay even when they end below `rows`, so all that remain fit only if `rows` is at
// least `rows_in_use()`.
void ShapeCache::release_below(std::int32_t rows) {
    for (auto it = images_.begin(); it != images_.end();) {
        if (it->second.last_used + 1 < frame_ && it->second.shelf_end > rows) {
            packer_.deallocate(it->second.allocation);
            it = images_.erase(it);
        } else {
            ++it;
        }
    }
}

// Evicts unused images, longest unused first, retrying after each and stopping at the first fit.
// On failure all the unused ones are gone and `placed` is still empty.
bool ShapeCache::make_room(std::int32_t width, std::int32_t height, std::optional<ShelfPacker::Allocation>& placed) {
    std::vector<std::pair<std::uint64_t, const std::vector<std::int32_t>*>> unused;
    for (const auto& [key, entry] : images_)
        // What the frame before used is likely to be met again later in this one.
        if (entry.last_used + 1 < frame_) unused.emplace_back(entry.last_used, &key);
    std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [last_used, key] : unused) {
        auto found = images_.find(*key);
        packer_.deallocate(found->second.allocation);
        // `key` points into the erased entry and must not be read after this.
        images_.erase(found);
        placed = packer_.allocate(width, height);
        if (placed) return true;
    }
    return false;
}

void ShapeCache::vertices(const Path& path, std::span<const PathVertex> vertices, const Use& use,
                          std::vector<gpu::PathRasterizationVertex>& out) {
    // Moved by whole pixels: what the key rounded to its steps is drawn as it is.
    const float dx = use.offset_x, dy = use.offset_y;
    // The same fill bounds the key was built from, moved along with the vertices so that a
    // gradient keeps its position relative to the shape.
    gpu::Bounds bounds = fill_bounds(path);
    bounds.origin = {bounds.origin.x + dx, bounds.origin.y + dy};
    for (const PathVertex& v : vertices) {
        gpu::PathRasterizationVertex vertex;
        vertex.xy_position[0] = v.xy_position.x + dx;
        vertex.xy_position[1] = v.xy_position.y + dy;
        vertex.st_position[0] = v.st_position.x;
        vertex.st_position[1] = v.st_position.y;
        vertex.color = path.color;
        vertex.bounds = bounds;
        // Appended without clearing `out`, so several paths can be gathered in one list.
        out.push_back(vertex);
    }
}

}  // namespace quillon::renderer
