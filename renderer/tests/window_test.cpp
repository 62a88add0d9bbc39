// Real windows on the X server the tests run under (Xvfb), drawn by Mesa's software
// rasteriser through EGL on X11.

#include <EGL/egl.h>
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/tests/support/test_paths.h"
#include "embed/quillon_fonts.h"
#include "fs/tests/support/fs_test_support.h"
#include "golden_png.h"
#include "renderer/gpu/egl.h"
#include "renderer/text/text_system.h"
#include "renderer/window/present_thread.h"
#include "renderer/window/window_gpu.h"
#include "renderer/window/x11_image.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "x11_screenshot.h"

namespace {
// The contexts made in this process that share another's objects (a window's GPU side
// makes its drawing context alone), as the renderer makes and destroys them.
struct SharedContexts {
    std::mutex mutex;
    std::set<EGLContext> live;
    int made = 0;
};
SharedContexts& shared_contexts() {
    static SharedContexts contexts;
    return contexts;
}
int live_shared_contexts() {
    std::lock_guard lock(shared_contexts().mutex);
    return static_cast<int>(shared_contexts().live.size());
}
int shared_contexts_made() {
    std::lock_guard lock(shared_contexts().mutex);
    return shared_contexts().made;
}
}  // namespace

extern "C" EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                       const EGLint* attributes) {
    using Create = EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "eglCreateContext"));
    EGLContext made = next(display, config, share, attributes);
    if (share != EGL_NO_CONTEXT && made != EGL_NO_CONTEXT) {
        std::lock_guard lock(shared_contexts().mutex);
        shared_contexts().live.insert(made);
        ++shared_contexts().made;
    }
    return made;
}

extern "C" EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context) {
    using Destroy = EGLBoolean (*)(EGLDisplay, EGLContext);
    static const auto next = reinterpret_cast<Destroy>(dlsym(RTLD_NEXT, "eglDestroyContext"));
    {
        std::lock_guard lock(shared_contexts().mutex);
        shared_contexts().live.erase(context);
    }
    return next(display, context);
}

namespace {

using namespace quillon::uikit;
using quillon::renderer::GpuWindowRenderer;
using quillon::renderer::WindowGpuShared;

struct Page {
    Element render(Window&, Ctx<Page>&) {
        const Rgba ink{0.10f, 0.11f, 0.13f, 1};
        return Box()
            .id("page")
            .size_full()
            .flex_col()
            .p(px(40))
            .gap(px(24))
            .bg(Rgba{0.95f, 0.96f, 0.97f, 1})
            .text_color(ink)
            .child(Box()
                       .flex_row()
                       .gap(px(32))
                       .child(Box().w(px(220)).h(px(120)).rounded(16).bg(Rgba{0.20f, 0.45f, 0.90f, 1}))
                       .child(Box()
                                  .w(px(220))
                                  .h(px(120))
                                  .rounded(8)
                                  .border(3)
                                  .border_color({0.85f, 0.25f, 0.20f, 1})
                                  .bg(Rgba{1, 1, 1, 1}))
                       .child(Box()
                                  .w(px(220))
                                  .h(px(120))
                                  .rounded(12)
                                  .bg(Rgba{1, 1, 1, 1})
                                  .shadow({{{0, 0, 0, 0.35f}, {0, 6}, 18, 0}})))
            .child(Text("Quillon draws its own text: Inter at 28 px.").font_family("Inter").text_size(px(28)))
            .child(Text("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xAF\xD9\x86\xDB\x8C\xD8\xA7")  // سلام دنیا
                       .font_family("Vazirmatn")
                       .text_size(px(28)));
    }
};

// Records keys and registers an input handler while focused.
struct Field {
    FocusHandle focus;
    std::vector<KeyDownEvent> keys;
    std::shared_ptr<InputHandler> handler;
    Element render(Window&, Ctx<Field>&) {
        return Box()
            .size_full()
            .bg(Rgba{1, 1, 1, 1})
            .track_focus(focus)
            .on_key_down([this](const KeyDownEvent& e, EventCx&) { keys.push_back(e); })
            .child(Canvas([this](Bounds<float> b, PaintCx& cx) {
                       cx.register_input_handler(focus, b, handler);
                   }).size_full());
    }
};

struct TypedText : InputHandler {
    std::string typed;
    std::optional<Utf16Range> selected_range() override { return Utf16Range{0, 0}; }
    std::optional<Utf16Range> marked_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override { typed += text; }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view,
                                        std::optional<Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<Bounds<float>> bounds_for_range(Utf16Range, Bounds<float> b) override { return b; }
    std::optional<std::size_t> character_index_for_point(Point<float>) override { return std::nullopt; }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (./test starts Xvfb)";
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        auto platform = SdlPlatform::create();
        ASSERT_TRUE(platform.has_value()) << platform.error();
        sdl = platform->get();
        app = std::make_unique<App>(std::move(*platform));
        quillon::renderer::InstallOptions options;
        for (const auto& file : quillon::renderer::fonts::embedded().files())
            if (file.name.find("Inter-Regular") != std::string_view::npos ||
                file.name.find("Vazirmatn-Regular") != std::string_view::npos)
                options.faces.push_back(file.bytes);
        ASSERT_EQ(options.faces.size(), 2u);
        adjust(options);
        auto installed = quillon::renderer::install(*app, std::move(options));
        ASSERT_TRUE(installed.has_value()) << installed.error();
        gpu = *installed;
    }
    void TearDown() override {
        // As in the program, the windows' GPU state ends with the application, before the
        // platform closes its connection to the display server.
        gpu.reset();
        app.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    virtual void adjust(quillon::renderer::InstallOptions&) {}

    WindowId open(Size<float> size) {
        WindowOptions options;
        options.title = "window test";
        options.size = size;
        auto opened = app->open_window<Page>(
            options, [](Window&, App& a) { return a.create<Page>([](Ctx<Page>&) { return Page{}; }); });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error());
        return opened ? opened->id() : WindowId{};
    }

