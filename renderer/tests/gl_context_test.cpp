/*
 * Runs new_gpu_context and EglDevice against a surfaceless EGL display, with an FboSurface
 * standing where a window's surface would be. Tests take a ready context from make_context, or
 * call new_gpu_context themselves when the selection log or a refusal is what they check. GL
 * errors are provoked by invalid calls on the context that creation leaves current, then read back
 * through an error scope or through the context's error_state. The expectations hold on a machine
 * whose single EGL adapter is llvmpipe.
 */
#include <gtest/gtest.h>

#include <GLES3/gl31.h>

#include "core/log.h"
#include "renderer/gpu/egl.h"

namespace {

using namespace quillon::renderer;
using quillon::log::ScopedLogCapture;

// Instance and surface are locals that end here, so callers go on with the context alone. The
// final false leaves recovery mode off, since recovery would refuse llvmpipe.
GpuContext make_context() {
    auto instance = EglInstance::surfaceless();
    EXPECT_TRUE(instance) << instance.error();
    FboSurface surface;
    auto context = new_gpu_context(*instance, surface, {}, false);
    EXPECT_TRUE(context) << context.error().full_text();
    return std::move(*context);
}

TEST(EglContext, LlvmpipeIsTheOneTrustedAdapter) {
    auto instance = EglInstance::surfaceless();
    ASSERT_TRUE(instance) << instance.error();
    FboSurface surface;
    ScopedLogCapture log;
    auto context = new_gpu_context(*instance, surface, {}, false);
    ASSERT_TRUE(context) << context.error().full_text();
    EXPECT_TRUE(log.contains("Found 1 GPU adapter(s):", "uikit::renderer"));
    EXPECT_TRUE(log.contains("backend=Gl, type=Cpu)"));
    EXPECT_TRUE(log.contains("Selected GPU (passed configuration test): llvmpipe"));
    // The only adapter is trusted: the surface was never configured as a test.
    EXPECT_EQ(surface.configure_count(), 0);
    EXPECT_EQ(context->backend, Backend::Gl);
    EXPECT_EQ(context->atlas_format, TextureFormat::Bgra8Unorm);
    EXPECT_TRUE(context->dual_source_blending);
    EXPECT_EQ(context->adapter->info().vendor, 0u);
    // The texture size is checked from below, the storage binding from above: 134217728 bytes is
    // 128 MiB, and a device reporting more than that fails.
    Limits limits = context->device->limits();
    EXPECT_GE(limits.max_texture_dimension_2d, 4096u);
    EXPECT_LE(limits.max_storage_buffer_binding_size, 134217728u);
}

TEST(EglContext, RecoveryRefusesTheSoftwareRasteriser) {
    auto instance = EglInstance::surfaceless();
    ASSERT_TRUE(instance);
    FboSurface surface;
    ScopedLogCapture log;
    auto context = new_gpu_context(*instance, surface, {}, true);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().message, "No GPU adapter found that can configure the display surface");
    EXPECT_TRUE(log.contains("Skipping software renderer: llvmpipe"));
}

