#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/error.h"

// The archive formats, how a file is recognised as one by its name and confirmed by its
// first bytes, and how an extraction result is named.
namespace quillon::archive {

// The formats read; the order is the numbering.
enum class ArchiveFormat : std::uint8_t {
    Zip,
    SevenZ,  // also the first volume of a split set
    Tar,
    TarGz,
    TarXz,
    TarZst,
    TarBz2,
    Gz,
    Xz,
    Zst,
    Rar,  // extraction only
};

// The value's name ("Zip", "SevenZ", ...), the text form of a format.
std::string_view format_name(ArchiveFormat format);

// The last component of `path` when it is a plain name: a trailing "/" or "/." does not
// count, and a root, "." or a path ending in ".." has none.
std::optional<std::string> plain_file_name(const std::filesystem::path& path);

// The format the file name announces (".tar.gz", ".7z.001", ...), nothing for a name
// that is not valid UTF-8 or is only a suffix.
std::optional<ArchiveFormat> detect_archive_format(const std::filesystem::path& path);

// Whether the first bytes of a file (at most 512) fit `format`.
bool signature_matches(ArchiveFormat format, std::span<const std::uint8_t> head);

// The archive's name without its archive suffix (and without ".partN" of a RAR volume);
// "Archive" when nothing is left.
std::string archive_stem(std::string_view name);

// The first path in `folder` named `stem` + `ext`, else `stem` + " N" + `ext` for N from
// 2, whose name is not taken (a dangling link takes it). Nothing is reserved.
std::filesystem::path unique_path_in(const std::filesystem::path& folder, std::string_view stem, std::string_view ext);

// Moves `source` to the free name in `folder` that `unique_path_in` gives, never over an
// item that is there: a name taken in the meantime makes it take the next free one.
// `before_placing`, when set, is called with each name right before the move (for tests).
std::expected<std::filesystem::path, ArchiveError> place_at_free_name(
    const std::filesystem::path& source, const std::filesystem::path& folder, std::string_view stem,
    std::string_view ext, const std::function<void(const std::filesystem::path&)>& before_placing = {});

// The folder that holds `path` when `path` is a staging folder (a real folder with a
// hidden partial name), else OutsideDestination naming `path`.
std::expected<std::filesystem::path, ArchiveError> staging_folder_parent(const std::filesystem::path& path);

}  // namespace quillon::archive