    // Runs the loop for a while: SDL's events in, frames out.
    void pump(int rounds = 10) {
        for (int i = 0; i < rounds; ++i) {
            sdl->wait(sdl->now() + std::chrono::milliseconds(10));
            app->run_until_parked();
        }
    }

    // A shared image of its own for window `id`, once the frames the window put are on it;
    // none (a failure) when it cannot be made.
    std::unique_ptr<quillon::renderer::X11SharedImage> shared_image_of(WindowId id) {
        renderer(id).gpu().surface()->wait_shown();
        const NativeWindow native = sdl->native_window(id);
        auto image = quillon::renderer::X11SharedImage::open(native.display, static_cast<std::uint32_t>(native.window));
        EXPECT_TRUE(image) << image.error();
        return image ? std::move(*image) : nullptr;
    }

    // A screenshot of the window once it is on top and drawn again: other gui tests run
    // beside this one on the same server and their windows may cover it for a moment.
    quillon::renderer::testing::RgbaImage capture(
        WindowId id, const std::function<bool(const quillon::renderer::testing::RgbaImage&)>& good) {
        quillon::renderer::testing::RgbaImage shot;
        // A loaded machine may take a while to present: the shot is taken again until it is
        // good or the wait has lasted long enough that nothing more will come.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            quillon::renderer::testing::raise_window(sdl->native_window(id));
            app->window(id)->request_frame();
            pump(3);
            shot = quillon::renderer::testing::screenshot(sdl->native_window(id));
            if (good(shot)) break;
        }
        return shot;
    }

    GpuWindowRenderer& renderer(WindowId id) { return dynamic_cast<GpuWindowRenderer&>(app->window(id)->renderer()); }

    SdlPlatform* sdl = nullptr;
    std::unique_ptr<App> app;
    std::shared_ptr<WindowGpuShared> gpu;
};

TEST_F(WindowTest, BoxesAndTextMatchTheGoldenAndAResizeReachesTheRenderer) {
    const WindowId id = open({1100, 720});
    pump();
    GpuWindowRenderer& r = renderer(id);
    EXPECT_EQ(r.gpu().surface_config().width, 1100u);
    EXPECT_EQ(r.gpu().surface_config().height, 720u);
    EXPECT_GT(app->window(id)->frame().scene().monochrome_sprites().size() +
                  app->window(id)->frame().scene().subpixel_sprites().size(),
              40u)
        << "both lines of text were painted";

    const std::string golden = std::string(QUILLON_GOLDEN_DIR) + "/window_page.png";
    const auto shot = capture(id, [&](const auto& image) {
        auto want = quillon::renderer::testing::read_png(golden);
        return want && quillon::renderer::testing::compare_images(image, *want, 3).empty();
    });
    ASSERT_EQ(shot.width, 1100u);
    ASSERT_EQ(shot.height, 720u);
    std::string difference = quillon::renderer::testing::check_golden(golden, shot, 3);
    EXPECT_TRUE(difference.empty()) << difference;

    SDL_SetWindowSize(SDL_GetWindowFromID(sdl->sdl_window_id(id)), 800, 500);
    pump();
    EXPECT_EQ(app->window(id)->viewport_size(), (Size<float>{800, 500}));
    EXPECT_EQ(r.gpu().surface_config().width, 800u) << "the renderer got the new size in device px";
    EXPECT_EQ(r.gpu().surface_config().height, 500u);
    EXPECT_EQ(app->window(id)->frame().scene().viewport(), (Size<float>{800, 500}));
    // The page's background reaches the new bottom right corner.
    auto corner = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        if (image.width == 0) return -1;
        return image.pixels[(static_cast<std::size_t>(image.height - 1) * image.width + image.width - 1) * 4];
    };
    const auto resized = capture(id, [&](const auto& image) { return std::abs(corner(image) - 242) <= 2; });
    ASSERT_EQ(resized.width, 800u);
    EXPECT_NEAR(corner(resized), 242, 2);
}

