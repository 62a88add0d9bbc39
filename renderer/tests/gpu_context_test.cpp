/*
 * Checks adapter ranking, adapter selection and error accounting with fakes, so no GPU is needed.
 * instance_of wraps plain AdapterInfo records in FakeAdapters, and new_gpu_context then requests
 * devices from them and configures a FakeSurface. Fields on the fakes choose the step at which an
 * adapter fails. Tests judge the outcome by the captured log, the surface's list of configure
 * attempts and the returned context. UIKIT_GPU_DEVICE_ID is shared by the whole process, so the
 * tests that set it unset it again at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "renderer/gpu/gpu_context.h"

namespace {

using namespace quillon::renderer;
using quillon::log::ScopedLogCapture;

// Both ids default to 0, which matches neither a requested id nor a compositor hint, so such
// adapters are ranked by type and backend alone.
AdapterInfo adapter(std::string name, DeviceType type, Backend backend, std::uint32_t vendor = 0,
                    std::uint32_t device = 0) {
    AdapterInfo info;
    info.name = std::move(name);
    info.vendor = vendor;
    info.device = device;
    info.device_type = type;
    info.backend = backend;
    return info;
}

// Stores the handlers given to it so that a test can fire them: report_error goes through error,
// and a loss is raised by calling lost directly. report_error therefore needs a handler to have
// been set first.
struct FakeDevice : GpuDevice {
    Limits limits() const override { return {}; }
    bool has_dual_source_blending() const override { return dual_source; }
    std::string features_text() const override { return "Features()"; }
    std::vector<std::uint32_t> supported_sample_counts(TextureFormat) const override { return {1}; }
    void push_error_scope() override {}
    std::optional<std::string> pop_error_scope() override { return std::nullopt; }
    void set_uncaptured_error_handler(ErrorHandler h) override { error = std::move(h); }
    void set_device_lost_handler(LostHandler h) override { lost = std::move(h); }
    void report_error(GpuErrorKind kind, const std::string& text) override { error(kind, text); }
    bool poll_device_lost() override { return false; }
    std::expected<void, std::string> wait_idle() override { return {}; }
    bool is_current() const override { return true; }

    bool dual_source = false;
    ErrorHandler error;
    LostHandler lost;
};

// By default describes an adapter that passes every step; a test changes single fields to make one
// step fail. The fields are public so that tests can reach them after a cast from GpuAdapter.
struct FakeAdapter : GpuAdapter {
    explicit FakeAdapter(AdapterInfo i) : info_(std::move(i)) {}
    AdapterInfo info() const override { return info_; }
    bool supports_dual_source_blending() const override { return dual_source; }
    // bgra_usages affects Bgra8Unorm alone. Other formats keep both usages, so an atlas that
    // cannot use BGRA still has RGBA to fall back on.
    std::uint32_t allowed_texture_usages(TextureFormat f) const override {
        return f == TextureFormat::Bgra8Unorm ? bgra_usages : TextureUsageCopyDst | TextureUsageTextureBinding;
    }
    Limits limits() const override { return {}; }
    std::expected<std::shared_ptr<GpuDevice>, std::string> request_device(const DeviceRequest&) override {
        // Fails before any device exists, so an adapter refused here never reaches configure.
        if (refuse) return std::unexpected(std::string("refused"));
        return std::make_shared<FakeDevice>();
    }

    AdapterInfo info_;
    bool dual_source = true;
    bool refuse = false;
    std::uint32_t bgra_usages = TextureUsageCopyDst | TextureUsageTextureBinding;
};

struct FakeInstance : GpuInstance {
    std::vector<std::shared_ptr<GpuAdapter>> enumerate_adapters() override { return adapters; }
    std::vector<std::shared_ptr<GpuAdapter>> adapters;
};

// Records which adapters it was configured for; fails for names in `refuse`.
struct FakeSurface : GpuSurface {
    SurfaceCapabilities capabilities(const GpuAdapter& a) const override {
        // configure receives a device, which does not carry the adapter's name, so the name is
        // noted here. This relies on capabilities being queried for an adapter just before it is
        // configured; last_queried is mutable because this method is const.
        last_queried = a.info().name;
        if (no_formats_for == a.info().name) return {};
        SurfaceCapabilities caps{{TextureFormat::Rgba8Unorm}, {PresentMode::Fifo}, {AlphaMode::Opaque}};
        // Clears the alpha modes but keeps the formats, so the failure is told apart from that of
        // an adapter without any formats.
        if (no_alpha_for == a.info().name) caps.alpha_modes.clear();
        return caps;
    }
    std::expected<void, std::string> configure(GpuDevice&, const SurfaceConfig& config) override {
        // Recorded before the refusal below, so the list holds attempts, failed ones included. An
        // empty list proves that configure was never called.
        configured.push_back(last_queried);
        EXPECT_EQ(config.width, 64u);
        EXPECT_EQ(config.present_mode, PresentMode::Fifo);
        if (refuse == last_queried) return std::unexpected(std::string("bad format"));
        return {};
    }
    AcquiredTexture acquire_texture() override { return {AcquireStatus::Lost, {}}; }
    void present() override {}
    void release_texture() override {}
    mutable std::string last_queried;
    std::string no_formats_for, no_alpha_for, refuse;
    std::vector<std::string> configured;
};

// Keeps the order given, so tests can index adapters by position and know the order in which they
// are enumerated.
std::shared_ptr<FakeInstance> instance_of(std::vector<AdapterInfo> infos) {
    auto instance = std::make_shared<FakeInstance>();
    for (auto& i : infos) instance->adapters.push_back(std::make_shared<FakeAdapter>(i));
    return instance;
}

// Recovers the order of attempts from the log. The prefix is 17 characters long, so "Testing
// adapter: dv (Vulkan)..." yields "dv (Vulkan)...", the form the expected lists use.
std::vector<std::string> tested_order(const ScopedLogCapture& log) {
    std::vector<std::string> names;
    for (auto& r : log.records())
        if (r.message.starts_with("Testing adapter: ")) names.push_back(r.message.substr(17));
    return names;
}

TEST(DeviceIdFilter, AcceptsFourHexDigitsAfterTrimAndPrefix) {
    EXPECT_EQ(parse_device_id_filter(" 0x10DE ").value(), 0x10deu);
    EXPECT_EQ(parse_device_id_filter("0X1a2B").value(), 0x1a2bu);
    // U+00A0 and U+3000 are the no-break and the ideographic space, so trimming has to cover
    // Unicode white space and not just ASCII.
    EXPECT_EQ(parse_device_id_filter("\u00a010de\u3000").value(), 0x10deu);
    EXPECT_EQ(parse_device_id_filter("0000").value(), 0u);
    // Some of these would pass a looser parser. "+10d" has four characters but a sign; "0x 10de"
    // has a space after the prefix, where trimming does not reach; "0x0x10" loses one prefix and
    // leaves "0x10", whose x is no hex digit.
    for (const char* bad : {"10de5", "0x10d", "0x 10de", "+10d", "", "0x", "10dg", "0x0x10"}) {
        auto parsed = parse_device_id_filter(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().full_text(),
                  "Failed to parse device ID from `UIKIT_GPU_DEVICE_ID` environment variable: Expected a 4 digit "
                  "PCI ID in hexadecimal format")
            << bad;
    }
    // These bytes are not valid UTF-8, which is reported as a failure to read the value, not as a
    // wrong format.
    auto not_utf8 = parse_device_id_filter("\xff\xfe");
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message, "Failed to read value of `UIKIT_GPU_DEVICE_ID` environment variable");
}

TEST(DeviceIdFilter, BadValueIsLoggedAndIgnored) {
    ScopedLogCapture log;
    setenv("UIKIT_GPU_DEVICE_ID", "0x10d", 1);
    EXPECT_FALSE(read_device_id_filter());
    EXPECT_TRUE(log.contains("Expected a 4 digit PCI ID in hexadecimal format", "uikit::renderer"));
    unsetenv("UIKIT_GPU_DEVICE_ID");
    // Drops the line logged for the bad value, so the last check shows that an unset variable logs
    // nothing.
    log.clear();
    EXPECT_FALSE(read_device_id_filter());
    EXPECT_TRUE(log.records().empty());
}

// A rank is compared slot by slot and the lower one is tried first. The first two slots are 0 for
// a match with the requested id and with the hint, else 1. The third goes by type: discrete 0,
// integrated 1, other 2, virtual 3, CPU 4. The last is 0 for Vulkan and Dx12, and 1 for Gl.
TEST(AdapterRank, OrdersByRequestHintTypeThenBackend) {
    auto discrete_vk = adapter("dv", DeviceType::DiscreteGpu, Backend::Vulkan, 0x10de, 0x2484);
    auto discrete_gl = adapter("dg", DeviceType::DiscreteGpu, Backend::Gl, 0x10de, 0x2484);
    auto integrated_vk = adapter("iv", DeviceType::IntegratedGpu, Backend::Vulkan, 0x8086, 0x9a49);
    auto integrated_gl = adapter("ig", DeviceType::IntegratedGpu, Backend::Gl, 0x8086, 0x9a49);
    auto cpu = adapter("cpu", DeviceType::Cpu, Backend::Vulkan);
    auto zero = adapter("zero", DeviceType::DiscreteGpu, Backend::Gl, 0, 0);

    EXPECT_EQ(adapter_rank({}, {}, discrete_vk), (AdapterRank{1, 1, 0, 0}));
    EXPECT_EQ(adapter_rank({}, {}, integrated_gl), (AdapterRank{1, 1, 1, 1}));
    EXPECT_EQ(adapter_rank({}, {}, cpu), (AdapterRank{1, 1, 4, 0}));
    EXPECT_EQ(adapter_rank(0x9a49, {}, integrated_vk), (AdapterRank{0, 1, 1, 0}));
    EXPECT_EQ(adapter_rank({}, CompositorGpuHint{0x8086, 0x9a49}, integrated_vk), (AdapterRank{1, 0, 1, 0}));
    // The hint needs both ids; a requested id compares the device id only.
    EXPECT_EQ(adapter_rank({}, CompositorGpuHint{0x10de, 0x9a49}, integrated_vk)[1], 1);
    // Device id 0 never matches a request or a hint, not even a request of 0000.
    EXPECT_EQ(adapter_rank(0u, CompositorGpuHint{0, 0}, zero), (AdapterRank{1, 1, 0, 1}));
    // Type outweighs backend: {1, 1, 0, 1} sorts before {1, 1, 1, 0}, so a discrete GPU on Gl
    // beats an integrated one on Vulkan.
    EXPECT_LT(adapter_rank({}, {}, discrete_gl), adapter_rank({}, {}, integrated_vk));
    EXPECT_EQ(adapter_rank({}, {}, adapter("o", DeviceType::Other, Backend::Gl))[2], 2);
    EXPECT_EQ(adapter_rank({}, {}, adapter("v", DeviceType::VirtualGpu, Backend::Dx12)), (AdapterRank{1, 1, 3, 0}));
}

// A null env means the variable is unset. expected may be just the start of the order, since the
// test compares no further than its length.
struct OrderCase {
    const char* env;
    std::optional<CompositorGpuHint> hint;
    std::vector<std::string> expected;
};

TEST(NewGpuContext, TriesAdaptersInRankOrder) {
    // Listed roughly from worst to best, so that enumeration order cannot pass for rank order. dv
    // and dv2 have equal ranks and must keep the order they have here.
    const std::vector<AdapterInfo> adapters = {
        adapter("cpu", DeviceType::Cpu, Backend::Vulkan),
        adapter("ig", DeviceType::IntegratedGpu, Backend::Gl, 0x8086, 0x9a49),
        adapter("iv", DeviceType::IntegratedGpu, Backend::Vulkan, 0x8086, 0x9a49),
        adapter("dg", DeviceType::DiscreteGpu, Backend::Gl, 0x10de, 0x2484),
        adapter("dv", DeviceType::DiscreteGpu, Backend::Vulkan, 0x10de, 0x2484),
        adapter("dv2", DeviceType::DiscreteGpu, Backend::Vulkan, 0x10de, 0x2484),
    };
    // With "9a49", iv ranks {0, 1, 1, 0} and ig {0, 1, 1, 1}, both ahead of dv at {1, 1, 0, 0}. In
    // the fourth case the request beats the hint: dv has {0, 1, 0, 0} against {1, 0, 1, 0} for iv.
    // "abcd" is well formed but matches no adapter, so the usual order stands.
    const OrderCase cases[] = {
        {nullptr,
         {},
         {"dv (Vulkan)...", "dv2 (Vulkan)...", "dg (Gl)...", "iv (Vulkan)...", "ig (Gl)...", "cpu (Vulkan)..."}},
        {"9a49", {}, {"iv (Vulkan)...", "ig (Gl)...", "dv (Vulkan)..."}},
        {nullptr, CompositorGpuHint{0x8086, 0x9a49}, {"iv (Vulkan)..."}},
        {"0x2484", CompositorGpuHint{0x8086, 0x9a49}, {"dv (Vulkan)...", "dv2 (Vulkan)...", "dg (Gl)..."}},
        {"abcd", {}, {"dv (Vulkan)..."}},
    };
    for (const OrderCase& c : cases) {
        if (c.env)
            setenv("UIKIT_GPU_DEVICE_ID", c.env, 1);
        else
            unsetenv("UIKIT_GPU_DEVICE_ID");
        FakeSurface surface;
        // Every untrusted adapter but the last refuses, so the whole order shows.
        auto instance = instance_of(adapters);
        // The refusal comes at the device request, so it also stops the hinted adapter, which
        // would otherwise be accepted without a surface test and end the search.
        for (auto& a : instance->adapters) static_cast<FakeAdapter&>(*a).refuse = true;
        ScopedLogCapture log;
        auto context = new_gpu_context(instance, surface, c.hint, false);
        auto order = tested_order(log);
        // An assertion, not an expectation, because the loop below indexes order up to the
        // expected length.
        ASSERT_GE(order.size(), c.expected.size()) << (c.env ? c.env : "-");
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(order[i], c.expected[i]) << i;
        EXPECT_FALSE(context);
        EXPECT_EQ(context.error().message, "No GPU adapter found that can configure the display surface");
        if (c.env && std::string(c.env) == "abcd") {
            EXPECT_TRUE(log.contains("UIKIT_GPU_DEVICE_ID filter: 0xabcd"));
        }
    }
    unsetenv("UIKIT_GPU_DEVICE_ID");
}

TEST(NewGpuContext, SoleAdapterIsTrustedAndHintedAdapterSkipsTheTest) {
    FakeSurface surface;
    // The surface would reject this adapter if configured. Selection succeeds all the same, which
    // together with the empty list shows that a sole adapter skips the test.
    surface.refuse = "only";
    ScopedLogCapture log;
    auto single = new_gpu_context(instance_of({adapter("only", DeviceType::Cpu, Backend::Gl)}), surface, {}, false);
    ASSERT_TRUE(single) << single.error().message;
    EXPECT_TRUE(surface.configured.empty());
    EXPECT_TRUE(log.contains("Selected GPU (passed configuration test): only (Gl)"));
    EXPECT_TRUE(log.contains("Found 1 GPU adapter(s):"));
    EXPECT_TRUE(log.contains("  - only (vendor=0x0000, device=0x0000, backend=Gl, type=Cpu)"));

    FakeSurface two;
    // The hint {3, 4} matches "i" in both ids and ranks it {1, 0, 1, 0}, ahead of the discrete "d"
    // at {1, 1, 0, 0}. It is then taken without a trial configure.
    auto context = new_gpu_context(instance_of({adapter("d", DeviceType::DiscreteGpu, Backend::Vulkan, 1, 2),
                                                adapter("i", DeviceType::IntegratedGpu, Backend::Vulkan, 3, 4)}),
                                   two, CompositorGpuHint{3, 4}, false);
    ASSERT_TRUE(context);
    EXPECT_TRUE(two.configured.empty());
    EXPECT_EQ(context->adapter->info().name, "i");
}

// Five adapters of equal rank are tried in list order, and the first four each fail at a different
// step: alpha modes, formats, configuring, and the device request.
TEST(NewGpuContext, FailingAdaptersAreLoggedAndTheNextOneTried) {
    FakeSurface surface;
    surface.no_alpha_for = "a";
    surface.no_formats_for = "b";
    surface.refuse = "c";
    auto instance = instance_of(
        {adapter("a", DeviceType::DiscreteGpu, Backend::Vulkan), adapter("b", DeviceType::DiscreteGpu, Backend::Vulkan),
         adapter("c", DeviceType::DiscreteGpu, Backend::Vulkan), adapter("d", DeviceType::DiscreteGpu, Backend::Vulkan),
         adapter("e", DeviceType::DiscreteGpu, Backend::Vulkan)});
    // Positions 3 and 4 are "d" and "e". Missing dual-source blending on "e" is logged and shown
    // in the context, but does not disqualify it.
    static_cast<FakeAdapter&>(*instance->adapters[3]).refuse = true;
    static_cast<FakeAdapter&>(*instance->adapters[4]).dual_source = false;
    ScopedLogCapture log;
    auto context = new_gpu_context(instance, surface, {}, false);
    ASSERT_TRUE(context);
    EXPECT_TRUE(log.contains("  Adapter a (Vulkan) failed: no compatible alpha modes, trying next..."));
    EXPECT_TRUE(log.contains("  Adapter b (Vulkan) failed: no compatible surface formats, trying next..."));
    EXPECT_TRUE(log.contains("  Adapter c (Vulkan) failed: surface configuration failed: bad format, trying next..."));
    EXPECT_TRUE(
        log.contains("  Adapter d (Vulkan) failed: Failed to create OpenGL ES device: refused, trying next..."));
    EXPECT_TRUE(log.contains("Dual-source blending not available on this GPU."));
    EXPECT_TRUE(log.contains("Selected GPU adapter: e (Vulkan)"));
    EXPECT_EQ(context->adapter->info().name, "e");
    EXPECT_FALSE(context->dual_source_blending);
    EXPECT_EQ(context->atlas_format, TextureFormat::Bgra8Unorm);
}

// Being the sole adapter does not help a software renderer in recovery mode. The two errors differ
// on purpose: one says that adapters were found but none was usable, the other that there were
// none.
TEST(NewGpuContext, RecoverySkipsSoftwareAndEmptyInstanceFails) {
    FakeSurface surface;
    ScopedLogCapture log;
    auto context = new_gpu_context(instance_of({adapter("llvmpipe", DeviceType::Cpu, Backend::Gl)}), surface, {}, true);
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error().message, "No GPU adapter found that can configure the display surface");
    EXPECT_TRUE(log.contains("Skipping software renderer: llvmpipe (Gl)"));

    auto none = new_gpu_context(instance_of({}), surface, {}, false);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message, "No GPU adapters found");
}

TEST(NewGpuContext, AtlasFormatFallsBackToRgbaOrFails) {
    FakeSurface surface;
    auto instance = instance_of({adapter("a", DeviceType::DiscreteGpu, Backend::Vulkan, 1, 0x1234)});
    auto& a = static_cast<FakeAdapter&>(*instance->adapters[0]);
    // Takes away the copy usage and leaves texture binding. The atlas needs both, so one missing
    // usage is enough to cause the fallback.
    a.bgra_usages = TextureUsageTextureBinding;
    ScopedLogCapture log;
    auto context = new_gpu_context(instance, surface, {}, false);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->atlas_format, TextureFormat::Rgba8Unorm);
    EXPECT_TRUE(
        log.contains("Adapter a (Vulkan) does not support Bgra8Unorm atlas textures with usages COPY_DST | "
                     "TEXTURE_BINDING; falling back to Rgba8Unorm atlas textures."));
}

TEST(GpuErrorState, UncapturedErrorsAreCountedAndLossesFlagged) {
    FakeSurface surface;
    auto context =
        new_gpu_context(instance_of({adapter("a", DeviceType::DiscreteGpu, Backend::Vulkan)}), surface, {}, false);
    ASSERT_TRUE(context);
    // The device holds the handlers that new_gpu_context installed, so errors and losses raised on
    // it below end up in the context's error_state.
    auto& device = static_cast<FakeDevice&>(*context->device);
    EXPECT_EQ(context->error_state->snapshot().error_count, 0u);
    EXPECT_FALSE(context->error_state->snapshot().last_error);
    // Both kinds of error add to the same count, and the later text replaces the earlier, so the
    // snapshot ends at 2 and "second".
    device.report_error(GpuErrorKind::OutOfMemory, "GL_OUT_OF_MEMORY in glBufferData");
    device.report_error(GpuErrorKind::Validation, "second");
    auto snap = context->error_state->snapshot();
    EXPECT_EQ(snap.error_count, 2u);
    EXPECT_EQ(snap.last_error, "second");
    EXPECT_EQ(uncaptured_error_text(GpuErrorKind::OutOfMemory, "x"), "Out of Memory");

    // Capture starts after the context is made and the errors are reported, so the level check
    // below sees the release alone.
    ScopedLogCapture log;
    device.lost(DeviceLostReason::Destroyed, "Device was destroyed.");
    EXPECT_FALSE(context->error_state->device_lost());
    EXPECT_FALSE(log.contains("device lost"));
    EXPECT_TRUE(log.contains("OpenGL ES device released: Device was destroyed."));
    for (const quillon::log::CapturedRecord& record : log.records())
        EXPECT_GT(record.level, quillon::log::Level::Warn) << record.message;
    // The same handler with another reason does set the flag: Destroyed is an orderly release,
    // Unknown a real loss.
    device.lost(DeviceLostReason::Unknown, "reset");
    EXPECT_TRUE(context->error_state->device_lost());
}

TEST(CheckSurfaceCompatible, NamesTheAdapterWhenTheSurfaceHasNoFormats) {
    FakeSurface surface;
    surface.no_formats_for = "Radeon";
    FakeAdapter radeon(adapter("Radeon", DeviceType::DiscreteGpu, Backend::Vulkan, 0x1002, 0x73bf));
    auto result = check_surface_compatible(radeon, surface);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Adapter Radeon (backend=Vulkan, device=0x73bf) is not compatible with the display surface for this "
              "window.");
    // The same surface accepts an adapter of another name, so the refusal above belongs to the
    // pairing and not to the surface alone.
    FakeAdapter other(adapter("Other", DeviceType::DiscreteGpu, Backend::Vulkan));
    EXPECT_TRUE(check_surface_compatible(other, surface));
    EXPECT_EQ(wrap_surface_error("no window").message, "no window");
}

}  // namespace
