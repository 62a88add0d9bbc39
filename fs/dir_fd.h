#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"

// Folder access relative to an open folder's descriptor, the ground of every tree walk
// of the engine (sizes, measuring, removal, erasing): a walk that opens each folder
// relative to its parent, never through a final link, cannot be led out of the tree by
// a name that is swapped for a link while it runs, and is not limited by path length.
namespace quillon::fs {

// Whether a final symbolic link is followed.
enum class FollowLinks : std::uint8_t { No, Yes };

// Opens the folder `name` inside the folder `parent` (AT_FDCWD for the current folder,
// or any path) for reading its entries. With FollowLinks::No a final link is refused
// (the kernel answers "not a directory" or "too many levels of symbolic links").
std::expected<UniqueFd, SystemError> open_dir_at(int parent, const char* name, FollowLinks follow = FollowLinks::No);

// The metadata of `name` inside the folder `parent`.
std::expected<struct stat, SystemError> stat_at(int parent, const char* name, FollowLinks follow);

// The metadata of an open descriptor (the device of an opened folder, for one).
std::expected<struct stat, SystemError> stat_fd(int fd);

// What a folder entry is, as far as the folder listing tells.
enum class EntryType : std::uint8_t { Directory, Regular, Symlink, Other, Unknown };

// The type of a st_mode.
EntryType entry_type_of(mode_t mode);

// One entry of a folder listing; `name` stays valid until the next call of next().
struct DirEntry {
    std::string_view name;
    EntryType type = EntryType::Unknown;  // Unknown where the file system does not say
    std::uint64_t inode = 0;
};

// Reads the entries of an open folder in the order the file system gives them,
// leaving out "." and "..".
class DirReader {
public:
    explicit DirReader(int dir_fd);
    ~DirReader();
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    // The next entry, nothing at the end, or the error of the read.
    std::expected<std::optional<DirEntry>, SystemError> next();

private:
    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0;
    std::size_t offset_ = 0;
};

// How many reads in a row may fail before a listing is given up: a read that fails leaves
// the folder's position where it was, so a place that keeps failing cannot be read past.
inline constexpr int kListingReadTries = 3;

// Hands every entry of the open folder `dir_fd` to `visit`, in listing order, for a walk
// that skips what it cannot read rather than stopping there: a read that fails is counted
// and the listing goes on, until kListingReadTries reads in a row have failed. Answers
// how many reads failed.
std::size_t visit_entries(int dir_fd, const std::function<void(const DirEntry&)>& visit);

}  // namespace quillon::fs
