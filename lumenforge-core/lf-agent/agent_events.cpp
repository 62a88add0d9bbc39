#include "lumenforge-core/lf-agent/agent_events.h"

#include <condition_variable>
#include <mutex>

namespace lumenforge::agent {

// Rung by the stream's channel (an item or the end arrived) and by the stop signal; the
// reader sleeps on it between looks. Shared, since the channel may ring after the reader
// has let go of it.
struct AgentStream::Bell {
    std::mutex mutex;
    std::condition_variable cv;
    bool rung = false;

    void ring() {
        {
            std::lock_guard lock(mutex);
            rung = true;
        }
        cv.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return rung; });
        rung = false;
    }
};

AgentStream::AgentStream(providers::TextStream stream, std::shared_ptr<StopSignal> stop)
    : stream_(std::move(stream)), stop_(std::move(stop)), bell_(std::make_shared<Bell>()) {
    stream_.events.set_wake_callback([bell = bell_] { bell->ring(); });
    subscription_ = stop_->subscribe([bell = bell_] { bell->ring(); });
}

AgentStream::~AgentStream() {
    close();
}

void AgentStream::close() {
    if (closed_) return;
    closed_ = true;
    subscription_ = StopSignal::Subscription{};
    stream_.stop();
    stream_.events.close();
}

NextStreamItem AgentStream::next() {
    if (closed_) return StreamEnd{};
    while (true) {
        auto item = stream_.events.try_receive();
        if (item) {
            if (auto* event = std::get_if<StreamEvent>(&*item)) return std::move(*event);
            return std::get<ProviderError>(std::move(*item));
        }
        if (item.error() == quillon::ReceiveError::Closed) return StreamEnd{};
        if (stop_->is_stopped()) {
            close();
            return StreamEnd{};
        }
        bell_->wait();
    }
}

bool wait_unless_stopped(std::chrono::milliseconds wait, StopSignal& stop) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable cv;
        bool stopped = false;
    };
    auto waiter = std::make_shared<Waiter>();
    const auto subscription = stop.subscribe([waiter] {
        {
            std::lock_guard lock(waiter->mutex);
            waiter->stopped = true;
        }
        waiter->cv.notify_all();
    });
    if (stop.is_stopped()) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock lock(waiter->mutex);
    // wait_until on the steady clock resumes after spurious wake-ups and interruptions.
    return !waiter->cv.wait_until(lock, deadline, [&] { return waiter->stopped; });
}

}  // namespace lumenforge::agent
