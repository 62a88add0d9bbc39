#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lumenforge-core/lf-providers/http_exchange.h"
#include "lumenforge-core/lf-providers/stream_use.h"

// What a provider task sees of the runtime: tasks are state machines that run on the
// thread "quillon-ai-net" and are driven by its callbacks.
namespace lumenforge::providers {

// The runtime's limits; the defaults are the ones the program uses.
struct RuntimeOptions {
    std::chrono::milliseconds connect_limit{5'000};
    std::chrono::milliseconds idle_limit{180'000};      // without any byte arriving
    std::chrono::milliseconds capability_limit{8'000};  // one model-capability request
    // Test seam: called when the runtime starts; a text makes the start fail with it.
    std::function<std::optional<std::string>()> start_failure;
};

// The counting limiter of streamed calls: permits go to waiters in the order they asked.
// Used on "quillon-ai-net" only.
class StreamLimiter {
    struct Shared;

public:
    explicit StreamLimiter(std::size_t permits);
    ~StreamLimiter();

    // Held while a call works; gives its permit back on destruction.
    class Permit {
    public:
        Permit(Permit&&) noexcept = default;
        Permit& operator=(Permit&&) noexcept = default;
        ~Permit();

    private:
        friend class StreamLimiter;
        explicit Permit(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    // A place in the queue; leaving it (destruction) gives back a permit granted but not taken.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&&) noexcept = default;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();

        bool ready() const;
        // The granted permit; only when ready.
        Permit take();

    private:
        friend class StreamLimiter;
        struct Waiter;
        Ticket(std::shared_ptr<Shared> shared, std::shared_ptr<Waiter> waiter)
            : shared_(std::move(shared)), waiter_(std::move(waiter)) {}
        void leave();
        std::shared_ptr<Shared> shared_;
        std::shared_ptr<Waiter> waiter_;
    };

    // Queues for a permit; `wake` is called (never inside this call) when it is granted.
    Ticket acquire(std::function<void()> wake);

    std::size_t available() const;

private:
    std::shared_ptr<Shared> shared_;
};

namespace detail {
class Loop;
}

// A task's handle on the runtime thread.
class NetContext {
public:
    // Starts an exchange through the send path; failures, those found before any
    // connection included, arrive through handler.on_end, never inside this call.
    std::unique_ptr<Exchange> send(HttpRequest request, ExchangeHandler& handler);

    // A function any thread may call to have the task's on_wake run on the runtime thread.
    std::function<void()> waker() const;

    StreamLimiter& stream_limiter(StreamUse use = StreamUse::Asked);
    const RuntimeOptions& options() const;

    // Ends the task: it is destroyed at the runtime's next safe point, never inside this call.
    void finish();

private:
    friend class detail::Loop;
    NetContext(detail::Loop* loop, std::uint64_t id) : loop_(loop), id_(id) {}
    detail::Loop* loop_;
    std::uint64_t id_;
};

// One provider call, started by a ProviderRuntime operation and run on its thread.
class NetTask {
public:
    virtual ~NetTask() = default;
    // On the runtime thread, once.
    virtual void start(NetContext& context) = 0;
    // On the runtime thread, after the waker was called.
    virtual void on_wake() {}
    // Instead of start, on the calling thread: the runtime could not be started. The task
    // puts its failure item into its channel without waiting and is then destroyed.
    virtual void start_failed(const std::string& reason) = 0;
};

}  // namespace lumenforge::providers