TEST_F(WindowTest, ASecondWindowReusesTheContext) {
    const WindowId first = open({400, 300});
    pump(3);
    const auto context = gpu->slot->context;
    ASSERT_NE(context, nullptr);
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Info);
    const WindowId second = open({300, 200});
    pump(3);
    EXPECT_EQ(gpu->slot->context, context);
    EXPECT_FALSE(log_capture.contains("Found")) << "no adapter search for the second window";
    EXPECT_EQ(renderer(second).gpu().resources()->device, context->device);
    EXPECT_EQ(renderer(first).gpu().resources()->device, context->device);
    EXPECT_EQ(renderer(second).gpu().surface_config().width, 300u);
    EXPECT_NE(renderer(second).atlas(), renderer(first).atlas()) << "each window has its own atlas";
    auto page_at = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        return image.width == 300 ? image.pixels[(150 * 300 + 10) * 4] : -1;
    };
    const auto shot = capture(second, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; });
    ASSERT_EQ(shot.width, 300u);
    EXPECT_NEAR(shot.pixels[(150 * 300 + 10) * 4], 242, 2) << "the second window shows its page";
}

// EGL hands back the display it made for an X connection to any later connection whose
// Display lands at the same address; one still initialised would draw through the old,
// closed connection. The windows' display ends with their GPU state.
TEST_F(WindowTest, TheWindowsEglDisplayEndsBeforeTheConnectionItWasMadeOn) {
    open({200, 100});
    pump(3);
    ASSERT_NE(gpu->slot->context, nullptr);
    void* display = dynamic_cast<quillon::renderer::EglInstance&>(*gpu->slot->context->instance).display();
    EXPECT_NE(eglQueryString(display, EGL_VENDOR), nullptr) << "initialised while the windows live";
    gpu.reset();
    app.reset();
    EXPECT_EQ(eglQueryString(display, EGL_VENDOR), nullptr);
    EXPECT_EQ(eglGetError(), EGL_NOT_INITIALIZED);
}

// While the loop builds a window's first frame, the frame thread draws once with each
// program that frame draws shadows and text with: the frame finds them linked, and a
// software rasteriser finds their code built for its state. The frame links its boxes'
// programs itself (the full one alone when it has a gradient), and the others are linked
// only when first drawn with.
TEST_F(WindowTest, TheProgramsOfAFirstFrameAreReadyBeforeItIsDrawn) {
    const WindowId id = open({400, 300});
    quillon::renderer::GpuRenderer& drawn = renderer(id).gpu();
    ASSERT_TRUE(drawn.last_frame().draws.empty()) << "no frame was drawn yet";
    const quillon::renderer::RenderPipelines& pipelines = drawn.resources()->pipelines;
    for (const quillon::renderer::RenderPipeline* ready : {&pipelines.shadows, &pipelines.mono_sprites})
        EXPECT_TRUE(ready->built()) << ready->label();
    if (pipelines.subpixel_sprites) {
        EXPECT_TRUE(pipelines.subpixel_sprites->built());
    }
    for (const quillon::renderer::RenderPipeline* later :
         {&pipelines.quads, &pipelines.solid_quads, &pipelines.plain_quads, &pipelines.poly_sprites, &pipelines.paths,
          &pipelines.path_rasterization, &pipelines.underlines})
        EXPECT_FALSE(later->built()) << later->label();

    auto page_at = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        return image.width == 400 ? image.pixels[(150 * 400 + 10) * 4] : -1;
    };
    const auto shot = capture(id, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; });
    EXPECT_NEAR(page_at(shot), 242, 2) << "the first frames show the page";
}

