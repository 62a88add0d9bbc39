#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/platform/platform.h"

// The desktop platform on SDL2: windows on X11 or Wayland, the event loop that waits in
// SDL until the next deadline or a wake, and the translation of SDL's input into the
// layer's events. SDL's headers stay in the .cpp.
namespace quillon::uikit {

class SdlPlatform final : public Platform {
public:
    // Starts SDL's video; fails with SDL's reason (no display, for one).
    static std::expected<std::unique_ptr<SdlPlatform>, std::string> create();
    // SDL's first step, which create() then takes over: it loads the bus library through
    // the dynamic loader. A program whose GL driver loads on another thread while the
    // platform is made does this before that load starts, which holds the loader's lock
    // throughout and would hold SDL's start up until it ends.
    static void prepare();
    // Names the program's windows (their window class) for SDL, which reads the name from
    // the environment. Called before the program starts any thread: changing the
    // environment while another thread reads it can crash the process, and a window
    // opened later with the same name changes nothing.
    static void name_windows(const std::string& app_id);
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    void set_handler(PlatformHandler* handler) override;
    TimePoint now() const override { return Clock::now(); }
    void wait(std::optional<TimePoint> deadline) override;
    void wake() override;

    std::expected<WindowId, std::string> open_window(const WindowOptions& options) override;
    void close_window(WindowId window) override;
    Size<float> window_size(WindowId window) const override;
    float scale_factor(WindowId window) const override;
    WindowBounds window_bounds(WindowId window) const override;
    NativeWindow native_window(WindowId window) const override;
    bool is_transparent(WindowId window) const override;

    Decorations decorations(WindowId window) const override;
    bool is_maximized(WindowId window) const override;
    bool is_active(WindowId window) const override;
    void set_title(WindowId window, const std::string& title) override;
    void minimize(WindowId window) override;
    void zoom(WindowId window) override;
    void activate(WindowId window) override;
    std::vector<Display> displays() const override;
    void set_window_controls(WindowId window, WindowControls controls) override;
    // X11: a _NET_WM_MOVERESIZE request to the root window. Wayland: nothing (the hit
    // test moves the window from the press).
    void start_move(WindowId window) override;
    MoveStart move_start(WindowId window) const override;
    void set_cursor(WindowId window, CursorStyle cursor) override;
    void set_text_input(WindowId window, std::optional<Bounds<float>> rect) override;
    void write_clipboard_text(const std::string& text) override;
    std::optional<std::string> read_clipboard_text() override;
    // Through the system layer's launcher and the desktop's path chooser.
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> open_with_system(const std::filesystem::path& path) override;
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;
    Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) override;

    // Whether the windows live on Wayland (else X11, or SDL's headless driver).
    bool is_wayland() const;
    // SDL's id of the window, for events tests inject with SDL_PushEvent.
    std::uint32_t sdl_window_id(WindowId window) const;
    // Whether SDL's text input is on; it follows whether a field registered a handler.
    bool text_input_active() const;
    // The IME rectangle last set for the window (logical px).
    std::optional<Bounds<float>> text_input_rect(WindowId window) const;
    // What the window system's hit test is answered for a press at `point`.
    WindowHit hit_test(WindowId window, Point<float> point) const;
    // The cursor last set.
    std::optional<CursorStyle> cursor() const;
    // Whether the mouse is captured (a button is held).
    bool mouse_captured() const;

    struct Impl;

private:
    SdlPlatform();
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillon::uikit
