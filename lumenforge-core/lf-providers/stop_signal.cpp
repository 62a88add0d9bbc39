/*
 * Sets a one-way flag and wakes those waiting on it. Waiters are either callbacks, kept in a map
 * by id, or threads blocked on the condition variable. One mutex guards both, while the atomic
 * flag can be read without it.
 */
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace lumenforge::providers {

std::shared_ptr<StopSignal> StopSignal::create() {
    return std::shared_ptr<StopSignal>(new StopSignal());
}

void StopSignal::raise() {
    // Set before the lock is taken, so whoever subscribes too late for the loop below finds the
    // flag already up.
    stopped_.exchange(true, std::memory_order_acq_rel);
    // Waking under the lock makes unsubscribing final: once it returns, no wake-up runs.
    std::lock_guard lock(mutex_);
    for (auto& [id, wake] : waiters_) wake();
    raised_.notify_all();
}

StopSignal::Subscription StopSignal::subscribe(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_id_++;
    waiters_.emplace(id, std::move(wake));
    return Subscription(shared_from_this(), id);
}

void StopSignal::await_provider_signal() {
    std::unique_lock lock(mutex_);
    raised_.wait(lock, [&] { return is_stopped(); });
}

StopSignal::Subscription& StopSignal::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        signal_ = std::move(other.signal_);
        id_ = other.id_;
    }
    return *this;
}

StopSignal::Subscription::~Subscription() {
    reset();
}

void StopSignal::Subscription::reset() {
    if (!signal_) return;
    {
        std::lock_guard lock(signal_->mutex_);
        signal_->waiters_.erase(id_);
    }
    // Let go only after the lock is released: this may be the last reference, and the mutex dies
    // with it.
    signal_.reset();
}

}  // namespace lumenforge::providers