// A software rasteriser's frames reach an X11 window from a thread of their own: put in it
// through shared memory, or, without that, copied to the EGL surface and swapped.
class PresentingWindowTest : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void adjust(quillon::renderer::InstallOptions& options) override {
        options.backend = quillon::renderer::egl_window_backend({.shared_memory_images = GetParam()});
    }
    std::string_view shown_line() const {
        return GetParam() ? "Frames are put in the window through shared memory"
                          : "Frames are shown from a thread of their own";
    }
};

TEST_P(PresentingWindowTest, FramesAreShownFromAThreadOfTheirOwnAndTheLastOneStays) {
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Debug);
    const WindowId id = open({400, 300});
    pump(3);
    EXPECT_TRUE(log_capture.contains(shown_line()));
    EXPECT_TRUE(log_capture.contains("Frames are encoded on a thread of their own"));
    EXPECT_FALSE(log_capture.contains("swapped on the drawing thread"));

    // Frames drawn back to back take turns with the textures; a resize in between makes
    // them all again while none is on its way.
    for (int i = 0; i < 12; ++i) {
        if (i == 6) SDL_SetWindowSize(SDL_GetWindowFromID(sdl->sdl_window_id(id)), 320, 240);
        app->window(id)->request_frame();
        pump(1);
    }
    pump(3);
    quillon::renderer::GpuSurface* surface = renderer(id).gpu().surface();
    ASSERT_NE(surface, nullptr);
    surface->wait_shown();
    EXPECT_EQ(renderer(id).gpu().surface_config().width, 320u);
    auto corner = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        if (image.width != 320 || image.height != 240) return -1;
        return image.pixels[(static_cast<std::size_t>(image.height - 1) * image.width + image.width - 1) * 4];
    };
    const auto shot = capture(id, [&](const auto& image) { return std::abs(corner(image) - 242) <= 2; });
    EXPECT_NEAR(corner(shot), 242, 2) << "the page reaches the corner of the resized window";
    // The blue box at the top left comes out upright and blue.
    ASSERT_EQ(shot.width, 320u);
    const std::uint8_t* box = &shot.pixels[(70 * 320 + 65) * 4];
    EXPECT_NEAR(box[0], 51, 3);
    EXPECT_NEAR(box[2], 230, 3);
    EXPECT_FALSE(log_capture.contains("cannot swap"));
    EXPECT_FALSE(log_capture.contains("cannot put"));
}

TEST_P(PresentingWindowTest, AWindowThatShowsItsFramesFromAThreadComesBackAfterTheDeviceWasLost) {
    const WindowId id = open({400, 300});
    pump(3);
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Debug);
    dynamic_cast<quillon::renderer::EglDevice&>(*gpu->slot->context->device).inject_reset_for_testing();
    app->window(id)->request_frame();
    for (int i = 0; i < 300 && !log_capture.contains("GPU recovery complete"); ++i) pump(1);
    EXPECT_TRUE(log_capture.contains("GPU device lost, recreating context..."));
    ASSERT_TRUE(log_capture.contains("GPU recovery complete"));
    EXPECT_FALSE(renderer(id).is_recovering());
    EXPECT_TRUE(log_capture.contains(shown_line())) << "the new surface has one too";

    auto page_at = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        return image.width == 400 ? image.pixels[(150 * 400 + 10) * 4] : -1;
    };
    const auto shot = capture(id, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; });
    EXPECT_NEAR(page_at(shot), 242, 2) << "the window shows its page again";
}

TEST_F(WindowTest, ASharedImageSaysWhyItCannotServeAWindow) {
    const WindowId id = open({200, 100});
    pump(3);
    const NativeWindow native = sdl->native_window(id);
    auto gone = quillon::renderer::X11SharedImage::open(native.display, 0x3ffffff);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "cannot read the window (X error 9)") << "BadDrawable";

    auto image = quillon::renderer::X11SharedImage::open(native.display, static_cast<std::uint32_t>(native.window));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ((*image)->put(4, 4).error(), "no frame of 4x4 was made to put");
    EXPECT_EQ((*image)->frame(0, 10).error(), "a frame of 0x10 cannot go into an X11 window");
    ASSERT_TRUE((*image)->frame(4, 4));
    EXPECT_TRUE((*image)->put(4, 4));
}

// This process's mappings of frames shared with the X server.
int frames_mapped() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find("/memfd:quillon-frame") != std::string::npos;
    return count;
}

