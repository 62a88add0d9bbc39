#pragma once

// Real shells for window tests: a tab terminal whose /bin/sh sits at its prompt or runs a
// command, made the way the terminal panel makes one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/desktop/terminal_view_state.h"
#include "app/window/commands/commands.h"
#include "app/window/state.h"
#include "core/sys/read_file.h"
#include "terminal/session.h"
#include "uikit/exec/channel.h"

namespace quillon::app::testing {

// Waits (a generous while, never on the happy path) until `done` holds.
inline bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The shells of these tests are /bin/sh.
inline void use_plain_shell() {
    ::setenv("SHELL", "/bin/sh", 1);
}

// A tab terminal with its view whose shell sits at its prompt in `folder`.
inline desktop::TabTerminal idle_terminal(uikit::App& app, const std::filesystem::path& folder) {
    use_plain_shell();
    auto [tx, rx] = uikit::make_channel<desktop::TerminalWake>(0);
    auto spawned = terminal::spawn_session(folder, [tx = std::move(tx)]() mutable { (void)tx.send({}); });
    EXPECT_TRUE(spawned.has_value());
    std::shared_ptr<terminal::TerminalSession> session = spawned.value_or(nullptr);
    return desktop::TabTerminal{session, desktop::create_terminal_view(app, session, false, std::move(rx)), 0xFF};
}

// Whether `sleep` leads the foreground group of the shell's terminal. The shell hands the
// terminal to its child before the child sets its interrupt signal back to the default and
// runs the command; a Ctrl+C in between reaches the shell's own handler in the child and is
// lost, so a test that interrupts the command waits for the command itself, not only for
// the shell to have let go of the terminal.
inline bool sleep_holds_terminal(const terminal::TerminalSession& session) {
    const std::optional<std::uint32_t> shell = session.shell_pid();
    if (!shell) return false;
    // "pid (comm) state ppid pgrp session tty_nr tpgid ...": comm may hold spaces.
    const auto stat = ::quillon::read_file("/proc/" + std::to_string(*shell) + "/stat");
    const std::size_t close = stat ? stat->rfind(')') : std::string::npos;
    if (close == std::string::npos) return false;
    std::istringstream rest(stat->substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0, sid = 0, tty = 0, foreground = 0;
    if (!(rest >> state >> ppid >> pgrp >> sid >> tty >> foreground) || foreground <= 0) return false;
    // The group's leader is the command the shell started; its name is the program's once it runs.
    const auto leader = ::quillon::read_file("/proc/" + std::to_string(foreground) + "/comm");
    return leader && *leader == "sleep\n";
}

// Starts `sleep` in the terminal's shell and waits until it holds the terminal.
inline void run_command(terminal::TerminalSession& session) {
    ASSERT_TRUE(terminal::session_write(session, "sleep 30\r").has_value());
    ASSERT_TRUE(eventually([&] { return terminal::session_is_busy(session) && sleep_holds_terminal(session); }));
}

// A tab terminal whose shell runs a command in `folder`.
inline desktop::TabTerminal busy_terminal(uikit::App& app, const std::filesystem::path& folder) {
    desktop::TabTerminal entry = idle_terminal(app, folder);
    if (entry.session) run_command(*entry.session);
    return entry;
}

}  // namespace quillon::app::testing
