#include "fs/system_calls.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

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

}  // namespace

SystemCalls& system_calls() {
    static SystemCalls calls{real_renameat2, real_getrandom, real_ftruncate};
    return calls;
}

}  // namespace quillon::fs
