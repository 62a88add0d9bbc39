#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/environment.h"
#include "linux/system_error.h"

// Starting, polling, killing and reaping child processes from argument vectors,
// never through a shell.
namespace quillon_linux {

// Where one of a child's standard streams goes.
enum class Stdio : std::uint8_t { Inherit, Null, Pipe };

// One change to a child's environment: the variable set to `value`, or removed when
// there is none.
struct EnvChange {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const EnvChange&) const = default;
};

// The description of a program to start. A bare program name is looked up, before the
// child changes folder, along the absolute entries of the PATH the child will have; a
// name with a "/" is used as the path it is, relative to the child's working folder.
struct Command {
    std::string program;
    std::vector<std::string> args;
    std::vector<EnvChange> env;  // applied in order over the inherited environment
    std::optional<std::filesystem::path> working_dir;
    Stdio in = Stdio::Inherit;
    Stdio out = Stdio::Inherit;
    Stdio err = Stdio::Inherit;
    bool new_process_group = false;  // the child leads a process group of its own
    // The child's argument zero, when it differs from `program` (a login shell's "-bash").
    std::optional<std::string> argv0;
    // The child leads a new session (and a process group) of its own, every signal at the
    // system's default; `new_process_group` is then implied.
    bool new_session = false;
    // A terminal the child opens, before any other stream is arranged, as its standard
    // input, output and error; in a new session it becomes the controlling terminal.
    std::optional<std::filesystem::path> terminal;

    Command() = default;
    explicit Command(std::string program_name) : program(std::move(program_name)) {}

    Command& arg(std::string value);
    Command& set_env(std::string name, std::string value);
    Command& remove_env(std::string name);
    // The change this description makes to `name`: none, a removal (an empty optional
    // inside) or a value.
    std::optional<std::optional<std::string>> env_change(std::string_view name) const;
};

// The environment a child of `command` receives: `base` with the changes applied.
std::vector<std::string> child_environment(const Command& command, const EnvironmentView& base = {});

// How a child ended: with an exit code, or killed by a signal.
struct ExitStatus {
    std::optional<int> code;
    std::optional<int> signal;
    bool core_dumped = false;  // killed by a signal that left a core dump

    bool success() const { return code == 0; }
    bool operator==(const ExitStatus&) const = default;
};

// A started child process with the parent's ends of its pipes. Move-only. A child that
// is dropped before it has been waited for is reaped on a thread of its own, so it never
// stays a zombie.
class Child {
public:
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }

    // The parent's end of a piped stream; an invalid descriptor when it was not piped
    // or was taken already.
    UniqueFd take_stdin() { return std::move(in_); }
    UniqueFd take_stdout() { return std::move(out_); }
    UniqueFd take_stderr() { return std::move(err_); }

    // The exit status when the child has ended (reaping it), nothing while it runs.
    std::expected<std::optional<ExitStatus>, SystemError> try_wait();
    // Blocks until the child has ended and reaps it.
    std::expected<ExitStatus, SystemError> wait();
    // Sends SIGKILL; does nothing once the child has been reaped.
    std::expected<void, SystemError> kill();

private:
    friend std::expected<Child, SystemError> spawn(const Command& command);
    friend void reap_in_background(Child child);
    Child(pid_t pid, UniqueFd pidfd, UniqueFd in, UniqueFd out, UniqueFd err);
    std::expected<std::optional<ExitStatus>, SystemError> wait_with(int options);
    void hand_to_reaper();

    pid_t pid_ = -1;
    UniqueFd pidfd_;  // invalid where the kernel offers no process descriptors
    UniqueFd in_, out_, err_;
    std::optional<ExitStatus> status_;
};

// Starts `command` once. The errors are those of the operating system: a bare name found
// nowhere along the child's PATH gives "No such file or directory (os error 2)".
std::expected<Child, SystemError> spawn(const Command& command);

// Waits for `child`'s end on an unnamed thread that nobody joins and drops the status.
void reap_in_background(Child child);

// Reads `fd` to its end; a read error ends the reading and keeps what was read.
std::string read_to_end(UniqueFd fd);

// Reads `fd` to its end on a detached thread and hands the bytes over the future; the
// reader may be left behind and ends by itself when the pipe closes. When no thread can
// be started the descriptor is closed and the text is empty.
std::future<std::string> read_in_background(UniqueFd fd);

}  // namespace quillon_linux
