/*
 * Shares out a fixed number of permits, oldest request first. acquire() returns a Ticket that is
 * granted at once or queued; a destroyed Permit raises the count again, and grant() passes it to
 * the head of the queue and wakes that waiter. Tickets and permits co-own the Shared state, so
 * they may outlive the limiter. Nothing here locks, so calls from several threads must not
 * overlap.
 */
#include <algorithm>

#include "lumenforge-core/lf-providers/net_task.h"

namespace lumenforge::providers {

struct StreamLimiter::Ticket::Waiter {
    std::function<void()> wake;
    bool granted = false;
    bool taken = false;
};

struct StreamLimiter::Shared {
    std::size_t available = 0;
    std::deque<std::shared_ptr<Ticket::Waiter>> queue;

    // Hands free permits to the oldest waiters.
    void grant() {
        while (available > 0 && !queue.empty()) {
            // The waiter leaves the queue and the permit is counted out before wake runs, so a
            // callback that calls back in finds settled state.
            auto waiter = std::move(queue.front());
            queue.pop_front();
            --available;
            waiter->granted = true;
            if (waiter->wake) waiter->wake();
        }
    }
};

StreamLimiter::StreamLimiter(std::size_t permits) : shared_(std::make_shared<Shared>()) {
    shared_->available = permits;
}

StreamLimiter::~StreamLimiter() = default;

std::size_t StreamLimiter::available() const {
    return shared_->available;
}

StreamLimiter::Ticket StreamLimiter::acquire(std::function<void()> wake) {
    auto waiter = std::make_shared<Ticket::Waiter>();
    // With 2 permits, the third call queues; when one Permit dies, the count goes 0 to 1 and back
    // to 0 as that waiter is granted.
    if (shared_->available > 0 && shared_->queue.empty()) {
        --shared_->available;
        waiter->granted = true;
    } else {
        waiter->wake = std::move(wake);
        shared_->queue.push_back(waiter);
    }
    return Ticket(shared_, std::move(waiter));
}

StreamLimiter::Permit::~Permit() {
    if (!shared_) return;
    ++shared_->available;
    shared_->grant();
}

StreamLimiter::Ticket& StreamLimiter::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        leave();
        shared_ = std::move(other.shared_);
        waiter_ = std::move(other.waiter_);
    }
    return *this;
}

StreamLimiter::Ticket::~Ticket() {
    leave();
}

bool StreamLimiter::Ticket::ready() const {
    return waiter_ && waiter_->granted && !waiter_->taken;
}

StreamLimiter::Permit StreamLimiter::Ticket::take() {
    // Requires ready(). From here on the Permit gives the slot back and leave() does not.
    waiter_->taken = true;
    return Permit(shared_);
}

void StreamLimiter::Ticket::leave() {
    if (!waiter_) return;
    if (waiter_->granted) {
        // Granted but never taken: no Permit exists to return the slot, so the ticket does.
        if (!waiter_->taken) {
            ++shared_->available;
            shared_->grant();
        }
    } else {
        auto& queue = shared_->queue;
        queue.erase(std::remove(queue.begin(), queue.end(), waiter_), queue.end());
    }
    waiter_.reset();
    shared_.reset();
}

}  // namespace lumenforge::providers
