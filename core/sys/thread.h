#pragma once

#include <expected>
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

// Starts `body` on a new thread that carries `name`; answers the system's reason when
// no thread could be created.
template <typename Body>
std::expected<std::thread, std::string> try_spawn_named_thread(std::string name, Body&& body) {
    try {
        return std::thread([name = std::move(name), body = std::forward<Body>(body)]() mutable {
            set_current_thread_name(name);
            body();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string(e.what()));
    }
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

}  // namespace quillon
