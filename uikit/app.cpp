#include "uikit/app.h"

#include <algorithm>

#include "uikit/frame/frame.h"

namespace quillon::uikit {

namespace {
std::size_t background_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores / 2, 2, 4);
}
}  // namespace

App::App(std::unique_ptr<Platform> platform)
    : platform_(std::move(platform)),
      main_thread_(std::this_thread::get_id()),
      posts_(std::make_shared<PostQueue>([p = platform_.get()] { p->wake(); })),
      timers_([p = platform_.get()] { return p->now(); },
              [this] {
                  if (!is_main_thread()) platform_->wake();
              }),
      foreground_(posts_, main_thread_),
      background_(timers_, background_threads()) {
    platform_->set_handler(this);
    set_current_executor(&foreground_);
}

App::~App() {
    // Other threads can no longer hand work in; then the pool stops and every task that
    // is left is cancelled here, on the main thread, while the entities still exist.
    posts_->close();
    background_.shutdown();
    foreground_.cancel_all();
    windows_.clear();
    globals_.clear();
    timers_.clear();
    effects_.clear();
    posts_->discard();
    store_.teardown();
    platform_->set_handler(nullptr);
    if (current_executor() == &foreground_) set_current_executor(nullptr);
}

void App::run(UniqueFunction<void(App&)> start) {
    check_main_thread();
    if (running_) panic("App::run called while the loop runs");
    running_ = true;
    QLOG_DEBUG("uikit::app", "loop started");
    start(*this);
    flush_effects();
    for (;;) {
        run_until_parked();
        if (quitting_) break;
        // A window that asked for another frame while it was drawn (a running animation)
        // is due a frame of the display after that frame began (Window::paced_until), one
        // asked for otherwise at once: waiting for an event would stall it. A hidden one
        // waits: it is drawn again when it shows.
        const TimePoint now = platform_->now();
        const bool frame_due = std::ranges::any_of(windows_, [&](const auto& entry) {
            const Window& w = *entry.second;
            const auto paced = w.paced_until();
            return w.has_view() && w.is_dirty() && !w.hidden_ && (!paced || *paced <= now);
        });
        platform_->wait(frame_due ? std::optional(platform_->now()) : next_deadline());
    }
    run_quit_hooks();
    // Windows close before run returns; entities and tasks live on until the App goes.
    std::vector<WindowId> open;
    for (const auto& [id, window] : windows_) open.push_back(id);
    for (WindowId id : open) drop_and_close(id);
    running_ = false;
    QLOG_DEBUG("uikit::app", "loop ended");
}

void App::quit() {
    quitting_ = true;
    if (!is_main_thread()) platform_->wake();
}

void App::quit_requested() {
    // From outside the program: an interrupt or a termination signal, or the session ending.
    QLOG_INFO("uikit::app", "the system asked the program to quit");
    quit();
}

void App::run_quit_hooks() {
    if (quit_hooks_ran_) return;
    quit_hooks_ran_ = true;
    std::vector<Task<void>> waiting;
    ++update_depth_;
    for (QuitHook& hook : quit_hooks_) {
        if (hook.now) {
            hook.now(*this);
        } else {
            Task<void> task = hook.task(*this);
            task.start_on(foreground_);
            waiting.push_back(std::move(task));
        }
    }
    if (--update_depth_ == 0) flush_effects();
    if (waiting.empty()) return;
    const auto finished = [&] {
        return std::ranges::all_of(waiting, [](const Task<void>& t) { return t.is_ready(); });
    };
    for (;;) {
        run_until_parked();
        if (finished()) break;
        platform_->wait(next_deadline());
    }
}

void App::set_menus(std::vector<Menu> menus) {
    menus_ = std::move(menus);
    // The windows draw their menu bars from them.
    for (auto& [id, window] : windows_) window->request_frame();
}

bool App::run_until_parked() {
    check_main_thread();
    bool any = false;
    for (;;) {
        bool did = posts_->drain();
        did |= timers_.fire_due(platform_->now());
        did |= foreground_.run_ready();
        flush_effects();
        did |= remove_closing_windows();
        if (!did) break;
        any = true;
    }
    if (draw_windows()) {
        flush_effects();
        any = true;
    }
    return any;
}

