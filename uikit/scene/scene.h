#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "uikit/base/color.h"
#include "uikit/base/geometry.h"

// One frame of a window as the renderer draws it: per-kind arrays of primitives whose
// bytes are exactly what the shaders read, and the batches to draw them in. Everything
// is in device pixels (logical pixels times the scale factor), origin top left.
//
// This header is the one definition of the scene for the whole program; the renderer
// includes it and copies the arrays as they are. Keep it light.
namespace quillon::uikit::scene {

// Sub-records. The geometry and colour types of the layer already have the shader's
// layout (four f32 each), so they are used as they are.
using Bounds = uikit::Bounds<float>;
using Corners = uikit::Corners<float>;
using Edges = uikit::Edges<float>;
using Hsla = uikit::Hsla;

struct LinearColorStop {
    Hsla color;
    float percentage = 0;  // 0..1 along the gradient
};

enum class BackgroundTag : std::uint32_t { Solid = 0, LinearGradient = 1, Slash = 2, Checkerboard = 3 };
enum class ColorSpace : std::uint32_t { Srgb = 0, Oklab = 1 };

// The fill of quads and paths.
struct Background {
    BackgroundTag tag = BackgroundTag::Solid;
    ColorSpace color_space = ColorSpace::Srgb;
    Hsla solid{0, 0, 0, 0};
    float gradient_angle_or_pattern_height = 0;  // degrees for gradients
    LinearColorStop colors[2];
    std::uint32_t pad = 0;

