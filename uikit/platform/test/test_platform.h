#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/platform/platform.h"

// A platform without a display: fake windows, a fake clock that only moves when told
// to, and a record of the loop's waits and wakes. Tests drive the application with it
// and never sleep.
namespace quillon::uikit {

class TestPlatform final : public Platform {
public:
    // A display of the fake desktop: the first one set is the primary one.
    struct FakeDisplay {
        Bounds<float> bounds{{0, 0}, {1920, 1080}};
        float scale = 1;  // of the windows opened on it
        std::optional<float> refresh_rate = 60;
    };

    struct FakeWindow {
        WindowOptions options;
        Point<float> position;
        Size<float> size;
        float scale = 1;
        bool open = true;
        bool wayland = false;
        bool maximized = false;
        bool fullscreen = false;
        bool minimized = false;
        std::string title;
        WindowControls controls;
        std::optional<CursorStyle> cursor;
        std::optional<Bounds<float>> text_input;
        std::optional<Tiling> tiling;  // set by the test; none: as the state gives it
        Bounds<float> restored;        // where a maximized or full-screen window returns
        std::size_t moves = 0;         // window-manager moves started
        std::size_t activations = 0;   // times the application asked to bring it forward
        DragAreaPresses drag_presses;
    };

    TestPlatform();

    void set_handler(PlatformHandler* handler) override { handler_ = handler; }
    TimePoint now() const override;
    // Consumes a pending wake; otherwise moves the clock to `deadline`, as if the time
    // had passed; with no deadline, blocks until another thread wakes it.
    void wait(std::optional<TimePoint> deadline) override;
    // As wait() with no deadline, but gives up when the real clock reaches `until`.
    void wait_for_wake(std::chrono::steady_clock::time_point until);
    void wake() override;

    std::expected<WindowId, std::string> open_window(const WindowOptions& options) override;
    void close_window(WindowId window) override;
    Size<float> window_size(WindowId window) const override;
    float scale_factor(WindowId window) const override;
    WindowBounds window_bounds(WindowId window) const override;
    bool is_transparent(WindowId window) const override;
    Decorations decorations(WindowId window) const override;
    bool is_maximized(WindowId window) const override;
    void set_title(WindowId window, const std::string& title) override;
    void minimize(WindowId window) override;
    // Counted; the window's active state is the window manager's (set_active).
    void activate(WindowId window) override;
    void zoom(WindowId window) override;
    void set_window_controls(WindowId window, WindowControls controls) override;
    // Counted on X11; on Wayland, as there, nothing happens.
    void start_move(WindowId window) override;
    // The window system on Wayland, the application elsewhere.
    MoveStart move_start(WindowId window) const override;
    std::vector<Display> displays() const override;
    void set_cursor(WindowId window, CursorStyle cursor) override;
    void set_text_input(WindowId window, std::optional<Bounds<float>> rect) override;
    void write_clipboard_text(const std::string& text) override { clipboard_ = text; }
    std::optional<std::string> read_clipboard_text() override { return clipboard_; }
    // The desktop's doors are recorded; nothing starts. Path prompts are answered from
    // the queue the test fills.
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> open_with_system(const std::filesystem::path& path) override;
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;
    Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) override;
    // Recorded; nothing starts.
    std::expected<void, std::string> restart(const std::filesystem::path& target) override;

