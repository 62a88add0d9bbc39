#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>

#include "core/sys/system_error.h"
#include "fs/dir_fd.h"
#include "fs/partial_owner.h"
#include "fs/transfer_records.h"

// How the bytes of one file reach a new file, and how a file is rewritten in place
// without ever leaving half-written contents under its own name.
namespace quillon::fs {

// The largest piece copied between two checks of pause and stop.
inline constexpr std::size_t kCopyChunkBytes = 1024 * 1024;

// Copies the file `source` (links followed) into the new file `destination` by a
// copy-on-write clone, else in-kernel copies, else a buffer, in chunks of at most
// kCopyChunkBytes, adding the bytes to `progress.done_bytes` as they land. The new file
// is readable by its owner alone until it is complete; then it takes the source's
// permission bits, modification time and tags. An existing destination fails the copy
// before anything is written to it; a stop between chunks fails it with interrupted
// "stopped". A failed copy leaves what it wrote: the caller removes the destination.
// Given a claim, the new file (a partial name) is claimed for this process as soon as it
// exists, so that a later run may sweep it should this one end abruptly.
std::expected<void, SystemError> copy_file_partial(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, JobProgress& progress,
                                                   JobControl& control, PartialClaim* claim = nullptr);

// The partial name of a file: ".{name}.quillon-partial" in the file's own folder, {name}
// being the bytes of its last component (empty when that is not a name).
std::filesystem::path partial_path_for(const std::filesystem::path& path);

// Creates the partial file `partial` for writing, new, with the permission bits `mode`
// less the umask (by default readable by its owner alone), claimed for this process
// through `claim` when one is given. A partial left by a run that provably ended (its
// owner file names it, its process is gone) is swept first; anything else under the name,
// a plain file without such an owner file or a link planted there, is neither followed
// nor removed and fails the creation with EEXIST.
std::expected<UniqueFd, SystemError> create_partial_file(const std::filesystem::path& partial, mode_t mode = 0600,
                                                         PartialClaim* claim = nullptr);

// Gives the rewritten contents of `file` the permission bits and tags of `file`.
// Permission bits a file system cannot hold are left out; tags are carried when they
// can be.
std::expected<void, SystemError> restore_attributes(const std::filesystem::path& file,
                                                    const std::filesystem::path& rewritten);

// Puts the complete `partial` in the place of `target` in one rename, then syncs the
// folder so that the swap survives a crash.
std::expected<void, SystemError> commit_partial_file(const std::filesystem::path& target,
                                                     const std::filesystem::path& partial);

// The points at which a test may step into a copy, to stop it or to race it.
enum class CopyStep : std::uint8_t {
    ChunkCopied,      // a chunk of a file landed in its new file (`path`: the new file)
    FileCopied,       // a copy worker finished one file (`path`: where it now is)
    BeforePlacing,    // a finished copy is about to be renamed to `path`
    BeforeVerifying,  // a move across drives copied everything to `path` and checks it next
};

// Called at every step; for tests. Set it only while no copy runs.
void set_copy_step_hook(std::function<void(CopyStep, const std::filesystem::path&)> hook);
void run_copy_step_hook(CopyStep step, const std::filesystem::path& path);

}  // namespace quillon::fs
