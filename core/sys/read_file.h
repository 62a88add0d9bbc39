#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "core/sys/system_error.h"

// The one reader of a whole file: the program's own files, system tables under /proc and
// /sys, desktop files, icons and fonts all come in through it.
namespace quillon {

// The most a whole-file read takes unless its caller names its own cap: far above any
// text file the program reads whole, far below what would exhaust memory.
inline constexpr std::size_t kReadFileLimit = std::size_t{64} << 20;

// The whole contents of the file at `path`, read until its end (files under /proc and
// /sys say size 0 and are read all the same). A file of more than `limit` bytes is not
// taken: it fails as "File too large" (EFBIG) without being read past the cap. A missing
// file fails with kind NotFound, which callers that treat it as empty test for.
std::expected<std::string, SystemError> read_file(const std::filesystem::path& path,
                                                  std::size_t limit = kReadFileLimit);

// The same for a file its caller opened and examined itself, read from where `fd` stands;
// `fd` stays open.
std::expected<std::string, SystemError> read_file(int fd, std::size_t limit = kReadFileLimit);

}  // namespace quillon
