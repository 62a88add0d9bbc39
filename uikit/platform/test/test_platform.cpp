/*
 * Simulates a windowing system in memory and turns an application's loop against it. TestApp runs
 * ready work, then either moves the fake clock to the next deadline itself or lets wait() do so,
 * until a target time or a condition is reached. The mutex guards the wait log and the pending
 * wake, which another thread may set through wake(); the clock and the wake counter are atomic,
 * and the rest is unlocked and belongs to one thread. Where a control changes a window's record
 * and reports that through handler_, the change comes first, so a handler that queries back sees
 * the new state.
 */
#include "uikit/platform/test/test_platform.h"

#include <chrono>

namespace quillon::uikit {

namespace {
// Far from zero, so that code subtracting durations from "now" stays in range.
constexpr auto start_time = TimePoint(std::chrono::hours(1000));
}  // namespace

TestPlatform::TestPlatform() : now_(start_time.time_since_epoch().count()) {}

// The atomic holds the bare tick count of a TimePoint, so the clock can be read without the mutex,
// also from wait(), which already holds it.
TimePoint TestPlatform::now() const {
    return TimePoint(TimePoint::duration(now_.load()));
}

void TestPlatform::set_now(TimePoint time) {
    now_.store(time.time_since_epoch().count());
}

void TestPlatform::wait(std::optional<TimePoint> deadline) {
    std::unique_lock lock(mutex_);
    // Logged before anything else, so a wait that returns at once because of a pending wake is in
    // the list too.
    waits_.push_back(deadline);
    // A wake that came before the wait ends it immediately and leaves the clock alone. Wakes do
    // not add up: two wake() calls before one wait count as 2 in wakes_ but are used up together
    // here.
    if (wake_pending_) {
        wake_pending_ = false;
        return;
    }
    if (deadline) {
        // A deadline already past must not turn the clock back; the wait then simply returns.
        if (*deadline > now()) set_now(*deadline);
        return;
    }
    // The predicate keeps the loop asleep through spurious wakeups. The lock is released while
    // sleeping, so wake() can take it to set the flag.
    cv_.wait(lock, [&] { return wake_pending_; });
    wake_pending_ = false;
}

void TestPlatform::wait_for_wake(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    waits_.push_back(std::nullopt);
    // The predicate is tested before sleeping, so a wake already pending returns at once even when
    // `until` has passed. After a timeout the flag is still false and clearing it changes nothing.
    cv_.wait_until(lock, until, [&] { return wake_pending_; });
    wake_pending_ = false;
}

void TestPlatform::wake() {
    {
        // The flag is set under the mutex so that it cannot slip between a waiter's test of the
        // predicate and its going to sleep, where the notification would be lost.
        std::lock_guard lock(mutex_);
        wake_pending_ = true;
        ++wakes_;
    }
    cv_.notify_all();
}

std::expected<WindowId, std::string> TestPlatform::open_window(const WindowOptions& options) {
    // The queued failure serves one call: it is moved out and cleared before returning, and uses
    // up no window id.
    if (fail_next_open_) {
        std::string reason = std::move(*fail_next_open_);
        fail_next_open_.reset();
        return std::unexpected(std::move(reason));
    }
    // Ids are counted up before use, so the first window gets 1, and none is used twice.
    WindowId id{++next_window_};
    FakeWindow fake;
    fake.options = options;
    fake.size = options.size;
    fake.wayland = wayland_;
    if (options.position) {
        fake.position = *options.position;
    } else {
        // Without a position the window is centred on the requested display, or on the first one
        // when the index is out of range. An 800 x 600 window on a 1920 x 1080 display at the
        // origin lands at (560, 240). displays_ must hold at least one entry.
        const FakeDisplay* on = &displays_.front();
        if (options.display && *options.display < displays_.size()) on = &displays_[*options.display];
        fake.position = {on->bounds.origin.x + (on->bounds.size.width - options.size.width) / 2,
                         on->bounds.origin.y + (on->bounds.size.height - options.size.height) / 2};
    }
    // Needs position and size in place, since the display is found by the window's centre.
    fake.scale = display_of(fake).scale;
    windows_[id] = std::move(fake);
    // Comes after the insertion because set_state() looks the window up in the map. It also saves
    // the windowed bounds just computed as the ones to return to, and reports the change to the
    // handler before the caller has the id.
    if (options.state != WindowOptions::State::Windowed) set_state(id, options.state);
    return id;
}

void TestPlatform::close_window(WindowId window) {
    auto it = windows_.find(window);
    // The record stays in the map with `open` cleared, so tests can still inspect a closed window
    // and the queries keep answering its last values.
    if (it != windows_.end()) it->second.open = false;
}

Size<float> TestPlatform::window_size(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w ? w->size : Size<float>{};
}

float TestPlatform::scale_factor(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w ? w->scale : 1;
}

bool TestPlatform::is_transparent(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w && w->wayland;
}

WindowBounds TestPlatform::window_bounds(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    if (!w) return {};
    const auto state = w->fullscreen  ? WindowOptions::State::Fullscreen
                       : w->maximized ? WindowOptions::State::Maximized
                                      : WindowOptions::State::Windowed;
    return {state, {w->position, w->size}};
}

Decorations TestPlatform::decorations(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    if (!w) return {};
    Decorations decorations = window_decorations(w->options.decorations, w->wayland, w->maximized, w->fullscreen);
    // Sides tiled by the test replace the computed ones only for client-side decorations; other
    // kinds keep what window_decorations() gave.
    if (decorations.kind == Decorations::Kind::Client && w->tiling) decorations.tiling = *w->tiling;
    return decorations;
}

std::vector<Display> TestPlatform::displays() const {
    std::vector<Display> out;
    for (std::size_t i = 0; i < displays_.size(); ++i) {
        Display display;
        display.id = static_cast<std::uint32_t>(i);
        display.bounds = displays_[i].bounds;
        display.is_primary = i == 0;
        display.refresh_rate = displays_[i].refresh_rate;
        out.push_back(display);
    }
    return out;
}

const TestPlatform::FakeDisplay& TestPlatform::display_of(const FakeWindow& window) const {
    const Point<float> centre{window.position.x + window.size.width / 2, window.position.y + window.size.height / 2};
    // On overlapping displays the first in the list wins. A centre outside all of them falls back
    // to the primary one below.
    for (const FakeDisplay& display : displays_)
        if (display.bounds.contains(centre)) return display;
    return displays_.front();
}

void TestPlatform::set_state(WindowId window, WindowOptions::State state) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    FakeWindow& w = it->second;
    const bool was_windowed = !w.maximized && !w.fullscreen;
    // Saved only when leaving the windowed state. Going from maximized to full screen keeps the
    // older bounds, so a later return to windowed restores the window's own place and not the
    // display-sized one.
    if (was_windowed) w.restored = {w.position, w.size};
    w.maximized = state == WindowOptions::State::Maximized;
    w.fullscreen = state == WindowOptions::State::Fullscreen;
    w.tiling.reset();
    // The display is looked up from the bounds the window still has, so this must run before
    // position and size are overwritten. A window at (2000, 100) on a second display covers that
    // display, not the primary one.
    const Bounds<float> bounds = state == WindowOptions::State::Windowed ? w.restored : display_of(w).bounds;
    w.position = bounds.origin;
    w.size = bounds.size;
    if (handler_) handler_->window_changed(window);
}

