#pragma once

#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/sys/panic.h"
#include "uikit/base/geometry.h"
#include "uikit/base/unique_function.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"
#include "uikit/exec/channel.h"
#include "uikit/exec/executor.h"
#include "uikit/exec/task.h"
#include "uikit/frame/renderer.h"
#include "uikit/frame/window.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"
#include "uikit/input/input_handler.h"
#include "uikit/input/menu.h"
#include "uikit/platform/desktop.h"
#include "uikit/platform/platform.h"
#include "uikit/text/text_system.h"

// The application object: the entity store, the executors and timers, the globals and
// the windows, all driven by one loop on the main thread.
namespace quillon::uikit {

class App;
template <typename T>
class Ctx;
class Frame;
struct WindowState;

// A window that is gone (closed by the user, the window manager or the program).
struct WindowNotFound {
    std::string_view message() const { return "window not found"; }
};

// An entity whose last strong handle went.
struct EntityReleased {
    std::string_view message() const { return "entity released"; }
};

// Weak by nature: the window may be gone when the handle is used.
template <typename T>
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(WindowId id) : id_(id) {}
    WindowId id() const { return id_; }

    // Runs `fn(T& root, Window&, Ctx<T>&)` on the window's root entity.
    template <typename F>
    auto update(App& app, F&& fn) const;

private:
    WindowId id_;
};

// A window of any root type.
class AnyWindowHandle {
public:
    explicit AnyWindowHandle(WindowId id) : id_(id) {}
    WindowId id() const { return id_; }
    // The root entity when it is a T.
    template <typename T>
    std::optional<Handle<T>> root(App& app) const;

private:
    WindowId id_;
};

// A way back to the application from a task, across suspensions.
class AsyncCtx {
public:
    explicit AsyncCtx(App& app) : app_(&app) {}
    App& app() const { return *app_; }
    Timer timer(Duration duration) const;
    BackgroundExecutor& background() const;
    // Runs `fn(T&, Ctx<T>&)` when the entity is still alive.
    template <typename T, typename F>
    auto update(const WeakHandle<T>& handle, F&& fn) const;

private:
    App* app_;
};

class App final : private PlatformHandler {
public:
    explicit App(std::unique_ptr<Platform> platform);
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Runs the loop on the calling thread, which becomes the main thread's loop: calls
    // `start` once, before any window exists, then runs until `quit` or until the last
    // window closes. The quit hooks run then, and the windows left are closed.
    void run(UniqueFunction<void(App&)> start);
    void quit();
    bool is_quitting() const { return quitting_; }
    // Adds a quit hook: `fn(App&)` runs once when the loop ends, before `run` returns. A
    // hook may answer a Task<void>: `run` keeps the loop going (tasks, timers, posts)
    // until every such task has finished.
    template <typename F>
    void on_quit(F fn);

    // The application's menu bar and dock menu. Linux shows neither: they are kept for
    // the window, which draws its own menu bar from them.
    void set_menus(std::vector<Menu> menus);
    const std::vector<Menu>& menus() const { return menus_; }
    void set_dock_menu(std::vector<MenuItem> items) { dock_menu_ = std::move(items); }
    const std::vector<MenuItem>& dock_menu() const { return dock_menu_; }

    // Runs `fn` on the main thread; callable from any thread. Wakes the loop.
    void post(UniqueFunction<void()> fn) { posts_->post(std::move(fn)); }

    Platform& platform() { return *platform_; }
    TimePoint now() const { return platform_->now(); }
    Timer timer(Duration duration) { return Timer(timers_, now() + duration); }
    ForegroundExecutor& foreground() { return foreground_; }
    BackgroundExecutor& background() { return background_; }
    bool is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

    // Starts `f(AsyncCtx) -> Task<R>` on the main thread.
    template <typename F>
    auto spawn(F f) {
        using Out = std::invoke_result_t<F&, AsyncCtx>;
        static_assert(detail::TaskValue<Out>::is_task, "a foreground task function returns a Task");
        using R = typename detail::TaskValue<Out>::type;
        Task<R> task = detail::own_and_await<R>(std::move(f), AsyncCtx(*this));
        task.start_on(foreground_);
        return task;
    }

