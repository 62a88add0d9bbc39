// Window surfaces on the window system's EGL display (X11 or Wayland).
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl31.h>
#include <wayland-egl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <numeric>

#include <fmt/core.h>

#include "core/log.h"
#include "renderer/gpu/egl.h"
#include "renderer/window/present_thread.h"
#include "renderer/window/window_gpu.h"
#include "renderer/window/x11_image.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

std::string egl_failure(std::string_view what) {
    return fmt::format("{} (EGL error {:#06x})", what, eglGetError());
}

// A window's EGL surface. Mostly it makes the shared context current with itself to draw,
// and shows frames by swapping. An X11 window on a software rasteriser is drawn into a
// texture instead, which a thread of its own shows, so that it overlaps the next frame:
// there a swap is a CPU copy of the whole frame sent over the X socket. When the server
// offers shared memory (no EGL surface is made then), the thread puts frames in the window
// through shared images, and a frame never waits for the display: a still window's next
// frame is read into an image here, and frames that come one after another go to the
// thread as textures, which it reads with a context of its own while they come. Otherwise
// the thread copies each frame's texture to the EGL surface and swaps. While the thread
// holds textures, one of three is being shown, one may wait to be, and the third is free
// to draw into.
class EglWindowSurface final : public GpuSurface {
    static constexpr std::size_t kTargets = 3;
    // A frame begun within this of the last one's reading comes right after it: the loop
    // had the frame ready, and the reading held it up. So many of them in a row (a scroll
    // drawn as fast as it can be, rather than an animation paced by the clock or a change
    // drawn in a frame or two; EglWindowOptions::frames_before_reading) make it worth the
    // thread's while to read the frames.
    static constexpr std::chrono::milliseconds kRightAfter{4};

public:
    EglWindowSurface(EGLDisplay display, EGLConfig config, const uikit::NativeWindow& native, bool has_alpha,
                     const EglWindowOptions& options)
        : display_(display),
          config_(config),
          native_(native),
          has_alpha_(has_alpha),
          frames_before_reading_(options.frames_before_reading),
          shared_images_failed_(!options.shared_memory_images) {}

