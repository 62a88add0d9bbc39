#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace lumenforge::providers {

// The stop flag of one streamed call, shared by its caller and its task. Once raised it
// stays raised; every waiter registered before the raise is woken.
class StopSignal : public std::enable_shared_from_this<StopSignal> {
public:
    static std::shared_ptr<StopSignal> create();

    // Raises the signal and wakes every waiter.
    void raise();
    bool is_stopped() const { return stopped_.load(std::memory_order_acquire); }

    // A registration of a wake-up; unregisters on destruction, after which the wake-up
    // is never called again.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription();

    private:
        friend class StopSignal;
        Subscription(std::shared_ptr<StopSignal> signal, std::uint64_t id) : signal_(std::move(signal)), id_(id) {}
        void reset();
        std::shared_ptr<StopSignal> signal_;
        std::uint64_t id_ = 0;
    };

    // Registers `wake` (called on the raising thread, so it must only hand over, never
    // block). Registering comes before looking at the flag, so a raise in between is seen.
    [[nodiscard]] Subscription subscribe(std::function<void()> wake);

    // Blocks the calling thread until the signal is raised.
    void await_provider_signal();

private:
    StopSignal() = default;

    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable raised_;
    std::map<std::uint64_t, std::function<void()>> waiters_;
    std::uint64_t next_id_ = 1;
};

}  // namespace lumenforge::providers