    // Entities.
    template <typename T, typename F>
    Handle<T> create(F&& build);
    template <typename T>
    const T& read(const Handle<T>& handle) const {
        if (rendering_) rendering_->note_rendered(handle.id());
        return *static_cast<const T*>(store_.object(handle.id(), typeid(T)));
    }
    template <typename T, typename F>
    decltype(auto) update(const Handle<T>& handle, F&& fn);
    EntityStore& entities() { return store_; }

    // Globals: one value per type.
    template <typename T>
    void set_global(T value);
    template <typename T>
    bool has_global() const {
        return globals_.contains(std::type_index(typeid(T)));
    }
    template <typename T>
    T& global();
    // Runs `fn(T&, App&)` on the global and then its observers.
    template <typename T, typename F>
    decltype(auto) update_global(F&& fn);
    // Runs `fn(App&)` after each later set or update of the global.
    template <typename T, typename F>
    Subscription observe_global(F fn);

    // Windows.
    template <typename T, typename F>
    std::expected<WindowHandle<T>, std::string> open_window(const WindowOptions& options, F&& build_root);
    std::vector<AnyWindowHandle> windows() const;
    // Bounds of each display; the primary one is marked.
    std::vector<Display> displays() const { return platform_->displays(); }
    // How long a frame of the fastest display lasts (of 60 Hz when none tells): the least
    // time between the frames an animation asks for. Read from the displays once.
    Duration frame_interval();
    // Whether the frames an animation asks for come a frame interval apart (the default);
    // off, each comes as soon as the loop turns, for a harness that times how fast frames
    // are made.
    void set_frame_pacing(bool paced) { pace_frames_ = paced; }
    bool paces_frames() const { return pace_frames_; }
    Window* window(WindowId id);
    // The text system windows lay text out with; installed once at start.
    void set_text_system(std::shared_ptr<PlatformTextSystem> text_system);
    TextSystem& text_system();
    TextSystem* text_system_if_any() { return text_system_.get(); }

    // The desktop, through the platform: a web address in the default browser, an item
    // with its default application or in its folder, and the asynchronous path chooser,
    // which answers on the main thread.
    std::expected<void, std::string> open_url(std::string_view url);
    std::expected<void, std::string> open_with_system(const std::filesystem::path& path);
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path);
    Task<PathPromptAnswer> prompt_for_paths(PathPromptOptions options);
    // Quits, and starts `target` (none: this program's own executable) once this process
    // has ended. When that cannot be arranged the program keeps running and the error says why.
    std::expected<void, std::string> restart(std::optional<std::filesystem::path> target = std::nullopt);

    // Makes each new window's renderer; without one, windows get a `NullRenderer`.
    void set_renderer_factory(RendererFactory factory) { renderer_factory_ = std::move(factory); }
    // A new focus target for any window.
    FocusHandle focus_handle() { return FocusHandle(FocusId{++next_focus_}); }
    // Draws every dirty window that shows a view; answers whether any was drawn.
    bool draw_windows();

    // Runs what is ready at the current time (posted work, due timers, ready tasks,
    // pending notifications) until nothing is; never waits. Answers whether anything ran.
    bool run_until_parked();
    // The earliest timer, frame a renderer asked for or animation's next frame (see
    // Window::paced_until).
    std::optional<TimePoint> next_deadline();
    std::size_t pending_timers() { return timers_.pending(); }

