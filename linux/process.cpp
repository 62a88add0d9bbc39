#include "linux/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon_linux {
namespace {

// execvp's search list for a child without PATH.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// Debian 12's <sys/pidfd.h> lacks C linkage for C++, so the calls go through syscall().
int open_pidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}
int send_signal(int pidfd, int signal) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

bool has_name(std::string_view entry, std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

// The folder of `command`'s program, looked up along the absolute entries of `path_value`
// only, so that neither the parent's nor the child's working folder can supply a program.
std::expected<std::string, SystemError> resolve_bare_name(std::string_view name, std::string_view path_value) {
    bool found_unexecutable = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = path_value.find(':', start);
        const std::size_t length = colon == std::string_view::npos ? colon : colon - start;
        const std::string_view entry = path_value.substr(start, length);
        if (entry.starts_with('/')) {
            std::string candidate(entry);
            if (!candidate.ends_with('/')) candidate += '/';
            candidate += name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                if (::access(candidate.c_str(), X_OK) == 0) return candidate;
                found_unexecutable = true;
            }
        }
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return std::unexpected(SystemError::from_errno(found_unexecutable ? EACCES : ENOENT));
}

// A pipe whose ends are close-on-exec and clear of descriptors 0 to 2, so that arranging
// the child's streams can never overwrite one end with another.
std::expected<std::array<UniqueFd, 2>, SystemError> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(SystemError::last_os_error());
    std::array<UniqueFd, 2> ends{UniqueFd(fds[0]), UniqueFd(fds[1])};
    for (UniqueFd& end : ends) {
        if (end.get() > 2) continue;
        const int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
        if (moved < 0) return std::unexpected(SystemError::last_os_error());
        end = UniqueFd(moved);
    }
    return ends;
}

ExitStatus status_of(const siginfo_t& info) {
    if (info.si_code == CLD_EXITED) return {.code = info.si_status, .signal = std::nullopt};
    return {.code = std::nullopt, .signal = info.si_status, .core_dumped = info.si_code == CLD_DUMPED};
}

// Blocks until the child is gone. Used by the reaper threads, which own nothing else.
void reap(pid_t pid, const UniqueFd& pidfd) {
    siginfo_t info{};
    while (pidfd ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &info, WEXITED)
                 : ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED)) {
        if (errno != EINTR) return;
    }
}

void start_reaper(pid_t pid, UniqueFd pidfd) {
    // Detached: after the child is gone it only closes its own descriptor.
    auto thread = quillon::try_spawn_named_thread("reaper", [pid, pidfd = std::move(pidfd)] { reap(pid, pidfd); });
    if (!thread) {
        QLOG_WARN("quillon::exec", "cannot wait for process {}: {}", pid, thread.error());
        return;
    }
    thread->detach();
}

// Owns posix_spawn's two attribute objects for the length of one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Command& Command::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

Command& Command::set_env(std::string name, std::string value) {
    env.push_back({std::move(name), std::move(value)});
    return *this;
}

Command& Command::remove_env(std::string name) {
    env.push_back({std::move(name), std::nullopt});
    return *this;
}

std::optional<std::optional<std::string>> Command::env_change(std::string_view name) const {
    for (auto it = env.rbegin(); it != env.rend(); ++it) {
        if (it->name == name) return it->value;
    }
    return std::nullopt;
}

std::vector<std::string> child_environment(const Command& command, const EnvironmentView& base) {
    std::vector<std::string> entries;
    for (const char* const* entry = base.block(); *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool changed = false;
        for (const EnvChange& change : command.env) changed = changed || has_name(text, change.name);
        if (!changed) entries.emplace_back(text);
    }
    // Each changed variable appears once, with its last change.
    for (std::size_t i = 0; i < command.env.size(); ++i) {
        const EnvChange& change = command.env[i];
        bool overridden = false;
        for (std::size_t j = i + 1; j < command.env.size(); ++j) {
            overridden = overridden || command.env[j].name == change.name;
        }
        if (!overridden && change.value) entries.push_back(change.name + "=" + *change.value);
    }
    return entries;
}

Child::Child(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out, UniqueFd err)
    : pid_(pid), pidfd_(std::move(pidfd)), in_(std::move(in)), out_(std::move(out)), err_(std::move(err)) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      in_(std::move(other.in_)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        hand_to_reaper();
        pid_ = std::exchange(other.pid_, -1);
        pidfd_ = std::move(other.pidfd_);
        in_ = std::move(other.in_);
        out_ = std::move(other.out_);
        err_ = std::move(other.err_);
        status_ = other.status_;
    }
    return *this;
}

Child::~Child() {
    hand_to_reaper();
}

void Child::hand_to_reaper() {
    in_.reset();
    out_.reset();
    err_.reset();
    if (pid_ > 0 && !status_) start_reaper(pid_, std::move(pidfd_));
    pid_ = -1;
    pidfd_.reset();
}

