#include "uikit/exec/task.h"

#include "core/sys/panic.h"

namespace quillon::uikit {

namespace {
thread_local Executor* tls_executor = nullptr;
}

Executor* current_executor() {
    return tls_executor;
}
void set_current_executor(Executor* executor) {
    tls_executor = executor;
}

bool Waker::wake() const {
    return core_ && core_->wake(seq_);
}

namespace detail {

void fail_on_task_exception() {
    panic("an exception escaped a task");
}

TaskCoreBase::~TaskCoreBase() {
    // A detached task whose every waker is gone can never resume: its frame goes with it.
    if (frame_) frame_.destroy();
}

void TaskCoreBase::destroy_frame(std::unique_lock<std::mutex>& lock) {
    state_ = State::Done;
    auto frame = std::exchange(frame_, nullptr);
    // The frame's locals may drop other tasks or wakers of this one: never under the lock.
    lock.unlock();
    if (frame) frame.destroy();
}

void TaskCoreBase::start(Executor& executor) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Created) return;
        executor_ = &executor;
        state_ = State::Queued;
    }
    executor.adopt(shared_from_this());
    executor.schedule(shared_from_this());
}

void TaskCoreBase::run() {
    std::unique_lock lock(mutex_);
    if (state_ != State::Queued) return;
    state_ = State::Running;
    auto frame = frame_;
    lock.unlock();

    frame.resume();

    lock.lock();
    if (finished_ || cancelled_) {
        Waker continuation = finished_ && !cancelled_ ? std::move(continuation_) : Waker{};
        destroy_frame(lock);
        continuation.wake();
        return;
    }
    if (wake_pending_) {
        wake_pending_ = false;
        state_ = State::Queued;
        lock.unlock();
        executor_->schedule(shared_from_this());
        return;
    }
    state_ = State::Suspended;
}

void TaskCoreBase::cancel() {
    // The continuation may hold the last reference to the task awaiting this one, whose
    // frame then drops its handle on this task and cancels it again: it goes only after
    // the lock is released (it is declared before the lock, so it is destroyed after it).
    Waker continuation;
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    continuation = std::move(continuation_);
    if (state_ == State::Running || state_ == State::Done) return;
    destroy_frame(lock);
}

Waker TaskCoreBase::arm() {
    std::lock_guard lock(mutex_);
    armed_ = ++next_seq_;
    return Waker(shared_from_this(), armed_);
}

bool TaskCoreBase::wake(std::uint64_t seq) {
    std::unique_lock lock(mutex_);
    if (cancelled_ || seq == 0 || seq != armed_) return false;
    armed_ = 0;
    if (state_ == State::Running) {
        wake_pending_ = true;
        return true;
    }
    if (state_ != State::Suspended) return false;
    state_ = State::Queued;
    lock.unlock();
    executor_->schedule(shared_from_this());
    return true;
}

void TaskCoreBase::mark_finished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
}

bool TaskCoreBase::is_finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool TaskCoreBase::is_started() const {
    std::lock_guard lock(mutex_);
    return state_ != State::Created;
}

bool TaskCoreBase::set_continuation(Waker waker) {
    // A replaced waker is destroyed after the lock is released, as in cancel(); a refused
    // one goes with the parameter, after the lock too.
    Waker previous;
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    previous = std::exchange(continuation_, std::move(waker));
    return true;
}

}  // namespace detail
}  // namespace quillon::uikit
