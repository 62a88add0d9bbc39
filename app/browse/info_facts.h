#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/entry.h"
#include "fs/metadata.h"
#include "fs/network_mount.h"

// What the info card says about one item, read from the file system: the item's own
// facts, and for a folder what lies below it. Plain blocking readers without shared
// state, run on background threads and never on the main thread.
namespace quillon::app::browse {

// One item's facts as one read found them; a failed read leaves every optional field
// absent and the permissions empty.
struct InfoFacts {
    std::optional<std::uint64_t> size;  // absent for folders
    std::string permissions;            // "rwxr-xr-x"
    std::optional<std::string> owner;   // the owning user's name; its id in decimal when it has none
    std::optional<std::string> group;   // the owning group's name; its id in decimal when it has none
    std::optional<std::string> came_from;
    std::optional<std::filesystem::path> link_target;  // as stored in the link
    std::optional<FileTime> created;
    std::optional<FileTime> modified;
    std::optional<FileTime> opened;
    bool is_dir = false;  // the item itself is a folder; a link to one is not

    bool operator==(const InfoFacts&) const = default;
};

// What a walk below a folder counted: entries at every depth, the bytes of the regular
// files among them, and whether the time budget ran out first (then both are lower bounds).
struct ContentsSummary {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    bool at_least = false;

    bool operator==(const ContentsSummary&) const = default;
};

// How long count_folder_contents walks.
inline constexpr std::chrono::seconds kContentsBudget{3};

// The nine permission letters of a mode, "-" for each missing right; no kind letter and
// no set-id or sticky marks.
std::string permission_text(std::uint32_t mode);

// The name of a user or group id, from the system's account databases; the id in decimal
// when the id has no name (or the lookup fails).
std::string user_name_of(std::uint32_t uid);
std::string group_name_of(std::uint32_t gid);

// The Owner row's text: `pattern` ("{user}, group {group}") filled with the facts' names,
// the user alone when no group was read; none without an owner.
std::optional<std::string> owner_line(const InfoFacts& facts, std::string_view pattern);

// The item's facts, a final symbolic link not followed: one status call (statx with the
// birth time, lstat where the system has no statx) and, for a link, one link read.
InfoFacts file_times(const std::filesystem::path& path, const fs::StatCalls& calls = fs::StatCalls::system());

// Walks below `folder` depth first, never following a link, counting every entry but
// "." and "..", and adding the length of each regular file; metadata is read only for
// regular files and entries whose type the listing does not give. Unreadable folders add
// nothing. Stops once `clock` passes the start plus kContentsBudget, before the entry at
// hand.
ContentsSummary count_folder_contents(const std::filesystem::path& folder);
ContentsSummary count_folder_contents(const std::filesystem::path& folder, const fs::MonotonicClock& clock);

}  // namespace quillon::app::browse
