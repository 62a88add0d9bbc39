/*
 * Opens first and checks the opened descriptor afterwards, so the type and size tested belong to
 * the file that is then read.
 */
#include "fs/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/sys/unique_fd.h"

namespace quillon::fs {

std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t limit, OverLimit over,
                                                  int dir_fd) {
    const int fd = ::openat(dir_fd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::unexpected(errno);
    const UniqueFd file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
    if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
    if (over == OverLimit::refuse && static_cast<std::uint64_t>(st.st_size) > limit) return std::unexpected(EFBIG);

    // One byte past the cap tells a refused read that the file grew meanwhile.
    const std::size_t wanted = over == OverLimit::refuse ? limit + 1 : limit;
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < wanted) {
        const std::size_t room = std::min(sizeof buffer, wanted - bytes.size());
        const ssize_t got = ::read(fd, buffer, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(errno);
        // The end is taken from read, not from st_size, which can be 0 for files with contents, as
        // in /proc.
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Only a refusing read can get here with too much: for a limit of 10 it asks for up to 11
    // bytes, while a cutting read stops at 10.
    if (bytes.size() > limit) return std::unexpected(EFBIG);
    return bytes;
}

}  // namespace quillon::fs
