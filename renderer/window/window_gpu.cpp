#include "renderer/window/window_gpu.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "core/ascii.h"
#include "core/log.h"
#include "core/sys/environment.h"
#include "core/sys/thread.h"
#include "embed/quillon_fonts.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/pipelines.h"
#include "renderer/text/text_system.h"
#include "renderer/window/frame_recording.h"
#include "renderer/window/frame_thread.h"
#include "uikit/app.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::platform";
// Device loss and its recovery are the renderer's own events.
constexpr std::string_view kRendererLog = "uikit::renderer";

// GLES is the only back-end built; the variable may name it and nothing else.
std::expected<void, std::string> check_backend_variable() {
    const char* raw = std::getenv(std::string(backend_variable).c_str());
    if (!raw || !*raw) return {};
    const std::string value = ascii_lower(raw);
    if (value == "gl" || value == "gles" || value == "opengl" || value == "opengles") return {};
    return std::unexpected(
        fmt::format("{} names \"{}\", but only the OpenGL ES back-end (\"gl\") is built", backend_variable, raw));
}

std::uint32_t whole(float v) {
    return static_cast<std::uint32_t>(std::max(0.0f, std::round(v)));
}

// Loading the driver (for Mesa's software rasteriser a large library with its compiler
// behind it) is the largest single cost before the first frame. An EGL display of Mesa's
// surfaceless platform loads the same driver without a window; while it lives, the window
// system's display finds the driver in memory. It is let go once a window's context exists.
//
// On a software rasteriser whose programs were never kept (a first start: the folder
// holds no program file) the same display then links the renderer's programs into the program cache. Its compiler keeps
// a dozen megabytes of its own from the first program it compiles until its display is
// closed: compiled here, that memory goes with this display, and the windows' context
// takes the programs from the cache without compiling any.
class DriverWarmUp {
public:
    ~DriverWarmUp() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        loaded_changed_.notify_all();
        release();
        if (thread_.joinable()) thread_.join();
    }

    // With `link` false the programs wait for a later start() that links: a start made
    // before the application exists loads the driver at once, and links once the renderer
    // is installed, as a start there does. Linking at once put the compiler's working
    // memory beside the rest of the start's: the peak of a start on a folder of 100,000
    // entries rose by 7 MB on average.
    void start(std::shared_ptr<ProgramCache> programs, bool link = true) {
        std::lock_guard lock(mutex_);
        if (link && !link_) {
            link_ = true;
            loaded_changed_.notify_all();
        }
        if (started_) return;
        started_ = true;
        programs_ = programs;
        // A later start finds the programs an earlier one linked: the windows take them
        // from the folder, and no context is made here only to find them there. Should they
        // be another driver's, a window links its own.
        if (programs && ProgramCache::holds_programs(programs->folder())) programs.reset();
        if (programs) programs->expect_programs();
        // Without the thread the first window loads the driver itself, as it always can.
        auto spawned = try_spawn_named_thread("gpu-warm-up", [this, programs] {
            auto made = EglInstance::surfaceless();
            {
                std::lock_guard guard(mutex_);
                if (made) instance_ = *made;
                loaded_ = true;
            }
            loaded_changed_.notify_all();
            if (!programs) return;
            bool link = false;
            {
                std::unique_lock guard(mutex_);
                loaded_changed_.wait(guard, [&] { return link_ || closing_; });
                link = link_;
            }
            ProgramCache built(programs->folder());
            if (made && link) build_programs(**made, built);
            programs->hand_over(built);
        });
        if (spawned) {
            thread_ = std::move(*spawned);
        } else {
            loaded_ = true;
            if (programs) {
                ProgramCache none(programs->folder());
                programs->hand_over(none);
            }
        }
    }

    // The program cache a start linked into, if any.
    std::shared_ptr<ProgramCache> programs() {
        std::lock_guard lock(mutex_);
        return programs_;
    }

    // Waits until the driver is in memory (or the attempt failed).
    void wait() {
        std::unique_lock lock(mutex_);
        loaded_changed_.wait(lock, [&] { return !started_ || loaded_; });
    }

    void release() {
        wait();
        std::shared_ptr<EglInstance> done;
        std::lock_guard lock(mutex_);
        done = std::move(instance_);
    }