// Frames put one after another, without waiting for the window, leave the newest there,
// the right way up and in its colours; an image that cannot be made is told as the failure,
// and the next frame goes on.
TEST_F(WindowTest, APuttingThreadLeavesTheNewestFrameInTheWindowAndTellsWhatFailed) {
    const WindowId id = open({64, 48});
    pump(3);
    auto image = shared_image_of(id);
    ASSERT_TRUE(image);
    const NativeWindow native = sdl->native_window(id);
    std::atomic<int> asked{0};
    auto started =
        quillon::renderer::PresentThread::start_putting(nullptr,
                                                        [&asked] -> std::expected<void*, std::string> {
                                                            ++asked;
                                                            return std::unexpected(std::string("no context here"));
                                                        },
                                                        std::move(image), {64, 48});
    ASSERT_TRUE(started) << started.error();
    quillon::renderer::PresentThread& thread = **started;

    // RGBA rows, the bottom one first: a white bottom row under the frame's colour.
    auto frame = [&](std::array<std::uint8_t, 3> colour) {
        auto filled = thread.image_to_fill(64, 48);
        ASSERT_TRUE(filled);
        for (std::size_t pixel = 0; pixel < 64 * 48; ++pixel) {
            const bool bottom = pixel < 64;
            for (std::size_t c = 0; c < 3; ++c) filled->memory[pixel * 4 + c] = bottom ? 255 : colour[c];
            filled->memory[pixel * 4 + 3] = 255;
        }
        thread.put(*filled, 64, 48);
    };
    frame({200, 40, 10});
    frame({10, 200, 40});
    frame({40, 10, 200});
    thread.wait_shown();
    EXPECT_EQ(thread.take_failure(), std::nullopt);
    quillon::renderer::testing::raise_window(native);
    const auto shot = quillon::renderer::testing::screenshot(native);
    ASSERT_EQ(shot.width, 64u);
    ASSERT_EQ(shot.height, 48u);
    const std::uint8_t* inside = &shot.pixels[(10 * 64 + 10) * 4];
    EXPECT_EQ((std::array<std::uint8_t, 3>{inside[0], inside[1], inside[2]}),
              (std::array<std::uint8_t, 3>{40, 10, 200}));
    const std::uint8_t* bottom = &shot.pixels[(47 * 64 + 10) * 4];
    EXPECT_EQ((std::array<std::uint8_t, 3>{bottom[0], bottom[1], bottom[2]}),
              (std::array<std::uint8_t, 3>{255, 255, 255}));

    EXPECT_FALSE(thread.image_to_fill(0, 10));
    EXPECT_EQ(thread.take_failure(), std::optional<std::string>("a frame of 0x10 cannot go into an X11 window"));
    EXPECT_EQ(thread.take_failure(), std::nullopt);
    frame({40, 10, 200});
    thread.wait_shown();
    EXPECT_EQ(thread.take_failure(), std::nullopt);
    EXPECT_EQ(asked.load(), 0) << "no context was asked for";

    // Without the context it asks for, the thread takes filled images all the same.
    thread.want_context(true);
    for (int i = 0; i < 400 && asked.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(asked.load(), 1);
    frame({10, 200, 40});
    thread.wait_shown();
    EXPECT_FALSE(thread.reads_textures());
    EXPECT_EQ(thread.take_failure(), std::nullopt);
}

// Half a second after its last frame was put, a putting thread's images give their memory
// back. A frame begun then asks the thread to make one's memory while it is drawn, and the
// image to fill is that one.
TEST_F(WindowTest, APuttingThreadMakesAnImageAheadForAFrameBegunAfterItsImagesGaveBackTheirMemory) {
    const WindowId id = open({64, 48});
    pump(3);
    auto image = shared_image_of(id);
    ASSERT_TRUE(image);
    auto started = quillon::renderer::PresentThread::start_putting(
        nullptr, [] -> std::expected<void*, std::string> { return std::unexpected(std::string("no context here")); },
        std::move(image), {64, 48});
    ASSERT_TRUE(started) << started.error();
    quillon::renderer::PresentThread& thread = **started;
    auto put_one = [&] {
        auto filled = thread.image_to_fill(64, 48);
        ASSERT_TRUE(filled);
        std::ranges::fill(filled->memory, std::uint8_t{255});
        thread.put(*filled, 64, 48);
        thread.wait_shown();
    };
    put_one();
    // The window's own thread gives its images' memory back the same way.
    for (int i = 0; i < 300 && frames_mapped() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(frames_mapped(), 0);
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Debug);
    thread.make_image_ahead(64, 48);
    // The line follows the image's making, which maps it first.
    const std::string_view made = "The shared image for the frame being drawn was made beside it";
    for (int i = 0; i < 300 && !log_capture.contains(made); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(log_capture.contains(made));
    EXPECT_EQ(frames_mapped(), 1) << "made without a frame asking to fill it";
    put_one();
    EXPECT_EQ(frames_mapped(), 1) << "the frame filled the image made ahead";
    EXPECT_EQ(thread.take_failure(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Ways, PresentingWindowTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "SharedMemory" : "Swaps"); });

// The same windows, still after a short while.
class StillWindowTest : public PresentingWindowTest {
protected:
    void adjust(quillon::renderer::InstallOptions& options) override {
        // Shared images read every frame but the first on the thread, with its context.
        options.backend =
            quillon::renderer::egl_window_backend({.shared_memory_images = GetParam(), .frames_before_reading = 0});
        options.still_after = std::chrono::milliseconds(80);
    }
};

// Frames drawn back to back may give all three textures pixels (or both shared images
// memory); once the window is still, only the texture drawn last keeps them and no shared
// image keeps its memory, and what it draws after is the same.
TEST_P(StillWindowTest, AStillWindowKeepsItsLastFrameOnlyAndDrawsTheSameAfter) {
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Debug);
    const WindowId id = open({900, 700});
    pump(3);
    auto page_at = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        return image.width == 900 ? image.pixels[(600 * 900 + 10) * 4] : -1;
    };
    for (int burst = 0; burst < 3; ++burst) {
        log_capture.clear();
        for (int i = 0; i < 12; ++i) {
            app->window(id)->request_frame();
            app->run_until_parked();
        }
        const std::string_view still = GetParam() ? "shared images keep their memory" : "The window is still";
        for (int i = 0; i < 200 && !log_capture.contains(still); ++i) pump(1);
        ASSERT_TRUE(log_capture.contains(still)) << burst;
        EXPECT_FALSE(log_capture.contains("3 of its frame textures keep their pixels")) << burst;
        EXPECT_FALSE(log_capture.contains("2 of its frame textures keep their pixels")) << burst;
        if (GetParam()) {
            // One may still be on its way at that moment; then the thread lets go of it.
            for (int i = 0; i < 200 && frames_mapped() > 0; ++i) pump(1);
            EXPECT_EQ(frames_mapped(), 0) << "no shared image keeps its memory after burst " << burst;
        }
        const auto shot = capture(id, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; });
        EXPECT_NEAR(page_at(shot), 242, 2) << "the window shows its page after burst " << burst;
    }
    EXPECT_FALSE(log_capture.contains("cannot put"));
    EXPECT_FALSE(log_capture.contains("cannot swap"));
}

