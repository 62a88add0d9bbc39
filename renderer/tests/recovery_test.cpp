// Window GPU set-up and device-lost recovery, on Mesa's software rasteriser through
// surfaceless EGL, with a back-end that fails on demand and the test platform's fake clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "embed/quillon_fonts.h"
#include "renderer/gpu/egl.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
namespace r = quillon::renderer;
namespace qlog = quillon::log;

// Offscreen surfaces on a surfaceless display; instance creation fails while told to.
struct FakeBackend final : r::WindowGpuBackend {
    struct Record {
        int instances = 0;
        int surfaces = 0;
        int failures_left = 0;
        std::vector<TimePoint> attempts;
        std::function<TimePoint()> clock;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();

    std::expected<std::shared_ptr<r::GpuInstance>, std::string> create_instance(const NativeWindow&) override {
        ++record->instances;
        if (record->clock) record->attempts.push_back(record->clock());
        if (record->failures_left > 0) {
            --record->failures_left;
            return std::unexpected(std::string("no GPU instance (injected)"));
        }
        auto instance = r::EglInstance::surfaceless();
        if (!instance) return std::unexpected(instance.error());
        return std::shared_ptr<r::GpuInstance>(std::move(*instance));
    }
    std::expected<std::unique_ptr<r::GpuSurface>, std::string> create_surface(r::GpuInstance&, const NativeWindow&,
                                                                              bool) override {
        ++record->surfaces;
        return std::make_unique<r::FboSurface>();
    }
};

struct Label {
    std::string text;
    std::function<void(const KeyDownEvent&)> on_key;
    Element render(Window&, Ctx<Label>&) {
        auto listener = on_key;
        return Box()
            .size_full()
            .bg(Rgba{1, 1, 1, 1})
            .on_key_down([listener](const KeyDownEvent& e, EventCx&) {
                if (listener) listener(e);
            })
            .child(Text(text).text_size(px(16)));
    }
};

class RecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        FakeBackend backend;
        record = backend.record;
        record->clock = [this] { return t.now(); };
        r::InstallOptions options;
        options.backend = std::make_unique<FakeBackend>(std::move(backend));
        auto installed = r::install(t.app(), std::move(options));
        ASSERT_TRUE(installed.has_value()) << installed.error();
        gpu = *installed;
    }

    WindowId open(std::string text, std::function<void(const KeyDownEvent&)> on_key = {}) {
        WindowOptions options;
        options.size = {200, 100};
        auto opened = t.app().open_window<Label>(options, [&](Window&, App& app) {
            return app.create<Label>([&](Ctx<Label>&) { return Label{text, on_key}; });
        });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        t.run_until_parked();
        return opened->id();
    }
    r::GpuWindowRenderer& renderer(WindowId id) {
        return dynamic_cast<r::GpuWindowRenderer&>(t.app().window(id)->renderer());
    }
    void redraw(WindowId id) {
        t.app().window(id)->request_frame();
        t.run_until_parked();
    }
    void lose_device() { dynamic_cast<r::EglDevice&>(*gpu->slot->context->device).inject_reset_for_testing(); }
    static int count(const qlog::ScopedLogCapture& capture, std::string_view text) {
        int n = 0;
        for (const auto& record : capture.records())
            if (record.message.find(text) != std::string::npos) ++n;
        return n;
    }

    TestApp t;
    std::shared_ptr<FakeBackend::Record> record;
    std::shared_ptr<r::WindowGpuShared> gpu;
};