void TestPlatform::set_tiling(WindowId window, Tiling tiling) {
    auto it = windows_.find(window);
    if (it == windows_.end()) return;
    it->second.tiling = tiling;
    if (handler_) handler_->window_changed(window);
}

void TestPlatform::start_move(WindowId window) {
    auto it = windows_.find(window);
    if (it != windows_.end() && !it->second.wayland) ++it->second.moves;
}

MoveStart TestPlatform::move_start(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w && w->wayland ? MoveStart::WindowSystem : MoveStart::Application;
}

void TestPlatform::system_click(WindowId window, Point<float> point) {
    auto it = windows_.find(window);
    if (it == windows_.end() || !handler_) return;
    FakeWindow& w = it->second;
    // Each click passes through the counter, timed by the fake clock, so a test that wants two
    // separate clicks has to advance the clock between them.
    const int count = w.drag_presses.press(point, now());
    if (hit_test(window, point) == WindowHit::Draggable) {
        // On a draggable area a first press is kept from the application, and so is any other
        // whose count is not 2; the second of a double press falls through and is delivered with
        // its count.
        if (count != 2) return;
    }
    handler_->window_input(window, MouseDownEvent{MouseButton::Left, point, {}, count});
    if (fake_window(window)) handler_->window_input(window, MouseUpEvent{MouseButton::Left, point, {}, count});
}

