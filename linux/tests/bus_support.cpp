#include "bus_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace quillon_linux::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

PrivateBus::PrivateBus(const std::vector<std::string>& refused_names) {
    std::string pattern = (fs::temp_directory_path() / "quillon-bus-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    fs::create_directories(service_dir());
    std::string refusals;
    for (const std::string& name : refused_names) refusals += "    <deny own=\"" + name + "\"/>\n";
    const fs::path config = root_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << (root_ / "bus").native()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <servicedir>"
                          << service_dir().native()
                          << "</servicedir>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                          << refusals
                          << "  </policy>\n"
                             "</busconfig>\n";
    Command command("dbus-daemon");
    command.arg("--config-file=" + config.native()).arg("--nofork").arg("--print-address=1");
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Null;  // it warns that it may not raise its descriptor limit
    auto child = spawn(command);
    if (!child) return;
    // The address is printed once the daemon listens.
    UniqueFd out = child->take_stdout();
    std::string text;
    char buffer[512];
    while (text.find('\n') == std::string::npos) {
        const ssize_t n = ::read(out.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (text.find('\n') == std::string::npos) {
        (void)child->kill();
        return;
    }
    address_ = text.substr(0, text.find('\n'));
    daemon_ = std::move(*child);
}

void PrivateBus::stop() {
    if (!daemon_) return;
    (void)daemon_->kill();
    (void)daemon_->wait();
    daemon_.reset();
}

PrivateBus::~PrivateBus() {
    stop();
    if (!root_.empty()) {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
}

std::optional<LineProcess> LineProcess::start(Command command) {
    command.in = Stdio::Pipe;
    command.out = Stdio::Pipe;
    auto child = spawn(command);
    if (!child) return std::nullopt;
    return LineProcess(std::move(*child));
}

LineProcess::LineProcess(Child child) : child_(std::move(child)) {
    in_ = child_->take_stdin();
    out_ = child_->take_stdout();
    ::fcntl(out_.get(), F_SETFL, ::fcntl(out_.get(), F_GETFL) | O_NONBLOCK);
}

LineProcess::~LineProcess() {
    if (!child_ || child_->pid() <= 0) return;
    if (auto status = child_->try_wait(); status && !*status) (void)child_->kill();
}

void LineProcess::send(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(in_.get(), text.data(), text.size());
}

void LineProcess::close_input() {
    in_.reset();
}

bool LineProcess::read_some(std::chrono::milliseconds timeout) {
    if (ended_) return false;
    pollfd fd{out_.get(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ended_ = true;
        return false;
    }
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
    }
    return true;
}

std::optional<std::string> LineProcess::expect(std::string_view prefix, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        while (taken_ < lines_.size()) {
            const std::string& line = lines_[taken_++];
            if (line.starts_with(prefix)) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !read_some(left)) return std::nullopt;
    }
}

void LineProcess::drain() {
    while (!ended_) {
        const std::size_t before = lines_.size() + pending_.size();
        if (!read_some(std::chrono::milliseconds(0))) break;
        if (lines_.size() + pending_.size() == before) break;
    }
}

std::optional<ExitStatus> LineProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (!read_some(std::chrono::milliseconds(20))) {
            // Output ended; the process is about to exit.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto status = child_->try_wait();
        if (status && *status) {
            drain();
            return **status;
        }
    }
    (void)child_->kill();
    return std::nullopt;
}

ToolRun run_tool(Command command) {
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    ToolRun run;
    auto child = spawn(command);
    if (!child) {
        run.err = child.error().text;
        return run;
    }
    auto out = read_in_background(child->take_stdout());
    auto err = read_in_background(child->take_stderr());
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto status = child->try_wait();
        if (status && *status) {
            run.code = (*status)->code;
            break;
        }
        if (Clock::now() > deadline) {
            (void)child->kill();
            (void)child->wait();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.out = out.get();
    run.err = err.get();
    return run;
}

}  // namespace quillon_linux::testing