// A swap shows the surface current on the calling thread, so a thread that swaps keeps a
// context of its own. One that puts shared images has one only while frames come one after
// another: a still window's frames are read where they are drawn.
TEST_P(StillWindowTest, OnlyAThreadThatSwapsKeepsAContextOfItsOwnOnceTheWindowIsStill) {
    quillon::log::ScopedLogCapture log_capture(quillon::log::Level::Debug);
    const int live = live_shared_contexts();
    const int made = shared_contexts_made();
    const WindowId id = open({900, 700});
    pump(3);
    for (int i = 0; i < 12; ++i) {
        app->window(id)->request_frame();
        app->run_until_parked();
    }
    const std::string_view still = GetParam() ? "shared images keep their memory" : "The window is still";
    for (int i = 0; i < 200 && !log_capture.contains(still); ++i) pump(1);
    ASSERT_TRUE(log_capture.contains(still));
    EXPECT_GE(shared_contexts_made() - made, 1) << "frames in a row are read by the thread";
    const int kept = GetParam() ? 0 : 1;
    for (int i = 0; i < 200 && live_shared_contexts() - live != kept; ++i) pump(1);
    EXPECT_EQ(live_shared_contexts() - live, kept);
}

// A window that puts its frames through shared memory, still only long after its last.
class SharedImageWindowTest : public WindowTest {
protected:
    void adjust(quillon::renderer::InstallOptions& options) override {
        options.backend = quillon::renderer::egl_window_backend({.shared_memory_images = true});
        options.still_after = std::chrono::seconds(60);
    }
};

