#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/sys/system_error.h"

// The one writer of the files the tools produce beside the user's files (converted
// pictures and documents, cleaned copies, the desktop picture). Unlike the atomic writer
// of the program's own files, it never replaces anything.
namespace quillon::tools {

// The text of the error of a target name that is taken.
inline constexpr std::string_view kTargetExistsText = "the target already exists";

// Writes `content` as the new file `target` (permission bits 0666 less the umask): under
// the partial name ".{name}.quillon-partial" beside it, flushed to the disk, then
// published by a hard link, or by a rename that refuses to replace where the file system
// has no hard links. A target that exists in any form, even a dangling link, fails with
// kind AlreadyExists "the target already exists" before anything is written; any other
// failure answers the system's error. A failed call leaves nothing under the target name
// and removes its partial file; a link or folder planted at the partial name is neither
// followed nor removed.
std::expected<void, SystemError> write_output_file(const std::filesystem::path& target, std::string_view content);

// Called with the target after the partial file is complete and before it is published;
// for tests. Set it only while no write is going on.
void set_output_publish_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace quillon::tools
