/*
 * Holds the queues that feed the main loop and the two executors that run tasks. Work from other
 * threads reaches the main thread through PostQueue, timers wake their tasks from a heap ordered
 * by deadline, and background jobs run on a pool of threads. Throughout, work is taken out under a
 * lock and then run or destroyed after the lock is released, so callbacks and destructors may call
 * back into the same queue.
 */
#include "uikit/exec/executor.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon::uikit {

bool PostQueue::post(UniqueFunction<void()> fn) {
    std::unique_lock lock(mutex_);
    if (discarded_) {
        lock.unlock();
        return false;  // `fn` and what it owns are dropped outside the lock
    }
    const bool was_empty = items_.empty();
    items_.push_back(std::move(fn));
    // A closed queue reports false but still keeps the item, so what it owns is destroyed by a
    // later discard() or with the queue, not on the posting thread.
    if (closed_) return false;
    // Woken under the lock: close() cannot slip in and leave `wake_` dangling.
    if (was_empty && wake_) wake_();
    return true;
}

bool PostQueue::drain() {
    std::deque<UniqueFunction<void()>> items;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // Swapping takes the whole batch at once. Items posted while it runs land in the now empty
        // queue, which triggers a new wake, and they run in the next drain. Three posts before a
        // drain therefore call `wake_` once.
        items.swap(items_);
    }
    for (auto& item : items) item();
    return !items.empty();
}

bool PostQueue::is_empty() const {
    std::lock_guard lock(mutex_);
    return items_.empty();
}

void PostQueue::close() {
    std::deque<UniqueFunction<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        wake_ = nullptr;
        // `dropped` outlives the lock's scope, so the destructors of the items run with the mutex
        // free.
        dropped.swap(items_);
    }
}

void PostQueue::discard() {
    std::deque<UniqueFunction<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        discarded_ = true;
        wake_ = nullptr;
        dropped.swap(items_);
    }
}

std::shared_ptr<detail::TimerEntry> TimerQueue::add(TimePoint deadline, Waker waker) {
    auto entry = std::make_shared<detail::TimerEntry>();
    entry->deadline = deadline;
    entry->waker = std::move(waker);
    bool earliest;
    {
        std::lock_guard lock(mutex_);
        entry->seq = ++next_seq_;
        heap_.push_back(entry);
        std::push_heap(heap_.begin(), heap_.end(), Later{});
        earliest = heap_.front() == entry;
    }
    // The main loop looks at the deadlines before it waits; only another thread can add
    // one behind its back.
    if (earliest && wake_loop_) wake_loop_();
    return entry;
}

void TimerQueue::drop_cancelled_top() {
    // Cancelled timers are removed only once they reach the top; those deeper in the heap stay,
    // which is why pending() has to skip them.
    while (!heap_.empty() && heap_.front()->cancelled) {
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        heap_.pop_back();
    }
}

std::optional<TimePoint> TimerQueue::next_deadline() {
    std::lock_guard lock(mutex_);
    drop_cancelled_top();
    if (heap_.empty()) return std::nullopt;
    return heap_.front()->deadline;
}

bool TimerQueue::fire_due(TimePoint now) {
    std::vector<std::shared_ptr<detail::TimerEntry>> due;
    {
        std::lock_guard lock(mutex_);
        for (;;) {
            drop_cancelled_top();
            if (heap_.empty() || heap_.front()->deadline > now) break;
            std::pop_heap(heap_.begin(), heap_.end(), Later{});
            due.push_back(std::move(heap_.back()));
            heap_.pop_back();
        }
    }
    // The flag is tested again because waking one timer may cancel another of the same batch. A
    // timer added by a wake waits for the next call even if it is already due.
    for (auto& entry : due)
        if (!entry->cancelled) entry->waker.wake();
    return !due.empty();
}

std::size_t TimerQueue::pending() {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(heap_.begin(), heap_.end(), [](const auto& entry) { return !entry->cancelled; }));
}

