#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "linux/process.h"

namespace quillon_linux::testing {

// One start of the fake program, as it recorded itself in FAKE_LOG.
struct FakeRun {
    std::string program;
    pid_t pid = 0;
    std::string cwd;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;  // FAKE_ENV_VARS; nothing when unset

    // The name and the arguments, joined by blanks.
    std::string command_line() const;
};

// The starts recorded in the fake program's log `log` so far, oldest first; nothing when
// there is no log. A start appears once its whole record is written: the program runs
// beside the test, which may read while it is writing.
std::vector<FakeRun> read_fake_log(const std::filesystem::path& log);

// How a test runs again in a child process.
struct ChildRun {
    std::vector<EnvChange> env = {};  // over the fixture's environment
    std::optional<std::filesystem::path> working_dir = {};
    std::string* stderr_text = nullptr;  // when given, receives the child's standard error
};

// A temporary home, temp folder and program folder, the fake program installed there
// under chosen names, and a way to run the current test again in a child process whose
// environment holds them: the code under test reads the process environment, which a
// test never changes in place.
class FakeSystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts the fake program into the program folder as `name` (in a child: only answers
    // the path, the parent installed it already).
    std::filesystem::path install_fake(std::string_view name);

    // Writes `text` to `path` with `mode`.
    static void write_file(const std::filesystem::path& path, std::string_view text, std::filesystem::perms mode);

    // The starts recorded in FAKE_LOG so far, oldest first.
    std::vector<FakeRun> fake_runs() const;

    // In the parent: runs this test again in a child process whose environment is the
    // parent's with PATH set to the program folder and the system's folders, HOME, TMPDIR
    // and FAKE_LOG set to the fixture's, then `run.env`; expects the child to pass and
    // answers true, so the test returns. In that child: answers false, so the test goes on.
    bool handed_to_child(const ChildRun& run = {});

    static bool in_child();

    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path tmp;
    std::filesystem::path bin;
    std::filesystem::path log;
};

// Whether a process with this pid exists at all, zombies included.
bool process_exists(pid_t pid);

}  // namespace quillon_linux::testing