// The program's interface faces go in beside the alias faces; a bare install has the
// aliases' IBM Plex alone.
TEST(Install, RegistersTheGivenFacesBesideTheAliasFaces) {
    const auto families = [](bool with_interface_faces) {
        TestApp t;
        r::InstallOptions options;
        options.backend = std::make_unique<FakeBackend>();
        if (with_interface_faces)
            for (const auto& file : r::fonts::embedded().files())
                if (file.name.find("Vazirmatn-") != std::string_view::npos) options.faces.push_back(file.bytes);
        EXPECT_EQ(options.faces.size(), with_interface_faces ? 3u : 0u);
        auto installed = r::install(t.app(), std::move(options));
        EXPECT_TRUE(installed.has_value()) << (installed ? "" : installed.error());
        std::vector<std::string> names = t.app().text_system().platform().all_font_names();
        std::vector<FontId> weights;
        for (float weight : {400.0f, 500.0f, 600.0f}) {
            Font font;
            font.family = "Vazirmatn";
            font.weight = weight;
            if (auto id = t.app().text_system().resolve_font(font)) weights.push_back(*id);
        }
        return std::pair(names, weights);
    };
    const auto [bare, bare_weights] = families(false);
    EXPECT_THAT(bare, ::testing::Contains("IBM Plex Sans"));
    EXPECT_THAT(bare, ::testing::Not(::testing::Contains("Vazirmatn")));

    const auto [names, weights] = families(true);
    EXPECT_THAT(names, ::testing::Contains("IBM Plex Sans"));
    EXPECT_THAT(names, ::testing::Contains("IBM Plex Mono"));
    EXPECT_THAT(names, ::testing::Contains("Vazirmatn"));
    // Each weight finds a face of its own.
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_NE(weights[0], weights[1]);
    EXPECT_NE(weights[1], weights[2]);
}

TEST_F(RecoveryTest, TheFirstWindowRecreatesTheContextOnItsTimerAndTheSecondFollows) {
    const WindowId first = open("first window");
    const WindowId second = open("second window");
    const auto old_context = gpu->slot->context;
    EXPECT_EQ(record->instances, 1) << "the second window reuses the context";
    renderer(first).set_transparent(true);
    renderer(first).gpu().set_is_bgr(true);
    ASSERT_GT(renderer(first).atlas()->texture_count(r::AtlasTextureKind::Subpixel) +
                  renderer(first).atlas()->texture_count(r::AtlasTextureKind::Monochrome),
              0u);

    qlog::ScopedLogCapture capture(qlog::Level::Info);
    lose_device();
    redraw(first);
    EXPECT_EQ(count(capture, "GPU device lost, recreating context..."), 1);
    EXPECT_EQ(gpu->slot->context, nullptr);
    redraw(second);
    EXPECT_EQ(count(capture, "GPU device lost, recreating context..."), 1) << "the second window logs no warning";
    EXPECT_EQ(record->instances, 1) << "nothing is made before the wait is over";
    EXPECT_EQ(t.app().next_deadline(), t.now() + 350ms) << "the loop waits for the attempt, it does not spin";

    t.advance(349ms);
    EXPECT_EQ(record->instances, 1);
    t.advance(1ms);
    t.run_until_parked();
    ASSERT_NE(gpu->slot->context, nullptr);
    EXPECT_NE(gpu->slot->context, old_context);
    EXPECT_EQ(record->instances, 2) << "one new context for both windows";
    EXPECT_EQ(count(capture, "GPU recovery complete"), 2);
    EXPECT_EQ(count(capture, "GPU device lost"), 1);
    for (WindowId id : {first, second}) {
        ASSERT_NE(renderer(id).gpu().resources(), nullptr);
        EXPECT_EQ(renderer(id).gpu().resources()->device, gpu->slot->context->device);
        EXPECT_FALSE(renderer(id).is_recovering());
    }
    EXPECT_EQ(renderer(first).gpu().surface_config().alpha_mode, r::AlphaMode::PreMultiplied) << "still transparent";
    EXPECT_EQ(renderer(second).gpu().surface_config().alpha_mode, r::AlphaMode::Opaque);
    EXPECT_TRUE(renderer(first).gpu().is_bgr());

    // The next frame paints afresh into the emptied atlas.
    t.run_until_parked();
    auto* surface = dynamic_cast<r::FboSurface*>(renderer(first).gpu().surface());
    ASSERT_NE(surface, nullptr);
    EXPECT_GE(surface->presented(), 1);
    EXPECT_GT(renderer(first).atlas()->texture_count(r::AtlasTextureKind::Monochrome) +
                  renderer(first).atlas()->texture_count(r::AtlasTextureKind::Subpixel),
              0u);
}