void TimerQueue::clear() {
    // Declared before the lock, so it is destroyed after it and the wakers are freed with the
    // mutex released.
    std::vector<std::shared_ptr<detail::TimerEntry>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(heap_);
}

namespace detail {

void TaskRegistry::add(const std::shared_ptr<TaskCoreBase>& core) {
    std::lock_guard lock(mutex_);
    if (cores_.size() >= prune_at_) {
        std::erase_if(cores_, [](const auto& weak) { return weak.expired(); });
        // The next sweep waits until the list has doubled, which keeps the average cost of an add
        // small: with 100 live tasks left it comes at 200, with 10 at the minimum of 64.
        prune_at_ = std::max<std::size_t>(64, cores_.size() * 2);
    }
    cores_.push_back(core);
}

void TaskRegistry::cancel_all() {
    std::vector<std::weak_ptr<TaskCoreBase>> cores;
    {
        std::lock_guard lock(mutex_);
        cores.swap(cores_);
    }
    for (auto& weak : cores)
        if (auto core = weak.lock()) core->cancel();
}

}  // namespace detail

void ForegroundExecutor::schedule(std::shared_ptr<detail::TaskCoreBase> core) {
    // `ready_` has no lock, so only the main thread touches it; other threads send the run through
    // the post queue instead.
    if (std::this_thread::get_id() == main_thread_) {
        ready_.push_back(std::move(core));
        return;
    }
    posts_->post([core = std::move(core)] { core->run(); });
}

bool ForegroundExecutor::run_ready() {
    // Tasks that become ready while these run wait for the next round, so one task that
    // keeps yielding cannot starve timers and posted work.
    const std::size_t count = ready_.size();
    // The emptiness test matters because a running task may call cancel_all(), which clears the
    // queue in the middle of the round.
    for (std::size_t i = 0; i < count && !ready_.empty(); ++i) {
        auto core = std::move(ready_.front());
        ready_.pop_front();
        core->run();
    }
    return count > 0;
}

void ForegroundExecutor::cancel_all() {
    registry_.cancel_all();
    // Cleared last, so anything that cancelling puts on the queue goes too.
    ready_.clear();
}

BackgroundExecutor::BackgroundExecutor(TimerQueue& timers, std::size_t threads)
    : timers_(timers), thread_count_(std::max<std::size_t>(1, threads)) {}

BackgroundExecutor::~BackgroundExecutor() {
    shutdown();
}

void BackgroundExecutor::schedule(std::shared_ptr<detail::TaskCoreBase> core) {
    submit([core = std::move(core)] { core->run(); });
}

void BackgroundExecutor::submit(UniqueFunction<void()> job) {
    std::unique_lock lock(mutex_);
    // Once shutdown has begun the job is dropped without running.
    if (stopping_) return;
    // Threads start on first use: most short-lived applications (and tests) need none.
    if (threads_.empty()) {
        for (std::size_t i = 0; i < thread_count_; ++i)
            threads_.push_back(spawn_named_thread("uikit-bg-" + std::to_string(i), [this] { work(); }));
        QLOG_DEBUG("uikit::exec", "background pool started with {} threads", thread_count_);
    }
    jobs_.push_back(std::move(job));
    lock.unlock();
    cv_.notify_one();
}

void BackgroundExecutor::work() {
    set_current_executor(this);
    for (;;) {
        UniqueFunction<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Stopping is tested before the queue, so jobs still waiting at shutdown are not run.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void BackgroundExecutor::shutdown() {
    std::vector<std::thread> threads;
    std::deque<UniqueFunction<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        threads.swap(threads_);
        dropped.swap(jobs_);
    }
    cv_.notify_all();
    // Waits for the jobs now running to finish, so this must not be called from a pool thread,
    // which cannot join itself. A second call finds no threads and no jobs, so the destructor may
    // follow an explicit shutdown.
    for (auto& thread : threads) thread.join();
    dropped.clear();
    // Tasks are cancelled only after the joins, when no worker can still be running one.
    registry_.cancel_all();
}

}  // namespace quillon::uikit
