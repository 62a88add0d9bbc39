#include "core/sys/thread.h"

#include <pthread.h>

#include "core/sys/panic.h"

namespace quillon {
namespace {
thread_local std::string thread_name;
}

void set_current_thread_name(std::string_view name) {
    thread_name.assign(name);
    const std::string os_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string_view current_thread_name() { return thread_name; }

void fail_to_spawn_thread(std::string_view name, std::string_view reason) {
    panic(std::string("failed to spawn thread ") + std::string(name) + ": " + std::string(reason));
}

}  // namespace quillon
