#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "core/entry_name.h"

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

// A value kept as its bytes, aligned as a byte, so that records of them pack without gaps.
template <typename T>
class Unaligned {
public:
    constexpr Unaligned() = default;
    constexpr Unaligned(T value) : bytes_(std::bit_cast<Bytes>(value)) {}
    constexpr operator T() const { return std::bit_cast<T>(bytes_); }
    friend constexpr bool operator==(const Unaligned&, const Unaligned&) = default;

private:
    using Bytes = std::array<unsigned char, sizeof(T)>;
    Bytes bytes_{};
};

// An entry's metadata as it is kept in a listing: `std::optional<EntryMetadata>` in 33
// bytes aligned as a byte, with one byte of marks for what is there and the kind. Reads
// give values: `*metadata` and `metadata->size` are copies; a change is an assignment.
class PackedMetadata {
public:
    // The whole value behind `->`, alive until the end of the expression that reads it.
    struct Arrow {
        EntryMetadata value;
        constexpr const EntryMetadata* operator->() const { return &value; }
    };

    constexpr PackedMetadata() = default;
    constexpr PackedMetadata(std::nullopt_t) {}
    constexpr PackedMetadata(const EntryMetadata& metadata) { assign(metadata); }
    constexpr PackedMetadata(const std::optional<EntryMetadata>& metadata) {
        if (metadata) assign(*metadata);
    }

    constexpr bool has_value() const { return (marks_ & kPresent) != 0; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr void reset() { *this = PackedMetadata(); }

    // What was read; nothing for an entry whose metadata is absent.
    constexpr std::optional<std::uint64_t> size() const {
        if (!(marks_ & kSize)) return std::nullopt;
        return static_cast<std::uint64_t>(size_);
    }
    constexpr std::optional<FileTime> modified() const {
        if (!(marks_ & kModified)) return std::nullopt;
        return FileTime{modified_seconds_, modified_nanoseconds_};
    }
    constexpr std::optional<FileTime> created() const {
        if (!(marks_ & kCreated)) return std::nullopt;
        return FileTime{created_seconds_, created_nanoseconds_};
    }
    constexpr EntryKind kind() const { return static_cast<EntryKind>(marks_ >> kKindShift); }

    constexpr EntryMetadata operator*() const { return {size(), modified(), created(), kind()}; }
    constexpr Arrow operator->() const { return {**this}; }
    EntryMetadata value() const {
        if (!has_value()) throw std::bad_optional_access();
        return **this;
    }
    constexpr operator std::optional<EntryMetadata>() const {
        if (!has_value()) return std::nullopt;
        return **this;
    }

    // Every absent part is held as zero, so equal values have equal bytes.
    friend constexpr bool operator==(const PackedMetadata&, const PackedMetadata&) = default;
    friend constexpr bool operator==(const PackedMetadata& packed, const EntryMetadata& metadata) {
        return packed.has_value() && *packed == metadata;
    }
    friend constexpr bool operator==(const PackedMetadata& packed, std::nullopt_t) { return !packed.has_value(); }

private:
    static constexpr std::uint8_t kPresent = 1;
    static constexpr std::uint8_t kSize = 2;
    static constexpr std::uint8_t kModified = 4;
    static constexpr std::uint8_t kCreated = 8;
    static constexpr unsigned kKindShift = 4;

    constexpr void assign(const EntryMetadata& metadata) {
        marks_ = static_cast<std::uint8_t>(kPresent | (static_cast<unsigned>(metadata.kind) << kKindShift));
        if (metadata.size) {
            size_ = *metadata.size;
            marks_ |= kSize;
        }
        if (metadata.modified) {
            modified_seconds_ = metadata.modified->seconds;
            modified_nanoseconds_ = metadata.modified->nanoseconds;
            marks_ |= kModified;
        }
        if (metadata.created) {
            created_seconds_ = metadata.created->seconds;
            created_nanoseconds_ = metadata.created->nanoseconds;
            marks_ |= kCreated;
        }
    }

    Unaligned<std::uint64_t> size_;
    Unaligned<std::int64_t> modified_seconds_;
    Unaligned<std::int64_t> created_seconds_;
    Unaligned<std::uint32_t> modified_nanoseconds_;
    Unaligned<std::uint32_t> created_nanoseconds_;
    std::uint8_t marks_ = 0;
};

// `std::optional<std::uint64_t>` in 9 bytes aligned as a byte.
class PackedSize {
public:
    constexpr PackedSize() = default;
    constexpr PackedSize(std::nullopt_t) {}
    constexpr PackedSize(std::uint64_t value) : value_(value), present_(true) {}
    constexpr PackedSize(const std::optional<std::uint64_t>& value) {
        if (value) *this = PackedSize(*value);
    }

    constexpr bool has_value() const { return present_; }
    constexpr explicit operator bool() const { return present_; }
    constexpr void reset() { *this = PackedSize(); }
    constexpr std::uint64_t operator*() const { return value_; }
    std::uint64_t value() const {
        if (!present_) throw std::bad_optional_access();
        return **this;
    }
    constexpr std::uint64_t value_or(std::uint64_t fallback) const { return present_ ? **this : fallback; }
    constexpr operator std::optional<std::uint64_t>() const {
        if (!present_) return std::nullopt;
        return **this;
    }

    friend constexpr bool operator==(const PackedSize&, const PackedSize&) = default;
    friend constexpr bool operator==(const PackedSize& packed, std::uint64_t value) {
        return packed.present_ && *packed == value;
    }
    friend constexpr bool operator==(const PackedSize& packed, std::nullopt_t) { return !packed.present_; }

private:
    Unaligned<std::uint64_t> value_;
    bool present_ = false;
};

// One item of a folder listing. The name is the file system's bytes, never converted:
// a name that is not UTF-8 survives every step unchanged.
struct FileEntry {
    EntryName name;
    EntryKind kind = EntryKind::other;
    bool hidden = false;      // listed in the folder's ".hidden" file
    PackedMetadata metadata;  // absent until the metadata phase read it
    PackedSize content_size;  // a directory's counted contents

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

static_assert(sizeof(PackedMetadata) == 33 && sizeof(PackedSize) == 9);
static_assert(sizeof(FileEntry) == 64 && alignof(FileEntry) == alignof(EntryName));

}  // namespace quillon