private:
    static void build_programs(EglInstance& instance, ProgramCache& built) {
        std::vector<std::shared_ptr<GpuAdapter>> adapters = instance.enumerate_adapters();
        if (adapters.empty() || adapters.front()->info().device_type != DeviceType::Cpu) return;
        GpuAdapter& adapter = *adapters.front();
        const bool dual_source = adapter.supports_dual_source_blending();
        auto device = adapter.request_device({.label = "quillon_warm_up_device", .dual_source_blending = dual_source});
        if (!device) return;
        if (built.keeps_nothing()) {
            const std::vector<std::uint32_t> samples = (*device)->supported_sample_counts(TextureFormat::Rgba8Unorm);
            build_render_programs(**device, built, choose_path_sample_count(samples), dual_source);
        }
        // Destroying the device leaves no context current on this thread.
        device->reset();
    }

    std::mutex mutex_;
    std::condition_variable loaded_changed_;
    bool started_ = false;
    bool loaded_ = false;
    std::thread thread_;
    std::shared_ptr<EglInstance> instance_;
    std::shared_ptr<ProgramCache> programs_;
    bool link_ = false;
    bool closing_ = false;
};

DriverWarmUp& driver_warm_up() {
    static DriverWarmUp warm_up;
    return warm_up;
}

}  // namespace

GpuWindowRenderer::GpuWindowRenderer(std::shared_ptr<WindowGpuShared> shared, uikit::RendererRequest request,
                                     std::shared_ptr<GlyphAtlas> atlas)
    : shared_(std::move(shared)), request_(std::move(request)), atlas_(std::move(atlas)) {}

std::expected<std::unique_ptr<GpuWindowRenderer>, std::string> GpuWindowRenderer::create(
    std::shared_ptr<WindowGpuShared> shared, uikit::RendererRequest request) {
    const uikit::NativeWindow& native = request.native;
    // Refused before any GPU object is made for it.
    if (native.kind == uikit::NativeWindow::Kind::X11 && native.window == 0) {
        QLOG_ERROR(kLog, "the X11 window has no window id");
        return std::unexpected(std::string("the X11 window has no window id"));
    }
    if (auto checked = check_backend_variable(); !checked) return std::unexpected(checked.error());
    WindowGpuBackend& backend = *shared->backend;
    // The new renderer's objects are made here, with the context back from the frame thread.
    if (shared->frames) shared->frames->settle();

    std::unique_ptr<GpuSurface> surface;
    if (!shared->slot->context) {
        driver_warm_up().wait();
        auto instance = backend.create_instance(native);
        if (!instance) return std::unexpected(instance.error());
        auto made = backend.create_surface(**instance, native, request.transparent);
        if (!made) return std::unexpected(wrap_surface_error(made.error()).full_text());
        surface = std::move(*made);
        auto context = new_gpu_context(*instance, *surface, std::nullopt, false);
        if (!context) return std::unexpected(context.error().full_text());
        shared->started_on_software = context->adapter->info().device_type == DeviceType::Cpu;
        context->programs = shared->programs;
        shared->slot->context = std::make_shared<GpuContext>(std::move(*context));
        driver_warm_up().release();
    } else {
        auto made = backend.create_surface(*shared->slot->context->instance, native, request.transparent);
        if (!made) return std::unexpected(wrap_surface_error(made.error()).full_text());
        surface = std::move(*made);
        if (auto ok = check_surface_compatible(*shared->slot->context->adapter, *surface); !ok)
            return std::unexpected(ok.error().full_text());
    }
    const std::shared_ptr<GpuContext> context = shared->slot->context;

    auto atlas =
        std::make_shared<GlyphAtlas>(context->atlas_format, context->device->limits().max_texture_dimension_2d);
    RendererConfig config;
    config.transparent = request.transparent;
    if (request.wayland) {
        config.preferred_present_mode = PresentMode::Mailbox;
        config.width = static_cast<std::uint32_t>(std::max(0.0f, request.device_size.width));
        config.height = static_cast<std::uint32_t>(std::max(0.0f, request.device_size.height));
    } else {
        config.width = whole(request.device_size.width);
        config.height = whole(request.device_size.height);
    }
    auto renderer = new_renderer(shared->slot, context, std::move(surface), config, std::nullopt, atlas);
    if (!renderer) return std::unexpected(renderer.error().full_text());

    // On a software rasteriser, encoding a frame is CPU work as long as a good part of
    // building one: an X11 window's frames are encoded on a thread of their own (its
    // surface shows them from yet another one). Wayland windows keep their swaps on the
    // loop's thread, which acknowledges the compositor's configure events.
    if (!shared->frames && shared->started_on_software && native.kind == uikit::NativeWindow::Kind::X11) {
        auto started = FrameThread::start(shared->still_after);
        if (started) {
            shared->frames = std::move(*started);
            QLOG_DEBUG(kLog, "Frames are encoded on a thread of their own");
        } else {
            QLOG_WARN(kLog, "Frames are encoded on the loop's thread: {}", started.error());
        }
    }

    std::unique_ptr<GpuWindowRenderer> out(new GpuWindowRenderer(shared, std::move(request), std::move(atlas)));
    out->renderer_ = std::move(*renderer);
    if (native.kind == uikit::NativeWindow::Kind::X11 && shared->frames) {
        out->frames_ = shared->frames;
        // What painting the next frame queues waits for that frame.
        out->atlas_->hold_uploads_until_sealed();
    }
    out->note_subpixel_text();
    // The loop builds the first frame (some tens of milliseconds) while the frame thread
    // makes ready what drawing it needs; drawing it waits for that. A start that links its
    // programs has the window built long before they come, and its first frame waits for
    // them either way: there the frame makes ready what it needs itself, as it always can.
    const bool programs_linking = context->programs && context->programs->awaits_hand_over();
    if (out->frames_ && !programs_linking) out->frames_->post([self = out.get()] { self->prepare_first_frame(); });
    return out;
}