bool App::draw_windows() {
    std::vector<Window*> due;
    const TimePoint now = platform_->now();
    for (auto& [id, window] : windows_) {
        if (!window->has_view()) continue;
        const auto asked = window->renderer().next_frame_at();
        const auto paced = window->paced_until();
        if (window->renderer().take_needs_redraw() || (window->is_dirty() && (!paced || *paced <= now)) ||
            (asked && *asked <= now))
            due.push_back(window.get());
        else if (const auto rest = window->rest_at(); rest && *rest <= now)
            window->rest();
    }
    for (Window* window : due) {
        window->draw();
        // The platform answers presses on the window's frame and places the IME from what
        // this frame painted.
        const WindowId id = window->id();
        const Frame& frame = window->frame();
        WindowControls controls;
        controls.areas.assign(frame.control_areas().begin(), frame.control_areas().end());
        controls.client_inset = window->client_inset();
        controls.resizable = window->is_resizable();
        controls.tiling = platform_->decorations(id).tiling;
        platform_->set_window_controls(id, std::move(controls));
        platform_->set_text_input(id, window->text_input_rect());
    }
    return !due.empty();
}

Duration App::frame_interval() {
    if (!frame_interval_) {
        float fastest = 0;
        for (const Display& display : platform_->displays())
            if (display.refresh_rate && *display.refresh_rate > fastest) fastest = *display.refresh_rate;
        if (fastest <= 0) fastest = 60;
        frame_interval_ = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / fastest));
    }
    return *frame_interval_;
}

std::optional<TimePoint> App::next_deadline() {
    std::optional<TimePoint> deadline = timers_.next_deadline();
    for (auto& [id, window] : windows_) {
        if (auto asked = window->renderer().next_frame_at(); asked && (!deadline || *asked < *deadline))
            deadline = asked;
        // An animation's next frame, due a frame of the display after the last began.
        if (auto paced = window->paced_until(); paced && !window->hidden_ && (!deadline || *paced < *deadline))
            deadline = paced;
        // A window with a frame due draws at the next wake anyway: it does not rest.
        if (window->is_dirty()) continue;
        if (auto rest = window->rest_at(); rest && (!deadline || *rest < *deadline)) deadline = rest;
    }
    return deadline;
}

void App::set_text_system(std::shared_ptr<PlatformTextSystem> text_system) {
    text_system_ = std::make_unique<TextSystem>(std::move(text_system));
}

TextSystem& App::text_system() {
    if (!text_system_) panic("no text system is installed");
    return *text_system_;
}

std::expected<std::unique_ptr<WindowRenderer>, std::string> App::make_renderer(WindowId id) {
    const float scale = platform_->scale_factor(id);
    const Size<float> device = platform_->window_size(id).scale(scale);
    const bool transparent = platform_->is_transparent(id);
    if (!renderer_factory_) {
        auto renderer = std::make_unique<NullRenderer>();
        renderer->resize(device);
        renderer->set_transparent(transparent);
        return renderer;
    }
    RendererRequest request;
    request.native = platform_->native_window(id);
    request.device_size = device;
    request.transparent = transparent;
    request.wayland = request.native.kind == NativeWindow::Kind::Wayland;
    request.now = [p = platform_.get()] { return p->now(); };
    request.wake = [p = platform_.get()] { p->wake(); };
    return renderer_factory_(std::move(request));
}

void App::flush_effects() {
    if (flushing_) return;  // the outer flush picks up what nested updates queue
    flushing_ = true;
    for (;;) {
        while (!effects_.empty()) {
            Effect effect = std::move(effects_.front());
            effects_.pop_front();
            detail::ListenerKind kind = detail::ListenerKind::Observe;
            switch (effect.kind) {
                case Effect::Kind::Notify:
                    for (auto& [id, window] : windows_)
                        if (window->depends_on(effect.emitter)) window->request_frame();
                    kind = detail::ListenerKind::Observe;
                    break;
                case Effect::Kind::Emit:
                    kind = detail::ListenerKind::Event;
                    break;
                case Effect::Kind::Global:
                    kind = detail::ListenerKind::Global;
                    break;
            }
            for (auto& listener : store_.listeners(effect.emitter, kind, effect.key))
                if (listener->alive) listener->fn(effect.event.get());
        }
        // Focus listeners hear of changes once the entities have settled; they may queue
        // more effects.
        std::vector<WindowId> ids;
        for (const auto& [id, window] : windows_) ids.push_back(id);
        for (WindowId id : ids)
            if (Window* w = window(id)) w->flush_focus_events();
        if (effects_.empty()) break;
    }
    flushing_ = false;
}

