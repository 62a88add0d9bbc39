/*
 * Each case clears a 64 by 64 offscreen surface, draws a few primitives with one pipeline and
 * compares the pixels read back with expected colours. The fixture builds a GPU context and a
 * renderer; draw() and draw_path() upload records into the instance buffer, draw them and store
 * the result in pixels, which at() and expect_pixel() then read. A draw therefore has to come
 * before a check, and it replaces the previous image. Settings changed on the renderer last until
 * they are set back, as the cases in the table share one fixture. TearDown also fails a test that
 * left GL errors behind.
 */
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <fmt/core.h>

#include "renderer/gpu/egl.h"
#include "renderer/gpu/renderer.h"
#include "renderer/gpu/shader_records.h"
#include "uikit/scene/scene.h"

// Draws single primitives into an offscreen surface and reads the pixels back.
namespace {

using namespace quillon::renderer;
using namespace quillon::uikit::scene;

constexpr std::uint32_t width = 64;
constexpr std::uint32_t height = 64;
// Allowed difference in a channel, out of 255, which leaves room for rounding in shader and
// blending.
constexpr int tolerance = 2;

struct Rgba {
    int r, g, b, a;
};

Hsla hsla(float h, float s, float l, float a) {
    return {h, s, l, a};
}
Bounds rect(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}
// Reaches far beyond the 64 pixel surface on all sides, so as a content mask it clips nothing.
const Bounds everything = rect(-1000, -1000, 3000, 3000);
const Hsla red = hsla(0, 1, 0.5f, 1);
const Hsla black = hsla(0, 0, 0, 1);
const Hsla clear_color = hsla(0, 0, 0, 0);

// Sets only what a plain filled quad needs; cases that want a border, a dash style or a tighter
// mask change the returned value.
Quad solid_quad(Bounds bounds, Hsla color) {
    Quad q;
    q.bounds = bounds;
    q.content_mask = everything;
    q.background.tag = BackgroundTag::Solid;
    q.background.solid = color;
    return q;
}

std::string describe(Rgba p) {
    return fmt::format("({}, {}, {}, {})", p.r, p.g, p.b, p.a);
}

struct PixelProbe : ::testing::Test {
    void SetUp() override {
        // Variables from the caller's environment could change how text is corrected, so they are
        // removed before the renderer is created.
        for (const char* v : {"UIKIT_GLYPH_GAMMA", "UIKIT_GRAYSCALE_CONTRAST", "UIKIT_SUBPIXEL_CONTRAST"}) unsetenv(v);
        auto instance = EglInstance::surfaceless();
        ASSERT_TRUE(instance) << instance.error();
        // Serves only to create the context; the renderer gets a surface of its own below.
        FboSurface probe;
        auto made = new_gpu_context(*instance, probe, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::make_shared<GpuContext>(std::move(*made));
        RendererConfig config;
        config.width = width;
        config.height = height;
        auto r = new_renderer(std::make_shared<GpuContextSlot>(GpuContextSlot{context}), context,
                              std::make_unique<FboSurface>(), config, std::nullopt, nullptr);
        ASSERT_TRUE(r) << r.error().message;
        renderer = std::move(*r);
    }

    void TearDown() override {
        if (texture) glDeleteTextures(1, &texture);
        // A GL error fails the test even if the pixels came out right.
        EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
    }

    // A 4x4 atlas texture of one colour, bound at the sprite unit.
    void make_texture(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        std::vector<std::uint8_t> texels;
        for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {r, g, b, a});
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // One level of fixed storage. The 16 texels are equal, so the sampled colour does not
        // depend on position or filtering.
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }

