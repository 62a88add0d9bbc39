#pragma once

#include <time.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/support/timing.h"
#include "embed/quillon_fonts.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/frame/renderer.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"

// Frames of a real window measured one by one: what each cost the UI thread and what its
// renderer did. A benchmark that includes this links quillon_uikit and quillon_renderer.
namespace quillon::bench {

// What the window's renderer did for the frames drawn since the last look: its time and
// the drawing thread's processor time, in milliseconds, and the glyphs drawn.
struct Drawing {
    double wall_ms = 0;
    double cpu_ms = 0;
    std::size_t glyphs = 0;
};

// The window's renderer with a stopwatch around each frame's drawing (the encoding of the
// scene for the GPU, the wait for the rasteriser and the present), counting its glyphs.
class MeasuredRenderer final : public uikit::WindowRenderer {
public:
    MeasuredRenderer(std::unique_ptr<uikit::WindowRenderer> inner, Drawing& drawing)
        : inner_(std::move(inner)), drawing_(&drawing) {}

    void resize(uikit::Size<float> device_size) override { inner_->resize(device_size); }
    void set_transparent(bool transparent) override { inner_->set_transparent(transparent); }
    bool draw(const uikit::scene::Scene& scene) override {
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
        const bool presented = inner_->draw(scene);
        drawing_->cpu_ms += clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
        drawing_->wall_ms +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        drawing_->glyphs +=
            scene.monochrome_sprites().size() + scene.subpixel_sprites().size() + scene.polychrome_sprites().size();
        return presented;
    }
    bool take_needs_redraw() override { return inner_->take_needs_redraw(); }
    std::optional<uikit::TimePoint> next_frame_at() const override { return inner_->next_frame_at(); }
    uikit::PlatformAtlas* sprite_atlas() override { return inner_->sprite_atlas(); }
    bool subpixel_text() const override { return inner_->subpixel_text(); }

private:
    std::unique_ptr<uikit::WindowRenderer> inner_;
    Drawing* drawing_;
};

// Has the windows `app` opens draw through `installed`'s renderer, measured into `drawing`.
inline void measure_drawing(uikit::App& app, const std::shared_ptr<renderer::WindowGpuShared>& installed,
                            Drawing& drawing) {
    app.set_renderer_factory(
        [inner = renderer::window_renderer_factory(installed), &drawing](uikit::RendererRequest request) mutable
        -> std::expected<std::unique_ptr<uikit::WindowRenderer>, std::string> {
            auto made = inner(std::move(request));
            if (!made) return std::unexpected(made.error());
            return std::make_unique<MeasuredRenderer>(std::move(*made), drawing);
        });
}

// The renderer's options with the program's interface faces (Inter) from the embedded
// fonts, as the program installs them.
inline renderer::InstallOptions interface_faces() {
    renderer::InstallOptions options;
    for (const auto& file : renderer::fonts::embedded().files())
        if (file.name.find("/Inter-") != std::string_view::npos) options.faces.push_back(file.bytes);
    return options;
}

// One frame's cost: its wall-clock time and the UI thread's processor time, in milliseconds.
struct FrameCost {
    double ms = 0;
    double thread_cpu_ms = 0;
};

// Makes the frame's change (`change`, may be empty), then has `window` draw as soon as the
// loop comes round and runs `app` until it parks; what all of that cost.
inline FrameCost draw_frame(uikit::App& app, uikit::SdlPlatform& sdl, uikit::Window& window,
                            const std::function<void()>& change = {}) {
    const auto start = std::chrono::steady_clock::now();
    const double thread_start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
    if (change) change();
    sdl.wait(sdl.now());
    window.request_frame();
    app.run_until_parked();
    const double thread_end = clock_ms(CLOCK_THREAD_CPUTIME_ID);
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), thread_end - thread_start};
}

// The measured frames of a run, one entry a frame in each.
struct FrameSamples {
    std::vector<double> frame_ms;
    std::vector<double> thread_cpu_ms;
    std::vector<double> drawing_ms;      // the renderer's part of the frame time
    std::vector<double> drawing_cpu_ms;  // and of the UI thread's CPU time
    std::vector<double> glyphs;

    void add(const FrameCost& cost, const Drawing& drawing) {
        frame_ms.push_back(cost.ms);
        thread_cpu_ms.push_back(cost.thread_cpu_ms);
        drawing_ms.push_back(drawing.wall_ms);
        drawing_cpu_ms.push_back(drawing.cpu_ms);
        glyphs.push_back(static_cast<double>(drawing.glyphs));
    }
};

}  // namespace quillon::bench