// The server has read a frame once it was put, and the next frame is read whole into an
// image: soon after the last frame the images give their memory back, long before the
// window counts as still, and the next frame makes one again and shows.
TEST_F(SharedImageWindowTest, ImagesGiveTheirMemoryBackSoonAfterTheLastFrameAndTheNextOneShows) {
    const WindowId id = open({600, 400});
    pump(3);
    auto page_at = [](const quillon::renderer::testing::RgbaImage& image) -> int {
        return image.width == 600 ? image.pixels[(300 * 600 + 10) * 4] : -1;
    };
    EXPECT_NEAR(page_at(capture(id, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; })), 242, 2);
    EXPECT_GE(frames_mapped(), 1);
    for (int i = 0; i < 300 && frames_mapped() > 0; ++i) pump(1);
    EXPECT_EQ(frames_mapped(), 0) << "no image keeps its memory";
    app->window(id)->request_frame();
    pump(3);
    EXPECT_NEAR(page_at(capture(id, [&](const auto& image) { return std::abs(page_at(image) - 242) <= 2; })), 242, 2)
        << "a frame after it shows";
    renderer(id).gpu().surface()->wait_shown();
    EXPECT_GE(frames_mapped(), 1) << "the frame made an image again";
}

INSTANTIATE_TEST_SUITE_P(Ways, StillWindowTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "SharedMemory" : "Swaps"); });

TEST_F(WindowTest, RepaintingTextWithSpacesRasterisesNothing) {
    const WindowId id = open({500, 300});
    pump(3);
    auto& layer = dynamic_cast<quillon::renderer::TextSystem&>(app->text_system().platform());
    const std::size_t before = layer.counters().rasterizations;
    EXPECT_GT(before, 0u);
    app->window(id)->request_frame();
    pump(3);
    EXPECT_EQ(layer.counters().rasterizations, before)
        << "a space leaves no tile in the atlas, but its kept bounds answer for it";
}

TEST_F(WindowTest, KeysTypedOnTheXServerCarryTheirText) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    auto handler = std::make_shared<TypedText>();
    const FocusHandle focus = app->focus_handle();
    WindowOptions options;
    options.title = "typing";
    options.size = {300, 200};
    auto opened = app->open_window<Field>(options, [&](Window&, App& a) {
        return a.create<Field>([&](Ctx<Field>&) { return Field{focus, {}, handler}; });
    });
    ASSERT_TRUE(opened.has_value()) << opened.error();
    const WindowId id = opened->id();
    app->window(id)->focus(focus);
    pump(5);
    ASSERT_TRUE(sdl->text_input_active());

    const auto xid = sdl->native_window(id).window;
    const std::string command =
        "xdotool windowfocus --sync " + std::to_string(xid) + " && xdotool key --delay 20 shift+1 a F2";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto& keys = app->read(*AnyWindowHandle(id).root<Field>(*app)).keys;
    for (int i = 0; i < 200 && keys.size() < 3; ++i) pump(1);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, "1");
    EXPECT_TRUE(keys[0].modifiers.shift);
    EXPECT_EQ(keys[0].typed_text, "!");
    EXPECT_EQ(keys[1].key, "a");
    EXPECT_EQ(keys[1].typed_text, "a");
    EXPECT_EQ(keys[2].key, "f2");
    EXPECT_FALSE(keys[2].typed_text.has_value());
    EXPECT_EQ(handler->typed, "!a");
}

// An SVG mask in the text colour and an image in its own colours, through the window's
// real atlas: the mask's covered half shows the text colour, its other half the page.
struct Pictures {
    std::shared_ptr<const Image> image;
    Element render(Window&, Ctx<Pictures>&) {
        return std::move(Box()
                             .size_full()
                             .bg(rgb8(0xffffff))
                             .flex_row()
                             .text_color(rgb8(0xff0000))
                             .child(Svg("icons/Half-Regular.svg").size(px(40)))
                             .child(Img(image).object_fit(ObjectFit::Fill).size(px(40))));
    }
};

