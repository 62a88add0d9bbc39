#include "fs/dir_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fs/system_calls.h"

namespace quillon::fs {
namespace {

constexpr std::size_t kDirBufferSize = 32 * 1024;

EntryType entry_type_of_dtype(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return EntryType::Directory;
        case DT_REG:
            return EntryType::Regular;
        case DT_LNK:
            return EntryType::Symlink;
        case DT_UNKNOWN:
            return EntryType::Unknown;
        default:
            return EntryType::Other;
    }
}

}  // namespace

std::expected<UniqueFd, SystemError> open_dir_at(int parent, const char* name, FollowLinks follow) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (follow == FollowLinks::No) flags |= O_NOFOLLOW;
    for (;;) {
        const int fd = ::openat(parent, name, flags);
        if (fd >= 0) return UniqueFd(fd);
        if (errno != EINTR) return std::unexpected(SystemError::last_os_error());
    }
}

std::expected<struct stat, SystemError> stat_at(int parent, const char* name, FollowLinks follow) {
    struct stat st {};
    if (::fstatat(parent, name, &st, follow == FollowLinks::No ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return std::unexpected(SystemError::last_os_error());
    return st;
}

std::expected<struct stat, SystemError> stat_fd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(SystemError::last_os_error());
    return st;
}

EntryType entry_type_of(mode_t mode) {
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISREG(mode)) return EntryType::Regular;
    if (S_ISLNK(mode)) return EntryType::Symlink;
    return EntryType::Other;
}

DirReader::DirReader(int dir_fd) : fd_(dir_fd), buffer_(new char[kDirBufferSize]) {}

DirReader::~DirReader() = default;

std::expected<std::optional<DirEntry>, SystemError> DirReader::next() {
    for (;;) {
        if (offset_ >= filled_) {
            long got;
            do got = system_calls().getdents64(fd_, buffer_.get(), kDirBufferSize);
            while (got < 0 && errno == EINTR);
            if (got < 0) return std::unexpected(SystemError::last_os_error());
            if (got == 0) return std::optional<DirEntry>();
            filled_ = static_cast<std::size_t>(got);
            offset_ = 0;
        }
        const auto* record = reinterpret_cast<const struct dirent64*>(buffer_.get() + offset_);
        offset_ += record->d_reclen;
        const std::string_view name(record->d_name);
        if (name == "." || name == "..") continue;
        return std::optional<DirEntry>(DirEntry{name, entry_type_of_dtype(record->d_type), record->d_ino});
    }
}

std::size_t visit_entries(int dir_fd, const std::function<void(const DirEntry&)>& visit) {
    DirReader reader(dir_fd);
    std::size_t failed = 0;
    int in_a_row = 0;
    for (;;) {
        auto entry = reader.next();
        if (!entry) {
            ++failed;
            if (++in_a_row >= kListingReadTries) return failed;
            continue;
        }
        if (!*entry) return failed;
        in_a_row = 0;
        visit(**entry);
    }
}

}  // namespace quillon::fs