namespace {
// Takes the answer by value so that it lives in the coroutine's frame; a reference could outlive
// the caller's local before the task finishes.
Task<PathPromptAnswer> answered(PathPromptAnswer answer) {
    co_return answer;
}
}  // namespace

std::expected<void, std::string> TestPlatform::open_url(std::string_view url) {
    opened_urls_.emplace_back(url);
    return {};
}

std::expected<void, std::string> TestPlatform::open_with_system(const std::filesystem::path& path) {
    opened_items_.push_back(path);
    return {};
}

std::expected<void, std::string> TestPlatform::reveal_path(const std::filesystem::path& path) {
    revealed_items_.push_back(path);
    return {};
}

std::expected<void, std::string> TestPlatform::restart(const std::filesystem::path& target) {
    restarts_.push_back(target);
    return {};
}

// Not a coroutine itself: the prompt is recorded and its answer taken from the queue during the
// call, so answers match prompts in call order, whichever task is awaited first.
Task<PathPromptAnswer> TestPlatform::prompt_for_paths(PathPromptOptions options) {
    path_prompts_.push_back(std::move(options));
    if (path_answers_.empty()) return answered(std::unexpected(std::string("the test queued no answer")));
    PathPromptAnswer answer = std::move(path_answers_.front());
    path_answers_.pop_front();
    return answered(std::move(answer));
}

bool TestPlatform::is_maximized(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w && w->maximized;
}

void TestPlatform::set_title(WindowId window, const std::string& title) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.title = title;
}

void TestPlatform::minimize(WindowId window) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.minimized = true;
}

void TestPlatform::activate(WindowId window) {
    if (auto it = windows_.find(window); it != windows_.end()) ++it->second.activations;
}

void TestPlatform::zoom(WindowId window) {
    // Only the maximized flag decides, so zooming a full-screen window maximizes it, while the
    // bounds saved for its return stay as they were.
    if (auto it = windows_.find(window); it != windows_.end())
        set_state(window, it->second.maximized ? WindowOptions::State::Windowed : WindowOptions::State::Maximized);
}

void TestPlatform::set_window_controls(WindowId window, WindowControls controls) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.controls = std::move(controls);
}

void TestPlatform::set_cursor(WindowId window, CursorStyle cursor) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.cursor = cursor;
}

void TestPlatform::set_text_input(WindowId window, std::optional<Bounds<float>> rect) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.text_input = rect;
}

void TestPlatform::set_wayland(WindowId window, bool wayland) {
    if (auto it = windows_.find(window); it != windows_.end()) it->second.wayland = wayland;
}

void TestPlatform::set_fullscreen(WindowId window, bool fullscreen) {
    set_state(window, fullscreen ? WindowOptions::State::Fullscreen : WindowOptions::State::Windowed);
}

std::optional<Bounds<float>> TestPlatform::text_input(WindowId window) const {
    const FakeWindow* w = fake_window(window);
    return w ? w->text_input : std::nullopt;
}

WindowHit TestPlatform::hit_test(WindowId window, Point<float> point) const {
    const FakeWindow* w = fake_window(window);
    if (!w) return WindowHit::Normal;
    // Works on a copy: a window opened as not resizable offers no resize edges, whatever its
    // controls say, and the stored controls stay as the application set them.
    WindowControls controls = w->controls;
    controls.resizable = controls.resizable && w->options.resizable;
    return hit_test_window(point, w->size, controls, w->wayland ? MoveStart::WindowSystem : MoveStart::Application);
}

