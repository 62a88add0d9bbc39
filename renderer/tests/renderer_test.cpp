#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include "core/log.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/renderer.h"

namespace {

using namespace quillon::renderer;
using quillon::log::ScopedLogCapture;

struct RendererCreation : ::testing::Test {
    void SetUp() override {
        // A gamma value inherited from the shell would otherwise reach the renderer's glyph
        // tuning.
        unsetenv("UIKIT_GLYPH_GAMMA");
        auto instance = EglInstance::surfaceless();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use context
        // and slot without checking them.
        ASSERT_TRUE(instance) << instance.error();
        // Needed only while the context is made; each renderer later gets a surface of its own.
        FboSurface probe;
        auto made = new_gpu_context(*instance, probe, {}, false);
        ASSERT_TRUE(made) << made.error().full_text();
        context = std::make_shared<GpuContext>(std::move(*made));
        // The slot holds the same shared context that make passes separately, so both arguments
        // name one device.
        slot = std::make_shared<GpuContextSlot>(GpuContextSlot{context});
    }

    // Takes ownership of the surface and returns the error instead of asserting, so failure tests
    // can inspect it. Set capabilities before the call; afterwards the surface is reached through
    // fbo.
    std::expected<std::unique_ptr<GpuRenderer>, GpuError> make(std::unique_ptr<FboSurface> surface,
                                                               RendererConfig config) {
        return new_renderer(slot, context, std::move(surface), config, std::nullopt, nullptr);
    }

    static RendererConfig config(std::uint32_t width, std::uint32_t height, bool transparent = false,
                                 std::optional<PresentMode> preferred = std::nullopt) {
        RendererConfig c;
        c.preferred_present_mode = preferred;
        c.width = width;
        c.height = height;
        c.transparent = transparent;
        return c;
    }

    // The cast is unchecked. It holds because make accepts nothing but an FboSurface.
    static FboSurface& fbo(GpuRenderer& renderer) { return static_cast<FboSurface&>(*renderer.surface()); }

    std::shared_ptr<GpuContext> context;
    std::shared_ptr<GpuContextSlot> slot;
};

TEST_F(RendererCreation, ConfiguresTheSurfaceAndMakesTheDeviceObjects) {
    auto renderer = make(std::make_unique<FboSurface>(), config(200, 120, true));
    ASSERT_TRUE(renderer) << renderer.error().message;
    GpuRenderer& r = **renderer;
    const SurfaceConfig& config = r.surface_config();
    // This surface's own capabilities lead to Rgba8Unorm, and the transparent request leads to
    // PreMultiplied; the opaque mode is kept beside it for a later switch.
    EXPECT_EQ(config.format, TextureFormat::Rgba8Unorm);
    EXPECT_EQ(config.alpha_mode, AlphaMode::PreMultiplied);
    EXPECT_EQ(r.opaque_alpha_mode(), AlphaMode::Opaque);
    EXPECT_EQ(config.present_mode, PresentMode::Fifo);
    EXPECT_EQ(config.desired_maximum_frame_latency, 2u);
    ASSERT_TRUE(fbo(r).config());
    // The configuration the renderer remembers must be the one the surface was really given.
    EXPECT_EQ(*fbo(r).config(), config);

    const GpuResources& res = *r.resources();
    // Expected values are computed from the device's own limits, since alignments and maximum
    // sizes differ between drivers.
    Limits limits = context->device->limits();
    GlobalsLayout expected = globals_layout(limits.min_uniform_buffer_offset_alignment);
    EXPECT_EQ(res.path_globals_offset, expected.path_globals_offset);
    EXPECT_EQ(res.gamma_offset, expected.gamma_offset);
    // GL rejects a uniform buffer range whose offset is not a multiple of this alignment.
    EXPECT_EQ(res.path_globals_offset % limits.min_uniform_buffer_offset_alignment, 0u);
    EXPECT_EQ(res.instance_capacity, initial_instance_capacity(limits));
    EXPECT_LE(res.instance_capacity, 2097152u);
    EXPECT_EQ(res.storage_buffer_alignment, limits.min_storage_buffer_offset_alignment);
    // Asks GL for the allocated size, so the recorded capacity is compared with the real buffer
    // and not just with the formula.
    GLint64 size = 0;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, res.instance_buffer);
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(static_cast<std::uint64_t>(size), res.instance_capacity);
    EXPECT_EQ(res.path_sample_count, 4u);  // llvmpipe offers 4-sample targets
    // The bind groups must carry the same offsets as the layout, or shaders would read another
    // region of the shared buffer.
    EXPECT_EQ(res.globals_bind_group.gamma.offset, res.gamma_offset);
    EXPECT_EQ(res.path_globals_bind_group.globals.offset, res.path_globals_offset);
    // GL never uses 0 as the name of a program, so nonzero means one was created.
    EXPECT_NE(res.pipelines.quads.program(), 0u);
    EXPECT_TRUE(res.pipelines.subpixel_sprites);
    EXPECT_EQ(res.adapter_info.backend, Backend::Gl);
    EXPECT_FALSE(r.is_bgr());
    EXPECT_FALSE(r.needs_redraw());
    // Renderer and context share one error state object, so the count checked next covers errors
    // reported through either.
    EXPECT_EQ(r.error_state(), context->error_state);
    EXPECT_EQ(context->error_state->error_count(), 0u) << context->error_state->snapshot().last_error.value_or("");
}