GpuWindowRenderer::~GpuWindowRenderer() {
    if (frames_) frames_->forget_quiet(this);
    // The renderer's objects are deleted here.
    settle();
}

void GpuWindowRenderer::settle() {
    if (frames_) frames_->settle();
}

GpuRenderer& GpuWindowRenderer::gpu() {
    settle();
    return *renderer_;
}

void GpuWindowRenderer::resize(uikit::Size<float> device_size) {
    settle();
    request_.device_size = device_size;
    // Without resources (while the device is being recovered) the size is only kept in the
    // surface configuration, which the rebuilt renderer is made with.
    renderer_->resize_surface(whole(device_size.width), whole(device_size.height));
    note_subpixel_text();
}

void GpuWindowRenderer::set_transparent(bool transparent) {
    settle();
    request_.transparent = transparent;
    renderer_->update_transparency(transparent);
    note_subpixel_text();
}

// Kept, because painting asks for every glyph while the frame thread may be configuring
// the surface.
void GpuWindowRenderer::note_subpixel_text() {
    const GpuResources* r = renderer_->resources();
    subpixel_text_ = r && r->dual_source_blending && renderer_->surface_config().alpha_mode == AlphaMode::Opaque;
}

bool GpuWindowRenderer::take_needs_redraw() {
    const bool from_thread = redraw_on_thread_.exchange(false);
    return std::exchange(needs_redraw_, false) || from_thread;
}

bool GpuWindowRenderer::device_lost() {
    const auto& errors = renderer_->error_state();
    if (!errors) return true;
    if (!errors->device_lost() && renderer_->resources()) renderer_->resources()->device->poll_device_lost();
    return errors->device_lost() || !renderer_->resources();
}

std::optional<uikit::TimePoint> GpuWindowRenderer::next_frame_at() const {
    // The frame thread found the device lost: the next step starts the recovery.
    if (lost_on_thread_) return uikit::TimePoint{};
    if (!recovering_) return std::nullopt;
    const auto& slot = shared_->slot;
    if (own_retry_) return own_retry_;
    // Another window brought the context back: this one can follow at once.
    if (slot->context && !slot->context->error_state->device_lost()) return uikit::TimePoint{};
    return shared_->next_attempt;
}

bool GpuWindowRenderer::draw(const uikit::scene::Scene& scene) {
    if (!frames_) return draw_here(scene);
    frames_->wait_idle();
    take_drawn();
    // The frame on its way is drawn: what this scene's painting queued goes with it.
    atlas_->seal();
    if (lost_on_thread_.exchange(false) || recovering_ || !renderer_->resources()) {
        // Recovery makes and drops objects on this thread.
        settle();
        return draw_here(scene);
    }
    scene_ = scene;
    frames_->post([this] { encode(); });
    frames_->when_quiet(this, [this] { let_go_of_spares(); });
    // While the start-up watcher listens, it hears of each frame once it is on the screen.
    if (shared_->watch_presented) {
        frames_->wait_idle();
        take_drawn();
    }
    return true;
}

