/*
 * Mirrors the instance records that shaders read from storage buffers, as plain structs a test can
 * fill and upload as raw bytes. Small shared groups such as corners, edges and atlas tiles are
 * nested in the drawable records, and the assertions at the end pin sizes and key offsets at
 * compile time. Member order is therefore part of the contract: reordering, inserting or resizing
 * a member breaks the match with the shaders.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/gpu/shader_records.h"

// Test copies of the scene's instance records, byte for byte as the UI framework's scene
// lays them out, until the scene type exists to include.
namespace quillon::renderer::test {

using gpu::Background;
using gpu::Bounds;
using gpu::Hsla;

// Clockwise from the top left; bottom_right comes before bottom_left.
struct Corners {
    float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
};

struct Edges {
    float top = 0, right = 0, bottom = 0, left = 0;
};

// 32 bytes in all, with padding as a real member that keeps origin_x at byte 16.
struct AtlasTile {
    std::uint32_t texture_index = 0;
    std::uint32_t texture_kind = 0;
    std::uint32_t tile_id = 0;
    std::uint32_t padding = 0;
    std::int32_t origin_x = 0, origin_y = 0;
    std::int32_t size_x = 0, size_y = 0;
};

struct TransformationMatrix {
    // Defaults to the identity, so an untouched sprite is neither scaled nor moved.
    float rotation_scale[4] = {1, 0, 0, 1};  // row by row
    float translation[2] = {0, 0};
};

struct Quad {
    std::uint32_t order = 0;
    std::uint32_t border_style = 0;
    Bounds bounds;
    Bounds content_mask;
    Background background;
    Hsla border_color;
    Corners corner_radii;
    Edges border_widths;
};

struct Shadow {
    std::uint32_t order = 0;
    float blur_radius = 0;
    Bounds bounds;
    Corners corner_radii;
    Bounds content_mask;
    Hsla color;
    Bounds element_bounds;
    Corners element_corner_radii;
    std::uint32_t inset = 0;
    // Explicit filler that brings the record to 112 bytes.
    std::uint32_t pad = 0;
};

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

struct PolychromeSprite {
    std::uint32_t order = 0;
    std::uint32_t pad = 0;
    AtlasTile tile;
    std::uint32_t grayscale = 0;
    // Starts at 0, not 1.
    float opacity = 0;
    Bounds bounds;
    Bounds content_mask;
    Corners corner_radii;
};

// The members add up with no hidden padding: 8 + 16 + 16 puts background at 40, and its 72 bytes
// put border_color at 112. The shader layout test lists the same offsets by hand without including
// this header, so a layout change has to be made in both.
static_assert(sizeof(Quad) == 160 && offsetof(Quad, background) == 40 && offsetof(Quad, border_color) == 112 &&
              offsetof(Quad, border_widths) == 144);
static_assert(sizeof(Shadow) == 112 && offsetof(Shadow, element_bounds) == 72 && offsetof(Shadow, inset) == 104);
static_assert(sizeof(Underline) == 64 && offsetof(Underline, thickness) == 56);
static_assert(sizeof(MonochromeSprite) == 112 && offsetof(MonochromeSprite, transformation) == 88);
static_assert(sizeof(PolychromeSprite) == 96 && offsetof(PolychromeSprite, corner_radii) == 80);

}  // namespace quillon::renderer::test
