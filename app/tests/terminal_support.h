#pragma once

// Real shells for window tests: a tab terminal whose /bin/sh sits at its prompt or runs a
// command, made the way the terminal panel makes one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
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

// Starts `sleep` in the terminal's shell and waits until it holds the terminal.
inline void run_command(terminal::TerminalSession& session) {
    ASSERT_TRUE(terminal::session_write(session, "sleep 30\r").has_value());
    ASSERT_TRUE(eventually([&] { return terminal::session_is_busy(session); }));
}

// A tab terminal whose shell runs a command in `folder`.
inline desktop::TabTerminal busy_terminal(uikit::App& app, const std::filesystem::path& folder) {
    desktop::TabTerminal entry = idle_terminal(app, folder);
    if (entry.session) run_command(*entry.session);
    return entry;
}

}  // namespace quillon::app::testing