bool GpuWindowRenderer::draw_here(const uikit::scene::Scene& scene) {
    if (!device_lost()) {
        const bool presented = renderer_->draw_frame(scene);
        if (presented) tell_watcher();
        if (renderer_->needs_redraw()) {
            renderer_->set_needs_redraw(false);
            needs_redraw_ = true;
        }
        return presented;
    }
    recover();
    return false;
}

void GpuWindowRenderer::encode() {
    auto* device = dynamic_cast<EglDevice*>(renderer_->resources()->device.get());
    if (device && eglGetCurrentContext() != device->context_handle()) device->make_current();
    auto wake = [this] {
        if (request_.wake) request_.wake();
    };
    if (device_lost()) {
        lost_on_thread_ = true;
        wake();
        return;
    }
    presented_on_thread_ = renderer_->draw_frame(scene_);
    if (renderer_->needs_redraw()) {
        renderer_->set_needs_redraw(false);
        redraw_on_thread_ = true;
        wake();
    }
}

void GpuWindowRenderer::prepare_first_frame() {
    auto* device = dynamic_cast<EglDevice*>(renderer_->resources()->device.get());
    if (device && eglGetCurrentContext() != device->context_handle()) device->make_current();
    if (device_lost()) return;
    if (GpuSurface* surface = renderer_->surface()) surface->prepare_first_frame();
    renderer_->warm_up_programs();
}

void GpuWindowRenderer::let_go_of_spares() {
    if (device_lost()) return;
    renderer_->let_go_of_spares();
    if (GpuSurface* surface = renderer_->surface()) surface->let_go_of_spares();
}

void GpuWindowRenderer::take_drawn() {
    if (std::exchange(presented_on_thread_, false)) tell_watcher();
}

void GpuWindowRenderer::tell_watcher() {
    if (!shared_->watch_presented) return;
    // The watcher hears of frames on the screen, not of frames on their way.
    if (GpuSurface* surface = renderer_->surface()) surface->wait_shown();
    if (!shared_->watch_presented()) shared_->watch_presented = nullptr;
}

void GpuWindowRenderer::recover() {
    recovering_ = true;
    const uikit::TimePoint now = request_.now();
    if (own_retry_ && now < *own_retry_) return;
    own_retry_.reset();
    WindowGpuBackend& backend = *shared_->backend;
    auto& slot = shared_->slot;

    if (slot->context && !slot->context->error_state->device_lost()) {
        // Another window has recreated the context already: a surface on it is enough.
        renderer_->drop_resources();
        auto surface = backend.create_surface(*slot->context->instance, request_.native, request_.transparent);
        if (!surface) {
            QLOG_WARN(kLog, "GPU recovery failed, will retry on next frame: {}", surface.error());
            own_retry_ = now + first_recovery_wait;
            return;
        }
        rebuild(slot->context, std::move(*surface));
        return;
    }

    if (!shared_->next_attempt) {
        // The first window to see the loss lets the context go and waits before making a
        // new one, without holding up the loop.
        QLOG_WARN(kRendererLog, "GPU device lost, recreating context...");
        renderer_->drop_resources();
        slot->context.reset();
        shared_->backoff = first_recovery_wait;
        shared_->next_attempt = now + shared_->backoff;
        return;
    }
    renderer_->drop_resources();
    if (now < *shared_->next_attempt) return;

    auto fail = [&](const std::string& error) {
        QLOG_WARN(kLog, "GPU recovery failed, will retry on next frame: {}", error);
        shared_->backoff = std::min<uikit::Duration>(shared_->backoff * 2, longest_recovery_wait);
        shared_->next_attempt = now + shared_->backoff;
    };
    auto instance = backend.create_instance(request_.native);
    if (!instance) return fail(instance.error());
    auto surface = backend.create_surface(**instance, request_.native, request_.transparent);
    if (!surface) return fail(surface.error());
    auto context = new_gpu_context(*instance, **surface, renderer_->compositor_gpu(), !shared_->started_on_software);
    if (!context) return fail(context.error().full_text());
    context->programs = shared_->programs;
    slot->context = std::make_shared<GpuContext>(std::move(*context));
    shared_->next_attempt.reset();
    rebuild(slot->context, std::move(*surface));
}

