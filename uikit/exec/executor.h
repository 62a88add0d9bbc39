#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "uikit/base/unique_function.h"
#include "uikit/exec/task.h"

namespace quillon::uikit {

// The loop's clock: the platform's monotonic time (a fake one under the test platform).
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Duration = Clock::duration;

// Work handed to the main thread from any thread. Only the first item after the loop
// emptied the queue wakes the platform: further items ride on the same wake.
class PostQueue {
public:
    explicit PostQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

    // Answers false when the queue is closed: `fn` will never run.
    bool post(UniqueFunction<void()> fn);
    // Runs what is queued now; answers whether anything ran.
    bool drain();
    bool is_empty() const;
    // Refuses further items. What is refused until `discard` is kept, so that it is
    // destroyed on the main thread (a task's frame must not die on a worker while the
    // application tears down).
    void close();
    // Destroys what is queued; items refused later are dropped where they come from.
    void discard();

private:
    mutable std::mutex mutex_;
    std::deque<UniqueFunction<void()>> items_;
    std::function<void()> wake_;
    bool closed_ = false;
    bool discarded_ = false;
};

namespace detail {
struct TimerEntry {
    TimePoint deadline;
    std::uint64_t seq = 0;
    Waker waker;
    std::atomic<bool> cancelled{false};
};
}  // namespace detail

// Deadlines of every timer, foreground and background, kept on the loop's clock. The
// main loop fires them; each wakes its task on that task's own executor.
class TimerQueue {
public:
    // `now` reads the loop's clock; `wake_loop` is called when a new timer becomes the
    // earliest, so that a loop waiting for a later deadline (or none) looks again.
    TimerQueue(std::function<TimePoint()> now, std::function<void()> wake_loop)
        : now_(std::move(now)), wake_loop_(std::move(wake_loop)) {}

    TimePoint now() const { return now_(); }
    std::shared_ptr<detail::TimerEntry> add(TimePoint deadline, Waker waker);
    // The earliest deadline of a live timer.
    std::optional<TimePoint> next_deadline();
    // Wakes, in deadline order and then in the order they were set, the timers due at `now`.
    bool fire_due(TimePoint now);
    std::size_t pending();
    void clear();

private:
    struct Later {
        bool operator()(const std::shared_ptr<detail::TimerEntry>& a,
                        const std::shared_ptr<detail::TimerEntry>& b) const {
            if (a->deadline != b->deadline) return a->deadline > b->deadline;
            return a->seq > b->seq;
        }
    };
    void drop_cancelled_top();

    std::function<TimePoint()> now_;
    std::function<void()> wake_loop_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<detail::TimerEntry>> heap_;
    std::uint64_t next_seq_ = 0;
};

// `co_await` it to sleep until its deadline; dropping the awaiting task withdraws it.
class [[nodiscard]] Timer {
public:
    Timer(TimerQueue& queue, TimePoint deadline) : queue_(&queue), deadline_(deadline) {}
    Timer(Timer&& other) noexcept : queue_(other.queue_), deadline_(other.deadline_), entry_(std::move(other.entry_)) {}
    Timer& operator=(Timer&&) = delete;
    ~Timer() {
        if (entry_) entry_->cancelled = true;
    }

    TimePoint deadline() const { return deadline_; }

    bool await_ready() const { return false; }
    template <detail::TaskPromise P>
    void await_suspend(std::coroutine_handle<P> frame) {
        entry_ = queue_->add(deadline_, frame.promise().core->arm());
    }
    void await_resume() { entry_.reset(); }

private:
    TimerQueue* queue_;
    TimePoint deadline_;
    std::shared_ptr<detail::TimerEntry> entry_;
};

namespace detail {

template <typename T>
struct TaskValue {
    static constexpr bool is_task = false;
};
template <typename T>
struct TaskValue<Task<T>> {
    static constexpr bool is_task = true;
    using type = T;
};

// GCC 12 makes the frame of a coroutine template a type at namespace scope, so a lambda
// held in it (a type without linkage) draws -Wsubobject-linkage whenever the lambda's
// file is included by another one, as the batched test sources are. The frame never
// leaves that translation unit, so nothing is wrong; the warning is off for these two.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
// Keeps the callable that made a coroutine alive for as long as that coroutine runs:
// a lambda's captures live in the lambda object, not in the coroutine frame.
template <typename R, typename F, typename... Args>
Task<R> own_and_await(F f, Args... args) {
    if constexpr (std::is_void_v<R>) {
        co_await f(std::move(args)...);
    } else {
        co_return co_await f(std::move(args)...);
    }
}

template <typename R, typename F>
Task<R> call_plain(F f) {
    if constexpr (std::is_void_v<R>) {
        f();
        co_return;
    } else {
        co_return f();
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// A registry of started tasks, so that shutdown can cancel those nobody owns.
class TaskRegistry {
public:
    void add(const std::shared_ptr<TaskCoreBase>& core);
    void cancel_all();

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<TaskCoreBase>> cores_;
    std::size_t prune_at_ = 64;
};

}  // namespace detail

// Runs tasks on the main thread, in the order they became ready.
class ForegroundExecutor final : public Executor {
public:
    ForegroundExecutor(std::shared_ptr<PostQueue> posts, std::thread::id main_thread)
        : posts_(std::move(posts)), main_thread_(main_thread) {}

    void schedule(std::shared_ptr<detail::TaskCoreBase> core) override;
    void adopt(const std::shared_ptr<detail::TaskCoreBase>& core) override { registry_.add(core); }

    // Runs the tasks that are ready now; answers whether any ran.
    bool run_ready();
    bool has_ready() const { return !ready_.empty(); }
    void cancel_all();

private:
    std::shared_ptr<PostQueue> posts_;
    std::thread::id main_thread_;
    std::deque<std::shared_ptr<detail::TaskCoreBase>> ready_;
    detail::TaskRegistry registry_;
};

// A small pool of our own threads for work that must not hold up the main thread.
// Awaiting its results from a foreground task resumes that task on the main thread.
class BackgroundExecutor final : public Executor {
public:
    BackgroundExecutor(TimerQueue& timers, std::size_t threads);
    ~BackgroundExecutor() override;
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    void schedule(std::shared_ptr<detail::TaskCoreBase> core) override;
    void adopt(const std::shared_ptr<detail::TaskCoreBase>& core) override { registry_.add(core); }

    // Runs `f` on the pool. `f` is a plain function returning R, or a coroutine
    // function returning Task<R>, which then runs on the pool from start to end.
    template <typename F>
    auto spawn(F f) {
        using Out = std::invoke_result_t<F&>;
        if constexpr (detail::TaskValue<Out>::is_task) {
            using R = typename detail::TaskValue<Out>::type;
            Task<R> task = detail::own_and_await<R>(std::move(f));
            task.start_on(*this);
            return task;
        } else {
            Task<Out> task = detail::call_plain<Out>(std::move(f));
            task.start_on(*this);
            return task;
        }
    }

    // A timer on the loop's clock; a pool task awaiting it resumes on the pool.
    Timer timer(Duration duration) { return Timer(timers_, timers_.now() + duration); }

    std::size_t thread_count() const { return thread_count_; }
    // Stops the threads (a running job finishes first), drops queued work and cancels
    // the tasks still alive.
    void shutdown();

private:
    void submit(UniqueFunction<void()> job);
    void work();

    TimerQueue& timers_;
    const std::size_t thread_count_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<UniqueFunction<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    detail::TaskRegistry registry_;
};

}  // namespace quillon::uikit