    ~EglWindowSurface() override {
        presenter_.reset();
        drop_targets();
        if (surface_ == EGL_NO_SURFACE) return;
        if (eglGetCurrentSurface(EGL_DRAW) == surface_)
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, eglGetCurrentContext());
        eglDestroySurface(display_, surface_);
    }

    SurfaceCapabilities capabilities(const GpuAdapter&) const override {
        SurfaceCapabilities caps;
        caps.formats = {TextureFormat::Rgba8Unorm};
        caps.present_modes = {PresentMode::Fifo};
        if (wayland()) caps.present_modes.push_back(PresentMode::Mailbox);
        caps.alpha_modes = {AlphaMode::Opaque};
        if (has_alpha_) caps.alpha_modes.push_back(AlphaMode::PreMultiplied);
        return caps;
    }

    std::expected<void, std::string> configure(GpuDevice& device, const SurfaceConfig& config) override {
        auto* egl = dynamic_cast<EglDevice*>(&device);
        if (!egl) return std::unexpected(std::string("the device is not an OpenGL ES device"));
        if (config.width == 0 || config.height == 0) return std::unexpected(std::string("surface size is zero"));
        context_ = egl->context_handle();
        if (wayland())
            wl_egl_window_resize(static_cast<wl_egl_window*>(native_.egl_window), static_cast<int>(config.width),
                                 static_cast<int>(config.height), 0, 0);
        if (!presenter_ && !wayland() && egl->is_software() && !present_thread_failed_) {
            if (auto failure = start_presenter(*egl, config)) return std::unexpected(*failure);
        }
        if (presenter_) return configure_targets(config);
        if (auto failure = make_surface()) return std::unexpected(*failure);
        if (!eglMakeCurrent(display_, surface_, surface_, context_))
            return std::unexpected(egl_failure("cannot make the window surface current"));
        eglSwapInterval(display_, config.present_mode == PresentMode::Fifo ? 1 : 0);
        config_size_ = {config.width, config.height};
        return {};
    }

    AcquiredTexture acquire_texture() override {
        AcquiredTexture acquired;
        if (presenter_) return acquire_target();
        if (surface_ == EGL_NO_SURFACE || !eglMakeCurrent(display_, surface_, surface_, context_)) {
            acquired.status = AcquireStatus::Lost;
            return acquired;
        }
        acquired.texture = {0, config_size_.first, config_size_.second};
        return acquired;
    }

    void present() override {
        if (!presenter_) {
            eglSwapBuffers(display_, surface_);
            return;
        }
        if (presenter_->puts_shared_images() && !presenter_->reads_textures()) return put_target();
        GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        presenter_->show(targets_[current_].texture, drawn, static_cast<std::int32_t>(config_size_.first),
                         static_cast<std::int32_t>(config_size_.second));
    }
    void release_texture() override {}
    void wait_shown() override {
        if (presenter_) presenter_->wait_shown();
    }
    // A swapping thread makes its context now, beside the rest of the first frame's
    // preparation, instead of once that frame is drawn.
    void prepare_first_frame() override {
        if (presenter_) presenter_->begin();
    }
    // A second and a third target have pixels only after frames came faster than the
    // thread showed them, and a second shared image memory only after a frame was read
    // while the thread put the one before: once the window is still, only the target drawn
    // last keeps its pixels, for the next frame to be drawn over (the thread has let go of
    // it). The others go back to names without pixels, each a window's worth of memory,
    // and the shared images give theirs back (the server has read them, and the next frame
    // is read whole into one). The next burst gives the targets pixels again, drawn whole
    // the first time.
    void let_go_of_spares() override {
        if (!presenter_ || !targets_[0].texture) return;
        auto device = device_.lock();
        if (!device || !device->is_current()) return;
        const std::array<std::size_t, kTargets> order = targets_by_last_drawn();
        std::size_t dropped = 0;
        for (std::size_t rank = 1; rank < kTargets; ++rank) {
            Target& target = targets_[order[rank]];
            if (!target.framebuffer) continue;
            take_back(target.texture);
            glDeleteFramebuffers(1, &target.framebuffer);
            glDeleteTextures(1, &target.texture);
            target = Target{};
            glGenTextures(1, &target.texture);
            // Its pixels are gone: a frame drawn into it starts from nothing.
            target.contents = ++targets_made_;
            ++dropped;
        }
        const auto kept = std::ranges::count_if(targets_, [](const Target& t) { return t.framebuffer != 0; });
        QLOG_DEBUG(kLog, "The window is still: {} of its frame textures keep their pixels, {} let go of them", kept,
                   dropped);
        if (presenter_->puts_shared_images()) {
            presenter_->want_context(false);
            // Not inside the log line: its arguments are not evaluated when debug lines are off.
            const std::size_t kept_images = presenter_->let_go_of_idle_images();
            QLOG_DEBUG(kLog, "The window is still: {} of its shared images keep their memory", kept_images);
        }
    }

