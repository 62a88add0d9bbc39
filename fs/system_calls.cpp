/*
 * Routes a handful of system calls through one process-wide table of function pointers, and fills
 * buffers with random bytes through that table. The entries start as thin forwarders that hand
 * back the result and leave errno as the call set it, so a replacement has to report failure the
 * same way. The table is looked up again on each pass of the random loop, so a replaced entry
 * takes effect at the next call.
 */
#include "fs/system_calls.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace quillon::fs {
namespace {

int real_renameat2(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
    // Through syscall(): older C libraries lack the wrapper.
    return static_cast<int>(::syscall(SYS_renameat2, old_dir, old_name, new_dir, new_name, flags));
}

ssize_t real_getrandom(void* buffer, std::size_t length, unsigned flags) {
    return ::getrandom(buffer, length, flags);
}

int real_ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}

int real_clone_file(int destination, int source) {
    return ::ioctl(destination, FICLONE, source);
}

ssize_t real_copy_file_range(int in, off_t* in_offset, int out, off_t* out_offset, std::size_t length, unsigned flags) {
    return ::copy_file_range(in, in_offset, out, out_offset, length, flags);
}

ssize_t real_sendfile(int out, int in, off_t* offset, std::size_t count) {
    return ::sendfile(out, in, offset, count);
}

int real_statfs(const char* path, struct ::statfs* info) {
    return ::statfs(path, info);
}

int real_linkat(int old_dir, const char* old_name, int new_dir, const char* new_name, int flags) {
    return ::linkat(old_dir, old_name, new_dir, new_name, flags);
}

long real_getdents64(int fd, void* buffer, std::size_t size) {
    return ::syscall(SYS_getdents64, fd, buffer, size);
}

}  // namespace

SystemCalls& system_calls() {
    // The values are matched to the fields by position. Fsync and syncfs have the same type, so
    // swapping those two would still compile.
    static SystemCalls calls{real_renameat2, real_getrandom, real_ftruncate, real_clone_file, real_copy_file_range,
                             real_sendfile,  real_statfs,    real_linkat,    ::fsync,         ::syncfs,
                             real_getdents64};
    return calls;
}

std::expected<void, SystemError> fill_random(void* buffer, std::size_t length) {
    auto* at = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const ssize_t got = system_calls().getrandom(at, length, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(SystemError::last_os_error());
        if (got == 0) return std::unexpected(SystemError::make(ErrorKind::Other, "the random source gave no bytes"));
        // A short answer moves the window: of 32 bytes, an answer of 20 leaves 12 to ask for at
        // offset 20.
        at += got;
        length -= static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace quillon::fs
