#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The program's one channel between threads: many senders, one receiver, bounded or
// unbounded. Either side may close it; when the last sender is gone the receiver gets
// what is queued and then learns that nothing more will come.
namespace quillon {

enum class SendError {
    Full,    // bounded and at capacity (try_send only)
    Closed,  // the receiver is gone or the channel was closed
};

enum class ReceiveError {
    Empty,    // nothing queued right now (try_receive only)
    Timeout,  // the deadline passed with nothing queued
    Closed,   // nothing queued and nothing more will come
};

namespace channel_detail {

template <typename T>
struct State {
    explicit State(std::size_t capacity) : capacity(capacity) {}

    std::mutex mutex;
    std::condition_variable items_cv;  // receiver waits for an item or the end
    std::condition_variable space_cv;  // blocked senders wait for room
    std::deque<T> queue;
    const std::size_t capacity;  // 0: unbounded
    std::size_t senders = 1;
    bool closed = false;                              // no further sends
    bool receiver_gone = false;                       // closed from the receiving side
    std::shared_ptr<std::function<void()>> on_wake;   // receiver side: an item arrived or the end came
    std::shared_ptr<std::function<void()>> on_space;  // sender side: a full channel has room again

    bool full() const { return capacity != 0 && queue.size() >= capacity; }
    bool ended() const { return closed || receiver_gone || senders == 0; }

    void wake(std::unique_lock<std::mutex>& lock) {
        auto callback = on_wake;
        lock.unlock();
        items_cv.notify_one();
        if (callback && *callback) (*callback)();
    }
};

}  // namespace channel_detail

template <typename T>
class Receiver;

// The sending end. Copies count as further senders.
template <typename T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues `value`, waiting for room when the channel is full.
    std::expected<void, SendError> send(T value) {
        if (!state_) return std::unexpected(SendError::Closed);
        std::unique_lock lock(state_->mutex);
        state_->space_cv.wait(lock, [&] { return !state_->full() || state_->closed || state_->receiver_gone; });
        if (state_->closed || state_->receiver_gone) return std::unexpected(SendError::Closed);
        state_->queue.push_back(std::move(value));
        state_->wake(lock);
        return {};
    }

    // Queues `value` when there is room; `value` is left untouched on failure.
    std::expected<void, SendError> try_send(T&& value) { return try_push(std::move(value)); }
    std::expected<void, SendError> try_send(const T& value) { return try_push(value); }

    // Ends the channel for every sender; what is queued still arrives.
    void close() {
        if (!state_) return;
        std::unique_lock lock(state_->mutex);
        state_->closed = true;
        state_->space_cv.notify_all();
        state_->wake(lock);
    }

    // Whether the receiver is gone or the channel was closed.
    bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->closed || state_->receiver_gone;
    }

    // Runs `callback` (on the receiving thread) each time a receive frees room in a full channel.
    void set_space_callback(std::function<void()> callback) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->on_space = std::make_shared<std::function<void()>>(std::move(callback));
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    template <typename V>
    std::expected<void, SendError> try_push(V&& value) {
        if (!state_) return std::unexpected(SendError::Closed);
        std::unique_lock lock(state_->mutex);
        if (state_->closed || state_->receiver_gone) return std::unexpected(SendError::Closed);
        if (state_->full()) return std::unexpected(SendError::Full);
        state_->queue.push_back(std::forward<V>(value));
        state_->wake(lock);
        return {};
    }

    void release() {
        if (!state_) return;
        // `state` outlives `lock`: the mutex must not die while held.
        auto state = std::move(state_);
        std::unique_lock lock(state->mutex);
        if (--state->senders == 0) state->wake(lock);
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// The receiving end; there is exactly one.
template <typename T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Waits for the next item, or for the end of the channel.
    std::expected<T, ReceiveError> receive() {
        if (!state_) return std::unexpected(ReceiveError::Closed);
        std::unique_lock lock(state_->mutex);
        state_->items_cv.wait(lock, [&] { return !state_->queue.empty() || state_->ended(); });
        return pop(lock);
    }

    // The next item if one is queued.
    std::expected<T, ReceiveError> try_receive() {
        if (!state_) return std::unexpected(ReceiveError::Closed);
        std::unique_lock lock(state_->mutex);
        if (state_->queue.empty()) return std::unexpected(state_->ended() ? ReceiveError::Closed : ReceiveError::Empty);
        return pop(lock);
    }

    // Waits for the next item until `deadline`; a deadline already past returns at once.
    template <typename Clock, typename Duration>
    std::expected<T, ReceiveError> receive_until(std::chrono::time_point<Clock, Duration> deadline) {
        if (!state_) return std::unexpected(ReceiveError::Closed);
        std::unique_lock lock(state_->mutex);
        const bool ready =
            state_->items_cv.wait_until(lock, deadline, [&] { return !state_->queue.empty() || state_->ended(); });
        if (!ready) return std::unexpected(ReceiveError::Timeout);
        return pop(lock);
    }

    template <typename Rep, typename Period>
    std::expected<T, ReceiveError> receive_for(std::chrono::duration<Rep, Period> timeout) {
        return receive_until(std::chrono::steady_clock::now() + timeout);
    }

    // Ends the channel from the receiving side: senders learn it at their next send, and
    // receives take what is queued and then answer Closed, a receive waiting on another
    // thread included. A sender waiting for room in a full channel gets its space
    // callback, or it would wait for a receive that never comes.
    void close() {
        if (!state_) return;
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_gone && state_->full()) callback = state_->on_space;
            state_->receiver_gone = true;
            state_->on_wake.reset();
            state_->space_cv.notify_all();
            state_->items_cv.notify_all();
        }
        if (callback && *callback) (*callback)();
    }

    // Whether nothing is queued and nothing more can come.
    bool is_finished() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->queue.empty() && state_->ended();
    }

    // Whether a receive would return at once: an item is queued or nothing more can come.
    // The test may run on any thread and outlive this receiver (it answers false once the
    // channel is gone); a wake callback uses it to tell a wake for an item still queued
    // from one for an item the receiver took already.
    std::function<bool()> readiness() const {
        return [weak = std::weak_ptr<channel_detail::State<T>>(state_)] {
            const auto state = weak.lock();
            if (!state) return false;
            std::lock_guard lock(state->mutex);
            return !state->queue.empty() || state->ended();
        };
    }

    // Runs `callback` on the sending thread after each queued item and when the channel
    // ends, so that an event loop can be woken to receive.
    void set_wake_callback(std::function<void()> callback) {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->on_wake = std::make_shared<std::function<void()>>(std::move(callback));
    }

private:
    template <typename U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

    std::expected<T, ReceiveError> pop(std::unique_lock<std::mutex>& lock) {
        if (state_->queue.empty()) return std::unexpected(ReceiveError::Closed);
        const bool was_full = state_->full();
        T item = std::move(state_->queue.front());
        state_->queue.pop_front();
        if (was_full) {
            auto callback = state_->on_space;
            lock.unlock();
            state_->space_cv.notify_one();
            if (callback && *callback) (*callback)();
        }
        return item;
    }

    std::shared_ptr<channel_detail::State<T>> state_;
};

// A channel holding at most `capacity` items; 0 makes it unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<channel_detail::State<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quillon
