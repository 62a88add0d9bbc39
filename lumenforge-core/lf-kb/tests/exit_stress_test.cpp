/*
 * Runs a helper program as a child process that exits while folder scans and an indexer are still
 * working, and checks that the exit is orderly. The test builds the input trees once, then starts
 * the child three times with a fresh store each time and its error output sent to a file. A run
 * passes when the child ends by itself in time, with status 0 and no sanitizer report in that
 * file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/support/test_paths.h"
#include "kb_test_support.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives the child the same
// environment, including any sanitizer options.
extern char** environ;

namespace {

using kb_test::TempDir;
namespace fs = std::filesystem;

// A tree with enough text that an indexing pass is still running when the child exits.
void make_tree(const fs::path& root) {
    // 12 folders of 25 notes with 40 lines each: 300 files and 12,000 lines.
    for (int folder = 0; folder < 12; ++folder) {
        const fs::path dir = root / ("folder" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < 25; ++file) {
            std::ofstream out(dir / ("note" + std::to_string(file) + ".md"));
            for (int line = 0; line < 40; ++line)
                out << "Line " << line << " of note " << file << " in folder " << folder
                    << ": knowledge passages to cut, fold and store.\n";
        }
    }
}

void make_big_folder(const fs::path& folder) {
    fs::create_directories(folder);
    // Each temporary stream creates an empty file and closes it at once; what matters is the
    // number of entries, not their content.
    for (int i = 0; i < 4000; ++i) std::ofstream(folder / ("entry-" + std::to_string(i)));
}

struct ChildEnd {
    // The raw waitpid status. It stays at -1 when the child could not be started, which WIFEXITED
    // does not take for a normal exit.
    int status = -1;
    bool hung = false;
    std::string err;
};

ChildEnd run_child(const fs::path& tree, const fs::path& big, const fs::path& store, const fs::path& err_file,
                   int rounds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A file cannot fill up and block the child as an unread pipe could. O_TRUNC drops the report
    // of the run before, since the path is reused.
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Kept in a named variable because the argument list points into it until posix_spawn returns.
    const std::string rounds_text = std::to_string(rounds);
    std::vector<char*> args = {const_cast<char*>(EXIT_STRESS_CHILD),   const_cast<char*>(tree.c_str()),
                               const_cast<char*>(big.c_str()),         const_cast<char*>(store.c_str()),
                               const_cast<char*>(rounds_text.c_str()), nullptr};
    pid_t pid = 0;
    ChildEnd end;
    if (posix_spawn(&pid, EXIT_STRESS_CHILD, &actions, nullptr, args.data(), environ) == 0) {
        // A thread blocked on something the exit handlers destroyed can hang the exit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // WNOHANG returns 0 while the child is still running, so the loop polls every 20
        // milliseconds; the child's pid or an error ends it.
        while (::waitpid(pid, &end.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &end.status, 0);
                // The blocking waitpid above has collected the killed child, so no zombie remains.
                // The flag is needed because the status alone would just show a SIGKILL.
                end.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    end.err = text.str();
    return end;
}

// Scans and indexers are started and dropped many times, and the child exits while
// some still work: nothing they touch afterwards may be gone.
TEST(ExitWhileWorking, ScanAndIndexerThreadsTouchNothingTheExitHandlersDestroy) {
    TempDir dir;
    make_tree(dir / "tree");
    make_big_folder(dir / "big");
    for (int run = 0; run < 3; ++run) {
        const ChildEnd end = run_child(dir / "tree", dir / "big", dir / ("index" + std::to_string(run) + ".sqlite"),
                                       dir / "child.err", 20);
        // Checked first, as a child killed at the deadline would also fail the next check, with a
        // less useful message.
        ASSERT_FALSE(end.hung) << "the child did not finish its exit\n" << end.err;
        ASSERT_TRUE(WIFEXITED(end.status)) << "status " << end.status << "\n" << end.err;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.err;
        // The text is searched as well as the status, because the undefined behaviour sanitizer by
        // default prints "runtime error" and lets the program go on to exit with 0.
        EXPECT_EQ(end.err.find("Sanitizer"), std::string::npos) << end.err;
        EXPECT_EQ(end.err.find("runtime error"), std::string::npos) << end.err;
    }
}

}  // namespace
