#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "renderer/gpu/atlas.h"
#include "renderer/gpu/gpu_context.h"
#include "renderer/gpu/program_cache.h"
#include "renderer/gpu/renderer.h"
#include "uikit/frame/renderer.h"
#include "uikit/scene/scene.h"

namespace quillon::uikit {
class App;
}

// Each window's GPU side: its surface on the window system's EGL display, its atlas and
// renderer on the application's one GPU context, and recovery after the device was lost.
namespace quillon::renderer {

class FrameThread;
class TextSystem;

// Where windows get their GPU instance and surfaces from; tests put in a back-end that
// fails on demand.
class WindowGpuBackend {
public:
    virtual ~WindowGpuBackend() = default;
    // The GPU instance (an EGL display) of the window system the window lives on.
    virtual std::expected<std::shared_ptr<GpuInstance>, std::string> create_instance(
        const uikit::NativeWindow& native) = 0;
    virtual std::expected<std::unique_ptr<GpuSurface>, std::string> create_surface(GpuInstance& instance,
                                                                                   const uikit::NativeWindow& native,
                                                                                   bool transparent) = 0;
};

struct EglWindowOptions {
    // An X11 window on a software rasteriser gets its frames through shared memory when
    // the server offers it; without, its frames are swapped.
    bool shared_memory_images = true;
    // How many frames begun right after the one before, in a row, have the thread that puts
    // shared images read the frames that follow with a context of its own.
    int frames_before_reading = 8;
};

// EGL on the window's own X11 or Wayland display.
std::unique_ptr<WindowGpuBackend> egl_window_backend(EglWindowOptions options = {});

// The windows' shared GPU state: the context slot and the recovery schedule.
struct WindowGpuShared {
    std::shared_ptr<GpuContextSlot> slot = std::make_shared<GpuContextSlot>();
    std::unique_ptr<WindowGpuBackend> backend;
    // Linked programs kept between runs, for every context the windows make; none
    // compiles them at every start.
    std::shared_ptr<ProgramCache> programs;
    // Called after each presented frame until it answers false.
    std::function<bool()> watch_presented;
    // Recovery rebuilds on what worked at start, a software rasteriser included.
    bool started_on_software = false;
    // Where X11 windows on a software rasteriser have their frames encoded; none elsewhere.
    std::shared_ptr<FrameThread> frames;
    std::chrono::milliseconds still_after = std::chrono::seconds(2);
    // While the context is gone: when the next attempt to make one is due, and the wait
    // after that one fails (350 ms first, doubling up to 10 s).
    std::optional<uikit::TimePoint> next_attempt;
    uikit::Duration backoff{};
};

inline constexpr std::chrono::milliseconds first_recovery_wait{350};
inline constexpr std::chrono::milliseconds longest_recovery_wait{10000};
inline constexpr std::string_view backend_variable = "UIKIT_GPU_BACKEND";

// The renderer of one window, as the layer drives it.
class GpuWindowRenderer final : public uikit::WindowRenderer {
public:
    static std::expected<std::unique_ptr<GpuWindowRenderer>, std::string> create(
        std::shared_ptr<WindowGpuShared> shared, uikit::RendererRequest request);
    ~GpuWindowRenderer() override;

    void resize(uikit::Size<float> device_size) override;
    void set_transparent(bool transparent) override;
    // The frame step: draws, or works on recovery while the device is lost. With a frame
    // thread the scene is copied and drawn there, and the answer is true once it is on its
    // way; what that frame finds (a lost device, a frame to draw again) comes to the loop
    // through the wake and the next step.
    bool draw(const uikit::scene::Scene& scene) override;
    bool take_needs_redraw() override;
    std::optional<uikit::TimePoint> next_frame_at() const override;
    uikit::PlatformAtlas* sprite_atlas() override { return atlas_.get(); }
    bool subpixel_text() const override { return subpixel_text_; }