private:
    template <typename T>
    friend class Ctx;
    template <typename T>
    friend class Lease;
    template <typename T>
    friend class Owned;
    template <typename T>
    friend class WindowHandle;
    friend class Window;

    struct GlobalBox {
        virtual ~GlobalBox() = default;
    };
    template <typename T>
    struct GlobalValue final : GlobalBox {
        explicit GlobalValue(T v) : value(std::move(v)) {}
        T value;
    };

    struct Effect {
        enum class Kind { Notify, Emit, Global } kind;
        EntityId emitter;
        std::type_index key;
        std::shared_ptr<const void> event;
    };

    void window_closed(WindowId window) override;
    void window_changed(WindowId window) override;
    void window_input(WindowId window, const InputEvent& event) override;
    void quit_requested() override;
    bool window_should_close(WindowId window) override;
    void window_activation(WindowId window, bool active) override;
    void window_visibility(WindowId window, bool hidden) override;

    std::expected<std::unique_ptr<WindowRenderer>, std::string> make_renderer(WindowId id);
    void check_main_thread() const {
        if (!is_main_thread()) panic("entities are used on the main thread only");
    }
    void push_effect(Effect effect) { effects_.push_back(std::move(effect)); }
    void flush_effects();
    bool remove_closing_windows();
    // Drops window `id` and then closes its native window.
    void drop_and_close(WindowId id);
    void drop_window(WindowId id);
    void run_quit_hooks();

    // Defined below the class: a callable taking App& needs App complete.
    struct QuitHook;

    struct UpdateScope {
        App& app;
        EntityId id;
        UpdateScope(App& a, EntityId e) : app(a), id(e) {
            app.store_.begin_update(id);
            ++app.update_depth_;
        }
        ~UpdateScope() {
            app.store_.end_update(id);
            if (--app.update_depth_ == 0) app.flush_effects();
        }
    };

    std::unique_ptr<Platform> platform_;
    std::thread::id main_thread_;
    std::shared_ptr<PostQueue> posts_;
    TimerQueue timers_;
    ForegroundExecutor foreground_;
    BackgroundExecutor background_;
    EntityStore store_;
    std::unordered_map<std::type_index, std::unique_ptr<GlobalBox>> globals_;
    std::map<WindowId, std::unique_ptr<Window>> windows_;
    std::deque<Effect> effects_;
    int update_depth_ = 0;
    bool flushing_ = false;
    Window* rendering_ = nullptr;  // the window whose root renders now
    std::optional<Duration> frame_interval_;
    bool pace_frames_ = true;
    RendererFactory renderer_factory_;
    std::unique_ptr<TextSystem> text_system_;
    std::uint64_t next_focus_ = 0;
    bool running_ = false;
    std::atomic<bool> quitting_ = false;
    std::vector<QuitHook> quit_hooks_;
    bool quit_hooks_ran_ = false;
    std::vector<Menu> menus_;
    std::vector<MenuItem> dock_menu_;
};

// A hook that runs now, or one whose task the quitting loop awaits.
struct App::QuitHook {
    UniqueFunction<void(App&)> now;
    UniqueFunction<Task<void>(App&)> task;
};

template <typename F>
void App::on_quit(F fn) {
    QuitHook hook;
    if constexpr (std::is_void_v<std::invoke_result_t<F&, App&>>)
        hook.now = std::move(fn);
    else
        hook.task = std::move(fn);
    quit_hooks_.push_back(std::move(hook));
}

// What an entity's code may do while it runs: notify, emit, listen, spawn.
template <typename T>
class Ctx {
public:
    Ctx(App& app, EntityId id) : app_(&app), id_(id) {}

    App& app() const { return *app_; }
    EntityId entity_id() const { return id_; }
    Handle<T> handle() const { return Handle<T>(&app_->store_, id_, false); }
    WeakHandle<T> weak_handle() const { return WeakHandle<T>(&app_->store_, id_); }

    // Tells observers that this entity changed and redraws the windows that show it.
    void notify() { app_->push_effect({App::Effect::Kind::Notify, id_, typeid(void), nullptr}); }
    // Hands `event` to this entity's subscribers for E.
    template <typename E>
    void emit(E event) {
        app_->push_effect({App::Effect::Kind::Emit, id_, typeid(E), std::make_shared<const E>(std::move(event))});
    }

    // Runs `fn(T&, Handle<U>, Ctx<T>&)` after each notify of `target`.
    template <typename U, typename F>
    Subscription observe(const Handle<U>& target, F fn) {
        auto owner = weak_handle();
        auto emitter = target.downgrade();
        App* app = app_;
        return Subscription(
            app_->store_.add_listener(target.id(), detail::ListenerKind::Observe, typeid(void), id_,
                                      [app, owner, emitter, fn = std::move(fn)](const void*) mutable {
                                          auto self = owner.upgrade();
                                          auto other = emitter.upgrade();
                                          if (!self || !other) return;
                                          app->update(*self, [&](T& value, Ctx<T>& cx) { fn(value, *other, cx); });
                                      }));
    }

