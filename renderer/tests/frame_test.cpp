#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/log.h"
#include "core/tests/support/test_paths.h"
#include "golden_png.h"
#include "renderer/gpu/atlas.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/renderer.h"
#include "uikit/scene/scene.h"

// Frames drawn from the framework's scenes into an offscreen surface on llvmpipe: the
// instance buffer's growth, the batch encoding, the acquire outcomes, the GPU-error
// escalation and the pixels that come out.
namespace {

using namespace quillon::renderer;
namespace uikit = quillon::uikit;
using namespace quillon::uikit::scene;
namespace log = quillon::log;

constexpr std::uint32_t width = 64;
constexpr std::uint32_t height = 64;

Bounds rect(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}
const Bounds everything = rect(0, 0, 64, 64);
const Hsla red{0, 1, 0.5f, 1};
const Hsla blue{2.0f / 3.0f, 1, 0.5f, 1};
const Hsla black{0, 0, 0, 1};

Quad quad(Bounds b, Hsla color) {
    Quad q;
    q.bounds = b;
    q.content_mask = everything;
    q.background = Background::solid_color(color);
    return q;
}

// A rectangle as two triangles.
Path rect_path(Scene& scene, Bounds b, Hsla color) {
    Path p;
    p.bounds = b;
    p.content_mask = everything;
    p.color = Background::solid_color(color);
    auto v = [&](float x, float y) {
        PathVertex pv;
        pv.xy_position = {x, y};
        pv.st_position = {0, 1};
        pv.content_mask = everything;
        return pv;
    };
    float l = b.left(), t = b.top(), r = b.right(), bo = b.bottom();
    std::vector<PathVertex> vs = {v(l, t), v(r, t), v(l, bo), v(r, t), v(r, bo), v(l, bo)};
    scene.insert(p, vs);
    return p;
}

TEST(InstanceGrowth, FollowsTheTable) {
    constexpr std::uint64_t two_mib = 2097152, max = 268435456;
    struct Case {
        std::uint64_t capacity, max, needed;
        std::expected<std::uint64_t, std::string> want;
    } cases[] = {
        {two_mib, max, 3000000, 4194304},
        {two_mib, max, 5000000, 8388608},
        {two_mib, max, 16, 4194304},
        {max, max, 16, std::unexpected(std::string("frame instance data exceeds the 268435456-byte maximum"))},
        {two_mib, max, max + 1,
         std::unexpected(std::string("instance data needs 268435457 bytes, above the maximum of 268435456"))},
    };
    for (const Case& c : cases) EXPECT_EQ(grown_instance_capacity(c.capacity, c.max, c.needed), c.want) << c.needed;
}

struct FrameTest : ::testing::Test {
    void SetUp() override {
        for (const char* v : {"UIKIT_GLYPH_GAMMA", "UIKIT_GRAYSCALE_CONTRAST", "UIKIT_SUBPIXEL_CONTRAST"}) unsetenv(v);
        auto instance = EglInstance::surfaceless();
        ASSERT_TRUE(instance) << instance.error();
        FboSurface probe;
        auto made = new_gpu_context(*instance, probe, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::make_shared<GpuContext>(std::move(*made));
        atlas =
            std::make_shared<GlyphAtlas>(TextureFormat::Rgba8Unorm, context->device->limits().max_texture_dimension_2d);
        RendererConfig config;
        config.width = width;
        config.height = height;
        auto r = new_renderer(std::make_shared<GpuContextSlot>(GpuContextSlot{context}), context,
                              std::make_unique<FboSurface>(), config, std::nullopt, atlas);
        ASSERT_TRUE(r) << r.error().message;
        renderer = std::move(*r);
    }

    FboSurface& surface() { return static_cast<FboSurface&>(*renderer->surface()); }

    std::array<int, 4> at(int x, int y) {
        auto pixels = surface().read_pixels();
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    void fill_surface_red() {
        glBindFramebuffer(GL_FRAMEBUFFER, surface().framebuffer());
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Scene empty_scene() {
        Scene scene;
        scene.clear({64, 64});
        scene.finish();
        return scene;
    }

    std::shared_ptr<GpuContext> context;
    std::shared_ptr<GlyphAtlas> atlas;
    std::unique_ptr<GpuRenderer> renderer;
};

// A pixel of an image read back from the surface.
std::array<int, 4> pixel(const std::vector<std::uint8_t>& image, int x, int y) {
    const std::uint8_t* p = &image[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void expect_near(std::array<int, 4> got, std::array<int, 4> want, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(got[i] - want[i]), 3)
            << what << " channel " << i << ": got " << got[i] << ", want " << want[i];
}

TEST_F(FrameTest, AnEmptySceneClearsToTransparentAndPresents) {
    fill_surface_red();
    ASSERT_TRUE(renderer->draw_frame(empty_scene()));
    const FrameRecord& frame = renderer->last_frame();
    ASSERT_EQ(frame.regions.size(), 6u);
    for (const auto& region : frame.regions) EXPECT_EQ(region.size, 16u);
    EXPECT_EQ(frame.regions[0].offset, 0u);
    EXPECT_EQ(frame.passes, std::vector<std::string>{"main_pass"});
    EXPECT_TRUE(frame.submitted);
    EXPECT_EQ(surface().presented(), 1);
    expect_near(at(10, 10), {0, 0, 0, 0}, "cleared");
    EXPECT_EQ(context->error_state->error_count(), 0u);
}

TEST_F(FrameTest, AProgramIsLinkedOnlyWhenAFrameFirstDrawsWithIt) {
    const RenderPipelines& p = renderer->resources()->pipelines;
    auto built = [&] {
        std::vector<std::string> labels;
        for (const RenderPipeline* pipeline :
             {&p.quads, &p.plain_quads, &p.solid_quads, &p.shadows, &p.path_rasterization, &p.paths, &p.underlines,
              &p.mono_sprites, &p.poly_sprites, &p.surfaces})
            if (pipeline->built()) labels.push_back(pipeline->label());
        if (p.multisampled_paths && p.multisampled_paths->built()) labels.push_back(p.multisampled_paths->label());
        if (p.subpixel_sprites && p.subpixel_sprites->built()) labels.push_back(p.subpixel_sprites->label());
        return labels;
    };
    EXPECT_EQ(built(), std::vector<std::string>{});

    ASSERT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_EQ(built(), std::vector<std::string>{});

    Scene square;
    square.clear({64, 64});
    square.insert(quad(rect(0, 0, 16, 16), red));
    square.finish();
    ASSERT_TRUE(renderer->draw_frame(square));
    expect_near(at(8, 8), {255, 0, 0, 255}, "square");
    EXPECT_EQ(built(), std::vector<std::string>{"plain_quads"});

    Scene shadowed;
    shadowed.clear({64, 64});
    Shadow shadow;
    shadow.bounds = rect(0, 48, 16, 16);
    shadow.content_mask = everything;
    shadow.color = black;
    shadowed.insert(shadow);
    shadowed.insert(quad(rect(0, 0, 16, 16), red));
    shadowed.finish();
    ASSERT_TRUE(renderer->draw_frame(shadowed));
    expect_near(at(8, 56), {0, 0, 0, 255}, "shadow");
    EXPECT_EQ(built(), (std::vector<std::string>{"plain_quads", "shadows"}));
    EXPECT_EQ(context->error_state->error_count(), 0u);
}

// A first frame with a box only the full quad program draws (here a gradient) draws its
// boxes of one colour with that program too, instead of linking their own two before
// anything shows; the frames after it draw them with their own, to the same pixels.
TEST_F(FrameTest, AFirstFrameWithAGradientDrawsAllItsBoxesWithTheFullProgramToTheSamePixels) {
    const RenderPipelines& p = renderer->resources()->pipelines;
    auto draw = [&] {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(rect(2, 2, 28, 28), {0.1f, 0.5f, 0.8f, 1}));
        Quad rounded = quad(rect(33.5f, 2.25f, 28, 28), {0.58f, 0.4f, 0.7f, 1});
        rounded.corner_radii = {7, 7, 7, 7};
        rounded.border_widths = {1, 2, 1, 2};
        rounded.border_color = {0.7f, 0.9f, 0.2f, 0.8f};
        scene.insert(rounded);
        Quad fading = quad(rect(2, 34, 60, 28), red);
        fading.background = Background::linear_gradient(180, {red, 0}, {blue, 1});
        scene.insert(fading);
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{renderer->last_frame().draws, surface().read_pixels()};
    };
    const auto [first_draws, first] = draw();
    EXPECT_EQ(first_draws, std::vector<std::string>{"quads"});
    EXPECT_FALSE(p.plain_quads.built());
    EXPECT_FALSE(p.solid_quads.built());
    const auto [second_draws, second] = draw();
    EXPECT_TRUE(std::ranges::find(second_draws, "plain_quads") != second_draws.end()) << "later frames use theirs";
    EXPECT_TRUE(std::ranges::find(second_draws, "solid_quads") != second_draws.end());
    ASSERT_EQ(first.size(), second.size());
    int compared = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (y < 32) {
                EXPECT_EQ(pixel(second, x, y), pixel(first, x, y)) << x << "," << y;
                compared += pixel(first, x, y)[3] > 0;
            } else {
                expect_near(pixel(second, x, y), pixel(first, x, y), "the gradient");
            }
        }
    }
    EXPECT_GT(compared, 1000) << "the boxes of one colour were compared";
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A still window lets go of the programs that what it now shows no longer draws with (a
// closed page's gradients), but not of those anything opening needs at once (shadows, text),
// and links them again, to the same pixels, when they are drawn with again.
TEST_F(FrameTest, AStillWindowLetsGoOfProgramsItNoLongerDrawsWithAndLinksThemAgainWhenNeeded) {
    RenderPipelines& p = renderer->resources()->pipelines;
    auto draw = [&](bool gradient, bool shadow) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(rect(2, 2, 28, 28), {0.1f, 0.5f, 0.8f, 1}));
        if (gradient) {
            Quad fading = quad(rect(2, 34, 60, 28), red);
            fading.background = Background::linear_gradient(180, {red, 0}, {blue, 1});
            scene.insert(fading);
        }
        if (shadow) {
            Shadow drop;
            drop.bounds = rect(36, 4, 20, 20);
            drop.blur_radius = 2;
            drop.content_mask = rect(0, 0, 64, 64);
            drop.color = black;
            scene.insert(drop);
        }
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    draw(false, false);
    const auto with_gradient = draw(true, true);
    ASSERT_TRUE(p.quads.built());
    ASSERT_TRUE(p.shadows.built());

    // Still while the gradient shows: nothing goes.
    renderer->let_go_of_spares();
    EXPECT_TRUE(p.quads.built());
    EXPECT_EQ(renderer->programs_let_go(), 0);

    draw(false, false);
    draw(false, false);
    renderer->let_go_of_spares();
    EXPECT_FALSE(p.quads.built()) << "no frame since draws a gradient";
    EXPECT_TRUE(p.plain_quads.built()) << "the boxes still shown";
    EXPECT_TRUE(p.shadows.built()) << "what a dialog needs at once stays";
    EXPECT_EQ(renderer->programs_let_go(), 1);

    const auto again = draw(true, true);
    EXPECT_TRUE(p.quads.built());
    EXPECT_EQ(again, with_gradient);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, AMixedSceneIsDrawn) {
    // A coverage glyph tile: a solid 4x4 block.
    auto tile = atlas->get_or_insert_with(uikit::RenderGlyphParams{}, [] {
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(
            uikit::GlyphImage{{4, 4}, std::vector<std::uint8_t>(16, 255)});
    });
    ASSERT_TRUE(tile && *tile);
    auto picture = atlas->get_or_insert_with(uikit::ImageTileKey{1, 0}, [] {
        std::vector<std::uint8_t> bgra;
        for (int i = 0; i < 16; ++i) bgra.insert(bgra.end(), {255, 0, 0, 255});  // blue, as B G R A
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(uikit::GlyphImage{{4, 4}, bgra});
    });
    ASSERT_TRUE(picture && *picture);

    Scene scene;
    scene.clear({64, 64});
    Shadow shadow;
    shadow.bounds = rect(0, 48, 16, 16);
    shadow.content_mask = everything;
    shadow.color = black;
    scene.insert(shadow);
    scene.insert(quad(rect(0, 0, 16, 16), red));
    rect_path(scene, rect(16, 0, 16, 16), blue);
    Underline underline;
    underline.bounds = rect(32, 30, 32, 2);
    underline.content_mask = everything;
    underline.color = black;
    underline.thickness = 2;
    scene.insert(underline);
    MonochromeSprite glyph;
    glyph.tile = **tile;
    glyph.bounds = rect(32, 0, 8, 8);
    glyph.content_mask = everything;
    glyph.color = black;
    scene.insert(glyph);
    PolychromeSprite sprite;
    sprite.tile = **picture;
    sprite.bounds = rect(48, 0, 8, 8);
    sprite.content_mask = everything;
    scene.insert(sprite);
    scene.finish();

    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
    expect_near(at(8, 8), {255, 0, 0, 255}, "quad");
    expect_near(at(24, 8), {0, 0, 255, 255}, "path");
    expect_near(at(8, 56), {0, 0, 0, 255}, "shadow");
    expect_near(at(40, 30), {0, 0, 0, 255}, "underline");
    expect_near(at(35, 4), {0, 0, 0, 255}, "glyph");
    expect_near(at(52, 4), {0, 0, 255, 255}, "picture");
    expect_near(at(60, 60), {0, 0, 0, 0}, "background");
    EXPECT_EQ(renderer->atlas_bind_groups().size(), 2u);

    quillon::renderer::testing::RgbaImage image{width, height, surface().read_pixels()};
    std::string difference =
        quillon::renderer::testing::check_golden(std::string(QUILLON_GOLDEN_DIR) + "/mixed_scene.png", image, 3);
    EXPECT_TRUE(difference.empty()) << difference;
}

// An atlas texture holds only the rows its tiles take and grows as they go lower: sprites
// scaled over their tiles, the lowest tile's filtered edge included, get the same pixels
// from the grown texture as from the small one.
TEST_F(FrameTest, SpritesOfAnAtlasTextureThatGrewKeepTheirPixels) {
    auto add = [&](uikit::AtlasKey key, std::int32_t w, std::int32_t h, int bytes_per_texel, bool blank = false) {
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < w * h * bytes_per_texel; ++i)
            bytes.push_back(blank ? 0 : static_cast<std::uint8_t>(37 * i + 90));
        auto tile = atlas->get_or_insert_with(key, [&] {
            return std::expected<std::optional<uikit::GlyphImage>, std::string>(uikit::GlyphImage{{w, h}, bytes});
        });
        EXPECT_TRUE(tile && *tile);
        return tile && *tile ? **tile : AtlasTile{};
    };
    // Tiles down to the last of the first 64 rows, which filtering reads past.
    uikit::RenderGlyphParams filler_glyph, test_glyph, tall_glyph;
    filler_glyph.glyph_id = 1;
    test_glyph.glyph_id = 2;
    tall_glyph.glyph_id = 3;
    add(filler_glyph, 8, 60, 1);
    const AtlasTile coverage = add(test_glyph, 5, 4, 1);
    add(uikit::ImageTileKey{1, 0}, 8, 60, 4);
    const AtlasTile colour = add(uikit::ImageTileKey{2, 0}, 5, 4, 4);
    EXPECT_EQ(coverage.bounds.origin.y + coverage.bounds.size.height, 64);
    EXPECT_EQ(colour.bounds.origin.y + colour.bounds.size.height, 64);

    Scene scene;
    scene.clear({64, 64});
    MonochromeSprite glyph;
    glyph.tile = coverage;
    glyph.bounds = rect(3.25f, 2.5f, 27, 21.5f);
    glyph.content_mask = everything;
    glyph.color = black;
    scene.insert(glyph);
    PolychromeSprite sprite;
    sprite.tile = colour;
    sprite.bounds = rect(33.5f, 30.25f, 29, 23);
    sprite.content_mask = everything;
    sprite.opacity = 1;
    scene.insert(sprite);
    scene.finish();

    auto draw = [&] {
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    const std::vector<std::uint8_t> small = draw();
    EXPECT_EQ(atlas->texture(coverage.texture_id)->height, 128) << "with the blank row below";
    EXPECT_EQ(atlas->texture(colour.texture_id)->height, 128);
    EXPECT_NE(pixel(small, 16, 12), (std::array<int, 4>{0, 0, 0, 0})) << "the glyph is drawn";
    EXPECT_NE(pixel(small, 48, 40), (std::array<int, 4>{0, 0, 0, 0})) << "the picture is drawn";

    // Blank below them, as the rows of the small texture were.
    add(tall_glyph, 8, 400, 1, true);
    add(uikit::ImageTileKey{3, 0}, 8, 400, 4, true);
    const std::vector<std::uint8_t> grown = draw();
    EXPECT_EQ(atlas->texture(coverage.texture_id)->height, 512);
    EXPECT_EQ(atlas->texture(colour.texture_id)->height, 512);
    EXPECT_TRUE(grown == small) << "the same pixels from the grown textures";
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, PathBatchesThatMeetRestartTheMainPassAndCompositeDifferingOrdersAsOneSprite) {
    Scene scene;
    scene.clear({64, 64});
    rect_path(scene, rect(0, 0, 20, 20), blue);
    scene.insert(quad(rect(0, 0, 20, 20), red));
    rect_path(scene, rect(0, 0, 20, 20), blue);
    scene.insert(quad(rect(0, 0, 20, 20), red));
    rect_path(scene, rect(0, 0, 20, 20), blue);
    rect_path(scene, rect(30, 30, 20, 20), blue);  // a later order in the same batch
    scene.finish();
    auto batches = scene.batches();
    ASSERT_EQ(
        std::count_if(batches.begin(), batches.end(), [](const Batch& b) { return b.kind == PrimitiveKind::Paths; }),
        3);

    ASSERT_TRUE(renderer->draw_frame(scene));
    const FrameRecord& frame = renderer->last_frame();
    // The first batch is drawn before the main pass; the two over it each need a pass where
    // they stand.
    EXPECT_EQ(std::count(frame.passes.begin(), frame.passes.end(), "path_rasterization_pass"), 3);
    EXPECT_EQ(frame.passes.front(), "path_rasterization_pass");
    EXPECT_EQ(std::count(frame.passes.begin(), frame.passes.end(), "main_pass_continued"), 2);
    expect_near(at(10, 10), {0, 0, 255, 255}, "last path on top");
    expect_near(at(40, 40), {0, 0, 255, 255}, "second path of the last batch");
    // The last sprite region holds one union sprite for paths of differing orders.
    EXPECT_EQ(frame.regions.back().size, 32u);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// Folder cards side by side: a batch of paths under a box, and one over it elsewhere, in
// differing orders. Neither meets the other, so both are rasterised in one pass before the
// main one, and each path is composited where it belongs in the order.
TEST_F(FrameTest, PathBatchesThatMeetNothingOfEachOtherShareOnePassBeforeTheMainOne) {
    Scene scene;
    scene.clear({64, 64});
    rect_path(scene, rect(0, 0, 10, 10), blue);
    scene.insert(quad(rect(0, 0, 40, 40), red));
    rect_path(scene, rect(30, 30, 10, 10), blue);
    rect_path(scene, rect(50, 0, 10, 10), blue);  // below nothing: joins the first batch
    scene.insert(quad(rect(28, 0, 4, 64), red));
    rect_path(scene, rect(26, 50, 10, 10), blue);  // over the second box, a batch of differing orders
    rect_path(scene, rect(0, 50, 10, 10), blue);
    scene.finish();
    auto batches = scene.batches();
    ASSERT_GE(
        std::count_if(batches.begin(), batches.end(), [](const Batch& b) { return b.kind == PrimitiveKind::Paths; }),
        2);

    ASSERT_TRUE(renderer->draw_frame(scene));
    const FrameRecord& frame = renderer->last_frame();
    EXPECT_EQ(frame.passes, (std::vector<std::string>{"path_rasterization_pass", "main_pass"}));
    expect_near(at(5, 5), {255, 0, 0, 255}, "the first path under the box");
    expect_near(at(35, 35), {0, 0, 255, 255}, "the second path over it");
    expect_near(at(55, 5), {0, 0, 255, 255}, "a path beside");
    expect_near(at(30, 55), {0, 0, 255, 255}, "a later path over the second box");
    expect_near(at(5, 55), {0, 0, 255, 255}, "a path of the last batch alone");
    expect_near(at(20, 50), {0, 0, 0, 0}, "between them, nothing");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// Shapes drawn again at whole-pixel steps from where they were come from the shape cache:
// the second frame that meets them draws their images once, later frames composite them
// inside the main pass, and the pixels are those of the ordinary way. A gradient path whose
// cut by its mask changes, and shapes moved by a fraction of a pixel, go the ordinary way.
TEST_F(FrameTest, PathsDrawnAgainAtWholePixelStepsComeFromTheirCachedImages) {
    auto triangle = [](Scene& scene, float x, float y, Background fill, Bounds mask) {
        Path p;
        p.bounds = rect(x, y, 14.5f, 12);
        p.content_mask = mask;
        p.color = fill;
        auto v = [&](float vx, float vy) {
            PathVertex pv;
            pv.xy_position = {x + vx, y + vy};
            pv.st_position = {0, 1};
            pv.content_mask = mask;
            return pv;
        };
        scene.insert(p, std::vector<PathVertex>{v(0, 0), v(14.5f, 3), v(2, 12)});
    };
    const Background gradient = Background::linear_gradient(180, {red, 0}, {blue, 1});
    // Two triangles in one step, a third elsewhere, with a box between two of them.
    auto draw = [&](float dx, float dy, float cut_x) {
        Scene scene;
        scene.clear({64, 64});
        triangle(scene, 2.25f + dx, 3.5f + dy, gradient, everything);
        scene.insert(quad(rect(0, 20, 64, 4), black));
        triangle(scene, 30.25f + dx, 3.5f + dy, gradient, everything);
        triangle(scene, 20.25f + dx, 30.5f + dy, Background::solid_color(red), everything);
        triangle(scene, 40, 44, gradient, rect(cut_x, 0, 64, 64));
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{surface().read_pixels(), renderer->last_frame().passes};
    };
    auto count = [](const std::vector<std::string>& passes, const char* label) {
        return std::count(passes.begin(), passes.end(), label);
    };
    auto [first, first_passes] = draw(0, 0, 44);
    EXPECT_EQ(count(first_passes, "shape_cache_pass"), 0) << "a shape met once is not kept";
    auto [second, second_passes] = draw(0, 0, 45);
    EXPECT_EQ(count(second_passes, "shape_cache_pass"), 1);
    EXPECT_EQ(renderer->shape_cache()->image_count(), 2u) << "both gradient triangles share one image";
    // Three whole pixels right and two down: every image is met again.
    auto [third, third_passes] = draw(3, 2, 46);
    EXPECT_EQ(count(third_passes, "shape_cache_pass"), 0);
    EXPECT_EQ(count(third_passes, "path_rasterization_pass"), 1) << "only the gradient triangle cut anew";
    EXPECT_EQ(renderer->shape_cache()->image_count(), 2u);

    int compared = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 60; ++x) {
            const auto want = pixel(first, x, y);
            expect_near(pixel(second, x, y), want, "the drawn image");
            if (x + 3 < 64 && y + 2 < 20) expect_near(pixel(third, x + 3, y + 2), want, "the image moved");
            compared += want[3] > 0 && want[3] < 255;
        }
    }
    EXPECT_GT(compared, 10) << "edges were compared";
    for (int y = 30; y < 43; ++y)
        for (int x = 20; x < 36; ++x) expect_near(pixel(third, x + 3, y + 2), pixel(first, x, y), "the red one");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");

    // A fraction of a pixel off is another shape: it goes the ordinary way, and is kept only
    // once it has been met twice.
    auto [fourth, fourth_passes] = draw(3.5f, 2, 47);
    EXPECT_EQ(count(fourth_passes, "shape_cache_pass"), 0);
    EXPECT_EQ(count(fourth_passes, "path_rasterization_pass"), 1);
    EXPECT_EQ(renderer->shape_cache()->image_count(), 2u);
}

// A target that keeps its pixels gets only the part of each frame that changed since the
// frame drawn into it, and ends up with the pixels of the whole frame: the backdrop, a
// rounded box with a border, a shadow and a path under a translucent highlight.
TEST_F(FrameTest, ATargetThatKeepsItsPixelsIsDrawnOnlyWhereTheFrameChanged) {
    RendererConfig config;
    config.width = width;
    config.height = height;
    auto made = new_renderer(std::make_shared<GpuContextSlot>(GpuContextSlot{context}), context,
                             std::make_unique<FboSurface>(FboSurface::Options{.keeps_contents = true}), config,
                             std::nullopt, atlas);
    ASSERT_TRUE(made) << made.error().message;
    GpuRenderer& kept = **made;
    auto frame = [](Hsla backdrop, std::optional<float> highlight_y, Hsla path_colour) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(everything, backdrop));
        Shadow shadow;
        shadow.bounds = rect(40, 40, 16, 16);
        shadow.blur_radius = 3;
        shadow.content_mask = everything;
        shadow.color = black;
        scene.insert(shadow);
        Quad rounded = quad(rect(4, 4, 24, 20), blue);
        rounded.corner_radii = {6, 6, 6, 6};
        rounded.border_widths = {1, 1, 1, 1};
        rounded.border_color = red;
        scene.insert(rounded);
        if (highlight_y) scene.insert(quad(rect(2, *highlight_y, 60, 6), Hsla{0.3f, 0.6f, 0.5f, 0.5f}));
        rect_path(scene, rect(30.5f, 6.25f, 12, 9), path_colour);
        scene.insert(quad(rect(8, 40, 20, 3), red));
        scene.finish();
        return scene;
    };
    const Hsla grey{0, 0, 0.9f, 1};
    struct Step {
        const char* what;
        Scene scene;
        std::optional<PixelArea> area;
    } steps[] = {
        {"the first frame: all of it", frame(grey, std::nullopt, red), std::nullopt},
        {"the same frame again: nothing", frame(grey, std::nullopt, red), PixelArea{}},
        {"a highlight over the box and the path", frame(grey, 10.5f, red), PixelArea{1, 9, 62, 9}},
        {"the path's colour", frame(grey, 10.5f, blue), PixelArea{29, 5, 15, 12}},
        {"the highlight moving", frame(grey, 30, blue), PixelArea{1, 9, 62, 28}},
        {"a new backdrop: all of it", frame(black, 30, blue), std::nullopt},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(kept.draw_frame(step.scene)) << step.what;
        EXPECT_EQ(kept.last_frame().area, step.area) << step.what;
        EXPECT_EQ(kept.last_frame().passes.empty(), step.area == PixelArea{}) << step.what;
        ASSERT_TRUE(renderer->draw_frame(step.scene));
        const auto got = static_cast<FboSurface&>(*kept.surface()).read_pixels();
        const auto want = surface().read_pixels();
        ASSERT_EQ(got.size(), want.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0u) << step.what;
    }
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// Drop shadows drawn again at whole-pixel steps come from the cache too, also when a band
// of one is cut by its mask: the pixels are those the shadow program draws, under the box
// drawn over one of them and beside the shadow that stays in the ordinary program.
TEST_F(FrameTest, DropShadowsDrawnAgainAtWholePixelStepsComeFromTheirCachedImages) {
    auto draw = [&](float dx, float dy) {
        Scene scene;
        scene.clear({64, 64});
        Shadow shadow;
        shadow.bounds = rect(8.5f + dx, 6.25f + dy, 20, 14);
        shadow.blur_radius = 3;
        shadow.corner_radii = {4, 4, 4, 4};
        shadow.content_mask = everything;
        shadow.color = {0.6f, 1, 0.4f, 0.8f};
        scene.insert(shadow);
        Shadow band = shadow;
        band.bounds.origin.y += 30;
        band.content_mask = rect(0, 30, 64, 20.5f + dy);
        scene.insert(band);
        Shadow inset = shadow;
        inset.inset = 1;
        inset.bounds.origin.x += 30;
        inset.element_bounds = rect(34 + dx, 2 + dy, 28, 22);
        scene.insert(inset);
        scene.insert(quad(rect(12 + dx, 8 + dy, 6, 6), red));
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{surface().read_pixels(), renderer->last_frame()};
    };
    auto [first, first_frame] = draw(0, 0);
    auto [second, second_frame] = draw(0, 0);
    EXPECT_EQ(std::count(second_frame.passes.begin(), second_frame.passes.end(), "shape_cache_shadow_pass"), 1);
    EXPECT_EQ(renderer->shape_cache()->image_count(), 1u) << "the drop shadow and its band share one image";
    auto [third, third_frame] = draw(2, 3);
    EXPECT_EQ(third_frame.passes, std::vector<std::string>{"main_pass"});
    EXPECT_EQ(std::count(third_frame.draws.begin(), third_frame.draws.end(), "paths"), 1);
    EXPECT_EQ(std::count(third_frame.draws.begin(), third_frame.draws.end(), "shadows"), 1) << "the inset one";
    int shaded = 0;
    for (int y = 0; y < 58; ++y) {
        for (int x = 0; x < 62; ++x) {
            const auto want = pixel(first, x, y);
            expect_near(pixel(second, x, y), want, "the drawn image");
            shaded += want[3] > 0 && want[3] < 200;
            // The band's cut moved with it; the inset shadow stays where it was.
            if (x < 30 && y + 3 < 64) expect_near(pixel(third, x + 2, y + 3), want, "the image moved");
        }
    }
    EXPECT_GT(shaded, 100) << "blurred pixels were compared";
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A drop shadow cut to the reach past which it changes no pixel gives exactly the pixels of
// the whole one, over light and dark backdrops, in the shadow program and from the shape
// cache; a shadow too dark to cut keeps its three blur radii.
TEST_F(FrameTest, ADropShadowCutToItsReachGivesThePixelsOfTheWholeOne) {
    RendererConfig config;
    config.width = width;
    config.height = height;
    auto made = new_renderer(std::make_shared<GpuContextSlot>(GpuContextSlot{context}), context,
                             std::make_unique<FboSurface>(), config, std::nullopt, atlas);
    ASSERT_TRUE(made) << made.error().message;
    GpuRenderer& cut = **made;
    struct Case {
        const char* what;
        float blur, alpha;
        Hsla backdrop;
        bool cut;
    } cases[] = {
        {"a light tile's shadow on white", 6.4f, 0.08f, {0, 0, 1, 1}, true},
        {"a dark tile's shadow on a dark grey", 6.4f, 0.3f, {0.1f, 0.1f, 0.15f, 1}, true},
        {"a faint one, cut at one and a half radii", 4, 0.01f, {0.6f, 0.3f, 0.9f, 1}, true},
        {"a small blur on a mid grey", 2.5f, 0.4f, {0, 0, 0.5f, 1}, true},
        {"an opaque one", 5, 1, {0, 0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        Shadow shadow;
        shadow.bounds = rect(22.3f, 24.6f, 20, 15);
        shadow.blur_radius = c.blur;
        shadow.corner_radii = {5, 5, 5, 5};
        shadow.content_mask = everything;
        shadow.color = {0, 0, 0, c.alpha};
        const float reach = drop_shadow_reach(c.blur, c.alpha);
        EXPECT_EQ(reach < 3 * c.blur, c.cut) << c.what;
        Shadow trimmed = shadow;
        trimmed.content_mask = rect(shadow.bounds.left() - reach, shadow.bounds.top() - reach,
                                    shadow.bounds.size.width + 2 * reach, shadow.bounds.size.height + 2 * reach);
        auto scene_of = [&](const Shadow& s) {
            Scene scene;
            scene.clear({64, 64});
            scene.insert(quad(everything, c.backdrop));
            scene.insert(s);
            scene.finish();
            return scene;
        };
        // The first frame draws with the shadow program, the second its image into the
        // cache, the third composites the kept image.
        for (const char* frame : {"program", "fresh image", "kept image"}) {
            ASSERT_TRUE(renderer->draw_frame(scene_of(shadow)));
            ASSERT_TRUE(cut.draw_frame(scene_of(trimmed)));
            const auto want = surface().read_pixels();
            const auto got = static_cast<FboSurface&>(*cut.surface()).read_pixels();
            ASSERT_EQ(got.size(), want.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
            EXPECT_EQ(differing, 0u) << c.what << ", " << frame;
        }
        EXPECT_EQ(cut.last_frame().passes, std::vector<std::string>{"main_pass"}) << c.what;
        EXPECT_EQ(std::count(cut.last_frame().draws.begin(), cut.last_frame().draws.end(), "paths"), 1) << c.what;
    }
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// Tiles filled with a gradient, drawn again at whole-pixel steps, are composited from the
// cache's image of the first: the pixels are those the quad program draws, over what lies
// below and under what is drawn above; a rounded quad of one colour stays in the program.
TEST_F(FrameTest, GradientTilesDrawnAgainAtWholePixelStepsComeFromTheirCachedImages) {
    auto draw = [&](float dx, float dy) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(rect(0, 0, 64, 64), {0.1f, 0.3f, 0.8f, 1}));
        for (float x : {4.0f, 34.0f}) {
            Quad tile = quad(rect(x + dx, 4.5f + dy, 24, 24), red);
            tile.background = Background::linear_gradient(180, {{0.6f, 1, 0.7f, 1}, 0}, {{0.6f, 1, 0.4f, 0.9f}, 1});
            tile.corner_radii = {6, 6, 6, 6};
            tile.border_widths = {1, 1, 1, 1};
            tile.border_color = {0, 0, 0, 0.3f};
            scene.insert(tile);
        }
        Quad rounded = quad(rect(8 + dx, 36 + dy, 20, 12), {0.3f, 1, 0.5f, 0.7f});
        rounded.corner_radii = {4, 4, 4, 4};
        scene.insert(rounded);
        scene.insert(quad(rect(10 + dx, 10 + dy, 4, 4), red));
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{surface().read_pixels(), renderer->last_frame()};
    };
    auto [first, first_frame] = draw(0, 0);
    EXPECT_EQ(std::count(first_frame.passes.begin(), first_frame.passes.end(), "shape_cache_quad_pass"), 0)
        << "a tile met once is not kept";
    auto [second, second_frame] = draw(0, 0);
    EXPECT_EQ(std::count(second_frame.passes.begin(), second_frame.passes.end(), "shape_cache_quad_pass"), 1);
    ASSERT_TRUE(renderer->shape_cache());
    EXPECT_EQ(renderer->shape_cache()->image_count(), 1u) << "both tiles share one image";
    auto [third, third_frame] = draw(3, 2);
    EXPECT_EQ(third_frame.passes, std::vector<std::string>{"main_pass"});
    EXPECT_EQ(std::count(third_frame.draws.begin(), third_frame.draws.end(), "paths"), 1) << "both tiles at once";
    EXPECT_EQ(std::count(third_frame.draws.begin(), third_frame.draws.end(), "solid_quads"), 1) << "the rounded quad";
    const auto backdrop = pixel(first, 1, 1);
    int tile_pixels = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 60; ++x) {
            const auto want = pixel(first, x, y);
            expect_near(pixel(second, x, y), want, "the drawn image");
            expect_near(pixel(third, x + 3, y + 2), want, "the image moved");
            tile_pixels += y < 30 && want != backdrop;
        }
    }
    EXPECT_GT(tile_pixels, 500) << "the tiles' pixels were compared";
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// The shape cache's texture holds only the rows its images take, and grows as more are
// kept: shadows composited from it before and after it grew give the pixels the shadow
// program draws, and the texture stays lower than the window.
TEST_F(FrameTest, TheShapeCacheTextureGrowsWithTheImagesItHoldsAndShrinksWhenTheyGo) {
    constexpr int tall = 400;
    renderer->resize_surface(width, tall);
    // Shadows of differing heights need an image, and a shelf of the cache, each.
    auto draw = [&](int count, int first = 0) {
        Scene scene;
        scene.clear({64, static_cast<float>(tall)});
        for (int i = first; i < count; ++i) {
            Shadow shadow;
            shadow.bounds = rect(10.5f, 10.25f + 70.0f * static_cast<float>(i), 30, 20 + 4.0f * static_cast<float>(i));
            shadow.blur_radius = 3;
            shadow.corner_radii = {4, 4, 4, 4};
            shadow.content_mask = rect(0, 0, 64, tall);
            shadow.color = {0.6f, 1, 0.4f, 0.8f};
            scene.insert(shadow);
        }
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    auto texture_rows = [&] {
        GLint rows = 0;
        glBindTexture(GL_TEXTURE_2D, renderer->resources()->shape_cache_texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &rows);
        glBindTexture(GL_TEXTURE_2D, 0);
        return rows;
    };
    const auto one_drawn = draw(1);
    const auto one_cached = draw(1);
    const GLint first_rows = texture_rows();
    const auto five_drawn = draw(5);  // the first one from the cache, the others drawn
    const auto five_cached = draw(5);
    const GLint grown_rows = texture_rows();
    EXPECT_EQ(renderer->shape_cache()->image_count(), 5u);
    EXPECT_GT(first_rows, 0);
    EXPECT_LT(first_rows, tall);
    EXPECT_GT(grown_rows, first_rows);
    EXPECT_LT(grown_rows, tall);
    int shaded = 0;
    for (int y = 0; y < tall; ++y) {
        for (int x = 0; x < 64; ++x) {
            expect_near(pixel(one_cached, x, y), pixel(one_drawn, x, y), "from the cache");
            expect_near(pixel(five_cached, x, y), pixel(five_drawn, x, y), "from the grown cache");
            const int alpha = pixel(five_drawn, x, y)[3];
            shaded += alpha > 0 && alpha < 200;
        }
    }
    EXPECT_GT(shaded, 500) << "blurred pixels were compared";

    // Back to one shadow: the texture keeps its size for a while after it grew, then the
    // rows of the four gone unused are given back and the one left is drawn from the
    // smaller texture.
    draw(1);
    draw(1);
    EXPECT_EQ(texture_rows(), grown_rows) << "not straight after it grew";
    int frames = 2;
    while (texture_rows() == grown_rows && frames < 200) {
        draw(1);
        ++frames;
    }
    EXPECT_EQ(texture_rows(), first_rows);
    EXPECT_EQ(renderer->shape_cache()->image_count(), 1u);
    const auto one_after = draw(1);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < 64; ++x)
            expect_near(pixel(one_after, x, y), pixel(one_drawn, x, y), "from the shrunk cache");

    // A window that stops drawing right after the four went (a dialog closed) gives their
    // rows back at once, with no frames to wait for, and draws the one left the same after.
    draw(5);
    draw(5);
    ASSERT_EQ(texture_rows(), grown_rows);
    draw(1);
    draw(1);
    renderer->let_go_of_spares();
    EXPECT_EQ(texture_rows(), first_rows) << "a still window keeps no rows for images gone";
    EXPECT_EQ(renderer->shape_cache()->image_count(), 1u);
    const auto one_still = draw(1);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < 64; ++x)
            expect_near(pixel(one_still, x, y), pixel(one_drawn, x, y), "from the cache shrunk while still");
    renderer->let_go_of_spares();
    EXPECT_EQ(texture_rows(), first_rows) << "the rows in use stay";

    // Still with only the image placed last in use, below the rows of the four gone: the
    // cache forgets it rather than keep the grown texture, and draws it the same again.
    draw(5);
    draw(5);
    ASSERT_EQ(texture_rows(), grown_rows);
    const auto last_drawn = draw(5, 4);
    draw(5, 4);
    renderer->let_go_of_spares();
    EXPECT_EQ(texture_rows(), first_rows) << "a still window keeps no grown texture for one image low in it";
    EXPECT_EQ(renderer->shape_cache()->image_count(), 0u);
    draw(5, 4);
    const auto last_again = draw(5, 4);
    EXPECT_EQ(renderer->shape_cache()->image_count(), 1u);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < 64; ++x)
            expect_near(pixel(last_again, x, y), pixel(last_drawn, x, y), "made again after the cache was emptied");

    // Still with no image in use at all (the last shadow's dialog closed): the texture goes
    // whole, and the next shadow makes one again and shows the same.
    draw(0);
    draw(0);
    renderer->let_go_of_spares();
    EXPECT_EQ(renderer->resources()->shape_cache_texture, 0u) << "a still window keeps no texture for no image";
    EXPECT_EQ(renderer->shape_cache()->image_count(), 0u);
    draw(1);
    const auto one_again = draw(1);
    EXPECT_EQ(texture_rows(), first_rows);
    for (int y = 0; y < tall; ++y)
        for (int x = 0; x < 64; ++x)
            expect_near(pixel(one_again, x, y), pixel(one_drawn, x, y), "from a texture made again");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A blurred shadow drawn in four bands around a hole, with an opaque box over the hole,
// gives the pixels of the whole shadow under the same box; the bands also cut a mask that
// ends mid-pixel the way the whole shadow's mask does.
TEST_F(FrameTest, AShadowInBandsAroundTheBoxOverItMatchesTheWholeShadow) {
    Shadow whole;
    whole.bounds = rect(12, 14, 36, 30);
    whole.blur_radius = 5;
    whole.corner_radii = {6, 6, 6, 6};
    whole.content_mask = rect(2.5f, 0, 58, 64);
    whole.color = black;
    auto draw = [&](bool banded) {
        Scene scene;
        scene.clear({64, 64});
        if (banded) {
            const Bounds area{{-3, -1}, {66, 60}};  // the rectangle and three blur radii
            for (const Bounds band : {Bounds{area.origin, {66, 23}}, Bounds{{-3, 36}, {66, 23}},
                                      Bounds{{-3, 22}, {23, 14}}, Bounds{{40, 22}, {23, 14}}}) {
                Shadow piece = whole;
                piece.content_mask = whole.content_mask.intersect(band);
                scene.insert(piece);
            }
        } else {
            scene.insert(whole);
        }
        Quad box = quad(rect(16, 18, 28, 22), red);
        box.corner_radii = {3, 3, 3, 3};
        scene.insert(box);
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    const auto banded = draw(true);
    const auto full = draw(false);
    ASSERT_EQ(banded.size(), full.size());
    int differing = 0;
    for (std::size_t i = 0; i < full.size(); ++i) differing += std::abs(banded[i] - full[i]) > 1;
    EXPECT_EQ(differing, 0);
    expect_near(at(30, 30), {255, 0, 0, 255}, "the box");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A rounded, bordered, dashed quad with a gradient cut by a mask keeps, inside the mask,
// the pixels it has whole, and leaves nothing outside it.
TEST_F(FrameTest, AMaskedQuadIsTheWholeQuadInsideTheMaskAndNothingOutside) {
    Quad q = quad(rect(6.5f, 8, 44, 40), red);
    q.corner_radii = {10, 4, 10, 4};
    q.border_widths = {3, 3, 3, 3};
    q.border_color = black;
    q.border_style = BorderStyle::Dashed;
    q.background = Background::linear_gradient(90, {red, 0}, {blue, 1});
    const Bounds mask = rect(20.25f, 0, 20, 30);
    auto draw = [&](const Quad& one) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(one);
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    const auto whole = draw(q);
    Quad cut = q;
    cut.content_mask = mask;
    const auto masked = draw(cut);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x + 0.5f > mask.left() && x + 0.5f < mask.right() && y + 0.5f < mask.bottom();
            for (int c = 0; c < 4; ++c) {
                const std::size_t i = (static_cast<std::size_t>(y) * 64 + x) * 4 + c;
                differing += std::abs(masked[i] - (inside ? whole[i] : 0)) > 1;
            }
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A rounded, bordered box of one colour drawn as its rim (four bands of the box itself) and
// a plain fill inside, inset by its radius or border and a pixel, gives the whole box's
// pixels, over another box and under a translucent one.
TEST_F(FrameTest, ABoxDrawnAsItsRimAndAPlainInsideMatchesTheWholeBox) {
    Quad box = quad(rect(4.5f, 6, 52, 48), Hsla{0.6f, 0.5f, 0.5f, 0.8f});
    box.corner_radii = {9, 3, 9, 3};
    box.border_widths = {2, 4, 2, 1};
    box.border_color = black;
    const Bounds inside = rect(15, 16, 31, 28);  // 4.5 + 9 + 1 = 14.5 up to 15; 56.5 - 9 - 1 = 46.5 down to 46
    auto draw = [&](bool split) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(rect(0, 30, 64, 10), red));
        if (split) {
            const Bounds b = box.bounds;
            for (const Bounds band :
                 {Bounds{b.origin, {b.size.width, inside.top() - b.top()}},
                  Bounds{{b.left(), inside.bottom()}, {b.size.width, b.bottom() - inside.bottom()}},
                  Bounds{{b.left(), inside.top()}, {inside.left() - b.left(), inside.size.height}},
                  Bounds{{inside.right(), inside.top()}, {b.right() - inside.right(), inside.size.height}}}) {
                Quad piece = box;
                piece.content_mask = box.content_mask.intersect(band);
                scene.insert(piece);
            }
            Quad fill = quad(inside, box.background.solid);
            scene.insert(fill);
        } else {
            scene.insert(box);
        }
        scene.insert(quad(rect(10, 10, 20, 20), Hsla{0.3f, 1, 0.5f, 0.5f}));
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return surface().read_pixels();
    };
    const auto split = draw(true);
    const auto whole = draw(false);
    int differing = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differing += std::abs(split[i] - whole[i]) > 1;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, AFreedAtlasTextureSkipsOnlyItsBatch) {
    auto tile = atlas->get_or_insert_with(uikit::RenderGlyphParams{}, [] {
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(
            uikit::GlyphImage{{4, 4}, std::vector<std::uint8_t>(16, 255)});
    });
    ASSERT_TRUE(tile && *tile);
    Scene scene;
    scene.clear({64, 64});
    scene.insert(quad(rect(0, 0, 16, 16), red));
    MonochromeSprite glyph;
    glyph.tile = **tile;
    glyph.bounds = rect(32, 0, 8, 8);
    glyph.content_mask = everything;
    glyph.color = black;
    scene.insert(glyph);
    scene.finish();
    atlas->remove(uikit::RenderGlyphParams{});

    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->last_frame().draws, std::vector<std::string>{"plain_quads"});
    EXPECT_TRUE(renderer->atlas_bind_groups().empty());
    expect_near(at(8, 8), {255, 0, 0, 255}, "quad");
}

// A window that recovers after another one made the new context lets go of its objects
// on the lost one while the new one is current; the same small names there are others'.
TEST_F(FrameTest, ARendererLetGoWhileAnotherContextIsCurrentLeavesThatContextsObjectsAlone) {
    auto instance = EglInstance::surfaceless();
    ASSERT_TRUE(instance) << instance.error();
    FboSurface probe;
    auto other = new_gpu_context(*instance, probe, {}, false);
    ASSERT_TRUE(other) << other.error().full_text();
    ASSERT_TRUE(other->device->is_current());
    ASSERT_FALSE(context->device->is_current());
    std::array<GLuint, 24> buffers{}, textures{}, programs{};
    glGenBuffers(24, buffers.data());
    glGenTextures(24, textures.data());
    for (std::size_t i = 0; i < 24; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        programs[i] = glCreateProgram();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    renderer.reset();
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_TRUE(glIsBuffer(buffers[i])) << "buffer " << buffers[i];
        EXPECT_TRUE(glIsTexture(textures[i])) << "texture " << textures[i];
        EXPECT_TRUE(glIsProgram(programs[i])) << "program " << programs[i];
    }
}

TEST_F(FrameTest, AcquireOutcomes) {
    struct Case {
        AcquireStatus status;
        int configures, releases;
    } cases[] = {
        {AcquireStatus::Suboptimal, 1, 1}, {AcquireStatus::Timeout, 0, 0}, {AcquireStatus::Occluded, 0, 0},
        {AcquireStatus::Outdated, 1, 0},   {AcquireStatus::Lost, 1, 0},
    };
    for (const Case& c : cases) {
        int configures = surface().configure_count(), releases = surface().released();
        surface().inject_acquire(c.status);
        EXPECT_FALSE(renderer->draw_frame(empty_scene())) << static_cast<int>(c.status);
        EXPECT_EQ(surface().configure_count() - configures, c.configures) << static_cast<int>(c.status);
        EXPECT_EQ(surface().released() - releases, c.releases) << static_cast<int>(c.status);
        EXPECT_TRUE(renderer->draw_frame(empty_scene())) << "the next call draws";
    }

    log::ScopedLogCapture capture;
    surface().inject_acquire(AcquireStatus::Validation);
    EXPECT_FALSE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(capture.contains("GPU error during frame (failure 1 of 10): Surface texture validation error",
                                 "uikit::renderer"));
}

TEST_F(FrameTest, RepeatedGpuErrorsRecoverOnTheSixth) {
    ASSERT_TRUE(atlas->get_or_insert_with(uikit::RenderGlyphParams{}, [] {
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(uikit::GlyphImage{{1, 1}, {1}});
    }));
    ASSERT_TRUE(renderer->draw_frame(empty_scene()));
    log::ScopedLogCapture capture;
    for (int failure = 1; failure <= 5; ++failure) {
        context->error_state->record_error("boom");
        EXPECT_TRUE(renderer->draw_frame(empty_scene())) << failure;
        EXPECT_TRUE(capture.contains(fmt::format("GPU error during frame (failure {} of 10): boom", failure)));
    }
    EXPECT_EQ(atlas->texture_count(AtlasTextureKind::Monochrome), 1u);
    context->error_state->record_error("boom");
    EXPECT_FALSE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(capture.contains("GPU error during frame (failure 6 of 10): boom"));
    EXPECT_EQ(atlas->texture_count(AtlasTextureKind::Monochrome), 0u);
    EXPECT_EQ(renderer->resources()->path_intermediate_texture, 0u);
    EXPECT_TRUE(renderer->needs_redraw());

    capture.clear();
    context->error_state->record_error("boom");
    EXPECT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(capture.contains("GPU error during frame (failure 1 of 10): boom"));
    capture.clear();
    EXPECT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_FALSE(capture.contains("GPU error during frame")) << "an unchanged count adds nothing";
    EXPECT_EQ(renderer->consecutive_gpu_errors, 0u);
}

TEST_F(FrameTest, AnOpaqueBackdropOverTheWholeTargetIsTheClearColour) {
    const Hsla slate{0.58f, 0.4f, 0.7f, 1};
    auto draw = [&](std::vector<Quad> quads) {
        Scene scene;
        scene.clear({64, 64});
        for (const Quad& q : quads) scene.insert(q);
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return renderer->last_frame().draws;
    };
    // The program's own colour: the same quad one pixel short of the bottom edge.
    EXPECT_EQ(draw({quad(rect(0, 0, 64, 63), slate)}), std::vector<std::string>{"plain_quads"});
    const std::array<int, 4> shaded = at(40, 40);

    EXPECT_EQ(draw({quad(everything, slate), quad(rect(0, 0, 16, 16), red)}), std::vector<std::string>{"plain_quads"})
        << "one draw, for the red quad alone";
    EXPECT_EQ(at(40, 40), shaded) << "the clear gives the colour the program gives";
    expect_near(at(8, 8), {255, 0, 0, 255}, "the quad above the backdrop");
    EXPECT_TRUE(draw({quad(everything, slate)}).empty());
    EXPECT_EQ(at(63, 63), shaded);

    // Whatever the program would draw differently stays with the program.
    Quad rounded = quad(everything, slate);
    rounded.corner_radii = {8, 8, 8, 8};
    Quad bordered = quad(everything, slate);
    bordered.border_widths = {0, 2, 0, 0};
    Quad translucent = quad(everything, {0.58f, 0.4f, 0.7f, 0.5f});
    Quad clipped = quad(everything, slate);
    clipped.content_mask = rect(0, 0, 64, 32);
    for (const Quad& q : {rounded, bordered}) EXPECT_EQ(draw({q}), std::vector<std::string>{"solid_quads"});
    for (const Quad& q : {translucent, clipped}) EXPECT_EQ(draw({q}), std::vector<std::string>{"plain_quads"});
    EXPECT_EQ(at(0, 40), (std::array<int, 4>{0, 0, 0, 0})) << "below the clipped quad's mask";
}

// Quads of one colour without corners or borders take a program of their own, which must
// give every pixel what the full quad program gives it.
TEST_F(FrameTest, PlainQuadsGetTheColoursOfTheFullProgramInTheScenesOrder) {
    auto draw = [&](float radius) {
        Quad below = quad(rect(4, 4, 40, 30), {0.58f, 0.4f, 0.7f, 1});
        Quad translucent = quad(rect(20.25f, 10.75f, 30, 40), {0, 1, 0.5f, 0.5f});
        translucent.content_mask = rect(0, 0, 40.3f, 44.6f);
        Quad cut = quad(rect(30, 2, 20, 20), blue);
        cut.content_mask = rect(34.2f, 6.7f, 4.4f, 100);
        Quad outside = quad(rect(50, 50, 10, 10), black);
        outside.content_mask = rect(0, 0, 8, 8);
        // A mask whose sides run through pixel centres keeps those pixels.
        Quad centred = quad(rect(2, 40, 30, 20), red);
        centred.content_mask = rect(6.5f, 44.5f, 10, 10);
        Scene scene;
        scene.clear({64, 64});
        for (Quad q : {below, translucent, cut, outside, centred}) {
            q.corner_radii = {radius, radius, radius, radius};
            scene.insert(q);
        }
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{renderer->last_frame().draws, surface().read_pixels()};
    };
    // A radius far below a pixel keeps every pixel of the full program's square quad.
    const auto [full_draws, full] = draw(0.001f);
    const auto [plain_draws, plain] = draw(0);
    EXPECT_EQ(full_draws, std::vector<std::string>{"solid_quads"});
    EXPECT_EQ(plain_draws, std::vector<std::string>{"plain_quads"});
    ASSERT_EQ(plain.size(), full.size());
    int differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) differing += std::abs(plain[i] - full[i]) > 1;
    EXPECT_EQ(differing, 0);

    // Runs of each kind in one batch keep their order: the plain quad lies over the round one.
    Quad round = quad(rect(0, 0, 32, 32), red);
    round.corner_radii = {8, 8, 8, 8};
    Scene mixed;
    mixed.clear({64, 64});
    mixed.insert(round);
    mixed.insert(quad(rect(8, 8, 16, 16), blue));
    mixed.insert(round);
    mixed.finish();
    ASSERT_TRUE(renderer->draw_frame(mixed));
    EXPECT_EQ(renderer->last_frame().draws, (std::vector<std::string>{"solid_quads", "plain_quads", "solid_quads"}));
    expect_near(at(16, 16), {255, 0, 0, 255}, "the last round quad over both");
}

// Rounded or bordered quads of one colour with solid borders take the full program without
// its gradients and dashes, which must give every pixel what the full program gives it: a
// dashed border of no colour, which only the full program draws, leaves the same pixels as
// a solid one. A gradient or a dashed border stays in the full program.
TEST_F(FrameTest, RoundedQuadsOfOneColourGetThePixelsOfTheFullProgram) {
    auto draw = [&](BorderStyle style, float border_alpha) {
        Scene scene;
        scene.clear({64, 64});
        scene.insert(quad(rect(2, 2, 60, 60), {0.1f, 0.5f, 0.8f, 1}));
        const struct {
            Bounds bounds;
            float radius;
            Edges borders;
            Hsla fill;
        } looks[] = {
            {rect(4.25f, 3.5f, 26, 18), 6, {1, 1, 1, 1}, {0.58f, 0.4f, 0.7f, 1}},
            {rect(33.6f, 4, 27, 20.3f), 9.5f, {0, 2, 3, 0.5f}, {0, 1, 0.5f, 0.6f}},
            {rect(5, 26.75f, 22, 30), 0, {2, 2, 2, 2}, {0.3f, 0.8f, 0.4f, 0.9f}},
            {rect(31, 29, 30, 30), 15, {0, 0, 0, 0}, {0.9f, 0.7f, 0.6f, 1}},
        };
        for (const auto& look : looks) {
            Quad q = quad(look.bounds, look.fill);
            q.corner_radii = {look.radius, look.radius, look.radius, look.radius};
            q.border_widths = look.borders;
            q.border_color = {0.7f, 0.9f, 0.2f, border_alpha};
            q.border_style = style;
            scene.insert(q);
        }
        scene.finish();
        EXPECT_TRUE(renderer->draw_frame(scene));
        return std::pair{renderer->last_frame().draws, surface().read_pixels()};
    };
    // The solid one first: a first frame with a dashed border draws all its quads with the
    // full program.
    const auto [solid_draws, solid] = draw(BorderStyle::Solid, 0);
    const auto [full_draws, full] = draw(BorderStyle::Dashed, 0);
    EXPECT_EQ(full_draws, (std::vector<std::string>{"plain_quads", "quads"}));
    EXPECT_EQ(solid_draws, (std::vector<std::string>{"plain_quads", "solid_quads"}));
    ASSERT_EQ(solid.size(), full.size());
    std::size_t differing = 0, shaded = 0;
    for (std::size_t i = 0; i < solid.size(); ++i) {
        differing += solid[i] != full[i];
        shaded += i % 4 == 0 && full[i] != 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(shaded, 2000u) << "the quads' pixels were compared";
    // A visible solid border is drawn by the solid program too.
    EXPECT_EQ(draw(BorderStyle::Solid, 0.8f).first, (std::vector<std::string>{"plain_quads", "solid_quads"}));
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

// A path's slanted edge is smoothed by its samples, which are averaged where the path is
// composited: a pixel the edge halves comes out about half covered.
TEST_F(FrameTest, PathEdgesAreSmoothedByTheirSamples) {
    if (renderer->resources()->path_sample_count < 2) GTEST_SKIP() << "no multisampled targets here";
    Scene scene;
    scene.clear({64, 64});
    Path p;
    p.bounds = rect(0, 0, 40, 40);
    p.content_mask = everything;
    p.color = Background::solid_color(blue);
    auto v = [](float x, float y) {
        PathVertex pv;
        pv.xy_position = {x, y};
        pv.st_position = {0, 1};
        pv.content_mask = everything;
        return pv;
    };
    scene.insert(p, std::vector<PathVertex>{v(0, 0), v(40, 0), v(0, 40)});
    scene.finish();
    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->last_frame().draws.back(), "multisampled_paths");
    expect_near(at(5, 5), {0, 0, 255, 255}, "inside");
    expect_near(at(30, 30), {0, 0, 0, 0}, "outside");
    const auto edge = at(19, 20);  // its centre lies on the edge
    EXPECT_GT(edge[3], 60);
    EXPECT_LT(edge[3], 200);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, TargetSizeAndPathTextures) {
    ASSERT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_EQ(renderer->path_textures_made(), 0) << "a frame without paths needs none";
    Scene with_path;
    with_path.clear({64, 64});
    rect_path(with_path, rect(0, 0, 8, 8), blue);
    with_path.finish();
    ASSERT_TRUE(renderer->draw_frame(with_path));
    EXPECT_EQ(renderer->path_textures_made(), 1);
    ASSERT_TRUE(renderer->draw_frame(with_path));
    EXPECT_EQ(renderer->path_textures_made(), 1) << "an unchanged size reuses them";
    renderer->resize_surface(32, 48);
    ASSERT_TRUE(renderer->draw_frame(with_path));
    ASSERT_TRUE(renderer->draw_frame(with_path));
    EXPECT_EQ(renderer->path_textures_made(), 2);
    EXPECT_EQ(renderer->resources()->path_msaa_texture != 0, renderer->resources()->path_sample_count >= 2);

    ASSERT_TRUE(atlas->get_or_insert_with(uikit::RenderGlyphParams{}, [] {
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(uikit::GlyphImage{{1, 1}, {1}});
    }));
    log::ScopedLogCapture capture;
    surface().override_texture_size(0, 600);
    int released = surface().released();
    EXPECT_FALSE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(capture.contains("invalid render target size: Size { 0 × 600 }", "uikit::renderer"));
    EXPECT_EQ(atlas->pending_uploads().size(), 1u) << "the atlas is not touched";
    EXPECT_EQ(surface().released() - released, 1);
    const std::int64_t too_wide = renderer->max_texture_size() + 1;
    surface().override_texture_size(too_wide, 10);
    EXPECT_FALSE(renderer->draw_frame(empty_scene()));
    EXPECT_TRUE(
        capture.contains(fmt::format("render target size Size {{ {} × 10 }} exceeds maximum texture dimension {}",
                                     too_wide, renderer->max_texture_size())));
}

TEST_F(FrameTest, InstanceRegionsGrowOnlyForTheRegionThatDoesNotFit) {
    Scene scene;
    scene.clear({64, 64});
    scene.insert(quad(rect(0, 0, 16, 16), red));
    scene.finish();
    ASSERT_TRUE(renderer->draw_frame(scene));
    GpuResources& r = *renderer->resources();
    const std::uint64_t alignment = std::max<std::uint64_t>(r.storage_buffer_alignment, 1);
    auto regions = renderer->last_frame().regions;
    EXPECT_EQ(regions[0].size, 160u);
    EXPECT_EQ(regions[1].offset % alignment, 0u);
    EXPECT_GE(regions[1].offset, 160u);
    const std::uint64_t end = regions[5].offset + regions[5].size;

    r.instance_capacity = end;  // exactly enough after the alignment rounding
    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->last_frame().regions[5].offset, regions[5].offset);
    EXPECT_EQ(r.instance_capacity, end);

    r.instance_capacity = end - 1;  // one byte short: only the last region moves
    unsigned old_buffer = r.instance_buffer;
    ASSERT_TRUE(renderer->draw_frame(scene));
    auto grown = renderer->last_frame().regions;
    EXPECT_EQ(grown[4].buffer, old_buffer);
    EXPECT_NE(grown[5].buffer, old_buffer);
    EXPECT_EQ(grown[5].offset, 0u);
    EXPECT_EQ(r.instance_capacity, 2 * (end - 1)) << "twice the old capacity, above the need";
    const std::uint64_t capacity = r.instance_capacity;
    ASSERT_TRUE(renderer->draw_frame(empty_scene()));
    EXPECT_EQ(r.instance_capacity, capacity) << "the capacity never shrinks";
    expect_near(at(8, 8), {0, 0, 0, 0}, "empty frame");
    ASSERT_TRUE(renderer->draw_frame(scene));
    expect_near(at(8, 8), {255, 0, 0, 255}, "quad from the grown buffer");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, AFrameLargerThanTheStartingBufferDrawsEveryRecord) {
    GpuResources& r = *renderer->resources();
    ASSERT_EQ(r.instance_capacity, initial_instance_bytes);
    // A chequer of 2 × 2 quads over the whole target: more records than the buffer holds.
    Scene scene;
    scene.clear({64, 64});
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 32; ++column)
            scene.insert(quad(rect(2.0f * column, 2.0f * row, 2, 2), (row + column) % 2 ? red : blue));
    scene.finish();
    ASSERT_GT(scene.quads().size() * sizeof(Quad), initial_instance_bytes);
    for (int frame = 0; frame < 2; ++frame) {  // growing, then in the grown buffer
        ASSERT_TRUE(renderer->draw_frame(scene));
        EXPECT_GT(r.instance_capacity, initial_instance_bytes);
        for (auto [x, y] : {std::pair{1, 1}, {3, 1}, {33, 31}, {60, 62}, {62, 62}}) {
            const bool is_red = (x / 2 + y / 2) % 2 != 0;
            expect_near(at(x, y), is_red ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 0, 255, 255},
                        fmt::format("frame {} at {}, {}", frame, x, y).c_str());
        }
    }
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, AnOversizedSceneFailsWithItsCounts) {
    GpuResources& r = *renderer->resources();
    r.instance_capacity = 1024;
    r.max_instance_bytes = 1024;
    Scene scene;
    scene.clear({64, 64});
    for (int i = 0; i < 10; ++i) scene.insert(quad(rect(static_cast<float>(i), 0, 4, 4), red));
    scene.finish();
    log::ScopedLogCapture capture;
    int released = surface().released(), presented = surface().presented();
    EXPECT_FALSE(renderer->draw_frame(scene));
    EXPECT_TRUE(
        capture.contains("scene too large: 0 paths, 0 shadows, 10 quads, 0 underlines, 0 monochrome sprites, "
                         "0 subpixel sprites, 0 polychrome sprites: instance data needs 1600 bytes, above "
                         "the maximum of 1024",
                         "uikit::renderer"));
    EXPECT_EQ(surface().released() - released, 1);
    EXPECT_EQ(surface().presented(), presented);
}

