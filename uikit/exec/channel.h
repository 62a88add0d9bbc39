#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/channel.h"
#include "uikit/exec/task.h"

// The receiving end of the program's channel, awaitable from a task:
//     while (auto item = co_await rx.recv()) ...
// A send on any thread wakes the awaiting task on its own executor (for a foreground
// task, the main thread). Senders are the plain `quillon::Sender<T>`.
namespace quillon::uikit {

namespace detail {
struct RecvWait {
    std::mutex mutex;
    Waker waiter;                 // the suspended recv, if any
    std::function<bool()> ready;  // whether the channel holds an item or has ended

    // Called on the sending thread after each item and when the channel ends. The wake
    // comes after its item is queued, so the receiver may have taken that item already
    // (in a batch, or before it suspended) and be waiting for the next one: such a late
    // wake leaves the waiter alone, since resuming it to an empty channel would read as
    // the channel's end.
    void wake() {
        Waker waker;
        {
            std::lock_guard lock(mutex);
            if (!waiter || !ready()) return;
            waker = std::exchange(waiter, Waker{});
        }
        waker.wake();
    }
};
}  // namespace detail

template <typename T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(quillon::Receiver<T> inner)
        : inner_(std::move(inner)), wait_(std::make_shared<detail::RecvWait>()) {
        wait_->ready = inner_.readiness();
        inner_.set_wake_callback([wait = wait_] { wait->wake(); });
    }

    // The next item, or none once the channel is closed (from either side) or every
    // sender is gone and nothing is left.
    auto recv() { return Awaiter{this}; }

    // The next item if one is queued now, without waiting.
    std::expected<T, ReceiveError> try_receive() { return inner_.try_receive(); }
    bool is_finished() const { return inner_.is_finished(); }
    // Ends the channel from this side; a recv waiting on it ends with what is queued, then
    // with none. The channel calls no wake callback for a close made here, so the waiter
    // is woken here.
    void close() {
        inner_.close();
        if (wait_) wait_->wake();
    }

private:
    struct Awaiter {
        Receiver* rx;
        std::optional<T> item;
        bool armed = false;

        Awaiter(Receiver* r) : rx(r) {}
        Awaiter(const Awaiter&) = delete;
        ~Awaiter() {
            if (!armed) return;
            std::lock_guard lock(rx->wait_->mutex);
            rx->wait_->waiter = Waker{};
        }

        // Takes an item or the end; answers false when the channel is merely empty.
        bool take() {
            auto next = rx->inner_.try_receive();
            if (next) {
                item.emplace(std::move(*next));
                return true;
            }
            return next.error() == ReceiveError::Closed;
        }

        bool await_ready() { return !rx->wait_ || take(); }

        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> frame) {
            {
                std::lock_guard lock(rx->wait_->mutex);
                rx->wait_->waiter = frame.promise().core->arm();
            }
            armed = true;
            // An item that came between the first look and the registration woke nobody.
            if (!take()) return true;
            std::lock_guard lock(rx->wait_->mutex);
            if (!rx->wait_->waiter) return true;  // a sender's wake is already on its way
            rx->wait_->waiter = Waker{};
            return false;
        }

        std::optional<T> await_resume() {
            armed = false;
            if (!item && rx->wait_) take();
            return std::move(item);
        }
    };

    quillon::Receiver<T> inner_;
    std::shared_ptr<detail::RecvWait> wait_;
};

// A channel whose receiving end a task can await; 0 makes it unbounded.
template <typename T>
std::pair<quillon::Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto [tx, rx] = quillon::make_channel<T>(capacity);
    return {std::move(tx), Receiver<T>(std::move(rx))};
}

}  // namespace quillon::uikit