TEST_F(RendererCreation, SyntheticCapabilitiesDecideFormatAndModes) {
    auto surface = std::make_unique<FboSurface>();
    // Neither requested mode is listed: Mailbox falls back to Fifo, and PreMultiplied, wanted
    // because transparent is true, falls back to Inherit. Bgra8Unorm is taken from the end of the
    // format list.
    surface->set_capabilities({{TextureFormat::Bgra8UnormSrgb, TextureFormat::Rgba16Float, TextureFormat::Bgra8Unorm},
                               {PresentMode::Fifo, PresentMode::Immediate},
                               {AlphaMode::Opaque, AlphaMode::Inherit}});
    auto renderer = make(std::move(surface), config(10, 10, true, PresentMode::Mailbox));
    ASSERT_TRUE(renderer);
    EXPECT_EQ((*renderer)->surface_config().format, TextureFormat::Bgra8Unorm);
    EXPECT_EQ((*renderer)->surface_config().present_mode, PresentMode::Fifo);
    EXPECT_EQ((*renderer)->surface_config().alpha_mode, AlphaMode::Inherit);
    EXPECT_EQ((*renderer)->transparent_alpha_mode(), AlphaMode::Inherit);

    auto wayland = make(std::make_unique<FboSurface>(FboSurface::Options{.has_alpha = true, .wayland = true}),
                        config(10, 10, false, PresentMode::Mailbox));
    ASSERT_TRUE(wayland);
    // Here the same Mailbox request is honoured, from the capabilities the surface reports itself
    // with the wayland option.
    EXPECT_EQ((*wayland)->surface_config().present_mode, PresentMode::Mailbox);
    EXPECT_EQ((*wayland)->surface_config().alpha_mode, AlphaMode::Opaque);
}

TEST_F(RendererCreation, EmptyCapabilityListsFail) {
    auto no_formats = std::make_unique<FboSurface>();
    // Only the format list is empty, so the error can come from nothing else; the second half does
    // the same for alpha modes.
    no_formats->set_capabilities({{}, {PresentMode::Fifo}, {AlphaMode::Opaque}});
    auto failed = make(std::move(no_formats), config(10, 10));
    ASSERT_FALSE(failed);
    std::string adapter = context->adapter->info().name;
    EXPECT_EQ(failed.error().message, "Surface reports no supported texture formats for adapter " + adapter);

    auto no_alpha = std::make_unique<FboSurface>();
    no_alpha->set_capabilities({{TextureFormat::Rgba8Unorm}, {PresentMode::Fifo}, {}});
    failed = make(std::move(no_alpha), config(10, 10));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Surface reports no supported alpha modes for adapter " + adapter);
}

