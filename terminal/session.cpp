#include "terminal/session.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/sys/thread.h"
#include "linux/exec.h"
#include "terminal/cwd.h"

namespace quillon::terminal {
namespace {

using quillon::SystemError;
using quillon::UniqueFd;
using quillon_linux::Child;
using quillon_linux::Command;
using quillon_linux::EnvironmentView;
namespace fs = std::filesystem;

constexpr std::size_t kReadBlock = 65'536;
constexpr int kHangupChecks = 5;
constexpr auto kHangupPause = std::chrono::milliseconds(50);

// The account entry's shell and home folder, empty where unknown.
struct Account {
    std::string shell;
    std::string home;
};

Account account_of_user() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return {};
        return {found->pw_shell != nullptr ? found->pw_shell : "", found->pw_dir != nullptr ? found->pw_dir : ""};
    }
}

// Only an absolute path counts: a relative SHELL would be looked up from wherever this
// program happens to run.
bool is_executable_file(const std::string& path) {
    struct stat st {};
    return path.starts_with('/') && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool is_enterable_folder(const fs::path& folder) {
    struct stat st {};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), X_OK) == 0;
}

std::expected<void, SystemError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<UniqueFd, std::string> duplicate(const UniqueFd& fd) {
    UniqueFd copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
    if (!copy) return std::unexpected(SystemError::last_os_error().text);
    return copy;
}

}  // namespace

// What the reader thread shares with the session and with the emulator's reply callback.
struct SessionShared {
    std::mutex osc7_mutex;
    std::optional<std::string> osc7_folder;
    std::mutex replies_mutex;
    std::string replies;
    std::atomic<bool> wake_pending{false};
    std::atomic<bool> output_seen{false};
    std::atomic<bool> exited{false};
};

// The input side of the pseudo-terminal.
struct LockedWriter {
    std::mutex mutex;
    UniqueFd fd;
};

namespace {

void request_wake(SessionShared& shared, const WakeFn& wake) {
    if (!shared.wake_pending.exchange(true) && wake) wake();
}

// Reads the shell's output until it ends, following its folder reports, feeding the
// emulator and sending back the emulator's answers. Holds at most one lock at a time, but
// for the reply callback's short use of `replies` while the emulator is fed.
void terminal_reader(UniqueFd output, std::shared_ptr<SessionShared> shared, std::shared_ptr<LockedScreen> screen,
                     std::shared_ptr<LockedWriter> writer, WakeFn wake) {
    std::vector<char> buffer(kReadBlock);
    std::string carry;
    for (;;) {
        const ssize_t n = ::read(output.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EIO once every process has closed the terminal: the shell has gone. The end
            // always wakes the view, even with a wake for output not yet drawn: the owner
            // learns of it only from a wake, and a frame drawn for that output tells nothing.
            shared->exited = true;
            shared->wake_pending = true;
            if (wake) wake();
            return;
        }
        const std::string_view block(buffer.data(), static_cast<std::size_t>(n));
        if (auto folder = scan_osc7(carry, block)) {
            std::lock_guard lock(shared->osc7_mutex);
            shared->osc7_folder = std::move(folder);
        }
        {
            std::lock_guard lock(screen->mutex);
            screen->emulator.feed(block);
        }
        std::string replies;
        {
            std::lock_guard lock(shared->replies_mutex);
            replies.swap(shared->replies);
        }
        if (!replies.empty()) {
            std::lock_guard lock(writer->mutex);
            (void)write_all(writer->fd.get(), replies);
        }
        shared->output_seen = true;
        request_wake(*shared, wake);
    }
}

}  // namespace

TerminalSession::TerminalSession(Child child, UniqueFd master, fs::path proc_root)
    : shell_pid_(static_cast<std::uint32_t>(child.pid())),
      child_(std::move(child)),
      shared_(std::make_shared<SessionShared>()),
      master_(std::move(master)),
      proc_root_(std::move(proc_root)) {
    // The callback runs under the screen lock, so `replies` always comes second.
    screen_ = std::make_shared<LockedScreen>(Emulator(kInitialColumns, kInitialLines, Emulator::kDefaultScrollback,
                                                      [shared = shared_](std::string_view reply) {
                                                          std::lock_guard lock(shared->replies_mutex);
                                                          shared->replies.append(reply);
                                                      }));
}

TerminalSession::~TerminalSession() {
    pid_t foreground = 0;
    {
        std::lock_guard lock(master_mutex_);
        if (master_) foreground = ::tcgetpgrp(master_.get());
    }
    const pid_t shell = shell_pid_ ? static_cast<pid_t>(*shell_pid_) : 0;
    // The foreground job first, so it cannot outlive the shell that would have hung it up.
    const pid_t groups[] = {foreground, shell};
    for (pid_t group : groups) {
        if (group <= 0) continue;
        ::kill(-group, SIGHUP);
        ::kill(-group, SIGCONT);
    }
    {
        std::lock_guard lock(master_mutex_);
        master_.reset();
    }
    for (pid_t group : groups) {
        if (group > 0) ::kill(-group, SIGKILL);
    }
    if (child_) {
        // Until it is reaped the shell's pid cannot name another process.
        ::kill(child_->pid(), SIGHUP);
        bool ended = false;
        for (int check = 0; check < kHangupChecks && !ended; ++check) {
            if (check > 0) std::this_thread::sleep_for(kHangupPause);
            const auto status = child_->try_wait();
            ended = !status || status->has_value();
        }
        if (!ended) (void)child_->kill();
        (void)child_->wait();
    }
    // The reader ends by itself when the output ends; nobody waits for it.
    if (reader_.joinable()) reader_.detach();
}

