#pragma once

// Real shells for window tests: a tab terminal whose /bin/sh sits at its prompt or runs a
// command, made the way the terminal panel makes one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "app/desktop/terminal_view_state.h"
#include "app/window/commands/commands.h"
#include "app/window/state.h"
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

// Whether a child of the terminal's shell that has become `sleep` leads the terminal's
// foreground group. The shell hands the terminal to its child before the child sets its
// interrupt signal back to the default and runs the command; a Ctrl+C in between reaches
// the shell's own handler in the child and is lost, so a test that interrupts the command
// waits for the command itself, not only for the shell to have let go of the terminal.
inline bool sleep_holds_terminal(const terminal::TerminalSession& session) {
    const std::optional<std::uint32_t> shell = session.shell_pid();
    if (!shell) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "pid (comm) state ppid pgrp session tty_nr tpgid ..."; comm may hold spaces.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        if (stat.substr(open + 1, close - open - 1) != "sleep") continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long ppid = 0, pgrp = 0, sid = 0, tty = 0, tpgid = 0;
        if (rest >> state >> ppid >> pgrp >> sid >> tty >> tpgid && ppid == static_cast<long>(*shell) && pgrp == tpgid)
            return true;
    }
    return false;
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