    // Runs `fn(T&, Handle<U>, const E&, Ctx<T>&)` for each E that `target` emits.
    template <typename E, typename U, typename F>
    Subscription subscribe(const Handle<U>& target, F fn) {
        auto owner = weak_handle();
        auto emitter = target.downgrade();
        App* app = app_;
        return Subscription(app_->store_.add_listener(
            target.id(), detail::ListenerKind::Event, typeid(E), id_,
            [app, owner, emitter, fn = std::move(fn)](const void* event) mutable {
                auto self = owner.upgrade();
                auto other = emitter.upgrade();
                if (!self || !other) return;
                const E& typed = *static_cast<const E*>(event);
                app->update(*self, [&](T& value, Ctx<T>& cx) { fn(value, *other, typed, cx); });
            }));
    }

    // Starts `f(WeakHandle<T>, AsyncCtx) -> Task<R>`, or `f(AsyncCtx) -> Task<R>`, on the
    // main thread. Keep the task in the entity to have it cancelled with the entity.
    template <typename F>
    auto spawn(F f) {
        if constexpr (std::is_invocable_v<F&, WeakHandle<T>, AsyncCtx>) {
            using R = typename detail::TaskValue<std::invoke_result_t<F&, WeakHandle<T>, AsyncCtx>>::type;
            Task<R> task = detail::own_and_await<R>(std::move(f), weak_handle(), AsyncCtx(*app_));
            task.start_on(app_->foreground_);
            return task;
        } else {
            return app_->spawn(std::move(f));
        }
    }

    // A listener for elements that runs `fn(T&, const Event&, EventCx&, Ctx<T>&)` on this
    // entity while it lives.
    template <typename F>
    auto listener(F fn) {
        return [weak = weak_handle(), fn = std::move(fn)](const auto& event, EventCx& ecx) mutable {
            if (auto strong = weak.upgrade())
                ecx.app().update(*strong, [&](T& value, Ctx<T>& cx) { fn(value, event, ecx, cx); });
        };
    }
    // The same for drops: runs `fn(T&, const Payload&, Modifiers, EventCx&, Ctx<T>&)` with
    // the dropped payload and the keys held at the drop.
    template <typename F>
    auto drop_listener(F fn) {
        return [weak = weak_handle(), fn = std::move(fn)](const auto& payload, Modifiers held, EventCx& ecx) mutable {
            if (auto strong = weak.upgrade())
                ecx.app().update(*strong, [&](T& value, Ctx<T>& cx) { fn(value, payload, held, ecx, cx); });
        };
    }

    template <typename U, typename F>
    Handle<U> create(F&& build) {
        return app_->create<U>(std::forward<F>(build));
    }
    template <typename U, typename F>
    decltype(auto) update(const Handle<U>& handle, F&& fn) {
        return app_->update(handle, std::forward<F>(fn));
    }
    template <typename U>
    const U& read(const Handle<U>& handle) const {
        return app_->read(handle);
    }

private:
    App* app_;
    EntityId id_;
};

template <typename T, typename F>
Handle<T> App::create(F&& build) {
    check_main_thread();
    const EntityId id = store_.reserve(typeid(T));
    // The slot holds the one strong reference until the handle adopts it.
    Handle<T> handle(&store_, id, true);
    {
        ++update_depth_;
        Ctx<T> cx(*this, id);
        T* object = new T(build(cx));
        store_.install(id, object, [](void* p) { delete static_cast<T*>(p); });
        if (--update_depth_ == 0) flush_effects();
    }
    return handle;
}

template <typename T, typename F>
decltype(auto) App::update(const Handle<T>& handle, F&& fn) {
    check_main_thread();
    T& value = *static_cast<T*>(store_.object(handle.id(), typeid(T)));
    if (rendering_) rendering_->note_rendered(handle.id());
    UpdateScope scope(*this, handle.id());
    Ctx<T> cx(*this, handle.id());
    return fn(value, cx);
}