TEST_F(RecoveryTest, FailedAttemptsBackOffUpToTenSecondsWhileTheLoopKeepsServing) {
    std::vector<std::string> keys;
    const WindowId id = open("alone", [&](const KeyDownEvent& e) { keys.push_back(e.key); });
    record->failures_left = 7;
    record->attempts.clear();
    bool timer_fired = false;
    t.app()
        .spawn([&](AsyncCtx cx) -> Task<void> {
            co_await cx.timer(3s);
            timer_fired = true;
        })
        .detach();

    qlog::ScopedLogCapture capture(qlog::Level::Info);
    lose_device();
    const TimePoint lost_at = t.now();
    redraw(id);
    ASSERT_EQ(count(capture, "GPU device lost, recreating context..."), 1);

    t.advance(2s);
    t.platform().input(id, KeyDownEvent{"a", {}, std::nullopt, false});  // served while the context is gone
    t.run_until_parked();
    t.advance(45s);
    EXPECT_TRUE(timer_fired);
    EXPECT_EQ(keys, std::vector<std::string>{"a"});

    ASSERT_GE(record->attempts.size(), 7u);
    std::vector<long long> waits;
    TimePoint previous = lost_at;
    for (TimePoint at : record->attempts) {
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - previous).count());
        previous = at;
    }
    EXPECT_EQ(waits, (std::vector<long long>{350, 700, 1400, 2800, 5600, 10000, 10000, 10000}));
    EXPECT_EQ(count(capture, "GPU recovery failed, will retry on next frame: no GPU instance (injected)"), 7);
    EXPECT_EQ(count(capture, "GPU recovery complete"), 1) << "the eighth attempt worked";
    EXPECT_EQ(count(capture, "GPU device lost"), 1);
    EXPECT_NE(renderer(id).gpu().resources(), nullptr);
}

// What the window became while it had no renderer resources is what comes back.
TEST_F(RecoveryTest, ASizeAndBackgroundChangedDuringRecoveryAreThoseRestored) {
    const WindowId id = open("resized");
    qlog::ScopedLogCapture capture(qlog::Level::Info);
    lose_device();
    redraw(id);
    ASSERT_EQ(renderer(id).gpu().resources(), nullptr);
    t.platform().resize(id, {320, 180}, 1.5f);
    renderer(id).set_transparent(true);

    t.advance(350ms);
    t.run_until_parked();
    ASSERT_EQ(count(capture, "GPU recovery complete"), 1);
    ASSERT_NE(renderer(id).gpu().resources(), nullptr);
    const r::SurfaceConfig& config = renderer(id).gpu().surface_config();
    EXPECT_EQ(config.width, 480u);
    EXPECT_EQ(config.height, 270u);
    EXPECT_EQ(config.alpha_mode, r::AlphaMode::PreMultiplied);
}

TEST_F(RecoveryTest, AnX11WindowWithoutAnIdIsRefusedBeforeAnyGpuObject) {
    RendererRequest request;
    request.native.kind = NativeWindow::Kind::X11;
    request.native.window = 0;
    request.device_size = {100, 100};
    request.now = [] { return TimePoint{}; };
    auto made = r::GpuWindowRenderer::create(gpu, std::move(request));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "the X11 window has no window id");
    EXPECT_EQ(record->instances, 0);
    EXPECT_EQ(record->surfaces, 0);
    EXPECT_EQ(gpu->slot->context, nullptr);

    // OpenGL ES is the only back-end there is to name.
    setenv("UIKIT_GPU_BACKEND", "vulkan", 1);
    RendererRequest other;
    other.device_size = {100, 100};
    other.now = [] { return TimePoint{}; };
    auto refused = r::GpuWindowRenderer::create(gpu, std::move(other));
    unsetenv("UIKIT_GPU_BACKEND");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("only the OpenGL ES back-end"), std::string::npos);
    EXPECT_EQ(record->instances, 0);
}

}  // namespace