TEST_F(WindowTest, SvgMaskAndImageDrawThroughTheAtlas) {
    auto assets = std::make_shared<MemoryAssetSource>();
    assets->add("icons/Half-Regular.svg",
                std::string_view(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                 R"(<rect width="8" height="16" fill="currentColor"/></svg>)"));
    set_asset_source(*app, assets);
    // Two columns: blue on the left, green on the right.
    auto image = Image::raw(ImageFormat::Rgba, {2, 1}, {0, 0, 255, 255, 0, 255, 0, 255});
    WindowOptions options;
    options.title = "pictures";
    options.size = {200, 100};
    auto opened = app->open_window<Pictures>(
        options, [&](Window&, App& a) { return a.create<Pictures>([&](Ctx<Pictures>&) { return Pictures{image}; }); });
    ASSERT_TRUE(opened.has_value());
    const WindowId id = opened->id();
    // Both are prepared in the background: the mask rasterised, the image decoded.
    auto prepared = [&] {
        const auto& scene = app->window(id)->frame().scene();
        return !scene.polychrome_sprites().empty() && !scene.monochrome_sprites().empty();
    };
    for (int i = 0; i < 300 && !prepared(); ++i) pump(1);
    ASSERT_EQ(app->window(id)->frame().scene().polychrome_sprites().size(), 1u) << "the image was decoded";
    ASSERT_FALSE(app->window(id)->frame().scene().monochrome_sprites().empty()) << "the mask was rasterised";
    auto pixel = [](const quillon::renderer::testing::RgbaImage& shot, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * shot.width + x) * 4;
        return std::array<int, 3>{shot.pixels[at], shot.pixels[at + 1], shot.pixels[at + 2]};
    };
    using Rgb = std::array<int, 3>;
    const auto shot = capture(id, [&](const auto& s) {
        return s.width == 200 && pixel(s, 10, 20) == Rgb{255, 0, 0} && pixel(s, 50, 20)[2] > 200;
    });
    ASSERT_EQ(shot.width, 200u);
    EXPECT_EQ(pixel(shot, 10, 20), (Rgb{255, 0, 0})) << "covered: the text colour";
    EXPECT_EQ(pixel(shot, 30, 20), (Rgb{255, 255, 255})) << "uncovered: the page";
    // The two texels are sampled with filtering: probe at their centres.
    const Rgb left = pixel(shot, 50, 20), right = pixel(shot, 70, 20);
    EXPECT_TRUE(left[2] > 200 && left[0] < 40 && left[1] < 40)
        << "the image's left column is blue: " << left[0] << "," << left[1] << "," << left[2];
    EXPECT_TRUE(right[1] > 200 && right[0] < 40 && right[2] < 40)
        << "the image's right column is green: " << right[0] << "," << right[1] << "," << right[2];
}

// A program's hooks: what it hears of presented frames, and where its programs are kept.
class WatchedWindowTest : public WindowTest {
protected:
    void adjust(quillon::renderer::InstallOptions& options) override {
        options.program_cache_folder = cache.path();
        options.watch_presented = [this] { return ++presented < 2; };
    }
    quillon::fs::testing::TempDir cache;
    int presented = 0;
};

TEST_F(WatchedWindowTest, HearsOfPresentedFramesUntilItAnswersNoAndKeepsThePrograms) {
    const WindowId id = open({400, 300});
    pump();
    EXPECT_GE(presented, 1);
    for (int i = 0; i < 3; ++i) {
        app->window(id)->request_frame();
        pump(2);
    }
    EXPECT_EQ(presented, 2) << "the watch ended when it answered no";

    ASSERT_TRUE(gpu->programs);
    gpu->programs->wait();
    EXPECT_GT(gpu->programs->counts().built + gpu->programs->counts().loaded, 0);
    ASSERT_TRUE(gpu->programs->file());
    EXPECT_TRUE(std::filesystem::exists(*gpu->programs->file()));
}

// A program starts the driver's warm-up before its application exists: the windows take
// their programs from the cache that warm-up links into. The warm-up starts once in a
// process, so the test runs in a fresh process of this program, where no window of an
// earlier test has started it.
class EarlyWarmUpTest : public WatchedWindowTest {
protected:
    void SetUp() override {
        style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        early = quillon::renderer::start_driver_warm_up(cache.path());
        WatchedWindowTest::SetUp();
    }
    void TearDown() override {
        WatchedWindowTest::TearDown();
        GTEST_FLAG_SET(death_test_style, style_);
    }
    std::shared_ptr<quillon::renderer::ProgramCache> early;
    std::string style_;
};

TEST_F(EarlyWarmUpTest, TheWindowsTakeTheProgramsOfAWarmUpStartedBeforeTheApplication) {
    EXPECT_EXIT(
        {
            [&] {
                ASSERT_TRUE(early);
                EXPECT_EQ(gpu->programs, early);
                const WindowId id = open({400, 300});
                const auto shot = capture(id, [](const auto& image) { return image.width == 400; });
                EXPECT_EQ(shot.width, 400u);
                gpu->programs->wait();
                EXPECT_GT(gpu->programs->counts().loaded, 0) << "the warm-up's programs";
                EXPECT_EQ(gpu->programs->counts().built, 0) << "the window linked none itself";
            }();
            const int code = ::testing::Test::HasFailure() ? 1 : 0;
            // This process made its own folder and ends without destructors.
            std::error_code ignored;
            std::filesystem::remove_all(cache.path(), ignored);
            std::fflush(nullptr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