TEST_F(RendererCreation, SizeIsClampedToTheTextureLimit) {
    ScopedLogCapture log;
    auto zero = make(std::make_unique<FboSurface>(), config(0, 0));
    ASSERT_TRUE(zero);
    EXPECT_EQ((*zero)->surface_config().width, 1u);
    EXPECT_EQ((*zero)->surface_config().height, 1u);
    EXPECT_FALSE(log.contains("exceeds maximum texture dimension"));

    std::uint32_t limit = context->device->limits().max_texture_dimension_2d;
    // The request is built from the driver's limit so that it is too wide on any device. With a
    // limit of 16384 it asks for 20000.
    auto wide = make(std::make_unique<FboSurface>(), config(limit + 3616, 100));
    ASSERT_TRUE(wide);
    EXPECT_EQ((*wide)->surface_config().width, limit);
    EXPECT_TRUE(
        log.contains(fmt::format("Requested surface size ({}, 100) exceeds maximum texture dimension {}. "
                                 "Clamping to ({}, 100).",
                                 limit + 3616, limit, limit)));
}

TEST_F(RendererCreation, ResizeToTheCurrentSizeChangesNothing) {
    auto made = make(std::make_unique<FboSurface>(), config(64, 32));
    ASSERT_TRUE(made);
    GpuRenderer& r = **made;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Plants a nonzero texture name, so that a resize which resets the intermediate texture can be
    // told from one that leaves it alone.
    r.resources()->path_intermediate_texture = texture;
    int configured = fbo(r).configure_count();

    r.resize_surface(64, 32);
    // An unchanged size must return early: no reconfiguration, and the size-dependent texture
    // stays.
    EXPECT_EQ(fbo(r).configure_count(), configured);
    EXPECT_EQ(r.resources()->path_intermediate_texture, texture);

    r.resize_surface(80, 40);
    // One resize configures the surface exactly once and clears the texture field, because the
    // texture belonged to the old size.
    EXPECT_EQ(fbo(r).configure_count(), configured + 1);
    EXPECT_EQ(fbo(r).config()->width, 80u);
    EXPECT_EQ(r.resources()->path_intermediate_texture, 0u);
    EXPECT_FALSE(glIsTexture(texture));

    // Without resources only the configuration changes; recovery builds at that size.
    r.drop_resources();
    r.resize_surface(90, 0);
    EXPECT_EQ(r.surface_config().width, 90u);
    // The clamp applies on this path too: height 0 is stored as 1.
    EXPECT_EQ(r.surface_config().height, 1u);
}

TEST_F(RendererCreation, TransparencySwitchRebuildsOnlyWhenTheModeChanges) {
    auto made = make(std::make_unique<FboSurface>(), config(16, 16, false));
    ASSERT_TRUE(made);
    GpuRenderer& r = **made;
    unsigned quads = r.resources()->pipelines.quads.program();
    int configured = fbo(r).configure_count();

    // Already opaque, so neither the pipelines nor the surface may be touched.
    r.update_transparency(false);
    EXPECT_EQ(r.resources()->pipelines.quads.program(), quads);
    EXPECT_EQ(fbo(r).configure_count(), configured);

    r.update_transparency(true);
    EXPECT_EQ(r.surface_config().alpha_mode, AlphaMode::PreMultiplied);
    // Blending depends on the alpha mode, so the pipelines have to follow it. GL may reuse a
    // deleted program's name, which makes the blend state a surer sign of the rebuild than the
    // program number.
    EXPECT_EQ(r.resources()->pipelines.quads.blend(), standard_blend(AlphaMode::PreMultiplied));
    EXPECT_EQ(fbo(r).configure_count(), configured + 1);

    // A surface whose two chosen modes are the same never rebuilds.
    auto single = std::make_unique<FboSurface>();
    // With PostMultiplied alone on offer, the opaque and transparent choices are both
    // PostMultiplied. Turning transparency on therefore changes no mode, and program and configure
    // count must stay as they were.
    single->set_capabilities({{TextureFormat::Rgba8Unorm}, {PresentMode::Fifo}, {AlphaMode::PostMultiplied}});
    auto post = make(std::move(single), config(16, 16));
    ASSERT_TRUE(post);
    unsigned program = (*post)->resources()->pipelines.quads.program();
    configured = fbo(**post).configure_count();
    (*post)->update_transparency(true);
    EXPECT_EQ((*post)->resources()->pipelines.quads.program(), program);
    EXPECT_EQ(fbo(**post).configure_count(), configured);
}

}  // namespace
