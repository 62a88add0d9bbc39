/*
 * Reads a whole file into a string under a byte cap; the path version opens a descriptor and
 * leaves the reading to the descriptor version.
 */
#include "core/sys/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/sys/unique_fd.h"

namespace quillon {

std::expected<std::string, SystemError> read_file(const std::filesystem::path& path, std::size_t limit) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::unexpected(SystemError::last_os_error());
    return read_file(file.get(), limit);
}

std::expected<std::string, SystemError> read_file(int fd, std::size_t limit) {
    const auto too_large = [] { return std::unexpected(SystemError::from_errno(EFBIG)); };

    std::string bytes;
    struct stat st {};
    // The size is just a hint for an early refusal and a single allocation; the loop counts the
    // bytes really read, so a file that grows meanwhile still meets the cap.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > limit) return too_large();
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        // One byte past the cap is enough to tell a file that is too large.
        const std::size_t left = limit - bytes.size();
        // With a limit of 10 and 10 bytes held, `room` is 1: reading 0 bytes means the end,
        // reading 1 means too large.
        const std::size_t room = left < sizeof buffer ? left + 1 : sizeof buffer;
        const ssize_t got = ::read(fd, buffer, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (got == 0) return bytes;
        if (static_cast<std::size_t>(got) > limit - bytes.size()) return too_large();
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace quillon