private:
    // The textures frames are drawn into while the thread shows another one.
    struct Target {
        unsigned texture = 0;
        unsigned framebuffer = 0;
        std::uint64_t contents = 0;  // see AcquiredTexture::contents
        std::uint64_t drawn = 0;     // when a frame was last drawn into it, in frames
    };

    bool wayland() const { return native_.kind == uikit::NativeWindow::Kind::Wayland; }

    std::optional<std::string> make_surface() {
        if (surface_ != EGL_NO_SURFACE) return std::nullopt;
        void* native_window = wayland() ? native_.egl_window : static_cast<void*>(&x11_window_);
        x11_window_ = static_cast<unsigned long>(native_.window);
        surface_ = eglCreatePlatformWindowSurface(display_, config_, native_window, nullptr);
        if (surface_ == EGL_NO_SURFACE) return egl_failure("cannot create the window surface");
        return std::nullopt;
    }

    // Shared images first, then swaps on the thread. Without either (no shared context,
    // or it cannot be current with the window) the surface swaps on the drawing thread as
    // everywhere else. Answers only a failure to make the EGL surface.
    std::optional<std::string> start_presenter(EglDevice& device, const SurfaceConfig& config) {
        if (!shared_images_failed_) {
            auto image = X11SharedImage::open(native_.display, static_cast<std::uint32_t>(native_.window));
            auto started =
                image ? PresentThread::start_putting(
                            display_, device.shared_context_maker(config_), std::move(*image),
                            {static_cast<std::int32_t>(config.width), static_cast<std::int32_t>(config.height)})
                      : std::unexpected(image.error());
            if (started) {
                presenter_ = std::move(*started);
                device_ = device.weak_from_this();
                QLOG_DEBUG(kLog, "Frames are put in the window through shared memory from a thread of their own");
                return std::nullopt;
            }
            shared_images_failed_ = true;
            QLOG_DEBUG(kLog, "Frames are not put in the window through shared memory: {}", started.error());
        }
        if (auto failure = make_surface()) return failure;
        auto failed = [&](const std::string& why) {
            present_thread_failed_ = true;
            QLOG_WARN(kLog, "Frames are swapped on the drawing thread: {}", why);
            return std::nullopt;
        };
        // The thread makes its context from the device's while this one goes on.
        auto started = PresentThread::start(display_, surface_, device.shared_context_maker(config_),
                                            config.present_mode == PresentMode::Fifo ? 1 : 0);
        if (!started) return failed(started.error());
        presenter_ = std::move(*started);
        device_ = device.weak_from_this();
        QLOG_DEBUG(kLog, "Frames are shown from a thread of their own: the software rasteriser's swaps copy them");
        return std::nullopt;
    }

    // The textures of the configured size, made again when it changed. Each gets its
    // pixels only when a frame is first drawn into it: while the thread keeps up, frames
    // take turns in one or two of them and the rest never cost a window's worth of memory.
    std::expected<void, std::string> configure_targets(const SurfaceConfig& config) {
        if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
            return std::unexpected(egl_failure("cannot make the context current"));
        const std::pair<std::int64_t, std::int64_t> size{config.width, config.height};
        if (targets_[0].texture && size == config_size_) return {};
        presenter_->wait_shown();
        drop_targets();
        for (Target& target : targets_) {
            glGenTextures(1, &target.texture);
            target.contents = ++targets_made_;
        }
        config_size_ = size;
        return {};
    }

    // Gives `target` its pixels and framebuffer when no frame was drawn into it yet.
    void make_storage(Target& target) {
        if (target.framebuffer) return;
        glBindTexture(GL_TEXTURE_2D, target.texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(config_size_.first),
                       static_cast<GLsizei>(config_size_.second));
        glGenFramebuffers(1, &target.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    AcquiredTexture acquire_target() {
        AcquiredTexture acquired;
        if (auto failure = presenter_->take_failure()) {
            QLOG_WARN(kLog, "{}", *failure);
            // The surface is configured again: a failed shared image then swaps from a thread
            // instead, and a thread that could not start swaps on the drawing thread.
            if (presenter_->puts_shared_images()) {
                shared_images_failed_ = true;
                drop_targets();
                presenter_.reset();
            } else if (presenter_->dead()) {
                present_thread_failed_ = true;
                QLOG_WARN(kLog, "Frames are swapped on the drawing thread: {}", *failure);
                drop_targets();
                presenter_.reset();
            }
            acquired.status = AcquireStatus::Outdated;
            return acquired;
        }
        if ((eglGetCurrentContext() != context_ || eglGetCurrentSurface(EGL_DRAW) != EGL_NO_SURFACE) &&
            !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            acquired.status = AcquireStatus::Lost;
            return acquired;
        }
        presenter_->begin();
        // A frame this side reads itself: its image's memory, if it gave it back, is made
        // while the frame is drawn.
        if (presenter_->puts_shared_images() && !presenter_->reads_textures())
            presenter_->make_image_ahead(static_cast<std::int32_t>(config_size_.first),
                                         static_cast<std::int32_t>(config_size_.second));
        const auto now = std::chrono::steady_clock::now();
        frames_in_a_row_ = last_read_ && now - *last_read_ < kRightAfter ? frames_in_a_row_ + 1 : 0;
        const std::size_t next = next_target();
        take_back(targets_[next].texture);
        make_storage(targets_[next]);
        targets_[next].drawn = ++frames_drawn_;
        current_ = next;
        acquired.texture = {targets_[next].framebuffer, config_size_.first, config_size_.second};
        // The thread only reads the targets: each keeps the frame last drawn into it.
        acquired.contents = targets_[next].contents;
        return acquired;
    }

    // Reads the frame drawn into the current target into a shared image, for the thread to
    // put. Reading waits for the frame to be drawn, and the target is free again after it.
    // A failure is told by the next frame's acquire. Frames that keep coming right after
    // one another ask the thread for a context, to read those that follow while the next
    // is drawn.
    void put_target() {
        if (frames_in_a_row_ >= frames_before_reading_) presenter_->want_context(true);
        const auto width = static_cast<std::int32_t>(config_size_.first);
        const auto height = static_cast<std::int32_t>(config_size_.second);
        const std::optional<PresentThread::Image> image = presenter_->image_to_fill(width, height);
        if (!image) return;
        GLint bound = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_[current_].framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image->memory.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        presenter_->put(*image, width, height);
        last_read_ = std::chrono::steady_clock::now();
    }

    // The targets' indices, the one drawn last first (those never drawn into last).
    std::array<std::size_t, kTargets> targets_by_last_drawn() const {
        std::array<std::size_t, kTargets> order{};
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::ranges::sort(order, std::ranges::greater{}, [&](std::size_t i) { return targets_[i].drawn; });
        return order;
    }

    // The target to draw the next frame into: of those the thread holds no frame of, the
    // one drawn last, whose pixels are the likeliest to need the least drawing (one never
    // drawn into comes last, so it is made only when the others are all held); without
    // any, the one drawn longest ago, which the thread lets go of first.
    std::size_t next_target() {
        const std::array<std::size_t, kTargets> order = targets_by_last_drawn();
        std::array<unsigned, kTargets> textures{};
        for (std::size_t i = 0; i < kTargets; ++i) textures[i] = targets_[order[i]].texture;
        if (const std::optional<std::size_t> free = presenter_->first_free(textures)) return order[*free];
        return order.back();
    }

    // Waits until the thread has let go of `texture` and its copy has read it.
    void take_back(unsigned texture) {
        if (!presenter_ || !texture) return;
        if (auto copied = static_cast<GLsync>(presenter_->wait_free(texture))) {
            glWaitSync(copied, 0, GL_TIMEOUT_IGNORED);
            glDeleteSync(copied);
        }
    }

    // The names are deleted only while the context that made them is current; after a
    // device loss they went with it.
    void drop_targets() {
        if (!targets_[0].texture) return;
        auto device = device_.lock();
        if (device && device->is_current()) {
            for (Target& target : targets_) {
                take_back(target.texture);
                if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
                glDeleteTextures(1, &target.texture);
            }
        }
        targets_ = {};
    }

    EGLDisplay display_;
    EGLConfig config_;
    uikit::NativeWindow native_;
    bool has_alpha_;
    int frames_before_reading_;
    unsigned long x11_window_ = 0;
    EGLSurface surface_ = EGL_NO_SURFACE;
    EGLContext context_ = EGL_NO_CONTEXT;
    std::pair<std::int64_t, std::int64_t> config_size_{0, 0};
    std::weak_ptr<EglDevice> device_;
    std::unique_ptr<PresentThread> presenter_;
    std::array<Target, kTargets> targets_{};
    std::uint64_t targets_made_ = 0;
    std::uint64_t frames_drawn_ = 0;
    std::size_t current_ = 0;
    bool shared_images_failed_;
    bool present_thread_failed_ = false;
    // When put_target last read a frame, and how many frames were begun right after it.
    std::optional<std::chrono::steady_clock::time_point> last_read_;
    int frames_in_a_row_ = 0;
};

// An RGB(A)8 window configuration for OpenGL ES 3; on X11 the one of the window's visual.
std::optional<std::pair<EGLConfig, bool>> choose_window_config(EGLDisplay display, const uikit::NativeWindow& native,
                                                               bool transparent) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE,
                             EGL_WINDOW_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES3_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0) return std::nullopt;
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    configs.resize(static_cast<std::size_t>(count));
    std::optional<std::pair<EGLConfig, bool>> best;
    int best_score = -1;
    for (EGLConfig config : configs) {
        EGLint alpha = 0, visual = 0, red = 0;
        eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
        eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visual);
        eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
        if (red != 8) continue;
        int score = 0;
        if (native.kind == uikit::NativeWindow::Kind::X11) {
            // A surface must match the visual the window was made with.
            if (native.visual != 0 && static_cast<std::uintptr_t>(visual) != native.visual) continue;
            score += alpha == 0 ? 2 : 1;
        } else {
            score += (alpha == 8) == transparent ? 2 : 1;
        }
        if (score > best_score) {
            best_score = score;
            best = std::pair{config, alpha > 0};
        }
    }
    return best;
}

