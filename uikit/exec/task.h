#pragma once

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// Coroutine tasks. A task runs on one executor (the main thread's, or the background
// pool); whatever it awaits wakes it through a `Waker`, and the wake puts it back on its
// own executor's queue. Dropping a `Task` cancels it: its frame is destroyed at once when
// it is suspended, or when it next suspends when it is running.
namespace quillon::uikit {

namespace detail {
class TaskCoreBase;
}

// Runs ready tasks. `schedule` may be called from any thread.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void schedule(std::shared_ptr<detail::TaskCoreBase> core) = 0;
    // Keeps a weak reference so that shutdown can cancel tasks nobody awaits.
    virtual void adopt(const std::shared_ptr<detail::TaskCoreBase>& core) = 0;
};

// The executor whose tasks the calling thread runs, if any.
Executor* current_executor();
void set_current_executor(Executor* executor);

// Resumes one suspension of one task; later or repeated wakes are ignored.
class Waker {
public:
    Waker() = default;
    Waker(std::shared_ptr<detail::TaskCoreBase> core, std::uint64_t seq) : core_(std::move(core)), seq_(seq) {}
    // Returns whether this wake resumed the task (false: stale, cancelled or empty).
    bool wake() const;
    explicit operator bool() const { return core_ != nullptr; }

private:
    std::shared_ptr<detail::TaskCoreBase> core_;
    std::uint64_t seq_ = 0;
};

namespace detail {

// Scheduling state of one coroutine; owns its frame.
class TaskCoreBase : public std::enable_shared_from_this<TaskCoreBase> {
public:
    TaskCoreBase() = default;
    TaskCoreBase(const TaskCoreBase&) = delete;
    TaskCoreBase& operator=(const TaskCoreBase&) = delete;
    virtual ~TaskCoreBase();

    void set_frame(std::coroutine_handle<> frame) { frame_ = frame; }
    Executor* executor() const { return executor_; }

    // Queues a task that never ran on `executor`; no effect once started.
    void start(Executor& executor);
    // Runs the task until it next suspends; called by its executor only.
    void run();
    // Ends the task: its frame is destroyed now or, while it runs, when it suspends.
    void cancel();
    // A new waker for the suspension the task is entering (called from an awaiter).
    Waker arm();
    bool wake(std::uint64_t seq);

    // The frame reached its end; called from its final suspension.
    void mark_finished();
    bool is_finished() const;
    bool is_started() const;
    // Wakes `waker` when the task finishes; answers false when it has finished already.
    bool set_continuation(Waker waker);

private:
    enum class State { Created, Queued, Running, Suspended, Done };

    void destroy_frame(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::coroutine_handle<> frame_;
    Executor* executor_ = nullptr;
    State state_ = State::Created;
    bool cancelled_ = false;
    bool finished_ = false;
    bool wake_pending_ = false;
    std::uint64_t armed_ = 0;
    std::uint64_t next_seq_ = 0;
    Waker continuation_;
};

template <typename T>
class TaskCore : public TaskCoreBase {
public:
    std::optional<T> result;
};

template <>
class TaskCore<void> : public TaskCoreBase {};

// What our awaiters need from the promise of the coroutine that awaits them.
struct PromiseBase {
    TaskCoreBase* core = nullptr;
};

template <typename P>
concept TaskPromise = std::derived_from<P, PromiseBase>;

[[noreturn]] void fail_on_task_exception();

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <TaskPromise P>
    void await_suspend(std::coroutine_handle<P> frame) const noexcept {
        frame.promise().core->mark_finished();
    }
    void await_resume() const noexcept {}
};

template <typename T>
class Promise;

}  // namespace detail

// The result of a coroutine: drop it to cancel, `detach()` it to let it run to its end,
// or `co_await` it from another task for its value.
template <typename T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskCore<T>> core) : core_(std::move(core)) {}
    Task(Task&& other) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Task() { reset(); }

    bool is_valid() const { return core_ != nullptr; }
    bool is_ready() const { return core_ && core_->is_finished(); }

    // Lets the task run to its end without an owner. A task that never started is
    // started on the calling thread's executor.
    void detach() {
        if (!core_) return;
        if (!core_->is_started()) {
            Executor* executor = current_executor();
            if (executor) core_->start(*executor);
        }
        core_.reset();
    }

    // Starts the task on `executor` unless it started already.
    Task& start_on(Executor& executor) {
        if (core_) core_->start(executor);
        return *this;
    }

    // Cancels the task now.
    void reset() {
        if (core_) std::exchange(core_, nullptr)->cancel();
    }

    auto operator co_await() && { return Awaiter{core_}; }
    auto operator co_await() & { return Awaiter{core_}; }

private:
    struct Awaiter {
        std::shared_ptr<detail::TaskCore<T>> core;

        bool await_ready() const { return core->is_finished(); }
        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> frame) {
            detail::TaskCoreBase* self = frame.promise().core;
            if (!core->is_started()) core->start(*self->executor());
            return core->set_continuation(self->arm());
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) return std::move(*core->result);
        }
    };

    std::shared_ptr<detail::TaskCore<T>> core_;
};

namespace detail {

template <typename T>
class PromiseCommon : public PromiseBase {
public:
    Task<T> get_return_object() {
        auto task_core = std::make_shared<TaskCore<T>>();
        task_core->set_frame(std::coroutine_handle<Promise<T>>::from_promise(static_cast<Promise<T>&>(*this)));
        core = task_core.get();
        return Task<T>(std::move(task_core));
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() const { fail_on_task_exception(); }

protected:
    TaskCore<T>& typed_core() { return static_cast<TaskCore<T>&>(*core); }
};

template <typename T>
class Promise : public PromiseCommon<T> {
public:
    template <typename U = T>
    requires std::convertible_to<U&&, T>
    void return_value(U&& value) { this->typed_core().result.emplace(std::forward<U>(value)); }
};

template <>
class Promise<void> : public PromiseCommon<void> {
public:
    void return_void() const {}
};

}  // namespace detail

}  // namespace quillon::uikit
