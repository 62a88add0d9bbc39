/*
 * Builds the full set of render pipelines on a surfaceless EGL context and checks their programs,
 * layouts, topologies and blend states without drawing anything. The fixture makes a new GPU
 * context for a test, and problems met while creating pipelines are read from its error state
 * afterwards. The last test requests its own device instead, because it needs one without
 * dual-source blending.
 */
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include "core/log.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/pipelines.h"

namespace {

using namespace quillon::renderer;
using quillon::log::ScopedLogCapture;

struct GlFixture : ::testing::Test {
    void SetUp() override {
        auto instance = EglInstance::surfaceless();
        // A fatal failure here ends SetUp before the pointer is used, and GoogleTest then skips
        // the test body.
        ASSERT_TRUE(instance) << instance.error();
        FboSurface surface;
        auto made = new_gpu_context(*instance, surface, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::move(*made);
    }
    GpuContext context;
};

using Pipelines = GlFixture;

TEST_F(Pipelines, AllNineLinkOnTheSoftwareRasteriser) {
    auto layouts = create_bind_group_layouts();
    RenderPipelines p =
        create_render_pipelines(*context.device, layouts, TextureFormat::Rgba8Unorm, AlphaMode::PreMultiplied, 4, true);
    // Taken after creation, since GL errors are collected in the shared error state and not
    // returned by the call.
    auto snapshot = context.error_state->snapshot();
    EXPECT_EQ(snapshot.error_count, 0u) << snapshot.last_error.value_or("");
    // The subpixel pipeline is optional, so this must hold before it is dereferenced in the list
    // below.
    ASSERT_TRUE(p.subpixel_sprites);
    for (const RenderPipeline* pipeline : {&p.quads, &p.shadows, &p.path_rasterization, &p.paths, &p.underlines,
                                           &p.mono_sprites, &*p.subpixel_sprites, &p.poly_sprites, &p.surfaces}) {
        // Zero is GL's name for no program.
        EXPECT_NE(pipeline->program(), 0u) << pipeline->label();
        EXPECT_EQ(pipeline->layout_label(), pipeline->label() + "_layout");
    }
    // The 4 passed in is the sample count for rasterizing paths; the pipeline that draws the
    // finished paths stays at one sample.
    EXPECT_EQ(p.path_rasterization.sample_count(), 4u);
    EXPECT_EQ(p.paths.sample_count(), 1u);
    EXPECT_EQ(p.path_rasterization.topology(), Topology::TriangleList);
    EXPECT_EQ(p.quads.topology(), Topology::TriangleList);
    EXPECT_EQ(p.surfaces.topology(), Topology::TriangleStrip);
    EXPECT_EQ(p.paths.bind_group_layouts(),
              (std::vector<std::string>{"globals_layout", "instances_layout", "texture_layout"}));
    EXPECT_EQ(p.surfaces.bind_group_layouts(), (std::vector<std::string>{"globals_layout", "surfaces_layout"}));
}

TEST_F(Pipelines, BlendFollowsTheAlphaMode) {
    auto layouts = create_bind_group_layouts();
    // The first form adds the source colour as it is, for colours already multiplied by alpha; the
    // second multiplies by alpha while blending. Both keep one minus alpha of the destination.
    const BlendComponent one_over{BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
    const BlendComponent alpha_over{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha};
    struct Case {
        AlphaMode mode;
        BlendComponent quad_color;
    };
    for (Case c : {Case{AlphaMode::PreMultiplied, one_over}, Case{AlphaMode::Opaque, alpha_over},
                   Case{AlphaMode::Inherit, alpha_over}, Case{AlphaMode::PostMultiplied, alpha_over}}) {
        RenderPipelines p =
            create_render_pipelines(*context.device, layouts, TextureFormat::Rgba8Unorm, c.mode, 1, true);
        for (const RenderPipeline* standard :
             {&p.quads, &p.shadows, &p.underlines, &p.mono_sprites, &p.poly_sprites, &p.surfaces}) {
            EXPECT_EQ(standard->blend().color, c.quad_color) << standard->label();
            EXPECT_EQ(standard->blend().alpha, one_over);
            EXPECT_TRUE(standard->blend().write_alpha);
        }
        // Does not vary with the alpha mode, unlike the pipelines in the loop above.
        EXPECT_EQ(p.paths.blend(), premultiplied_blend());
        EXPECT_EQ(p.path_rasterization.blend().color, one_over);
        const BlendState& dual = p.subpixel_sprites->blend();
        // The factors come from the shader's second output, which gives red, green and blue a
        // coverage of their own. Destination alpha is not written.
        EXPECT_EQ(dual.color, (BlendComponent{BlendFactor::Src1, BlendFactor::OneMinusSrc1}));
        EXPECT_EQ(dual.alpha, one_over);
        EXPECT_FALSE(dual.write_alpha);
    }
}

TEST(PipelinesWithoutDualSource, FlagWithoutTheFeatureFallsBackToMono) {
    auto instance = EglInstance::surfaceless();
    ASSERT_TRUE(instance);
    auto adapters = (*instance)->enumerate_adapters();
    ASSERT_EQ(adapters.size(), 1u);
    // The device lacks the feature, while the last argument below still asks for it.
    auto device = adapters[0]->request_device({.label = "test", .dual_source_blending = false});
    ASSERT_TRUE(device) << device.error();
    ScopedLogCapture log;
    RenderPipelines p = create_render_pipelines(**device, create_bind_group_layouts(), TextureFormat::Rgba8Unorm,
                                                AlphaMode::Opaque, 1, true);
    EXPECT_FALSE(p.subpixel_sprites);
    EXPECT_NE(p.mono_sprites.program(), 0u);
    int bug_lines = 0;
    for (auto& r : log.records())
        if (r.message.starts_with("BUG: dual_source_blending flag is true but device does not have "
                                  "DUAL_SOURCE_BLENDING enabled (device features: Features()). Falling back to mono "
                                  "text rendering.")) {
            ++bug_lines;
            EXPECT_EQ(r.level, quillon::log::Level::Error);
        }
    // Exactly one report is expected; other captured records are ignored.
    EXPECT_EQ(bug_lines, 1);
}

}  // namespace
