#include "app/startup/clean_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "core/path.h"
#include "core/sys/environment.h"
#include "core/sys/system_error.h"
#include "core/utf8.h"
#include "fs/remove_tree.h"
#include "linux/process.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;

bool kept_in_name(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::string os_error(int error_number) {
    return SystemError::from_errno(error_number).text;
}

// A folder of this user that nobody else may enter or change, not reached through a link.
bool is_private_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

std::expected<void, std::string> make_private_folder(const stdfs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(os_error(errno));
    // The umask may have taken owner bits away.
    if (::chmod(folder.c_str(), 0700) != 0) return std::unexpected(os_error(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    if (!is_private_folder(st)) return std::unexpected(std::string("the new folder is not private to this user"));
    return {};
}

// Removes what an earlier clean run left at `folder`: only a real folder of this user.
std::expected<void, std::string> clear_earlier_folder(const stdfs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(os_error(errno));
    }
    if (S_ISLNK(st.st_mode)) return std::unexpected(std::string("a symbolic link is in its place"));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::unexpected(std::string("something that is not this user's folder is in its place"));
    auto kept = fs::remove_tree_on_device(folder, st.st_dev);
    if (!kept) return std::unexpected(kept.error().text);
    if (*kept) return std::unexpected(std::string("a drive is mounted inside it"));
    if (::rmdir(folder.c_str()) != 0) return std::unexpected(os_error(errno));
    return {};
}

// The file that marks a folder in the shared temporary folder as one a clean run made.
constexpr std::string_view kCleanMark = ".quillon-clean";

bool is_random_suffix(std::string_view text) {
    return text.size() == 6 && std::ranges::all_of(text, [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// The folders earlier clean runs of this user left in the shared temporary folder: only
// this user's private folders named as a run names them that carry a run's mark. One that
// cannot be removed stays; the run goes on with a new folder of its own.
void clear_earlier_temp_folders(const stdfs::path& base, std::string_view name) {
    std::error_code error;
    for (stdfs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string_view leaf = last_path_name(it->path().native());
        if (!leaf.starts_with(name) || leaf.size() != name.size() + 7 || leaf[name.size()] != '-' ||
            !is_random_suffix(leaf.substr(name.size() + 1)))
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !is_private_folder(st)) continue;
        struct stat mark {};
        if (::lstat((it->path() / kCleanMark).c_str(), &mark) != 0 || !S_ISREG(mark.st_mode) ||
            mark.st_uid != ::geteuid())
            continue;
        (void)clear_earlier_folder(it->path());
    }
}

std::expected<void, std::string> mark_clean_folder(const stdfs::path& folder) {
    const int fd = ::open((folder / kCleanMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(os_error(errno));
    ::close(fd);
    return {};
}

bool usable_runtime_dir(const std::optional<std::string>& runtime_dir) {
    if (!runtime_dir || !runtime_dir->starts_with('/')) return false;
    struct stat st {};
    return ::lstat(runtime_dir->c_str(), &st) == 0 && is_private_folder(st);
}

}  // namespace

std::string clean_user_name(const std::optional<std::string>& user, const std::optional<std::string>& username) {
    const std::optional<std::string>& chosen = user && is_valid_utf8(*user) ? user : username;
    std::string out;
    if (!chosen || !is_valid_utf8(*chosen)) return out;
    for (char c : *chosen)
        if (kept_in_name(c)) out.push_back(c);
    return out;
}

std::string clean_folder_name(std::string_view user_name) {
    return user_name.empty() ? std::string("quillon-clean") : "quillon-clean-" + std::string(user_name);
}

std::expected<stdfs::path, CleanFolderError> prepare_clean_folder(std::string_view name,
                                                                  const std::optional<std::string>& runtime_dir,
                                                                  const std::optional<std::string>& tmp_dir) {
    stdfs::path folder;
    if (usable_runtime_dir(runtime_dir)) {
        folder = stdfs::path(*runtime_dir) / std::string(name);
        if (auto cleared = clear_earlier_folder(folder); !cleared)
            return std::unexpected(CleanFolderError{folder, cleared.error()});
        if (auto made = make_private_folder(folder); !made)
            return std::unexpected(CleanFolderError{folder, made.error()});
    } else {
        // The shared temporary folder: a name nobody can guess, so nothing can be planted there.
        // Earlier runs' folders are removed first, as the runtime folder's one folder is.
        const stdfs::path base = tmp_dir && !tmp_dir->empty() ? stdfs::path(*tmp_dir) : stdfs::path("/tmp");
        clear_earlier_temp_folders(base, name);
        std::string pattern = (base / (std::string(name) + "-XXXXXX")).native();
        if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(CleanFolderError{pattern, os_error(errno)});
        folder = pattern;
        if (auto marked = mark_clean_folder(folder); !marked)
            return std::unexpected(CleanFolderError{folder, marked.error()});
    }
    if (::mkdir((folder / "logs").c_str(), 0700) != 0)
        return std::unexpected(CleanFolderError{folder, os_error(errno)});
    return folder;
}

int run_clean_mode(std::span<const std::string> child_args) {
    const std::string name = clean_folder_name(clean_user_name(env_value("USER"), env_value("USERNAME")));
    const auto folder = prepare_clean_folder(name, env_value("XDG_RUNTIME_DIR"), env_value("TMPDIR"));
    if (!folder) {
        fmt::print(stderr, "quillon clean: cannot prepare {}: {}\n", folder.error().folder.native(),
                   folder.error().reason);
        return 1;
    }

    std::error_code error;
    (void)stdfs::read_symlink("/proc/self/exe", error);
    if (error) {
        fmt::print(stderr, "quillon clean: cannot find the running program: {}\n", os_error(error.value()));
        return 1;
    }
    fmt::print(stderr, "quillon clean: settings, state and logs in {} (installed copy untouched)\n", folder->native());
    std::fflush(stderr);

    // The running file itself, even when a newer one has been put at its path since.
    quillon_linux::Command command("/proc/self/exe");
    command.args.assign(child_args.begin(), child_args.end());
    command.set_env("QUILLON_SETTINGS_PATH", (*folder / "settings.toml").native());
    command.set_env("QUILLON_LOGS_DIR", (*folder / "logs").native());
    auto child = quillon_linux::spawn(command);
    if (!child) {
        fmt::print(stderr, "quillon clean: cannot start Quillon: {}\n", child.error().text);
        return 1;
    }
    const auto status = child->wait();
    if (!status || !status->code) return 1;
    return *status->code;
}

}  // namespace quillon::app::startup
