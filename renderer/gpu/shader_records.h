#pragma once

#include <cstddef>
#include <cstdint>

#include "uikit/scene/scene.h"

// The byte images the shaders read that the renderer builds itself: the uniform records and
// the path records. Scene primitives (quads, shadows, underlines, sprites) are the UI
// framework's scene records, copied as they are.
namespace quillon::renderer::gpu {

// The UI framework's scene owns these sub-records; the renderer's own records embed them.
using Bounds = uikit::scene::Bounds;
using Hsla = uikit::scene::Hsla;
using LinearColorStop = uikit::scene::LinearColorStop;
using Background = uikit::scene::Background;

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

// `source_offset` goes from a screen position to the position of its texel in the texture
// the sprite is composited from: none for the intermediate texture, which lies as the
// screen does, the image's place for a cached path.
struct PathSprite {
    Bounds bounds;
    float source_offset[2] = {0, 0};
    float pad[2] = {0, 0};
};

static_assert(sizeof(GlobalParams) == 16 && offsetof(GlobalParams, premultiplied_alpha) == 8);
static_assert(sizeof(GammaParams) == 32 && offsetof(GammaParams, grayscale_enhanced_contrast) == 16 &&
              offsetof(GammaParams, is_bgr) == 24);
static_assert(sizeof(SurfaceParams) == 32);
static_assert(sizeof(PathRasterizationVertex) == 104 && offsetof(PathRasterizationVertex, color) == 16 &&
              offsetof(PathRasterizationVertex, bounds) == 88);
static_assert(sizeof(PathSprite) == 32 && offsetof(PathSprite, source_offset) == 16);

}  // namespace quillon::renderer::gpu
