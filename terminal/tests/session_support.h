#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "support/fake_system.h"
#include "terminal/screen.h"
#include "terminal/session.h"

namespace quillon::terminal::testing {

namespace fs = std::filesystem;

// Waits (a generous while, never on the happy path) until `done` holds.
template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The rows of a snapshot as text, trailing blanks dropped, one line each.
inline std::string snapshot_text(const ScreenSnapshot& snapshot) {
    std::string text;
    for (const auto& row : snapshot.rows) {
        std::string line;
        for (const TextRun& run : row) line += run.text;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

// Temporary folders, the programs a test installs as the user's shell and sessions whose
// wake-ups are counted. Tests that choose SHELL or other variables run in a child process
// (handed_to_child) that has them.
class SessionTest : public quillon_linux::testing::FakeSystemTest {
protected:
    // Installs a shell script named `name` in the program folder (in the parent only).
    fs::path install_script(std::string_view name, std::string_view body) {
        const fs::path path = bin / name;
        if (!in_child()) write_file(path, "#!/bin/sh\n" + std::string(body), fs::perms::owner_all);
        return path;
    }

    std::shared_ptr<TerminalSession> start(const fs::path& folder, fs::path proc_root = "/proc") {
        auto session = spawn_session(
            folder, [wakes = wakes] { ++*wakes; }, std::move(proc_root));
        EXPECT_TRUE(session) << session.error();
        return session ? *session : nullptr;
    }

    // The screen's text, one line per row.
    static std::string screen_text(TerminalSession& session) { return snapshot_text(screen_snapshot(session)); }

    static bool shows(TerminalSession& session, std::string_view text) {
        return screen_text(session).find(text) != std::string::npos;
    }

    // Whether the shell shows its prompt ("$ ", or "# " for root).
    static bool at_prompt(TerminalSession& session) {
        for (const auto& row : screen_snapshot(session).rows) {
            std::string line;
            for (const TextRun& run : row) line += run.text;
            if (line.starts_with("$ ") || line.starts_with("# ")) return true;
        }
        return false;
    }

    static void type(TerminalSession& session, std::string_view bytes) {
        const auto written = session_write(session, bytes);
        ASSERT_TRUE(written) << written.error().text;
    }

    std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quillon::terminal::testing