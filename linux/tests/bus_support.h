#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/process.h"

namespace quillon_linux::testing {

// A dbus-daemon of the test's own, standing in for the session bus: it listens in a
// temporary folder, lets every connection eavesdrop, and reads activation files from
// `service_dir()`. Its policy keeps every name in `refused_names` from being owned.
// Stopped when dropped.
class PrivateBus {
public:
    explicit PrivateBus(const std::vector<std::string>& refused_names = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return daemon_.has_value(); }
    // Ends the daemon, as a session that goes away would.
    void stop();
    const std::string& address() const { return address_; }
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path service_dir() const { return root_ / "services"; }

private:
    std::filesystem::path root_;
    std::string address_;
    std::optional<Child> daemon_;
};

// A child process spoken to over its standard input and read line by line from its
// standard output. Killed when dropped while still running.
class LineProcess {
public:
    static std::optional<LineProcess> start(Command command);
    LineProcess(LineProcess&&) = default;
    LineProcess& operator=(LineProcess&&) = default;
    ~LineProcess();

    void send(std::string_view line);
    void close_input();
    // The first line not yet taken that begins with `prefix`, waiting at most `timeout`
    // for it; the lines before it are taken too.
    std::optional<std::string> expect(std::string_view prefix,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every line read so far, taken or not.
    const std::vector<std::string>& lines() const { return lines_; }
    // Reads what is there without waiting.
    void drain();
    // Waits for the exit (reading on), killing the process after `timeout`.
    std::optional<ExitStatus> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    pid_t pid() const { return child_->pid(); }

private:
    explicit LineProcess(Child child);
    // Reads once, waiting at most `timeout`; false at the end of the output.
    bool read_some(std::chrono::milliseconds timeout);

    std::optional<Child> child_;
    UniqueFd in_;
    UniqueFd out_;
    std::string pending_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
    bool ended_ = false;
};

// What a finished helper program printed.
struct ToolRun {
    std::optional<int> code;
    std::string out;
    std::string err;
};

// Runs `command` to its end (killed after 20 s) and collects its output.
ToolRun run_tool(Command command);

}  // namespace quillon_linux::testing
