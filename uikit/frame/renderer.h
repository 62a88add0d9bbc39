#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "uikit/base/geometry.h"
#include "uikit/base/unique_function.h"
#include "uikit/exec/executor.h"
#include "uikit/scene/scene.h"
#include "uikit/text/memory_atlas.h"

// How the layer hands frames to the GPU. The program installs a factory at start; each
// window gets its own renderer, made from the window's native handles.
namespace quillon::uikit {

// What a renderer needs to reach a window's surface.
struct NativeWindow {
    enum class Kind : std::uint8_t { None, X11, Wayland };
    Kind kind = Kind::None;
    void* display = nullptr;     // X11 Display* or wl_display*
    std::uintptr_t window = 0;   // X11 window
    std::uintptr_t visual = 0;   // X11 visual id
    void* surface = nullptr;     // wl_surface*
    void* egl_window = nullptr;  // wl_egl_window*
};

class WindowRenderer {
public:
    virtual ~WindowRenderer() = default;
    // The surface's new size in device px.
    virtual void resize(Size<float> device_size) = 0;
    virtual void set_transparent(bool transparent) = 0;
    // Draws the scene; answers whether a frame was presented.
    virtual bool draw(const scene::Scene& scene) = 0;
    // Whether the renderer needs a new frame (a lost device came back); reading clears it.
    virtual bool take_needs_redraw() = 0;
    // When the renderer wants a frame although nothing changed (a recovery attempt is due).
    virtual std::optional<TimePoint> next_frame_at() const { return std::nullopt; }
    // The window's sprite atlas; none when the renderer draws no sprites.
    virtual PlatformAtlas* sprite_atlas() { return nullptr; }
    // Whether glyphs may use per-channel coverage (an opaque surface with dual-source blending).
    virtual bool subpixel_text() const { return false; }
};

// What a window hands to its renderer's creation.
struct RendererRequest {
    NativeWindow native;
    Size<float> device_size;  // device px
    bool transparent = false;
    bool wayland = false;
    // The loop's clock, for renderers that wait before retrying.
    UniqueFunction<TimePoint()> now;
    // Wakes the loop; callable from any thread (a renderer that draws on a thread of its
    // own calls it when a frame there asks for another). May be empty.
    UniqueFunction<void()> wake;
};

using RendererFactory =
    UniqueFunction<std::expected<std::unique_ptr<WindowRenderer>, std::string>(RendererRequest request)>;

// Draws nothing and keeps a copy of the last scene; the renderer of tests.
class NullRenderer final : public WindowRenderer {
public:
    void resize(Size<float> device_size) override { size_ = device_size; }
    void set_transparent(bool transparent) override { transparent_ = transparent; }
    bool draw(const scene::Scene& scene) override {
        last_ = scene;
        ++frames_;
        return true;
    }
    bool take_needs_redraw() override { return std::exchange(needs_redraw_, false); }
    PlatformAtlas* sprite_atlas() override { return &atlas_; }
    MemoryAtlas& atlas() { return atlas_; }

    const scene::Scene& last_scene() const { return last_; }
    std::size_t frames() const { return frames_; }
    Size<float> size() const { return size_; }
    bool transparent() const { return transparent_; }
    void set_needs_redraw() { needs_redraw_ = true; }

private:
    scene::Scene last_;
    std::size_t frames_ = 0;
    Size<float> size_;
    bool transparent_ = false;
    bool needs_redraw_ = false;
    MemoryAtlas atlas_;
};

}  // namespace quillon::uikit