bool GpuWindowRenderer::rebuild(const std::shared_ptr<GpuContext>& context, std::unique_ptr<GpuSurface> surface) {
    if (!context) panic("context should exist");
    RendererConfig config;
    const SurfaceConfig& old = renderer_->surface_config();
    config.preferred_present_mode = old.present_mode;
    config.width = old.width;
    config.height = old.height;
    config.transparent = old.alpha_mode != AlphaMode::Opaque;
    const bool is_bgr = renderer_->is_bgr();
    const auto hint = renderer_->compositor_gpu();
    renderer_->drop_resources();
    atlas_->reset_for_new_device(context->atlas_format, context->device->limits().max_texture_dimension_2d);
    auto made = new_renderer(shared_->slot, context, std::move(surface), config, hint, atlas_);
    if (!made) {
        QLOG_WARN(kLog, "GPU recovery failed, will retry on next frame: {}", made.error().full_text());
        own_retry_ = request_.now() + first_recovery_wait;
        return false;
    }
    renderer_ = std::move(*made);
    renderer_->set_is_bgr(is_bgr);
    note_subpixel_text();
    recovering_ = false;
    // The scene at hand points into the emptied atlas: the next frame paints afresh.
    needs_redraw_ = true;
    QLOG_INFO(kRendererLog, "GPU recovery complete");
    return true;
}

uikit::RendererFactory window_renderer_factory(std::shared_ptr<WindowGpuShared> shared) {
    return
        [shared](uikit::RendererRequest request) -> std::expected<std::unique_ptr<uikit::WindowRenderer>, std::string> {
            auto made = GpuWindowRenderer::create(shared, std::move(request));
            if (!made) return std::unexpected(made.error());
            return std::unique_ptr<uikit::WindowRenderer>(std::move(*made));
        };
}

std::shared_ptr<ProgramCache> start_driver_warm_up(std::optional<std::filesystem::path> program_cache_folder) {
    driver_warm_up().start(
        program_cache_folder ? std::make_shared<ProgramCache>(std::move(*program_cache_folder)) : nullptr, false);
    return driver_warm_up().programs();
}

std::expected<std::shared_ptr<TextSystem>, std::string> start_text_system(
    std::vector<std::span<const std::uint8_t>> faces) {
    auto text = TextSystem::create();
    if (!text) return std::unexpected(text.error().message);
    std::shared_ptr<TextSystem> shared_text = std::move(*text);
    // The faces behind the framework's sans-serif and monospace aliases.
    std::vector<std::span<const std::uint8_t>> all;
    for (const auto& file : fonts::embedded().files())
        if (file.name.find("IBMPlex") != std::string_view::npos) all.push_back(file.bytes);
    all.insert(all.end(), faces.begin(), faces.end());
    shared_text->add_fonts_in_background(std::move(all));
    return shared_text;
}

std::expected<std::shared_ptr<WindowGpuShared>, std::string> install(uikit::App& app, InstallOptions options) {
    std::shared_ptr<TextSystem> text = std::move(options.text);
    if (!text) {
        auto started = start_text_system(std::move(options.faces));
        if (!started) return std::unexpected(started.error());
        text = std::move(*started);
    }
    app.set_text_system(std::move(text));
    auto shared = std::make_shared<WindowGpuShared>();
    if (options.program_cache_folder) {
        // The programs of a warm-up the program started before, when they go to the same folder.
        std::shared_ptr<ProgramCache> early = options.backend ? nullptr : driver_warm_up().programs();
        shared->programs = early && early->folder() == *options.program_cache_folder
                               ? std::move(early)
                               : std::make_shared<ProgramCache>(std::move(*options.program_cache_folder));
    }
    // After the font thread has started: a thread cannot start while the driver is loading.
    if (!options.backend) driver_warm_up().start(shared->programs);

    shared->backend = options.backend ? std::move(options.backend) : egl_window_backend();
    shared->watch_presented = std::move(options.watch_presented);
    shared->still_after = options.still_after;
    uikit::RendererFactory factory = window_renderer_factory(shared);
    // A benchmark's record of what the window draws; without the variable nothing of it runs.
    if (auto path = env_value(std::string(frame_recording_variable).c_str()); path && !path->empty())
        factory = recording_renderer_factory(std::move(factory), *path);
    app.set_renderer_factory(std::move(factory));
    return shared;
}

}  // namespace quillon::renderer
