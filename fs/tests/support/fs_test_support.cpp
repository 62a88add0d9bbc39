/*
 * Gives tests real files to work on and forked children to run in. Each child sends its body's
 * text through a pipe and leaves with `_exit`; the parent closes its own write end, reads until
 * the pipe ends, and then collects the exit status. Exit status 77 is kept for "cannot be done
 * here" and becomes an empty optional in the mount helpers, which build on one another. Dropping
 * privileges or changing mounts thus stays inside the child.
 */
#include "fs/tests/support/fs_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace quillon::fs::testing {

TempDir::TempDir() {
    // `mkdtemp` writes the chosen name over the X's, so it needs a string it may change. The
    // folder gets mode 0700, which a test must widen before another user can enter.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-fs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
}

TempDir::~TempDir() {
    // Give back any access a test took away, so that the tree can be removed.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Done before the iterator moves on, because that step opens the folder; one left at mode
        // 0 could not be entered otherwise. Links are left out since `chmod` would follow them and
        // change a target outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    // The form with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ec);
}

// Old content is replaced, and a short write counts as a failure. `ASSERT` leaves this function
// alone, so the calling test goes on running after a failure.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string read_file(const std::filesystem::path& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<missing>";
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return out;
}

namespace {

// Everything the child wrote to the pipe, once it has closed it.
std::string read_all(int fd) {
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return result;
}

// Runs a program from its argument list with no output, and answers whether it
// succeeded.
bool run_quietly(const std::vector<std::string>& argv) {
    // Points into the strings of `argv`, which must outlive the call; `execvp` needs the null
    // pointer at the end.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Closes itself on exec, while the copies made as 1 and 2 stay open for the program. If
        // the program cannot be started, the child ends with 127, which counts as not having
        // succeeded.
        const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool become_unprivileged() {
    if (::geteuid() != 0) return true;
    // The order matters: once `setuid` has given up root, the process may no longer change its
    // groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

std::string run_in_child(ChildUser user, const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string result;
        if (user == ChildUser::Unprivileged && !become_unprivileged()) {
            result = "could not drop privileges";
        } else {
            result = body();
        }
        // An empty text sends nothing, and the parent reads that as success. `_exit` then skips
        // the destructors of objects copied from the parent, so the child does not remove the
        // parent's `TempDir`.
        if (!result.empty()) (void)!::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // Read before waiting: a child whose text fills the pipe would block in `write` while the
    // parent waited for its end. The parent's write end is closed first, or the read would not see
    // the end of the pipe.
    const std::string result = read_all(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return "child crashed";
    return result;
}

std::string run_unprivileged(const std::function<std::string()>& body) {
    return run_in_child(ChildUser::Unprivileged, body);
}

std::optional<std::string> run_in_mount_namespace(const std::function<std::string()>& body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        ::close(pipe_fds[0]);
        // A new namespace can still share mount events with the old one, so all mounts are made
        // private before `body` may add any.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        const std::string result = body();
        if (!result.empty()) (void)!::write(pipe_fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    const std::string result = read_all(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
    if (!WIFEXITED(status)) return "child crashed";
    return result;
}

std::optional<std::string> with_case_insensitive_mount(
    const std::filesystem::path& at, const std::function<std::string(const std::filesystem::path&)>& body) {
    return run_in_mount_namespace([&]() -> std::string {
        const std::filesystem::path image = at / "vfat.img";
        const std::filesystem::path mount_point = at / "mnt";
        std::filesystem::create_directories(mount_point);
        // `_exit` here ends the forked child and not the test process; 77 makes the caller answer
        // nothing. A missing `mkfs.vfat` takes this way too.
        if (!run_quietly({"mkfs.vfat", "-C", image.string(), "2048"})) ::_exit(77);
        if (!run_quietly({"mount", "-o", "loop", image.string(), mount_point.string()})) ::_exit(77);
        std::string result = body(mount_point);
        ::umount2(mount_point.c_str(), MNT_DETACH);
        return result;
    });
}

}  // namespace quillon::fs::testing
