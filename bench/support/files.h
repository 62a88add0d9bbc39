#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

// Generated files and the folders the benchmarks work in.
namespace quillon::bench {

// Whether write_filler waits until the file's bytes are on the drive.
enum class Flush { no, yes };

// Writes `bytes` bytes of 'q' to a new or emptied file at `path`; a failure ends the program.
inline void write_filler(const std::filesystem::path& path, std::size_t bytes, Flush flush = Flush::no) {
    const std::string chunk(std::min<std::size_t>(bytes, 1024 * 1024), 'q');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fmt::print(stderr, "cannot create {}\n", path.native());
        std::exit(1);
    }
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t piece = std::min(left, chunk.size());
        if (::write(fd, chunk.data(), piece) != static_cast<ssize_t>(piece)) std::exit(1);
        left -= piece;
    }
    if (flush == Flush::yes) ::fsync(fd);
    ::close(fd);
}

// A fresh folder `base`/quillon-`name`-XXXXXX (the X's made unique), or none, said on
// standard error, when it cannot be made.
inline std::optional<std::filesystem::path> make_work_folder(const std::filesystem::path& base, std::string_view name) {
    std::string pattern = (base / fmt::format("quillon-{}-XXXXXX", name)).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        fmt::print(stderr, "cannot make a folder in {}\n", base.native());
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

}  // namespace quillon::bench
