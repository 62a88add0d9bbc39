#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace quillon {

// Names the calling thread: the whole name for log lines, the first 15 bytes (the
// kernel's limit) for the operating system's tools.
void set_current_thread_name(std::string_view name);

// The name given to the calling thread, or empty when it has none.
std::string_view current_thread_name();

namespace thread_detail {
// The reason a test made creating threads of this name fail, if it did.
std::optional<std::string> refusal_for(std::string_view name);

struct Start {
    virtual ~Start() = default;
    virtual void run() = 0;
};
template <typename Body>
struct StartOf final : Start {
    explicit StartOf(std::string n, Body b) : name(std::move(n)), body(std::move(b)) {}
    void run() override {
        set_current_thread_name(name);
        body();
    }
    std::string name;
    Body body;
};
// Creates a system thread with the stack size and runs `start` on it; takes `start` over
// whatever the outcome.
std::expected<pthread_t, std::string> create(std::unique_ptr<Start> start, std::size_t stack_size);
}  // namespace thread_detail

// How a thread is made beyond its name.
struct ThreadOptions {
    // The stack size in bytes; the system's default when none.
    std::optional<std::size_t> stack_size;
};

// A thread made with options (std::thread cannot take a stack size). Like std::thread it
// must be joined or detached before it goes.
class SizedThread {
public:
    SizedThread() = default;
    explicit SizedThread(pthread_t handle) : handle_(handle) {}
    SizedThread(SizedThread&& other) noexcept : handle_(std::exchange(other.handle_, std::nullopt)) {}
    SizedThread& operator=(SizedThread&& other) noexcept;
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;
    ~SizedThread();

    bool joinable() const { return handle_.has_value(); }
    void join();
    void detach();

private:
    std::optional<pthread_t> handle_;
};

// Starts `body` on a new thread that carries `name`; answers the system's reason when
// no thread could be created.
template <typename Body>
std::expected<std::thread, std::string> try_spawn_named_thread(std::string name, Body&& body) {
    if (auto refused = thread_detail::refusal_for(name)) return std::unexpected(std::move(*refused));
    try {
        return std::thread([name = std::move(name), body = std::forward<Body>(body)]() mutable {
            set_current_thread_name(name);
            body();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// The same with options: a stack of the given size.
template <typename Body>
std::expected<SizedThread, std::string> try_spawn_named_thread(std::string name, ThreadOptions options, Body&& body) {
    if (auto refused = thread_detail::refusal_for(name)) return std::unexpected(std::move(*refused));
    using Stored = std::decay_t<Body>;
    auto start = std::make_unique<thread_detail::StartOf<Stored>>(std::move(name), Stored(std::forward<Body>(body)));
    auto handle = thread_detail::create(std::move(start), options.stack_size.value_or(0));
    if (!handle) return std::unexpected(std::move(handle.error()));
    return SizedThread(*handle);
}

[[noreturn]] void fail_to_spawn_thread(std::string_view name, std::string_view reason);

// As try_spawn_named_thread, for threads the program cannot run without: a thread that
// cannot be created ends the program with "failed to spawn thread".
template <typename Body>
std::thread spawn_named_thread(std::string name, Body&& body) {
    std::string copy = name;
    auto thread = try_spawn_named_thread(std::move(name), std::forward<Body>(body));
    if (!thread) fail_to_spawn_thread(copy, thread.error());
    return std::move(*thread);
}

// For tests: while one lives, creating a thread of this name fails with the system's
// text of `error` (an errno value), as when the system is out of threads; `times` limits
// the failures to the next so many attempts.
class ScopedThreadRefusal {
public:
    explicit ScopedThreadRefusal(std::string name, int error, std::size_t times = SIZE_MAX);
    ~ScopedThreadRefusal();
    ScopedThreadRefusal(const ScopedThreadRefusal&) = delete;
    ScopedThreadRefusal& operator=(const ScopedThreadRefusal&) = delete;

private:
    std::string name_;
};

}  // namespace quillon