void TerminalSession::resize_pty(int lines, int columns) {
    std::lock_guard lock(master_mutex_);
    if (!master_) return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(lines);
    size.ws_col = static_cast<unsigned short>(columns);
    (void)::ioctl(master_.get(), TIOCSWINSZ, &size);
}

Command shell_command(const fs::path& folder, const EnvironmentView& env) {
    const Account account = account_of_user();
    std::string shell = "/bin/sh";
    if (const auto value = env.get("SHELL"); value && is_executable_file(std::string(*value))) {
        shell = *value;
    } else if (!account.shell.empty() && is_executable_file(account.shell)) {
        shell = account.shell;
    }
    Command command = quillon_linux::host_command(shell, env);
    command.argv0 = "-" + fs::path(shell).filename().native();
    command.set_env("TERM", "xterm-256color").set_env("COLORTERM", "truecolor").set_env("TERM_PROGRAM", "Quillon");
    // A folder the shell cannot enter would make the start fail; the home folder serves,
    // and without one the shell starts where this program runs.
    if (is_enterable_folder(folder)) {
        command.working_dir = folder;
    } else if (const auto home = env.get("HOME"); home && is_enterable_folder(fs::path(*home))) {
        command.working_dir = fs::path(*home);
    } else if (is_enterable_folder(account.home)) {
        command.working_dir = fs::path(account.home);
    }
    return command;
}

std::expected<std::shared_ptr<TerminalSession>, std::string> spawn_session(const fs::path& folder, WakeFn wake,
                                                                           fs::path proc_root) {
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) return std::unexpected("cannot open a pseudo-terminal: " + SystemError::last_os_error().text);
    char terminal_name[128];
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
        ::ptsname_r(master.get(), terminal_name, sizeof terminal_name) != 0) {
        return std::unexpected("cannot open a pseudo-terminal: " + SystemError::last_os_error().text);
    }
    winsize size{};
    size.ws_row = kInitialLines;
    size.ws_col = kInitialColumns;
    (void)::ioctl(master.get(), TIOCSWINSZ, &size);

    // Held open until the shell has its own handle, so the terminal is never without one.
    UniqueFd secondary(::open(terminal_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!secondary) {
        return std::unexpected("cannot open a pseudo-terminal: " + SystemError::last_os_error().text);
    }
    Command command = shell_command(folder);
    command.new_session = true;
    command.terminal = fs::path(terminal_name);
    auto child = quillon_linux::spawn(command);
    secondary.reset();
    if (!child) return std::unexpected("cannot start the shell " + command.program + ": " + child.error().text);

    // From here a failure drops the session, which ends the shell again.
    std::shared_ptr<TerminalSession> session(
        new TerminalSession(std::move(*child), std::move(master), std::move(proc_root)));
    auto writer_fd = duplicate(session->master_);
    if (!writer_fd) return std::unexpected("cannot open a pseudo-terminal: " + writer_fd.error());
    auto reader_fd = duplicate(session->master_);
    if (!reader_fd) return std::unexpected("cannot open a pseudo-terminal: " + reader_fd.error());
    session->writer_ = std::make_shared<LockedWriter>();
    session->writer_->fd = std::move(*writer_fd);

    auto reader =
        try_spawn_named_thread("quillon-terminal-reader",
                               [output = std::move(*reader_fd), shared = session->shared_, screen = session->screen_,
                                writer = session->writer_, wake = std::move(wake)]() mutable {
                                   terminal_reader(std::move(output), std::move(shared), std::move(screen),
                                                   std::move(writer), std::move(wake));
                               });
    if (!reader) return std::unexpected("cannot start the terminal reader: " + reader.error());
    session->reader_ = std::move(*reader);
    QLOG_DEBUG("quillon::terminal", "shell {} started as pid {} on {}", command.program, *session->shell_pid_,
               terminal_name);
    return session;
}

std::expected<void, SystemError> session_write(TerminalSession& session, std::string_view bytes) {
    std::lock_guard lock(session.writer_->mutex);
    return write_all(session.writer_->fd.get(), bytes);
}

std::optional<fs::path> session_cwd(const TerminalSession& session) {
    if (session.shell_pid_) {
        std::error_code error;
        fs::path target = fs::read_symlink(session.proc_root_ / std::to_string(*session.shell_pid_) / "cwd", error);
        if (!error) return target;
    }
    std::lock_guard lock(session.shared_->osc7_mutex);
    if (!session.shared_->osc7_folder) return std::nullopt;
    return fs::path(*session.shared_->osc7_folder);
}

bool session_is_busy(TerminalSession& session) {
    if (session.shared_->exited) return false;
    std::lock_guard lock(session.master_mutex_);
    if (!session.master_) return false;
    const pid_t group = ::tcgetpgrp(session.master_.get());
    return group > 0 && session.shell_pid_ && static_cast<std::uint32_t>(group) != *session.shell_pid_;
}

bool session_has_exited(const TerminalSession& session) {
    return session.shared_->exited;
}

bool session_has_new_output(const TerminalSession& session) {
    return session.shared_->output_seen;
}

void acknowledge_wake(TerminalSession& session) {
    session.shared_->wake_pending.exchange(false);
    session.shared_->output_seen = false;
}

}  // namespace quillon::terminal
