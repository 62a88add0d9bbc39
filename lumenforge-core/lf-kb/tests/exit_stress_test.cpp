#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kb_test_support.h"

extern char** environ;

namespace {

using kb_test::TempDir;
namespace fs = std::filesystem;

// A tree with enough text that an indexing pass is still running when the child exits.
void make_tree(const fs::path& root) {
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

struct ChildEnd {
    int status = -1;
    std::string err;
};

ChildEnd run_child(const fs::path& tree, const fs::path& store, const fs::path& err_file, int rounds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string rounds_text = std::to_string(rounds);
    std::vector<char*> args = {const_cast<char*>(EXIT_STRESS_CHILD), const_cast<char*>(tree.c_str()),
                               const_cast<char*>(store.c_str()), const_cast<char*>(rounds_text.c_str()), nullptr};
    pid_t pid = 0;
    ChildEnd end;
    if (posix_spawn(&pid, EXIT_STRESS_CHILD, &actions, nullptr, args.data(), environ) == 0)
        ::waitpid(pid, &end.status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    end.err = text.str();
    return end;
}

// Scans and indexers are started and dropped many times, and the child returns from
// main while some still work: nothing they touch afterwards may be gone.
TEST(ExitWhileWorking, ScanAndIndexerThreadsTouchNothingTheExitHandlersDestroy) {
    TempDir dir;
    make_tree(dir / "tree");
    for (int run = 0; run < 3; ++run) {
        const ChildEnd end =
            run_child(dir / "tree", dir / ("index" + std::to_string(run) + ".sqlite"), dir / "child.err", 20);
        ASSERT_TRUE(WIFEXITED(end.status)) << "status " << end.status << "\n" << end.err;
        EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.err;
        EXPECT_EQ(end.err.find("Sanitizer"), std::string::npos) << end.err;
        EXPECT_EQ(end.err.find("runtime error"), std::string::npos) << end.err;
    }
}

}  // namespace