TEST_F(FrameTest, NineAtlasTexturesGetNineBindGroups) {
    Scene scene;
    scene.clear({64, 64});
    for (std::uint32_t i = 0; i < 9; ++i) {
        uikit::RenderGlyphParams key;
        key.glyph_id = i;
        auto tile = atlas->get_or_insert_with(key, [] {
            return std::expected<std::optional<uikit::GlyphImage>, std::string>(
                uikit::GlyphImage{{1024, 1024}, std::vector<std::uint8_t>(1024 * 1024, 255)});
        });
        ASSERT_TRUE(tile && *tile);
        MonochromeSprite glyph;
        glyph.tile = **tile;
        glyph.bounds = rect(static_cast<float>(i) * 7, 0, 6, 6);
        glyph.content_mask = everything;
        glyph.color = black;
        scene.insert(glyph);
    }
    scene.finish();
    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->atlas_bind_groups().size(), 9u);
    EXPECT_EQ(renderer->last_frame().draws.size(), 9u);
    expect_near(at(59, 3), {0, 0, 0, 255}, "the ninth glyph");
}

TEST_F(FrameTest, SubpixelSpritesWithoutDualSourceDrawAsCoverage) {
    renderer->resources()->pipelines.subpixel_sprites.reset();
    uikit::RenderGlyphParams key;
    key.subpixel_rendering = true;
    auto tile = atlas->get_or_insert_with(key, [] {
        return std::expected<std::optional<uikit::GlyphImage>, std::string>(
            uikit::GlyphImage{{4, 4}, std::vector<std::uint8_t>(64, 255)});
    });
    ASSERT_TRUE(tile && *tile);
    Scene scene;
    scene.clear({64, 64});
    SubpixelSprite glyph;
    glyph.tile = **tile;
    glyph.bounds = rect(0, 0, 8, 8);
    glyph.content_mask = everything;
    glyph.color = black;
    scene.insert(glyph);
    scene.finish();
    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->last_frame().draws, std::vector<std::string>{"mono_sprites"});
    expect_near(at(4, 4), {0, 0, 0, 255}, "coverage glyph");
}

TEST_F(FrameTest, OneSampleRasterisesPathsWithoutMsaa) {
    renderer->resources()->path_sample_count = 1;
    renderer->clear_path_textures();
    Scene scene;
    scene.clear({64, 64});
    rect_path(scene, rect(4, 4, 8, 8), blue);
    scene.finish();
    ASSERT_TRUE(renderer->draw_frame(scene));
    EXPECT_EQ(renderer->resources()->path_msaa_texture, 0u);
    expect_near(at(8, 8), {0, 0, 255, 255}, "path");
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(FrameTest, DescribesTheAdapter) {
    auto description = renderer->adapter_description();
    ASSERT_TRUE(description);
    EXPECT_FALSE(description->name.empty());
    EXPECT_EQ(description->is_software, renderer->resources()->adapter_info.device_type == DeviceType::Cpu);
}

}  // namespace