bool TestPlatform::request_close(WindowId window) {
    // The handler can refuse, and then nothing changes. With no handler the window closes.
    if (handler_ && !handler_->window_should_close(window)) return false;
    close_from_system(window);
    return true;
}

void TestPlatform::set_active(WindowId window, bool active) {
    if (handler_) handler_->window_activation(window, active);
}

void TestPlatform::set_hidden(WindowId window, bool hidden) {
    if (handler_) handler_->window_visibility(window, hidden);
}

void TestPlatform::close_from_system(WindowId window) {
    // Marked closed before the handler hears of it, so open_window_count() is already lower inside
    // window_closed().
    close_window(window);
    if (handler_) handler_->window_closed(window);
}

void TestPlatform::resize(WindowId window, Size<float> size, float scale) {
    auto it = windows_.find(window);
    // Closed windows keep their records, so being found is not enough: a closed one is neither
    // resized nor reported.
    if (it == windows_.end() || !it->second.open) return;
    it->second.size = size;
    it->second.scale = scale;
    if (handler_) handler_->window_changed(window);
}

void TestPlatform::request_quit() {
    if (handler_) handler_->quit_requested();
}

const TestPlatform::FakeWindow* TestPlatform::fake_window(WindowId window) const {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

std::size_t TestPlatform::open_window_count() const {
    std::size_t count = 0;
    for (const auto& [id, w] : windows_) count += w.open ? 1 : 0;
    return count;
}

// Returns a copy taken under the lock, as a reference could be read while a wait on another thread
// appends to the list.
std::vector<std::optional<TimePoint>> TestPlatform::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

TestApp::TestApp() : TestApp(std::make_unique<TestPlatform>()) {}

// platform_ is declared before app_ and so is initialised first; the raw pointer must be read
// before the move empties the unique_ptr. It stays a borrowed pointer.
TestApp::TestApp(std::unique_ptr<TestPlatform> platform) : platform_(platform.get()), app_(std::move(platform)) {
    // The clock moves only when a test moves it: each frame asked for comes as the loop
    // turns, unless a test paces them again.
    app_.set_frame_pacing(false);
}

void TestApp::advance(Duration duration) {
    const TimePoint target = platform_->now() + duration;
    app_.run_until_parked();
    for (;;) {
        auto next = app_.next_deadline();
        // A deadline exactly at the target still fires. With timers at 10 and 25, advancing 30
        // from 0 stops at 10, then 25, and ends at 30. The deadline is asked for again each turn,
        // so timers set by earlier ones on the way are met too.
        if (!next || *next > target) break;
        if (*next > platform_->now()) platform_->set_now(*next);
        app_.run_until_parked();
    }
    // The last deadline may lie before the target, so the rest of the time is added here and work
    // that depends on it gets its turn.
    platform_->set_now(target);
    app_.run_until_parked();
}

void TestApp::run_until(const std::function<bool()>& done) {
    for (;;) {
        app_.run_until_parked();
        if (done()) return;
        // Passes the next deadline, if there is one, so the fake clock jumps to it; with none the
        // thread sleeps until wake(), and a condition nobody brings about keeps it here.
        platform_->wait(app_.next_deadline());
    }
}

bool TestApp::run_until(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        app_.run_until_parked();
        // Tested before the time limit, so work that finishes during the final wait still counts,
        // and a limit of zero still runs one round.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        // A deadline only moves the fake clock and returns without sleeping, so the real limit is
        // checked again each turn. With no deadline the wait is bounded by the real clock instead.
        if (const auto next = app_.next_deadline())
            platform_->wait(next);
        else
            platform_->wait_for_wake(give_up);
    }
}

void TestPlatform::input(WindowId window, const InputEvent& event) {
    if (handler_) handler_->window_input(window, event);
}

}  // namespace quillon::uikit
