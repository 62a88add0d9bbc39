#include "fs/rename.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/core.h>

#include "core/unicode.h"
#include "fs/system_calls.h"

namespace quillon::fs {
namespace {

bool exists_without_following(const std::filesystem::path& path, struct stat* st = nullptr) {
    struct stat local {};
    return ::lstat(path.c_str(), st ? st : &local) == 0;
}

// The candidates "base", "base 2" … "base 1000" in order, each handed to `create`, which
// answers 0 or an errno; a name taken (`taken` says so of an error) moves on to the next.
// The first created name, the first other error, or `exhausted` when all are taken.
template <typename Create, typename Taken>
std::expected<std::string, SystemError> first_free_name(std::string_view base, std::string_view exhausted,
                                                        Create create, Taken taken) {
    for (int number = 1; number <= 1000; ++number) {
        std::string name = number == 1 ? std::string(base) : fmt::format("{} {}", base, number);
        const int error = create(name);
        if (error == 0) return name;
        if (!taken(error, name)) return std::unexpected(SystemError::from_errno(error));
    }
    return std::unexpected(SystemError::make(ErrorKind::AlreadyExists, std::string(exhausted)));
}

}  // namespace

std::optional<std::string> one_directory_relative_name(std::string_view name) {
    if (name.empty() || name.starts_with('/')) return std::nullopt;
    std::optional<std::string> found;
    bool first = true;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view part = name.substr(0, slash);
        name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
        // A leading "." is a component of its own ("./a" is two); later ones vanish.
        if (part.empty() || (part == "." && !first)) continue;
        first = false;
        if (part == "." || part == ".." || found) return std::nullopt;
        found = std::string(part);
    }
    return found;
}

std::expected<void, SystemError> rename_no_replace(const std::filesystem::path& source,
                                                   const std::filesystem::path& target) {
    if (system_calls().renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return std::unexpected(SystemError::from_errno(error));
    // The flag is not offered here: look first, then rename. Another program can still
    // slip an item in between; there is no better answer without the flag.
    if (exists_without_following(target))
        return std::unexpected(SystemError::make(ErrorKind::AlreadyExists, "the name is taken"));
    if (std::rename(source.c_str(), target.c_str()) != 0) return std::unexpected(SystemError::last_os_error());
    return {};
}

std::expected<void, SystemError> rename_item(const std::filesystem::path& folder, std::string_view old_name,
                                             std::string_view new_name) {
    const auto from = one_directory_relative_name(old_name);
    const auto to = one_directory_relative_name(new_name);
    if (!from || !to) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, std::string(kNotOneNameText)));
    if (*from == *to)
        return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "rename target must differ from the source"));
    const std::filesystem::path source = folder / *from;
    const std::filesystem::path target = folder / *to;
    struct stat target_stat {};
    if (!exists_without_following(target, &target_stat)) return rename_no_replace(source, target);
    struct stat source_stat {};
    if (unicode::to_lower_full(*from) == unicode::to_lower_full(*to) &&
        exists_without_following(source, &source_stat) && source_stat.st_dev == target_stat.st_dev &&
        source_stat.st_ino == target_stat.st_ino) {
        // The target is the item itself, reached through a file system that ignores
        // letter case: only a plain rename changes the stored spelling.
        if (std::rename(source.c_str(), target.c_str()) != 0) return std::unexpected(SystemError::last_os_error());
        return {};
    }
    return std::unexpected(SystemError::make(ErrorKind::AlreadyExists, "rename target already exists"));
}

std::expected<std::string, SystemError> create_new_folder(const std::filesystem::path& parent, std::string_view base) {
    return first_free_name(
        base, "no free folder name",
        [&](const std::string& name) { return ::mkdir((parent / name).c_str(), 0777) == 0 ? 0 : errno; },
        [](int error, const std::string&) { return error == EEXIST; });
}

std::expected<std::string, SystemError> create_new_file(const std::filesystem::path& parent, std::string_view base) {
    return first_free_name(
        base, "no free file name",
        [&](const std::string& name) {
            // O_EXCL also refuses a final symbolic link, dangling or not.
            const int fd = ::open((parent / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) return errno;
            ::close(fd);
            return 0;
        },
        // A folder that may not be written refuses even names that are taken: those
        // move on; a free name it refuses ends the search with its error.
        [&](int error, const std::string& name) {
            return error == EEXIST || (error == EACCES && exists_without_following(parent / name));
        });
}

}  // namespace quillon::fs