    // Once the frame on its way is drawn, with the context back on the calling thread.
    GpuRenderer& gpu();
    const std::shared_ptr<GlyphAtlas>& atlas() const { return atlas_; }
    bool is_recovering() const { return recovering_; }

private:
    GpuWindowRenderer(std::shared_ptr<WindowGpuShared> shared, uikit::RendererRequest request,
                      std::shared_ptr<GlyphAtlas> atlas);
    bool device_lost();
    bool draw_here(const uikit::scene::Scene& scene);
    // On the frame thread: draws the copied scene.
    void encode();
    // On the frame thread, while the loop builds the window's first frame: makes ready what
    // drawing and showing it needs.
    void prepare_first_frame();
    // On the frame thread, once the windows stopped drawing.
    void let_go_of_spares();
    // With the frame thread idle: tells the start-up watcher of the frame it presented.
    void take_drawn();
    // Tells the start-up watcher of a presented frame once it is on the screen.
    void tell_watcher();
    // Brings the context back from the frame thread before drawing with it here.
    void settle();
    void note_subpixel_text();
    void recover();
    // Steps after a context is in the slot: a new renderer on it with the old settings.
    bool rebuild(const std::shared_ptr<GpuContext>& context, std::unique_ptr<GpuSurface> surface);

    std::shared_ptr<WindowGpuShared> shared_;
    uikit::RendererRequest request_;
    std::shared_ptr<GlyphAtlas> atlas_;
    std::unique_ptr<GpuRenderer> renderer_;
    bool needs_redraw_ = false;
    bool recovering_ = false;
    bool subpixel_text_ = false;
    std::shared_ptr<FrameThread> frames_;
    uikit::scene::Scene scene_;         // what the frame thread draws
    bool presented_on_thread_ = false;  // read once the thread is idle
    std::atomic<bool> lost_on_thread_{false};
    std::atomic<bool> redraw_on_thread_{false};
    std::optional<uikit::TimePoint> own_retry_;  // a rebuild on a good context failed
};

// Makes renderers for the windows of one application.
uikit::RendererFactory window_renderer_factory(std::shared_ptr<WindowGpuShared> shared);

struct InstallOptions {
    // None: EGL on the window system.
    std::unique_ptr<WindowGpuBackend> backend;
    // Font files (in memory that outlives the application) registered beside the
    // embedded IBM Plex Sans and Mono faces behind the layer's font aliases; the
    // program passes its interface faces from `fonts::embedded()`.
    std::vector<std::span<const std::uint8_t>> faces;
    // A text system start_text_system made before, whose faces are loading already; it
    // stands in for one made of `faces`.
    std::shared_ptr<TextSystem> text;
    // Where the linked GL programs are kept between runs (the program's cache folder);
    // none compiles them at every start.
    std::optional<std::filesystem::path> program_cache_folder;
    // Called after each frame a window presents, until it answers false: how a program
    // learns when what it drew reached the screen.
    std::function<bool()> watch_presented;
    // How long the windows draw nothing before they let go of what they keep only for
    // frames that come one after another (see GpuSurface::let_go_of_spares).
    std::chrono::milliseconds still_after = std::chrono::seconds(2);
};

// Puts the renderer's text system (with the embedded IBM Plex Sans and Mono faces and the
// faces of `options`) and the window renderers into the layer. Programs call it once at
// start; so do gui tests. The faces are decoded and the GL driver is loaded on threads of
// their own meanwhile, so that opening the first window overlaps both; what needs them
// waits for them.
std::expected<std::shared_ptr<WindowGpuShared>, std::string> install(uikit::App& app, InstallOptions options = {});

// The renderer's text system, its faces (the embedded IBM Plex Sans and Mono faces and
// `faces`) decoded on a thread of its own from now on. A program makes it before it starts
// the driver's warm-up, while a thread can still start at once, and hands it to install().
std::expected<std::shared_ptr<TextSystem>, std::string> start_text_system(
    std::vector<std::span<const std::uint8_t>> faces);

// Starts loading the GL driver on a thread of its own before the application exists, so
// that the load overlaps the window system's set-up; install() (with the default back-end
// and the same program cache folder) goes on from it, and the programs are linked from
// then on unless the folder holds those of an earlier start. Threads started and libraries
// loaded while the driver loads wait for the load to end. Answers the program cache the
// warm-up links into (that of the first call; none without a folder).
std::shared_ptr<ProgramCache> start_driver_warm_up(std::optional<std::filesystem::path> program_cache_folder);

}  // namespace quillon::renderer