    static Background solid_color(Hsla color) {
        Background b;
        b.solid = color;
        return b;
    }
    static Background linear_gradient(float angle_degrees, LinearColorStop from, LinearColorStop to) {
        Background b;
        b.tag = BackgroundTag::LinearGradient;
        b.gradient_angle_or_pattern_height = angle_degrees;
        b.colors[0] = from;
        b.colors[1] = to;
        return b;
    }
    bool is_transparent() const {
        if (tag == BackgroundTag::LinearGradient) return colors[0].color.a <= 0 && colors[1].color.a <= 0;
        return solid.a <= 0;
    }
};

struct AtlasTextureId {
    std::uint32_t index = 0;  // texture number within its kind
    std::uint32_t kind = 0;   // atlas texture kind
    friend bool operator==(const AtlasTextureId&, const AtlasTextureId&) = default;
};

struct AtlasBounds {
    Point<std::int32_t> origin;
    Size<std::int32_t> size;  // texels
};

struct AtlasTile {
    AtlasTextureId texture_id;
    std::uint32_t tile_id = 0;
    std::uint32_t padding = 0;
    AtlasBounds bounds;
};

// Rotation and scale stored row by row, then the translation: x' = m0 x + m1 y + tx.
struct TransformationMatrix {
    float rotation_scale[4] = {1, 0, 0, 1};
    float translation[2] = {0, 0};
};

enum class BorderStyle : std::uint32_t { Solid = 0, Dashed = 1 };

// Instance records.

struct Quad {
    std::uint32_t order = 0;
    BorderStyle border_style = BorderStyle::Solid;
    Bounds bounds;
    Bounds content_mask;
    Background background;
    Hsla border_color{0, 0, 0, 0};
    Corners corner_radii;
    Edges border_widths;
};

// A quad of one solid colour without rounded corners or borders: renderers fill these
// with a program of their own, which gives them the colour the full one would.
inline bool is_plain_quad(const Quad& q) {
    const auto& r = q.corner_radii;
    const auto& b = q.border_widths;
    return q.background.tag == BackgroundTag::Solid && r.top_left == 0 && r.top_right == 0 && r.bottom_right == 0 &&
           r.bottom_left == 0 && b.top == 0 && b.right == 0 && b.bottom == 0 && b.left == 0;
}

struct Shadow {
    std::uint32_t order = 0;
    float blur_radius = 0;
    Bounds bounds;  // drop shadow: the shadow rectangle; inset: the hole
    Corners corner_radii;
    Bounds content_mask;
    Hsla color;
    Bounds element_bounds;  // inset shadows only
    Corners element_corner_radii;
    std::uint32_t inset = 0;
    std::uint32_t pad = 0;
};

// How far past its rectangle a drop shadow blurred by `blur_radius` still changes a pixel
// when its colour has this alpha. The blur reaches three radii, but past the distance where
// its coverage times the alpha stays under a quarter of one step of an 8-bit channel, a
// pixel it is drawn over keeps its value (and its image in a texture is zero), so nothing
// beyond needs to be drawn. Never more than three radii.
float drop_shadow_reach(float blur_radius, float alpha);

struct Underline {
    std::uint32_t order = 0;
    std::uint32_t pad = 0;
    Bounds bounds;
    Bounds content_mask;
    Hsla color;
    float thickness = 0;
    std::uint32_t wavy = 0;
};

struct MonochromeSprite {
    std::uint32_t order = 0;
    std::uint32_t pad = 0;
    AtlasTile tile;
    Bounds bounds;
    Bounds content_mask;
    Hsla color;
    TransformationMatrix transformation;
};

// Same layout as the monochrome sprite; a distinct type keeps the arrays apart.
struct SubpixelSprite {
    std::uint32_t order = 0;
    std::uint32_t pad = 0;
    AtlasTile tile;
    Bounds bounds;
    Bounds content_mask;
    Hsla color;
    TransformationMatrix transformation;
};

struct PolychromeSprite {
    std::uint32_t order = 0;
    std::uint32_t pad = 0;
    AtlasTile tile;
    std::uint32_t grayscale = 0;
    float opacity = 1;
    Bounds bounds;
    Bounds content_mask;
    Corners corner_radii;
};

// A video surface; the scene keeps none, the kind exists so that batch numbers match.
struct Surface {
    std::uint32_t order = 0;
    Bounds bounds;
    Bounds content_mask;
};

// One vertex of a tessellated path: the renderer reads the first 16 bytes.
struct PathVertex {
    Point<float> xy_position;
    Point<float> st_position;  // (0, 1) for the solid triangles our tessellator makes
    Bounds content_mask;
};

// A filled shape: a run of whole triangles (three vertices each) in `Scene::path_vertices`.
struct Path {
    std::uint32_t order = 0;
    std::uint32_t first_vertex = 0;
    std::uint32_t vertex_count = 0;
    Bounds bounds;
    Bounds content_mask;
    Background color;
};

static_assert(sizeof(Bounds) == 16 && sizeof(Corners) == 16 && sizeof(Edges) == 16 && sizeof(Hsla) == 16);
static_assert(offsetof(Edges, top) == 0 && offsetof(Edges, right) == 4 && offsetof(Edges, bottom) == 8 &&
              offsetof(Edges, left) == 12);
static_assert(offsetof(Corners, top_left) == 0 && offsetof(Corners, top_right) == 4 &&
              offsetof(Corners, bottom_right) == 8 && offsetof(Corners, bottom_left) == 12);
static_assert(sizeof(LinearColorStop) == 20 && offsetof(LinearColorStop, percentage) == 16);
static_assert(sizeof(Background) == 72 && offsetof(Background, color_space) == 4 && offsetof(Background, solid) == 8 &&
              offsetof(Background, gradient_angle_or_pattern_height) == 24 && offsetof(Background, colors) == 28 &&
              offsetof(Background, colors) + sizeof(LinearColorStop) == 48 && offsetof(Background, pad) == 68);
static_assert(sizeof(AtlasTextureId) == 8 && sizeof(AtlasBounds) == 16);
static_assert(sizeof(AtlasTile) == 32 && offsetof(AtlasTile, tile_id) == 8 && offsetof(AtlasTile, bounds) == 16);
static_assert(sizeof(TransformationMatrix) == 24 && offsetof(TransformationMatrix, translation) == 16);
static_assert(sizeof(Quad) == 160 && offsetof(Quad, border_style) == 4 && offsetof(Quad, bounds) == 8 &&
              offsetof(Quad, content_mask) == 24 && offsetof(Quad, background) == 40 &&
              offsetof(Quad, border_color) == 112 && offsetof(Quad, corner_radii) == 128 &&
              offsetof(Quad, border_widths) == 144);
static_assert(sizeof(Shadow) == 112 && offsetof(Shadow, blur_radius) == 4 && offsetof(Shadow, bounds) == 8 &&
              offsetof(Shadow, corner_radii) == 24 && offsetof(Shadow, content_mask) == 40 &&
              offsetof(Shadow, color) == 56 && offsetof(Shadow, element_bounds) == 72 &&
              offsetof(Shadow, element_corner_radii) == 88 && offsetof(Shadow, inset) == 104 &&
              offsetof(Shadow, pad) == 108);
static_assert(sizeof(Underline) == 64 && offsetof(Underline, bounds) == 8 && offsetof(Underline, content_mask) == 24 &&
              offsetof(Underline, color) == 40 && offsetof(Underline, thickness) == 56 &&
              offsetof(Underline, wavy) == 60);
static_assert(sizeof(MonochromeSprite) == 112 && offsetof(MonochromeSprite, tile) == 8 &&
              offsetof(MonochromeSprite, bounds) == 40 && offsetof(MonochromeSprite, content_mask) == 56 &&
              offsetof(MonochromeSprite, color) == 72 && offsetof(MonochromeSprite, transformation) == 88);
static_assert(sizeof(SubpixelSprite) == sizeof(MonochromeSprite) &&
              offsetof(SubpixelSprite, transformation) == offsetof(MonochromeSprite, transformation));
static_assert(sizeof(PolychromeSprite) == 96 && offsetof(PolychromeSprite, tile) == 8 &&
              offsetof(PolychromeSprite, grayscale) == 40 && offsetof(PolychromeSprite, opacity) == 44 &&
              offsetof(PolychromeSprite, bounds) == 48 && offsetof(PolychromeSprite, content_mask) == 64 &&
              offsetof(PolychromeSprite, corner_radii) == 80);
static_assert(sizeof(Surface) == 36);
static_assert(sizeof(PathVertex) == 32 && offsetof(PathVertex, st_position) == 8 &&
              offsetof(PathVertex, content_mask) == 16);

// Batch kinds in the numbering the renderer uses.
enum class PrimitiveKind : std::uint32_t {
    Shadows = 0,
    Quads = 1,
    Paths = 2,
    Underlines = 3,
    MonochromeSprites = 4,
    SubpixelSprites = 5,
    PolychromeSprites = 6,
    Surfaces = 7,
};

// One kind's contiguous index range [start, end); sprite batches share one atlas texture.
struct Batch {
    PrimitiveKind kind = PrimitiveKind::Quads;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    AtlasTextureId texture;  // sprite batches only
    friend bool operator==(const Batch&, const Batch&) = default;
};

// A primitive as a later frame sees it: a hash of everything that decides its pixels, and
// the area those pixels may fall in (its clipped bounds with a pixel around them for the
// edges' antialiasing, device px).
struct Fingerprint {
    std::uint64_t hash = 0;
    Bounds bounds;
    friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

// The area whose pixels differ between two frames, from their primitives' fingerprints in
// paint order; none when they paint the same. The frames share the primitives before the
// first difference and after the last one, so every pixel that changed lies under one of
// the primitives between, in either frame.
std::optional<Bounds> changed_area(std::span<const Fingerprint> before, std::span<const Fingerprint> after);

// Built by the layer once per frame: primitives go in in paint order, `finish` sorts each
// kind by draw order and cuts the batches. A primitive's draw order is one more than the
// highest order painted before it under its clipped bounds, so primitives that do not
// overlap share orders and one kind's records can be drawn in few batches.
class Scene {
public:
    Scene() = default;
    Scene(const Scene&) = default;
    Scene(Scene&&) = default;
    Scene& operator=(Scene&&) = default;
    // A copy into a scene whose arrays are far larger than the records copied (a
    // renderer's copy of a frame after a larger one) gives that room back.
    Scene& operator=(const Scene& other);