    // Draws the records as instances read from a storage buffer. The list must not be empty,
    // because GL rejects binding a range of zero bytes, and it must fit into the instance buffer.
    template <class Record>
    void draw(const RenderPipeline& pipeline, const std::vector<Record>& records, Rgba clear = {0, 0, 0, 0}) {
        GpuResources& r = *renderer->resources();
        // Written again for each draw, so a setting changed between two draws can reach the
        // shaders.
        renderer->write_globals();
        auto& surface = static_cast<FboSurface&>(*renderer->surface());
        glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer());
        glViewport(0, 0, width, height);
        // Clearing obeys the colour mask. The subpixel pipeline does not write alpha, so without
        // this reset a draw after it could fail to clear alpha.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        r.globals_bind_group.bind();
        GLsizeiptr bytes = static_cast<GLsizeiptr>(records.size() * sizeof(Record));
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.instance_buffer);
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, records.data());
        // Binds only the bytes just uploaded, so leftovers from a longer earlier draw lie outside
        // the range.
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding::instances_storage, r.instance_buffer, 0, bytes);
        if (texture) {
            glActiveTexture(GL_TEXTURE0 + binding::sprite_texture_unit);
            glBindTexture(GL_TEXTURE_2D, texture);
            // The sampler object overrides the texture's own filter settings, which make_texture
            // leaves at their defaults.
            glBindSampler(binding::sprite_texture_unit, r.atlas_sampler);
        }
        pipeline.bind();
        draw_records(r, 0, static_cast<std::uint32_t>(records.size()));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        pixels = surface.read_pixels();
    }

    // Path triangles into the surface, as the path pass draws them into its own texture.
    void draw_path(const std::vector<gpu::PathRasterizationVertex>& vertices) {
        GpuResources& r = *renderer->resources();
        renderer->write_globals();
        auto& surface = static_cast<FboSurface&>(*renderer->surface());
        glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer());
        glViewport(0, 0, width, height);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Paths use their own globals group here, where draw() binds the ordinary one.
        r.path_globals_bind_group.bind();
        GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(vertices[0]));
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.instance_buffer);
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, vertices.data());
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding::instances_storage, r.instance_buffer, 0, bytes);
        r.pipelines.path_rasterization.bind();
        // The storage buffer holds one record for each vertex, not for each instance, so the
        // vertex count is the number of records and should be a multiple of three.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        pixels = surface.read_pixels();
    }

    Rgba at(int x, int y) const {
        // Four bytes a pixel, in rows of width pixels, with row 0 at the top of the scene: (2, 1)
        // starts at (64 + 2) * 4 = 264. Coordinates are not checked and must lie inside the
        // surface.
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    void expect_pixel(int x, int y, Rgba want, const std::string& what) const {
        Rgba got = at(x, y);
        // All four channels must be close. A miss is recorded without ending the test, so one run
        // can show several wrong pixels.
        bool close = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                     std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
        EXPECT_TRUE(close) << what << " at (" << x << ", " << y << "): got " << describe(got) << ", want "
                           << describe(want);
    }

    RenderPipelines& pipelines() { return renderer->resources()->pipelines; }

    std::shared_ptr<GpuContext> context;
    std::unique_ptr<GpuRenderer> renderer;
    std::vector<std::uint8_t> pixels;
    GLuint texture = 0;
};