std::expected<std::optional<ExitStatus>, SystemError> Child::wait_with(int options) {
    if (status_) return status_;
    for (;;) {
        siginfo_t info{};
        const int rc =
            pidfd_ ? ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd_.get()), &info, WEXITED | options)
                   : ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | options);
        if (rc != 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (info.si_pid == 0) return std::nullopt;  // WNOHANG and still running
        status_ = status_of(info);
        pidfd_.reset();
        return status_;
    }
}

std::expected<std::optional<ExitStatus>, SystemError> Child::try_wait() {
    return wait_with(WNOHANG);
}

std::expected<ExitStatus, SystemError> Child::wait() {
    auto status = wait_with(0);
    if (!status) return std::unexpected(status.error());
    return **status;
}

std::expected<void, SystemError> Child::kill() {
    if (status_ || pid_ <= 0) return {};
    // Until it is reaped the pid cannot name another process, so either way is exact.
    const int rc = pidfd_ ? send_signal(pidfd_.get(), SIGKILL) : ::kill(pid_, SIGKILL);
    if (rc != 0) return std::unexpected(SystemError::last_os_error());
    return {};
}

std::expected<Child, SystemError> spawn(const Command& command) {
    if (command.program.empty()) return std::unexpected(SystemError::from_errno(ENOENT));

    std::vector<std::string> environment = child_environment(command);
    std::string path = command.program;
    if (command.program.find('/') == std::string::npos) {
        std::string_view search = kDefaultSearchPath;
        for (const std::string& entry : environment) {
            if (has_name(entry, "PATH")) search = std::string_view(entry).substr(5);
        }
        auto resolved = resolve_bare_name(command.program, search);
        if (!resolved) return std::unexpected(resolved.error());
        path = std::move(*resolved);
    }

    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.argv0 ? command.argv0->c_str() : command.program.c_str()));
    for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    SpawnSetup setup;
    if (command.terminal) {
        // Without O_NOCTTY: opened by a session leader, it becomes its controlling terminal.
        posix_spawn_file_actions_addopen(&setup.actions, 0, command.terminal->c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
        posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
    }
    // The parent's ends, and the child's ends that are closed here once it has started.
    UniqueFd parent_ends[3];
    UniqueFd child_ends[3];
    const Stdio modes[3] = {command.in, command.out, command.err};
    for (int fd = 0; fd < 3; ++fd) {
        if (modes[fd] == Stdio::Null) {
            posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (modes[fd] == Stdio::Pipe) {
            auto ends = make_pipe();
            if (!ends) return std::unexpected(ends.error());
            const int child_side = fd == 0 ? 0 : 1;
            child_ends[fd] = std::move((*ends)[child_side]);
            parent_ends[fd] = std::move((*ends)[1 - child_side]);
            posix_spawn_file_actions_adddup2(&setup.actions, child_ends[fd].get(), fd);
        }
    }
    if (command.working_dir) {
        posix_spawn_file_actions_addchdir_np(&setup.actions, command.working_dir->c_str());
    }

    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // A parent that ignores SIGPIPE must not pass that on to the programs it starts. A
    // session of its own (a terminal's shell) starts with every signal as the system sets
    // it: an interrupt this program was started ignoring (a script's background job ignores
    // it) would leave Ctrl+C and job control dead in it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (command.new_session) sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    if (command.new_session) {
        // setsid makes the child its group's leader too; setpgid would then fail.
        flags |= POSIX_SPAWN_SETSID;
    } else if (command.new_process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    posix_spawnattr_setflags(&setup.attributes, flags);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (rc != 0) return std::unexpected(SystemError::from_errno(rc));

    // Without process descriptors (old kernels, filtered system calls) the pid serves:
    // it stays ours until we reap it.
    UniqueFd pidfd(open_pidfd(pid));
    return Child(pid, std::move(pidfd), std::move(parent_ends[0]), std::move(parent_ends[1]),
                 std::move(parent_ends[2]));
}

void reap_in_background(Child child) {
    child.in_.reset();
    child.out_.reset();
    child.err_.reset();
    if (child.pid_ <= 0 || child.status_) return;
    start_reaper(std::exchange(child.pid_, -1), std::move(child.pidfd_));
}

std::string read_to_end(UniqueFd fd) {
    std::string bytes;
    if (!fd) return bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return bytes;
        }
    }
}

std::future<std::string> read_in_background(UniqueFd fd) {
    std::promise<std::string> promise;
    std::future<std::string> future = promise.get_future();
    // Detached: its last act is handing the bytes to the future's shared state.
    auto thread =
        quillon::try_spawn_named_thread("pipe-reader", [promise = std::move(promise), fd = std::move(fd)]() mutable {
            promise.set_value(read_to_end(std::move(fd)));
        });
    if (!thread) {
        // The lambda, with the promise and the descriptor, is gone; its future says so.
        std::promise<std::string> empty;
        future = empty.get_future();
        empty.set_value({});
        return future;
    }
    thread->detach();
    return future;
}

}  // namespace quillon_linux