    // Starts a new frame for a surface of this size (device px). Primitives that fall
    // wholly outside it or outside their content mask are dropped. The arrays keep their
    // room for the next frame, unless frames have long taken under a quarter of it: then
    // they keep twice what the last one took.
    void clear(Size<float> viewport);
    // Keeps the finished frame's primitives and gives back every byte of room past them,
    // for a window at rest; the next frame after it grows what it needs.
    void release_spare_room();
    // The same for the sorting scratch the calling thread keeps for `finish`.
    static void release_sort_buffers();
    // The room the scene's arrays hold, used or not, and that of the calling thread's
    // sorting scratch (bytes): for tests of the above.
    std::size_t reserved_bytes() const;
    static std::size_t sort_buffer_bytes();

    // Each insert answers the primitive's draw order, or 0 when it was dropped.

    std::uint32_t insert(Quad quad);
    std::uint32_t insert(Shadow shadow);
    std::uint32_t insert(Underline underline);
    std::uint32_t insert(MonochromeSprite sprite);
    std::uint32_t insert(SubpixelSprite sprite);
    std::uint32_t insert(PolychromeSprite sprite);
    // `vertices` holds whole triangles; the path takes `bounds`, `content_mask` and `color`
    // from `path`, which gets its order and vertex range here.
    std::uint32_t insert(Path path, std::span<const PathVertex> vertices);

