#pragma once

#include <cstddef>
#include <cstdint>

// The byte images the shaders read: the uniform records and the path records the renderer
// builds itself, with the sub-records they contain. Scene primitives (quads, shadows,
// underlines, sprites) are the UI framework's and share these sub-record layouts.
namespace quillon::renderer::gpu {

struct Bounds {
    float origin_x = 0, origin_y = 0;
    float size_x = 0, size_y = 0;
};

struct Hsla {
    float h = 0, s = 0, l = 0, a = 0;
};

struct LinearColorStop {
    Hsla color;
    float percentage = 0;
};

// The fill of quads and paths: 0 solid, 1 linear gradient, 2 slash pattern, 3 checkerboard.
struct Background {
    std::uint32_t tag = 0;
    std::uint32_t color_space = 0;  // gradients: 0 sRGB, 1 Oklab
    Hsla solid;
    float gradient_angle_or_pattern_height = 0;
    LinearColorStop colors[2];
    std::uint32_t pad = 0;
};

struct GlobalParams {
    float viewport_size[2] = {0, 0};
    std::uint32_t premultiplied_alpha = 0;
    std::uint32_t pad = 0;
};

struct GammaParams {
    float gamma_ratios[4] = {0, 0, 0, 0};
    float grayscale_enhanced_contrast = 0;
    float subpixel_enhanced_contrast = 0;
    std::uint32_t is_bgr = 0;
    std::uint32_t pad = 0;
};

struct SurfaceParams {
    Bounds bounds;
    Bounds content_mask;
};

struct PathRasterizationVertex {
    float xy_position[2] = {0, 0};
    float st_position[2] = {0, 0};
    Background color;
    Bounds bounds;
};

struct PathSprite {
    Bounds bounds;
};

static_assert(sizeof(Bounds) == 16 && sizeof(Hsla) == 16 && sizeof(LinearColorStop) == 20);
static_assert(sizeof(Background) == 72 && offsetof(Background, solid) == 8 &&
              offsetof(Background, gradient_angle_or_pattern_height) == 24 && offsetof(Background, colors) == 28 &&
              offsetof(Background, pad) == 68);
static_assert(sizeof(GlobalParams) == 16 && offsetof(GlobalParams, premultiplied_alpha) == 8);
static_assert(sizeof(GammaParams) == 32 && offsetof(GammaParams, grayscale_enhanced_contrast) == 16 &&
              offsetof(GammaParams, is_bgr) == 24);
static_assert(sizeof(SurfaceParams) == 32);
static_assert(sizeof(PathRasterizationVertex) == 104 && offsetof(PathRasterizationVertex, color) == 16 &&
              offsetof(PathRasterizationVertex, bounds) == 88);
static_assert(sizeof(PathSprite) == 16);

}  // namespace quillon::renderer::gpu
