#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/element/style.h"
#include "uikit/exec/executor.h"
#include "uikit/exec/task.h"
#include "uikit/frame/renderer.h"
#include "uikit/input/events.h"
#include "uikit/platform/decorations.h"
#include "uikit/platform/desktop.h"

namespace quillon::uikit {

// Names one window of the platform; never reused within a run.
struct WindowId {
    std::uint64_t value = 0;
    friend bool operator==(const WindowId&, const WindowId&) = default;
    friend auto operator<=>(const WindowId&, const WindowId&) = default;
};

// A window's picture for the desktop's task switcher: straight (not premultiplied) RGBA,
// four bytes a pixel, rows from the top.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// What a window is opened with.
struct WindowOptions {
    enum class State : std::uint8_t { Windowed, Maximized, Fullscreen };
    std::string title;
    Size<float> size{1100, 720};  // logical px
    // Top-left corner of the content area in the desktop's logical px; none: centred on
    // `display`.
    std::optional<Point<float>> position = std::nullopt;
    // The display (its `Display::id`) to centre on; none: the primary one.
    std::optional<std::uint32_t> display = std::nullopt;
    std::optional<Size<float>> min_size = std::nullopt;
    State state = State::Windowed;
    // Shown where the desktop takes icons from the window (X11); none: the desktop's own
    // choice by `app_id`.
    std::shared_ptr<const WindowIcon> icon = nullptr;
    std::string app_id = "quillon";
    DecorationsRequest decorations = DecorationsRequest::Server;
    bool resizable = true;
    bool minimizable = true;
    bool movable = true;
    bool focus = true;
    bool show = true;
};

// A display: its bounds in the desktop's logical px.
struct Display {
    std::uint32_t id = 0;
    Bounds<float> bounds;
    bool is_primary = false;
    std::optional<float> refresh_rate = std::nullopt;  // Hz; none when unknown
};

// Where a window is and how it is shown: the content area in the desktop's logical px.
struct WindowBounds {
    WindowOptions::State state = WindowOptions::State::Windowed;
    Bounds<float> bounds;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

// What the platform tells the application. Called on the main thread from within
// `Platform::wait` (or, on the test platform, from the test's own calls).
class PlatformHandler {
public:
    virtual ~PlatformHandler() = default;
    // The window manager closed the window; it is gone already.
    virtual void window_closed(WindowId window) = 0;
    // Size or scale changed; the window needs a new frame.
    virtual void window_changed(WindowId window) = 0;
    // The session asked the program to quit.
    virtual void quit_requested() = 0;
    // The window manager asks to close the window; false keeps it open.
    virtual bool window_should_close(WindowId) { return true; }
    // The window gained or lost the keyboard focus of the desktop.
    virtual void window_activation(WindowId, bool /*active*/) {}
    // The window was minimized or hidden, or shown again.
    virtual void window_visibility(WindowId, bool /*hidden*/) {}
    // Pointer and key input for one window, in logical px.
    virtual void window_input(WindowId window, const InputEvent& event) = 0;
};

// Windows, the loop's clock and the loop's wait: what the application needs of the
// desktop. The SDL platform answers it for real; the test platform fakes it.
class Platform {
public:
    virtual ~Platform() = default;

    virtual void set_handler(PlatformHandler* handler) = 0;

    // The loop's monotonic clock.
    virtual TimePoint now() const = 0;
    // Waits until `deadline` (none: no limit) or a wake, delivering platform events to
    // the handler meanwhile. A wake that came before the call ends it at once.
    virtual void wait(std::optional<TimePoint> deadline) = 0;
    // Ends the current or next wait; callable from any thread.
    virtual void wake() = 0;

    // Answers the platform's reason when no window could be opened.
    virtual std::expected<WindowId, std::string> open_window(const WindowOptions& options) = 0;
    virtual void close_window(WindowId window) = 0;
    // Logical size of the content area, and device px per logical px.
    virtual Size<float> window_size(WindowId window) const = 0;
    virtual float scale_factor(WindowId window) const = 0;
    // The content area's place on the desktop (logical px) and whether the window is
    // maximized or full screen.
    virtual WindowBounds window_bounds(WindowId window) const { return {{}, {{}, window_size(window)}}; }
    // What a renderer needs to reach the window's surface; none for windows without one.
    virtual NativeWindow native_window(WindowId) const { return {}; }
    // Whether the window's surface has an alpha channel for the desktop to blend.
    virtual bool is_transparent(WindowId) const { return false; }

    // Who draws the window's frame, and the tiling when the window does.
    virtual Decorations decorations(WindowId) const { return {}; }
    virtual bool is_maximized(WindowId) const { return false; }
    virtual bool is_active(WindowId) const { return true; }
    virtual void set_title(WindowId, const std::string&) {}
    virtual void minimize(WindowId) {}
    // Toggles maximized.
    virtual void zoom(WindowId) {}
    virtual void activate(WindowId) {}
    virtual std::vector<Display> displays() const { return {}; }
    // The last frame's move, resize and button areas, for presses the window system sees first.
    virtual void set_window_controls(WindowId, WindowControls) {}
    // Hands the left press the application has seen to the window manager, which moves
    // the window with the pointer until the button comes up. Where the window system
    // moves windows from the drag areas itself, this does nothing.
    virtual void start_move(WindowId) {}
    // Who starts moves from the window's drag areas: the window system at its hit test,
    // which then keeps the press from the application, or the application.
    virtual MoveStart move_start(WindowId) const { return MoveStart::Application; }
    virtual void set_cursor(WindowId, CursorStyle) {}
    // Text input on with the input rectangle (logical px) for the IME, or off.
    virtual void set_text_input(WindowId, std::optional<Bounds<float>>) {}
    // The plain-text clipboard: UTF-8 in and out; none when it holds no text.
    virtual void write_clipboard_text(const std::string&) {}
    virtual std::optional<std::string> read_clipboard_text() { return std::nullopt; }

    // The desktop's doors: a web address in the default browser, an item with its default
    // application or shown in a file manager, and the path chooser, whose task answers
    // where it is awaited. Errors are short lower-case phrases.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
    virtual std::expected<void, std::string> open_with_system(const std::filesystem::path& path) = 0;
    virtual std::expected<void, std::string> reveal_path(const std::filesystem::path& path) = 0;
    virtual Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) = 0;
    // Starts `target` once this process has ended (the desktop module's restart); the
    // application quits after a success.
    virtual std::expected<void, std::string> restart(const std::filesystem::path& target) {
        return quillon::uikit::restart(target);
    }
};

}  // namespace quillon::uikit
