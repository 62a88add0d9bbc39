#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

// Reads of files whose names come from browsed folders, where a name may stand for a
// pipe, a device or a link to one: only a regular file is read, and never past a cap.
namespace quillon::fs {

// The cap for small text files read from a folder (".hidden", a ".git" file, HEAD).
inline constexpr std::size_t kSmallFileLimit = std::size_t{64} << 10;

// What a read does with a file longer than its cap: keeps the first bytes, or fails with
// EFBIG without reading past the cap.
enum class OverLimit : std::uint8_t { cut, refuse };

// The contents of the regular file at `path` (a relative path is taken from `dir_fd`),
// at most `limit` bytes. The open follows links but never blocks, and what it opened is
// checked before any read: a folder fails with EISDIR, a pipe, socket or device with
// EINVAL. Other failures carry the system's error number.
std::expected<std::string, int> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                                  OverLimit over = OverLimit::cut, int dir_fd = AT_FDCWD);

}  // namespace quillon::fs