// The alpha an unrounded, dashed, border-only quad gives a pixel, computed as the shader
// does, with the truncating remainder.
float dashed_border_alpha(const Quad& q, float px, float py) {
    // Keeps the sign of a, where GLSL's mod() rounds down: for -1 and 3 this gives -1, not 2.
    auto trunc_mod = [](float a, float b) { return a - b * std::trunc(a / b); };
    float half_x = q.bounds.size.width / 2, half_y = q.bounds.size.height / 2;
    float point_x = px - q.bounds.origin.x, point_y = py - q.bounds.origin.y;
    float cx = point_x - half_x, cy = point_y - half_y;
    const Edges& w = q.border_widths;
    float bx = cx < 0 ? w.left : w.right, by = cy < 0 ? w.top : w.bottom;
    // A side without border counts as -0.5. The outermost pixel centre is at -0.5 from the edge,
    // so its sum is -1 and it passes the inside test below; with 0 it would be -0.5 and be treated
    // as border.
    float rx = bx == 0 ? -0.5f : bx, ry = by == 0 ? -0.5f : by;
    // Distance from the nearest edge on each axis, negative inside the quad and positive outside.
    float ctp_x = std::abs(cx) - half_x, ctp_y = std::abs(cy) - half_y;
    float sx = ctp_x + rx, sy = ctp_y + ry;
    if (sx < -0.5f && sy < -0.5f) return 0;  // inside: the transparent background
    float outer = std::max(ctp_x, ctp_y);
    // Signed distance to the border's inner edge, negative within the border. Between the straight
    // edges it is the larger of the two sums, negated.
    float inner = (ctp_x <= 0 || ctp_y <= 0) ? -std::max(sx, sy) : (sx > 0 || sy > 0) ? -1.0f : -(outer + rx);
    // A pixel belongs to the side it is closer to, which decides along which axis the dashes run.
    bool horizontal = ctp_x < ctp_y;
    float border_width = horizontal ? std::max(w.bottom, w.top) : std::max(w.right, w.left);
    // Scales pixels so that one dash and its gap make 1 unit, or three border widths. For a width
    // of 2, v is 1/6: a period of 6 pixels with a dash of 4.
    float v = (1.0f / 3.0f) / border_width;
    float t = (horizontal ? point_x : point_y) * v;
    float max_t = (horizontal ? q.bounds.size.width : q.bounds.size.height) * v;
    float length = 2.0f / 3.0f;
    // Takes off one dash so that the side can both start and end with one. A side of 61 pixels
    // with width 2 has 61/6 - 2/3 = 9.5 units left.
    max_t -= length;
    float dash = 1;
    auto dash_alpha = [&](float period) {
        // Folds the position into one period and measures from the middle of the dash, so that the
        // first dash starts at the corner.
        float centered = trunc_mod(t + period / 2 - length / 2, period) - period / 2;
        float distance = std::abs(centered) - length / 2;
        // Dividing by v turns the distance back into pixels, which gives the dash ends a one-pixel
        // soft edge.
        return std::clamp(0.5f - distance / v, 0.0f, 1.0f);
    };
    // Stretches the period so that a whole number fits: 9.5 units become 9 periods of about 1.056.
    // A shorter side gets two dashes with one gap, and if no gap fits it stays solid.
    if (max_t >= 1)
        dash = dash_alpha(max_t / std::floor(max_t));
    else if (max_t - length > 0)
        dash = dash_alpha(max_t);
    float mixed = dash * std::clamp(0.5f - inner, 0.0f, 1.0f);
    return mixed * std::clamp(0.5f - outer, 0.0f, 1.0f);
}