TEST(EglContext, InvalidCallsAreCountedWithTheLastText) {
    GpuContext context = make_context();
    // 0x1234 is no capability glEnable knows, so GL raises GL_INVALID_ENUM. The count rises
    // without the test calling glGetError.
    glEnable(0x1234);
    auto one = context.error_state->snapshot();
    EXPECT_EQ(one.error_count, 1u);
    ASSERT_TRUE(one.last_error);
    EXPECT_NE(one.last_error->find("GL_INVALID_ENUM"), std::string::npos) << *one.last_error;

    // One error before and two here make three. glActiveTexture(0) is invalid because units start
    // at GL_TEXTURE0, and being last, its text replaces the earlier one.
    glEnable(0x1234);
    glActiveTexture(0);
    auto three = context.error_state->snapshot();
    EXPECT_EQ(three.error_count, 3u);
    EXPECT_NE(three.last_error->find("glActiveTexture"), std::string::npos) << *three.last_error;
    // GL holds its own error flags until glGetError reads them, whatever error_state has counted,
    // so they are drained here.
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST(EglContext, OutOfMemoryIsNamedPlainly) {
    GpuContext context = make_context();
    auto& device = static_cast<EglDevice&>(*context.device);
    // Messages are fed in by hand. The error is counted and reworded; the performance message is
    // neither counted nor kept as the last text.
    device.on_debug_message(0x824C /* GL_DEBUG_TYPE_ERROR */, "GL_OUT_OF_MEMORY in glBufferData");
    device.on_debug_message(0x8250 /* GL_DEBUG_TYPE_PERFORMANCE */, "slow path");
    auto snapshot = context.error_state->snapshot();
    EXPECT_EQ(snapshot.error_count, 1u);
    EXPECT_EQ(snapshot.last_error, "Out of Memory");
}

TEST(EglContext, TwoInstancesShareTheDisplaySafely) {
    auto first = EglInstance::surfaceless();
    ASSERT_TRUE(first);
    {
        auto second = EglInstance::surfaceless();
        ASSERT_TRUE(second);
        EXPECT_EQ((*first)->display(), (*second)->display());
    }
    // The second instance's end must not have terminated the shared display.
    EXPECT_EQ((*first)->enumerate_adapters().size(), 1u);
}

TEST(EglContext, ErrorScopeCatchesInsteadOfCounting) {
    GpuContext context = make_context();
    context.device->push_error_scope();
    // With a scope open the error belongs to the scope: pop returns it and the context's count
    // stays at 0.
    glEnable(0x1234);
    auto caught = context.device->pop_error_scope();
    ASSERT_TRUE(caught);
    EXPECT_EQ(context.error_state->error_count(), 0u);
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST(EglContext, ResetSetsDeviceLostButReleaseDoesNot) {
    GpuContext context = make_context();
    auto& device = static_cast<EglDevice&>(*context.device);
    EXPECT_FALSE(device.poll_device_lost());
    ScopedLogCapture log;
    device.inject_reset_for_testing();
    EXPECT_TRUE(device.poll_device_lost());
    EXPECT_TRUE(context.error_state->device_lost());
    EXPECT_TRUE(log.contains("OpenGL ES device lost: reason=Unknown"));

    GpuContext other = make_context();
    // Without this clear, the loss logged for the first device would fail the check below.
    log.clear();
    static_cast<EglDevice&>(*other.device).destroy();
    // Tearing a device down is no loss and no error.
    EXPECT_FALSE(log.contains("device lost"));
    // Levels greater than Warn are the less severe ones, so a warning or an error from the
    // teardown fails here.
    for (const quillon::log::CapturedRecord& record : log.records())
        EXPECT_GT(record.level, quillon::log::Level::Warn) << record.message;
    EXPECT_FALSE(other.error_state->device_lost());
}

TEST(EglContext, SurfaceCapabilitiesFollowTheConfig) {
    GpuContext context = make_context();
    // With both flags off each list has one entry. With both on, PreMultiplied and Mailbox are
    // added after the first entries; the vector comparison fixes that order too.
    FboSurface opaque({.has_alpha = false, .wayland = false});
    auto caps = opaque.capabilities(*context.adapter);
    EXPECT_EQ(caps.formats, std::vector{TextureFormat::Rgba8Unorm});
    EXPECT_EQ(caps.alpha_modes, std::vector{AlphaMode::Opaque});
    EXPECT_EQ(caps.present_modes, std::vector{PresentMode::Fifo});
    FboSurface wayland({.has_alpha = true, .wayland = true});
    caps = wayland.capabilities(*context.adapter);
    EXPECT_EQ(caps.alpha_modes, (std::vector{AlphaMode::Opaque, AlphaMode::PreMultiplied}));
    EXPECT_EQ(caps.present_modes, (std::vector{PresentMode::Fifo, PresentMode::Mailbox}));
    EXPECT_TRUE(check_surface_compatible(*context.adapter, wayland));
}

}  // namespace
