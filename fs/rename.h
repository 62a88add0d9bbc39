#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"

// Renaming one item inside its folder and creating a new folder or an empty file under a
// free name: single steps that never replace an item that is already there.
namespace quillon::fs {

// The text of a name that is not exactly one ordinary name inside a folder.
inline constexpr std::string_view kNotOneNameText = "entry identity must be one directory-relative name";

// The name `name` stands for when, read as a path, it is exactly one ordinary
// component ("a", "a/", "a/."); nothing for "", ".", "..", "./a", "/a" or "a/b".
std::optional<std::string> one_directory_relative_name(std::string_view name);

// Renames `source` to `target` (relative paths against the current folder) only when
// nothing exists at `target`. Fails with the system's "File exists" error, or with kind
// already-exists "the name is taken" where the kernel or the file system cannot refuse
// to replace and the target is found to exist.
std::expected<void, SystemError> rename_no_replace(const std::filesystem::path& source,
                                                   const std::filesystem::path& target);

// Renames folder/old_name to folder/new_name without replacing anything. A name that
// differs only in letter case and leads to the item itself (a case-insensitive file
// system) renames the item in place.
std::expected<void, SystemError> rename_item(const std::filesystem::path& folder, std::string_view old_name,
                                             std::string_view new_name);

// Creates the folder parent/base, or else "base 2" up to "base 1000", whichever is free
// first, with permission bits 0777 less the umask; answers the name created.
std::expected<std::string, SystemError> create_new_folder(const std::filesystem::path& parent, std::string_view base);

// Creates the empty file parent/base, or else "base 2" up to "base 1000", whichever is
// free first, only where nothing exists (a dangling link counts), with permission bits
// 0666 less the umask; answers the name created.
std::expected<std::string, SystemError> create_new_file(const std::filesystem::path& parent, std::string_view base);

}  // namespace quillon::fs
