#include "core/sys/unique_fd.h"

#include <unistd.h>

namespace quillon {

void UniqueFd::reset(int fd) {
    // The descriptor is gone after close even when it fails (EINTR included), so a
    // failing close is never retried.
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

}  // namespace quillon