template <typename T>
void App::set_global(T value) {
    check_main_thread();
    const std::type_index key(typeid(T));
    auto box = std::make_unique<GlobalValue<T>>(std::move(value));
    // The old value goes after the new one is in place: its destructor may read globals.
    auto old = std::exchange(globals_[key], std::move(box));
    old.reset();
    push_effect({Effect::Kind::Global, EntityId{}, key, nullptr});
    if (update_depth_ == 0) flush_effects();
}

template <typename T>
T& App::global() {
    auto it = globals_.find(std::type_index(typeid(T)));
    if (it == globals_.end()) panic(fmt::format("no global of type {}", typeid(T).name()));
    return static_cast<GlobalValue<T>&>(*it->second).value;
}

template <typename T, typename F>
decltype(auto) App::update_global(F&& fn) {
    struct Flush {
        App& app;
        ~Flush() {
            app.push_effect({Effect::Kind::Global, EntityId{}, typeid(T), nullptr});
            if (--app.update_depth_ == 0) app.flush_effects();
        }
    };
    T& value = global<T>();
    ++update_depth_;
    Flush flush{*this};
    return fn(value, *this);
}

template <typename T, typename F>
Subscription App::observe_global(F fn) {
    return Subscription(store_.add_listener(EntityId{}, detail::ListenerKind::Global, typeid(T), EntityId{},
                                            [this, fn = std::move(fn)](const void*) mutable { fn(*this); }));
}

template <typename T, typename F>
std::expected<WindowHandle<T>, std::string> App::open_window(const WindowOptions& options, F&& build_root) {
    check_main_thread();
    auto id = platform_->open_window(options);
    if (!id) {
        QLOG_WARN("uikit::window", "could not open window \"{}\": {}", options.title, id.error());
        return std::unexpected(id.error());
    }
    auto renderer = make_renderer(*id);
    if (!renderer) {
        QLOG_WARN("uikit::window", "could not set up drawing for window \"{}\": {}", options.title, renderer.error());
        platform_->close_window(*id);
        return std::unexpected(renderer.error());
    }
    auto& window = windows_[*id];
    window = std::make_unique<Window>(*this, *id);
    window->resizable_ = options.resizable;
    window->renderer_ = std::move(*renderer);
    ++update_depth_;
    Handle<T> root = build_root(*window, *this);
    if constexpr (requires(T & view, Window & w, Ctx<T> & cx) {
                      { view.render(w, cx) } -> std::convertible_to<Element>;
                  }) {
        window->render_ = [this, weak = root.downgrade()](Window& w) -> Element {
            auto strong = weak.upgrade();
            if (!strong) return Element();
            return update(*strong, [&](T& view, Ctx<T>& cx) { return Element(view.render(w, cx)); });
        };
    }
    window->rendered_.insert(root.id());
    window->root_ = std::move(root);
    if (--update_depth_ == 0) flush_effects();
    return WindowHandle<T>(*id);
}

template <typename T>
template <typename F>
auto WindowHandle<T>::update(App& app, F&& fn) const {
    using R = std::invoke_result_t<F&, T&, Window&, Ctx<T>&>;
    using Result = std::expected<R, WindowNotFound>;
    Window* window = app.window(id_);
    if (!window) return Result(std::unexpected(WindowNotFound{}));
    if (!app.store_.has_type(window->root().id(), typeid(T)))
        panic(fmt::format("window {} has no root of type {}", id_.value, typeid(T).name()));
    Handle<T> root(&app.store_, window->root().id(), false);
    if constexpr (std::is_void_v<R>) {
        app.update(root, [&](T& value, Ctx<T>& cx) { fn(value, *window, cx); });
        return Result();
    } else {
        return Result(app.update(root, [&](T& value, Ctx<T>& cx) { return fn(value, *window, cx); }));
    }
}

template <typename T>
std::optional<Handle<T>> AnyWindowHandle::root(App& app) const {
    Window* window = app.window(id_);
    if (!window || !app.entities().has_type(window->root().id(), typeid(T))) return std::nullopt;
    return Handle<T>(&app.entities(), window->root().id(), false);
}