class EglWindowBackend final : public WindowGpuBackend {
public:
    explicit EglWindowBackend(EglWindowOptions options) : options_(options) {}

    std::expected<std::shared_ptr<GpuInstance>, std::string> create_instance(
        const uikit::NativeWindow& native) override {
        EGLenum platform = 0;
        switch (native.kind) {
            case uikit::NativeWindow::Kind::X11:
                platform = EGL_PLATFORM_X11_KHR;
                break;
            case uikit::NativeWindow::Kind::Wayland:
                platform = EGL_PLATFORM_WAYLAND_KHR;
                break;
            case uikit::NativeWindow::Kind::None:
                return std::unexpected(std::string("the window has no native surface"));
        }
        if (auto held = instances_.find(native.display); held != instances_.end()) return held->second;
        EGLDisplay display = eglGetPlatformDisplay(platform, native.display, nullptr);
        if (display == EGL_NO_DISPLAY) return std::unexpected(egl_failure("no EGL display for the window system"));
        auto instance = EglInstance::from_display(display);
        if (!instance) return std::unexpected(instance.error());
        instances_.emplace(native.display, *instance);
        return std::shared_ptr<GpuInstance>(std::move(*instance));
    }

    std::expected<std::unique_ptr<GpuSurface>, std::string> create_surface(GpuInstance& instance,
                                                                           const uikit::NativeWindow& native,
                                                                           bool transparent) override {
        auto* egl = dynamic_cast<EglInstance*>(&instance);
        if (!egl) return std::unexpected(std::string("the GPU instance is not an EGL display"));
        if (native.kind == uikit::NativeWindow::Kind::Wayland && !native.egl_window)
            return std::unexpected(std::string("the Wayland window has no surface"));
        auto config = choose_window_config(egl->display(), native, transparent);
        if (!config) return std::unexpected(std::string("the display offers no window configuration for OpenGL ES 3"));
        return std::make_unique<EglWindowSurface>(egl->display(), config->first, native, config->second, options_);
    }

private:
    EglWindowOptions options_;
    // The display of each window system connection, kept while the windows' GPU state
    // lives: a recovery that drops the context must not end the display under the other
    // windows' surfaces.
    std::map<void*, std::shared_ptr<EglInstance>> instances_;
};

}  // namespace

std::unique_ptr<WindowGpuBackend> egl_window_backend(EglWindowOptions options) {
    return std::make_unique<EglWindowBackend>(options);
}

}  // namespace quillon::renderer