    // Test controls (main thread).
    void set_now(TimePoint time);
    // The fake desktop's displays, the primary one first; one 1920 x 1080 display until set.
    void set_displays(std::vector<FakeDisplay> displays) { displays_ = std::move(displays); }
    // Windows opened from now on live on Wayland (true) or X11.
    void set_wayland(bool wayland) { wayland_ = wayland; }
    // The window manager maximizes, restores or makes the window full screen; a maximized
    // or full-screen window covers its display and is tiled on every side.
    void set_state(WindowId window, WindowOptions::State state);
    // The window manager tiles these sides, until the state changes.
    void set_tiling(WindowId window, Tiling tiling);
    // A left press and release at `point` as the window system receives them. On Wayland
    // a press on a drag area moves the window there and never reaches the application;
    // the second of a double press is reported to it as a press and release with click
    // count 2. Elsewhere both reach the application with the click count counted.
    void system_click(WindowId window, Point<float> point);
    // What the desktop's doors were asked, in order.
    const std::vector<std::string>& opened_urls() const { return opened_urls_; }
    const std::vector<std::filesystem::path>& opened_items() const { return opened_items_; }
    const std::vector<std::filesystem::path>& revealed_items() const { return revealed_items_; }
    const std::vector<PathPromptOptions>& path_prompts() const { return path_prompts_; }
    const std::vector<std::filesystem::path>& restarts() const { return restarts_; }
    // The answer of the next path prompt; a prompt with none queued answers an error.
    void queue_path_answer(PathPromptAnswer answer) { path_answers_.push_back(std::move(answer)); }
    // The next open_window fails with `reason`.
    void fail_next_open(std::string reason) { fail_next_open_ = std::move(reason); }
    // The window manager closes the window.
    void close_from_system(WindowId window);
    // The window manager asks to close it; answers whether it closed.
    bool request_close(WindowId window);
    void set_active(WindowId window, bool active);
    void set_hidden(WindowId window, bool hidden);
    void resize(WindowId window, Size<float> size, float scale);
    void request_quit();
    // Delivers pointer or key input to the window, as the platform's event pump would.
    void input(WindowId window, const InputEvent& event);

    const FakeWindow* fake_window(WindowId window) const;
    // The window lives on Wayland (transparent, draws its own frame when it asks to).
    void set_wayland(WindowId window, bool wayland);
    void set_fullscreen(WindowId window, bool fullscreen);
    std::optional<Bounds<float>> text_input(WindowId window) const;
    // What a press at `point` would start, as the window system's hit test answers it.
    WindowHit hit_test(WindowId window, Point<float> point) const;
    std::size_t open_window_count() const;
    // Deadlines the loop waited for, in order (none: an unlimited wait).
    std::vector<std::optional<TimePoint>> waits() const;
    std::size_t wake_count() const { return wakes_.load(); }

private:
    std::atomic<TimePoint::rep> now_;
    PlatformHandler* handler_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool wake_pending_ = false;
    std::atomic<std::size_t> wakes_{0};
    std::vector<std::optional<TimePoint>> waits_;
    std::map<WindowId, FakeWindow> windows_;
    std::uint64_t next_window_ = 0;
    std::optional<std::string> fail_next_open_;
    std::optional<std::string> clipboard_;
    std::vector<FakeDisplay> displays_{FakeDisplay{}};
    bool wayland_ = false;
    std::vector<std::string> opened_urls_;
    std::vector<std::filesystem::path> opened_items_;
    std::vector<std::filesystem::path> revealed_items_;
    std::vector<PathPromptOptions> path_prompts_;
    std::vector<std::filesystem::path> restarts_;
    std::deque<PathPromptAnswer> path_answers_;

    // The display the window lies on: the one holding its centre, else the primary.
    const FakeDisplay& display_of(const FakeWindow& window) const;
};

// An application on the test platform, with the controls tests need. Its frames are not
// paced (App::set_frame_pacing): a test that times them turns pacing on.
class TestApp {
public:
    TestApp();

    App& app() { return app_; }
    TestPlatform& platform() { return *platform_; }
    TimePoint now() const { return platform_->now(); }

    // Runs what is ready now, without moving the clock.
    void run_until_parked() { app_.run_until_parked(); }
    // Moves the clock forward by `duration`, stopping at each timer deadline on the way
    // so that timers fire in order and at their own time.
    void advance(Duration duration);
    // Runs the loop, waiting as the real loop would (the clock jumps to each deadline),
    // until `done` holds. For work that other threads finish.
    void run_until(const std::function<bool()>& done);
    // As run_until, but gives up after `limit` of real time: answers whether `done` holds.
    // For a test that must stop at a wait in vain rather than hang.
    [[nodiscard]] bool run_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit);

private:
    explicit TestApp(std::unique_ptr<TestPlatform> platform);

    TestPlatform* platform_;
    App app_;
};

}  // namespace quillon::uikit
