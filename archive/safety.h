#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/error.h"

// The rules that keep what an archive names inside the staging folder: member names
// become safe relative paths or are refused, links are checked and made only after all
// data, and times and permission bits are applied last. Names and targets are bytes.
namespace quillon::archive {

// Whether a member's name is split at "\" as well as "/" (ZIP, 7z and RAR names).
enum class BackslashSeparates : std::uint8_t { No, Yes };

// A member's name as a relative path of plain names joined by "/", nothing when it
// reduces to nothing, or OutsideDestination naming it as stored (absolute paths, "..",
// a drive such as "C:", a NUL byte).
std::expected<std::optional<std::string>, ArchiveError> sanitize_entry_name(std::string_view name,
                                                                            BackslashSeparates backslash);

// Whether the stored `target` of a link at `link_name` stays inside the staging folder:
// it may climb with ".." only at its start and at most to the staging folder.
std::expected<void, ArchiveError> check_link_target(std::string_view link_name, std::string_view target);

enum class LinkKind : std::uint8_t { Symbolic = 0, Hard = 1 };

// A link to make once all data is written.
struct DeferredLink {
    LinkKind kind = LinkKind::Symbolic;
    std::string name;    // relative path inside the staging folder
    std::string target;  // hard: an earlier member's relative path; symbolic: as stored

    bool operator==(const DeferredLink&) const = default;
};

// The stored time and mode of one written file or folder.
struct MemberMetadata {
    static constexpr std::uint32_t kNoTime = 0xFFFFFFFF;

    std::string name;  // relative path inside the staging folder
    bool has_mode = false;
    std::uint32_t mode = 0;  // type and permission bits as the archive stores them
    std::int64_t mtime_secs = 0;
    std::uint32_t mtime_nanos = kNoTime;  // kNoTime: the member has no time
    bool is_folder = false;
};

// Makes the links inside `root`, hard links first, each in its order; the first failure
// ends the work. A hard link's target must be a regular file made from the archive;
// a symbolic link never takes a place that is already taken.
std::expected<void, ArchiveError> create_links(const std::filesystem::path& root, std::vector<DeferredLink> links);

// Sets the times and permission bits of the records, files before folders and deeper
// paths first, so that a folder's own time and mode come after everything inside it.
// Folders keep their owner's access; set-id and sticky bits are dropped. Failures are
// ignored.
void apply_entry_metadata(const std::filesystem::path& root, std::vector<MemberMetadata> records);

// Sets the time and permission bits of `record` on the regular file open as `fd`, once
// its data is written, as apply_entry_metadata would; `created_mode` is the mode the file
// was made with. Failures are ignored.
void apply_file_metadata(int fd, const MemberMetadata& record, mode_t created_mode);

// The order apply_entry_metadata works in.
void sort_metadata(std::vector<MemberMetadata>& records);

// The error of a failed read of a ZIP or 7z member's data: WrongPassword when the
// archive is encrypted and a password was given, else Damaged with the failure's text.
ArchiveError member_read_error(bool encrypted_with_password, const ReadError& failure);

// Damaged with the failure's text.
ArchiveError damaged_from_io(const ReadError& failure);

}  // namespace quillon::archive