TEST_F(PixelProbe, EdgeCasesOfThePrimitiveShaders) {
    struct Case {
        std::string name;
        std::function<void(PixelProbe&)> run;
    };
    const Rgba red_px{255, 0, 0, 255}, none{0, 0, 0, 0};
    std::vector<Case> cases = {
        {"unrounded quad is exact to its edge",
         [&](PixelProbe& t) {
             t.draw(t.pipelines().quads, std::vector{solid_quad(rect(10, 10, 20, 20), red)});
             t.expect_pixel(10, 10, red_px, "first pixel");
             // The quad spans 10 to 30 on both axes, so the last centre inside is 29.5 and pixel
             // 30 is already outside.
             t.expect_pixel(29, 29, red_px, "last pixel");
             t.expect_pixel(9, 15, none, "left of the quad");
             t.expect_pixel(30, 15, none, "right of the quad");
             t.expect_pixel(15, 30, none, "below the quad");
         }},
        {"a side without border has no fringe",
         [&](PixelProbe& t) {
             Quad q = solid_quad(rect(10, 10, 20, 20), red);
             // The second width is the right side, which covers x from 26 to 30.
             q.border_widths = {0, 4, 0, 0};
             q.border_color = black;
             t.draw(t.pipelines().quads, std::vector{q});
             t.expect_pixel(10, 15, red_px, "left edge");
             t.expect_pixel(9, 15, none, "left of the edge");
             t.expect_pixel(15, 10, red_px, "top edge");
             t.expect_pixel(28, 15, {0, 0, 0, 255}, "right border");
         }},
        {"the content mask's edge is kept and the next pixel is clear",
         [&](PixelProbe& t) {
             Quad q = solid_quad(rect(0, 0, 64, 64), red);
             // The mask runs from 10.5 to 20.5, exactly through the centres of pixels 10 and 20.
             // Both are kept, so a mask 10 wide shows 11 columns.
             q.content_mask = rect(10.5f, 10.5f, 10, 10);
             t.draw(t.pipelines().quads, std::vector{q});
             t.expect_pixel(10, 15, red_px, "pixel centred on the left mask edge");
             t.expect_pixel(9, 15, none, "pixel left of the mask");
             t.expect_pixel(20, 15, red_px, "pixel centred on the right mask edge");
             t.expect_pixel(21, 15, none, "pixel right of the mask");
         }},
        {"background tag 4 draws transparent black",
         [&](PixelProbe& t) {
             Quad unknown = solid_quad(rect(0, 0, 32, 64), red);
             unknown.background.tag = static_cast<BackgroundTag>(4);
             // The solid quad in the same draw shows that the unknown tag affects only its own
             // record.
             t.draw(t.pipelines().quads, std::vector{unknown, solid_quad(rect(32, 0, 32, 64), red)});
             t.expect_pixel(10, 10, none, "tag 4");
             t.expect_pixel(40, 10, red_px, "tag 0 beside it");
         }},
        {"a rectangle of zero size draws nothing",
         [&](PixelProbe& t) {
             t.draw(t.pipelines().quads, std::vector{solid_quad(rect(10, 10, 0, 0), red)});
             // Starts at the first alpha byte and steps by pixel; the value printed on failure is
             // the pixel number.
             for (std::size_t i = 3; i < t.pixels.size(); i += 4) ASSERT_EQ(t.pixels[i], 0) << i / 4;
         }},
        {"a path triangle with constant curve coordinates is solid and premultiplied",
         [&](PixelProbe& t) {
             gpu::PathRasterizationVertex v;
             v.st_position[0] = 0.3f;
             v.st_position[1] = 0.2f;
             v.color.tag = BackgroundTag::Solid;
             v.color.solid = hsla(0, 1, 0.5f, 0.5f);
             v.bounds = rect(0, 0, 40, 64);
             // All three corners share one curve coordinate, so it has no gradient across the
             // triangle. The fill must still be fully covered.
             std::vector<gpu::PathRasterizationVertex> triangle(3, v);
             // The corners are (0, 0), (64, 0) and (0, 64), so a point is inside while x + y is
             // below 64. The bounds cut at x = 40.
             triangle[1].xy_position[0] = 64;
             triangle[2].xy_position[1] = 64;
             t.draw_path(triangle);
             // Red at alpha 0.5 comes out as 128 in both red and alpha, since the colour is
             // multiplied by its alpha.
             t.expect_pixel(4, 4, {128, 0, 0, 128}, "inside the triangle");
             t.expect_pixel(39, 2, {128, 0, 0, 128}, "inside, at the bounds' edge");
             t.expect_pixel(41, 2, none, "cut by the bounds");
             t.expect_pixel(40, 40, none, "beyond the long side");
         }},
        {"hue 1.0 is hue 0",
         [&](PixelProbe& t) {
             // Times six this gives 6, one past the last of the six hue sectors, 0 to 5, so it has
             // to wrap to red.
             t.draw(t.pipelines().quads, std::vector{solid_quad(rect(0, 0, 64, 64), hsla(1.0f, 1, 0.5f, 1))});
             t.expect_pixel(20, 20, red_px, "hue 1.0");
         }},
        {"a blur-0 shadow is sharp",
         [&](PixelProbe& t) {
             Shadow s;
             s.bounds = rect(10, 10, 20, 20);
             s.content_mask = everything;
             s.color = black;
             t.draw(t.pipelines().shadows, std::vector{s});
             t.expect_pixel(10, 15, {0, 0, 0, 255}, "first column");
             t.expect_pixel(9, 15, none, "column before");
             t.expect_pixel(29, 29, {0, 0, 0, 255}, "last pixel");
             t.expect_pixel(30, 29, none, "after the last pixel");
         }},
        {"an inset shadow stays inside the element",
         [&](PixelProbe& t) {
             Shadow s;
             s.blur_radius = 4;
             // Here the bounds describe the hole, 18 to 30, while the element spans 10 to 38. The
             // shadow fills the space between them.
             s.bounds = rect(18, 18, 12, 12);
             s.content_mask = everything;
             s.color = black;
             s.element_bounds = rect(10, 10, 28, 28);
             s.element_corner_radii = {8, 8, 8, 8};
             s.inset = 1;
             t.draw(t.pipelines().shadows, std::vector{s});
             t.expect_pixel(10, 10, none, "outside the rounded corner");
             // The corner's centre is (18, 18). Pixel (11, 11) has its centre 6.5 away on both
             // axes, about 9.2 in all, more than the radius of 8 by over a pixel.
             t.expect_pixel(11, 11, none, "still outside the rounded corner");
             EXPECT_GT(t.at(11, 24).a, 200) << "shadow near the element's straight edge";
             EXPECT_LT(t.at(24, 24).a, t.at(11, 24).a / 2) << "the hole";
             for (int y = 0; y < 64; ++y)
                 for (int x = 0; x < 64; ++x) {
                     if (x < 10 || x >= 38 || y < 10 || y >= 38) {
                         ASSERT_EQ(t.at(x, y).a, 0) << x << "," << y;
                     }
                 }
         }},
        {"a straight underline of alpha 0.5 is drawn at 0.25",
         [&](PixelProbe& t) {
             t.renderer->update_transparency(true);
             Underline u;
             u.bounds = rect(4, 30, 50, 2);
             u.content_mask = everything;
             u.color = hsla(0, 0, 1, 0.5f);
             u.thickness = 2;
             t.draw(t.pipelines().underlines, std::vector{u});
             // 0.25 * 255 rounds to 64. White has the same value in all channels because the
             // result is premultiplied.
             t.expect_pixel(20, 30, {64, 64, 64, 64}, "underline");
             // Set back because the next case draws with the same renderer.
             t.renderer->update_transparency(false);
         }},
        {"dashes of a quad at negative coordinates follow the reference",
         [&](PixelProbe& t) {
             // The transparent fill leaves the border as the only source of alpha, and the origin
             // off the pixel grid puts the dash ends between pixels.
             Quad q = solid_quad(rect(-8.25f, -1, 61, 30), clear_color);
             q.border_style = BorderStyle::Dashed;
             q.border_widths = {2, 2, 2, 2};
             q.border_color = black;
             t.draw(t.pipelines().quads, std::vector{q});
             int dashes = 0;
             // The top border covers y from -1 to 1 and the bottom one from 27 to 29, so row 0 and
             // row 27 each lie in a border.
             for (int y : {0, 27}) {
                 for (int x = 0; x < 52; ++x) {
                     // The reference is evaluated at the pixel's centre, where the fragment shader
                     // runs.
                     int want = static_cast<int>(std::lround(255 * dashed_border_alpha(q, x + 0.5f, y + 0.5f)));
                     EXPECT_NEAR(t.at(x, y).a, want, tolerance) << "row " << y << " column " << x;
                     // Counts the places where a dash begins. Without this count, a solid or an
                     // empty border would pass if shader and reference agreed on it.
                     dashes += (x > 0 && t.at(x, y).a >= 128 && t.at(x - 1, y).a < 128);
                 }
             }
             EXPECT_GT(dashes, 10) << "the rows hold dashes and gaps";
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run(*this);
    }
}

TEST_F(PixelProbe, PolychromeOpacityAndGrayscale) {
    make_texture(255, 0, 0, 128);
    PolychromeSprite sprite;
    // The sprite samples the full 4 by 4 tile, enlarged to 16 by 16 pixels.
    sprite.tile.bounds.size.width = 4;
    sprite.tile.bounds.size.height = 4;
    sprite.bounds = rect(8, 8, 16, 16);
    sprite.content_mask = everything;
    sprite.opacity = 0;
    draw(pipelines().poly_sprites, std::vector{sprite});
    expect_pixel(15, 15, {0, 0, 0, 0}, "opacity 0");

    sprite.opacity = 1;
    sprite.grayscale = 1;
    // Red has a luma weight of 0.2126, which gives about 54 of 255; multiplied by the alpha of
    // 128/255 that leaves 27.
    draw(pipelines().poly_sprites, std::vector{sprite});
    // Luma of pure red, at the sampled alpha of one half.
    expect_pixel(15, 15, {27, 27, 27, 128}, "grayscale keeps alpha");
}

TEST_F(PixelProbe, MonochromeCoverageIsContrastAndGammaCorrected) {
    // The coverage is in the red channel. Alpha is full, so a shader that read alpha instead would
    // draw a solid block.
    make_texture(128, 0, 0, 255);
    MonochromeSprite glyph;
    glyph.tile.bounds.size.width = 4;
    glyph.tile.bounds.size.height = 4;
    glyph.bounds = rect(8, 8, 16, 16);
    // Covers only the left half of the glyph, so pixel 17 lies in the glyph but outside the mask.
    glyph.content_mask = rect(8, 8, 8, 16);
    glyph.color = black;
    draw(pipelines().mono_sprites, std::vector{glyph});
    // Dark text gets the full grayscale contrast (1.0) and the 1.8 gamma row.
    std::array<float, 4> g = renderer->gamma_ratios();
    float a = 128 / 255.0f, k = 1.0f;
    // Contrast raises partial coverage and leaves 0 and 1 alone: 128/255 becomes about 0.668.
    float boosted = a * (k + 1) / (a * k + 1);
    float correction = g[1] * boosted + g[3];
    // The factor boosted * (1 - boosted) is zero at both ends, so gamma correction changes only
    // partly covered pixels.
    float corrected = boosted + boosted * (1 - boosted) * correction;
    expect_pixel(10, 12, {0, 0, 0, static_cast<int>(std::lround(corrected * 255))}, "corrected coverage");
    expect_pixel(17, 12, {0, 0, 0, 0}, "clipped by the content mask");
}

TEST_F(PixelProbe, SubpixelOrderSwapsRedAndBlue) {
    // The pipeline is optional and is dereferenced below.
    ASSERT_TRUE(pipelines().subpixel_sprites);
    make_texture(255, 0, 0, 255);
    MonochromeSprite glyph;
    glyph.tile.bounds.size.width = 4;
    glyph.tile.bounds.size.height = 4;
    glyph.bounds = rect(8, 8, 16, 16);
    glyph.content_mask = everything;
    glyph.color = hsla(0, 0, 1, 1);
    const Rgba black_px{0, 0, 0, 255};
    // This pipeline does not write alpha, so the 255 expected in the result comes from the opaque
    // clear.
    draw(*pipelines().subpixel_sprites, std::vector{glyph}, black_px);
    expect_pixel(15, 15, {255, 0, 0, 255}, "red coverage, RGB order");
    renderer->set_is_bgr(true);
    draw(*pipelines().subpixel_sprites, std::vector{glyph}, black_px);
    // The texture and the glyph are unchanged; only the order differs. Red must be back at 0,
    // which also shows that the first image was cleared.
    expect_pixel(15, 15, {0, 0, 255, 255}, "red coverage, BGR order");
    expect_pixel(30, 30, black_px, "outside the glyph");
}

}  // namespace
