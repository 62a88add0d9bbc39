#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

// What an item of a folder is. Symbolic links are never followed to decide it.
enum class EntryKind : std::uint8_t {
    directory = 0,
    file = 1,
    symlink = 2,
    other = 3,  // devices, sockets, pipes, and items whose type could not be read
};

// A point in time as the file system reports it: seconds since the Unix epoch and the
// nanoseconds within that second.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 1,000,000,000

    // A time whose nanoseconds are out of range is no time at all.
    static constexpr std::optional<FileTime> from_parts(std::int64_t seconds, std::uint64_t nanoseconds) {
        if (nanoseconds >= 1'000'000'000) return std::nullopt;
        return FileTime{seconds, static_cast<std::uint32_t>(nanoseconds)};
    }

    friend constexpr auto operator<=>(const FileTime&, const FileTime&) = default;
};

// What the metadata phase read about one entry, without following symbolic links.
struct EntryMetadata {
    std::optional<std::uint64_t> size;  // present whenever the metadata could be read
    std::optional<FileTime> modified;
    std::optional<FileTime> created;  // absent when the file system keeps no birth time
    EntryKind kind = EntryKind::other;

    friend bool operator==(const EntryMetadata&, const EntryMetadata&) = default;
};

// One item of a folder listing. The name is the file system's bytes, never converted:
// a name that is not UTF-8 survives every step unchanged.
struct FileEntry {
    std::string name;
    EntryKind kind = EntryKind::other;
    bool hidden = false;                        // listed in the folder's ".hidden" file
    std::optional<EntryMetadata> metadata;      // absent until the metadata phase read it
    std::optional<std::uint64_t> content_size;  // a directory's counted contents

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

}  // namespace quillon
