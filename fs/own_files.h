#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"

// The program's own files (settings, state, session, AI settings, chats, the apps
// catalogue): the one writer that never leaves a half-written file under the file's
// name, and what their loaders share.
namespace quillon::fs {

// Replaces the file at `path` with exactly `bytes`: readers see the old file or the
// new one, never a part. Missing folders above it are created first. The bytes go to
// ".{name}.{pid}.{counter}.tmp" beside the target, are synced and renamed over it; on
// any failure the temporary file is removed and the old target is left as it was.
// Temporary files of the same target left by writers that no longer run (killed before
// their rename) are removed first; those of running processes, this one included, stay.
std::expected<void, SystemError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The same removal for the start of a run, so that a file written rarely (or never again)
// does not keep what a killed writer left: the temporaries of the files named `names` in
// `folder`, or, for a folder whose every file is the program's own, of all its files.
// Plain files of ended writers only; a folder that cannot be read is passed over.
void remove_stale_temporaries_of(const std::filesystem::path& folder, std::span<const std::string_view> names);
void remove_stale_temporaries_in(const std::filesystem::path& folder);

// How read_file_with_retry waits between attempts.
using RetrySleep = std::function<void(std::chrono::milliseconds)>;

// Reads a whole own file. A missing file answers nothing at once; any other failure is
// tried again after 20, 40 and 80 ms, and the fourth attempt's error is returned.
std::expected<std::optional<std::string>, SystemError> read_file_with_retry(const std::filesystem::path& path);
std::expected<std::optional<std::string>, SystemError> read_file_with_retry(const std::filesystem::path& path,
                                                                            const RetrySleep& sleep);

// Keeps `bytes` (contents that could not be parsed) as "{name}.bad", or "{name}.bad-{n}"
// with the lowest free n, beside `path`, then keeps only the three newest such copies.
// Answers the copy written, or nothing when none could be written. `path` itself is
// never touched.
std::optional<std::filesystem::path> set_aside_bad_file(const std::filesystem::path& path, std::string_view bytes);

// The process-wide set of own files that exist but could not be read at load; their
// writers refuse to save over them. Paths are compared by their components.
void note_unreadable_file(const std::filesystem::path& path);
void clear_unreadable_file(const std::filesystem::path& path);
bool is_unreadable_file(const std::filesystem::path& path);

}  // namespace quillon::fs