    // Sorts by draw order and builds the batch list; the scene is then read-only.
    void finish();

    Size<float> viewport() const { return viewport_; }
    std::span<const Shadow> shadows() const { return shadows_; }
    std::span<const Quad> quads() const { return quads_; }
    std::span<const Path> paths() const { return paths_; }
    std::span<const Underline> underlines() const { return underlines_; }
    std::span<const MonochromeSprite> monochrome_sprites() const { return monochrome_sprites_; }
    std::span<const SubpixelSprite> subpixel_sprites() const { return subpixel_sprites_; }
    std::span<const PolychromeSprite> polychrome_sprites() const { return polychrome_sprites_; }
    std::span<const Surface> surfaces() const { return {}; }
    std::span<const PathVertex> path_vertices(const Path& path) const {
        return std::span<const PathVertex>(path_vertices_).subspan(path.first_vertex, path.vertex_count);
    }
    std::span<const PathVertex> all_path_vertices() const { return path_vertices_; }
    // In paint order.
    std::span<const Batch> batches() const { return batches_; }
    std::size_t primitive_count() const;
    // One for each primitive kept, in the order they were painted.
    std::span<const Fingerprint> fingerprints() const { return fingerprints_; }
    // A finished copy holding only the primitives whose pixels may fall in `area`, in
    // their order, for drawing that area alone.
    Scene cut_to(const Bounds& area) const;

private:
    // Answers the draw order for a primitive covering `clipped`, or 0 to drop it.
    std::uint32_t next_order(const Bounds& clipped);
    // Cuts the sorted kinds into batches.
    void make_batches();

    Size<float> viewport_;
    std::uint32_t columns_ = 0;
    std::uint32_t rows_ = 0;
    struct Painted {
        Bounds bounds;
        std::uint32_t order;
    };
    // Per grid cell, what was painted over it, ascending by order. Only the inserts of
    // the frame being built read them: a copy of a scene (the one a renderer keeps of the
    // frame it draws) holds none, and is for reading until it is cleared.
    struct Cells : std::vector<std::vector<Painted>> {
        Cells() = default;
        Cells(const Cells&) : std::vector<std::vector<Painted>>() {}
        Cells(Cells&&) = default;
        Cells& operator=(const Cells&) {
            clear();
            return *this;
        }
        Cells& operator=(Cells&&) = default;
    };
    Cells cells_;
    std::vector<Shadow> shadows_;
    std::vector<Quad> quads_;
    std::vector<Path> paths_;
    std::vector<PathVertex> path_vertices_;
    std::vector<Underline> underlines_;
    std::vector<MonochromeSprite> monochrome_sprites_;
    std::vector<SubpixelSprite> subpixel_sprites_;
    std::vector<PolychromeSprite> polychrome_sprites_;
    std::vector<Batch> batches_;
    std::vector<Fingerprint> fingerprints_;
    // For each array (the cells first), the frames in a row that took under a quarter of
    // its room.
    std::array<std::uint8_t, 11> small_runs_{};
};

}  // namespace quillon::uikit::scene
