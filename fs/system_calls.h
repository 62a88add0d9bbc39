#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>

#include "core/sys/system_error.h"

struct statfs;

// The few system calls of the engine that tests must be able to make fail on demand:
// a kernel or file system without RENAME_NOREPLACE, a random source that breaks, a
// truncation refused after an overwrite, a file system without copy-on-write clones or
// in-kernel copies, a file system without hard links, a flush to the disk that fails, a
// folder listing that fails part way. Everything else runs on the real calls.
namespace quillon::fs {

struct SystemCalls {
    int (*renameat2)(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags);
    ssize_t (*getrandom)(void* buffer, std::size_t length, unsigned flags);
    int (*ftruncate)(int fd, off_t length);
    // Asks the file system of `destination` for a copy-on-write clone of all of `source`.
    int (*clone_file)(int destination, int source);
    ssize_t (*copy_file_range)(int in, off_t* in_offset, int out, off_t* out_offset, std::size_t length,
                               unsigned flags);
    ssize_t (*sendfile)(int out, int in, off_t* offset, std::size_t count);
    int (*statfs)(const char* path, struct ::statfs* info);
    int (*linkat)(int old_dir, const char* old_name, int new_dir, const char* new_name, int flags);
    int (*fsync)(int fd);
    // Flushes the whole file system that holds `fd`.
    int (*syncfs)(int fd);
    // Reads entries of the open folder `fd` into `buffer`, as the getdents64 system call.
    long (*getdents64)(int fd, void* buffer, std::size_t size);
};

// The table the engine calls through. Tests replace entries with ScopedSystemCall and
// never while another thread of the engine runs.
SystemCalls& system_calls();

// Fills `buffer` from the kernel's random source through the table, asking again after
// an interruption or a short answer. A source that gives nothing fails rather than spins.
std::expected<void, SystemError> fill_random(void* buffer, std::size_t length);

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