std::vector<AnyWindowHandle> App::windows() const {
    std::vector<AnyWindowHandle> out;
    for (const auto& [id, window] : windows_) out.emplace_back(id);
    return out;
}

Window* App::window(WindowId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool App::remove_closing_windows() {
    std::vector<WindowId> closing;
    for (const auto& [id, window] : windows_)
        if (window->is_removing()) closing.push_back(id);
    for (WindowId id : closing) drop_and_close(id);
    return !closing.empty();
}

void App::drop_and_close(WindowId id) {
    // The window and its renderer go first, while the native window is still there: a
    // renderer may be drawing into it on a thread of its own, and its surface must go
    // before the window it was made on.
    drop_window(id);
    platform_->close_window(id);
}

void App::drop_window(WindowId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Out of the table first: the root's destructor may look windows up.
    auto window = std::move(it->second);
    windows_.erase(it);
    QLOG_DEBUG("uikit::window", "window {} closed", id.value);
    // The last window closing ends the loop.
    if (running_ && windows_.empty() && !quitting_) {
        QLOG_DEBUG("uikit::app", "the last window closed");
        quit();
    }
}

void App::window_closed(WindowId id) {
    drop_window(id);
}

void App::window_changed(WindowId id) {
    if (Window* w = window(id)) {
        w->renderer().resize(platform_->window_size(id).scale(platform_->scale_factor(id)));
        w->request_frame();
        ++update_depth_;
        for (auto& fn : w->bounds_observers_) fn(*w);
        if (--update_depth_ == 0) flush_effects();
    }
}

bool App::window_should_close(WindowId id) {
    Window* w = window(id);
    if (!w) return true;
    bool close = true;
    ++update_depth_;
    for (auto& fn : w->should_close_) close = fn(*w) && close;
    if (--update_depth_ == 0) flush_effects();
    return close;
}

void App::window_activation(WindowId id, bool active) {
    if (Window* w = window(id)) {
        w->request_frame();
        ++update_depth_;
        for (auto& fn : w->activation_observers_) fn(*w, active);
        if (--update_depth_ == 0) flush_effects();
    }
}

void App::window_visibility(WindowId id, bool hidden) {
    if (Window* w = window(id)) {
        w->hidden_ = hidden;
        if (!hidden) w->request_frame();
        ++update_depth_;
        for (auto& fn : w->visibility_observers_) fn(*w, hidden);
        if (--update_depth_ == 0) flush_effects();
    }
}

void App::window_input(WindowId id, const InputEvent& event) {
    check_main_thread();
    // A key goes to what the last change shows: keys typed right after one that opened a
    // dialog or moved the focus (which a render may do) reach the new field, not the frame
    // drawn before. Pointer input stays with what was on screen.
    const bool keyboard = std::holds_alternative<KeyDownEvent>(event) || std::holds_alternative<KeyUpEvent>(event) ||
                          std::holds_alternative<TextInputEvent>(event) ||
                          std::holds_alternative<TextEditingEvent>(event);
    if (Window* w = window(id); keyboard && w && w->has_view() && w->is_dirty()) run_until_parked();
    if (Window* w = window(id)) {
        ++update_depth_;
        w->dispatch(event);
        if (--update_depth_ == 0) flush_effects();
        if ((w = window(id))) platform_->set_cursor(id, w->cursor_style());
    }
}

std::expected<void, std::string> App::open_url(std::string_view url) {
    return platform_->open_url(url);
}
std::expected<void, std::string> App::open_with_system(const std::filesystem::path& path) {
    return platform_->open_with_system(path);
}
std::expected<void, std::string> App::reveal_path(const std::filesystem::path& path) {
    return platform_->reveal_path(path);
}
std::expected<void, std::string> App::restart(std::optional<std::filesystem::path> target) {
    if (!target) {
        std::error_code error;
        target = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::unexpected("cannot find this program's file: " + error.message());
    }
    if (auto started = platform_->restart(*target); !started) return started;
    quit();
    return {};
}
Task<PathPromptAnswer> App::prompt_for_paths(PathPromptOptions options) {
    Task<PathPromptAnswer> answer = platform_->prompt_for_paths(std::move(options));
    answer.start_on(foreground_);
    return answer;
}

}  // namespace quillon::uikit
