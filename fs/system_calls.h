#pragma once

#include <sys/types.h>

#include <cstddef>

// The few system calls of the engine that tests must be able to make fail on demand:
// a kernel or file system without RENAME_NOREPLACE, a random source that breaks, a
// truncation refused after an overwrite. Everything else runs on the real calls.
namespace quillon::fs {

struct SystemCalls {
    int (*renameat2)(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags);
    ssize_t (*getrandom)(void* buffer, std::size_t length, unsigned flags);
    int (*ftruncate)(int fd, off_t length);
};

// The table the engine calls through. Tests replace entries with ScopedSystemCall and
// never while another thread of the engine runs.
SystemCalls& system_calls();

// Replaces one entry of the table for the lifetime of the object.
template <typename Fn>
class ScopedSystemCall {
public:
    ScopedSystemCall(Fn SystemCalls::*slot, Fn replacement) : slot_(slot), saved_(system_calls().*slot) {
        system_calls().*slot = replacement;
    }
    ~ScopedSystemCall() { system_calls().*slot_ = saved_; }
    ScopedSystemCall(const ScopedSystemCall&) = delete;
    ScopedSystemCall& operator=(const ScopedSystemCall&) = delete;

private:
    Fn SystemCalls::*slot_;
    Fn saved_;
};

}  // namespace quillon::fs