inline Timer AsyncCtx::timer(Duration duration) const {
    return app_->timer(duration);
}
inline BackgroundExecutor& AsyncCtx::background() const {
    return app_->background();
}

template <typename T, typename F>
auto AsyncCtx::update(const WeakHandle<T>& handle, F&& fn) const {
    using R = std::invoke_result_t<F&, T&, Ctx<T>&>;
    using Result = std::expected<R, EntityReleased>;
    auto strong = handle.upgrade();
    if (!strong) return Result(std::unexpected(EntityReleased{}));
    if constexpr (std::is_void_v<R>) {
        app_->update(*strong, std::forward<F>(fn));
        return Result();
    } else {
        return Result(app_->update(*strong, std::forward<F>(fn)));
    }
}

// An update of an entity held for a scope in place of one call: the value and its
// context while the lease lives, with the same rule as `update` (a second update of the
// entity meanwhile is a fault) and its effects handed on once the outermost update ends.
// Code that reaches an entity's value from many places inside another entity's update
// shares one lease through a `LeaseSlot`.
template <typename T>
class Lease {
public:
    Lease(App& app, const Handle<T>& handle)
        : keep_(handle), value_(lease_value(app, handle)), scope_(app, handle.id()), cx_(app, handle.id()) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    T& value() const { return *value_; }
    Ctx<T>& cx() { return cx_; }

private:
    static T* lease_value(App& app, const Handle<T>& handle) {
        app.check_main_thread();
        if (app.rendering_) app.rendering_->note_rendered(handle.id());
        return static_cast<T*>(app.store_.object(handle.id(), typeid(T)));
    }

    Handle<T> keep_;  // the entity outlives its lease
    T* value_;
    App::UpdateScope scope_;
    Ctx<T> cx_;
};

// The one lease of an entity that nested callers share: the first to ask begins it, the
// others are handed the same, and it ends when the last lets it go.
template <typename T>
class LeaseSlot {
public:
    std::shared_ptr<Lease<T>> take(App& app, const Handle<T>& handle) {
        if (auto held = current_.lock()) return held;
        auto lease = std::make_shared<Lease<T>>(app, handle);
        current_ = lease;
        return lease;
    }

private:
    std::weak_ptr<Lease<T>> current_;
};

// An entity its owner makes and keeps for its whole life, and reaches as it would a
// member: the owner's code reads and changes the value in place (a change is refused, as
// a second update is, while an update of the entity runs), while work elsewhere holds the
// weak handle and changes it through updates of the entity, with their notifies and
// events. The type may be only declared where the owner is.
template <typename T>
class Owned {
public:
    Owned() = default;
    // The entity made with `value`; its code's effects go out when the outermost update ends.
    static Owned make(App& app, T value) {
        Owned owned;
        owned.app_ = &app;
        owned.handle_ = app.create<T>([&](Ctx<T>&) { return std::move(value); });
        return owned;
    }

    bool is_made() const { return handle_.has_value(); }
    const Handle<T>& handle() const { return *handle_; }
    WeakHandle<T> weak() const { return handle_->downgrade(); }
    App& app() const { return *app_; }

    // The one lease callers share while any holds it: for code that emits or notifies.
    std::shared_ptr<Lease<T>> lease() { return slot_.take(*app_, *handle_); }

    T* operator->() { return &in_place(); }
    T& operator*() { return in_place(); }
    const T* operator->() const { return &app_->read(*handle_); }
    const T& operator*() const { return app_->read(*handle_); }

private:
    // The value for its owner's code: read on every access, so it costs no more than a
    // look-up, and refused while an update of the entity runs.
    T& in_place() const {
        app_->check_main_thread();
        const EntityId id = handle_->id();
        if (app_->rendering_) app_->rendering_->note_rendered(id);
        return *static_cast<T*>(app_->store_.object_outside_update(id, typeid(T)));
    }

    App* app_ = nullptr;
    std::optional<Handle<T>> handle_;
    LeaseSlot<T> slot_;
};

}  // namespace quillon::uikit
