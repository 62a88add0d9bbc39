#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"
#include "fs/partial_owner.h"
#include "tools/tool_error.h"

// The one writer of the files the tools produce beside the user's files (converted
// pictures and documents, cleaned copies, the desktop picture). Unlike the atomic writer
// of the program's own files, it never replaces anything.
namespace quillon::tools {

// The text of the error of a target name that is taken.
inline constexpr std::string_view kTargetExistsText = "the target already exists";

// A new partial file beside a target, holding its contents until they are complete.
struct PartialOutput {
    std::filesystem::path path;
    UniqueFd fd;
    // Lets a later run sweep the partial file should this one end abruptly.
    fs::PartialClaim claim;
};

// How many partial names beside one target are tried.
inline constexpr int kPartialNameAttempts = 16;
inline constexpr std::string_view kNoPartialNameText = "every temporary name beside the file is taken";

// Creates the partial file of `target` (permission bits `mode` less the umask), claimed
// for this process: ".{name}.quillon-partial" or, while that name holds anything but a
// partial a run that ended left (a file of the user's, a link, a folder, a copy still
// under way), ".{name}.N.quillon-partial" for N from 2. Whatever holds a name is neither
// followed, written nor removed. Fails with the system's error, or with
// kNoPartialNameText once kPartialNameAttempts names were all held.
std::expected<PartialOutput, SystemError> create_partial_beside(const std::filesystem::path& target, mode_t mode);

// Writes `content` as the new file `target` (permission bits 0666 less the umask): under
// its partial name beside it (create_partial_beside), flushed to the disk, then
// published by a hard link, or by a rename that refuses to replace where the file system
// has no hard links. A target that exists in any form, even a dangling link, fails with
// kind AlreadyExists "the target already exists" before anything is written; any other
// failure answers the system's error. A failed call leaves nothing under the target name
// and removes its partial file, and nothing it did not make itself.
std::expected<void, SystemError> write_output_file(const std::filesystem::path& target, std::string_view content);

// How many names a new file beside a source tries before it gives up: each try that
// finds its name taken since it was chosen takes the next free one.
inline constexpr int kFreeNameAttempts = 8;
inline constexpr std::string_view kNoFreeNameText = "no free name";

// The first name in `folder` that nothing holds (a dangling link holds one): `stem`.`ext`,
// else `stem` N.`ext` for N from 2 to 9,999; when all of those are held, `stem`
// 10000.`ext` unchecked, which the writer then refuses. Nothing is reserved.
std::filesystem::path free_output_path(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view extension);

// Whether `error` says the target's name was taken.
bool is_taken_name(const ToolError& error);

// Writes a new file at the free name of `stem` and `extension` in `folder` through
// `write`, which is handed the chosen path; a name taken before `write` published it
// (its error is_taken_name) makes it try the next free one, up to kFreeNameAttempts
// times, then fail with kNoFreeNameText. Any other failure of `write` is answered as it
// stands. Answers the path written.
std::expected<std::filesystem::path, ToolError> write_at_free_name(
    const std::filesystem::path& folder, std::string_view stem, std::string_view extension,
    const std::function<std::expected<void, ToolError>(const std::filesystem::path&)>& write);

// Called with the target after the partial file is complete and before it is published;
// for tests. Set it only while no write is going on.
void set_output_publish_hook(std::function<void(const std::filesystem::path&)> hook);

}  // namespace quillon::tools
