/*
 * Gives a test a private folder tree and, where the code under test must see a changed
 * environment, runs the test a second time in a child process. The parent creates the tree in
 * SetUp, passes its path down in kChildRootVariable and removes it in TearDown; the child finds
 * that variable, adopts the same tree and leaves it in place. handed_to_child joins the two runs
 * by starting the running test binary again, filtered to the current test. read_fake_log turns the
 * fake program's line-based log back into records.
 */
#include "support/fake_system.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/tests/support/test_paths.h"

namespace quillon_linux::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildRootVariable = "QUILLON_TEST_CHILD_ROOT";
constexpr const char* kSystemPath = "/usr/local/bin:/usr/bin:/bin";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool FakeSystemTest::in_child() {
    return std::getenv(kChildRootVariable) != nullptr;
}

void FakeSystemTest::SetUp() {
    if (const char* adopted = std::getenv(kChildRootVariable)) {
        root = adopted;
    } else {
        std::string pattern = (fs::temp_directory_path() / "quillon-linux-XXXXXX").native();
        // mkdtemp writes the chosen name over the X's in place, so pattern must be writable and is
        // the real path only after this call. On failure SetUp ends here with root still empty,
        // which TearDown checks before it removes anything.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        root = pattern;
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "bin");
    }
    home = root / "home";
    tmp = root / "tmp";
    bin = root / "bin";
    log = root / "fake.log";
}

void FakeSystemTest::TearDown() {
    if (!in_child() && !root.empty()) {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
}

fs::path FakeSystemTest::install_fake(std::string_view name) {
    const fs::path target = bin / name;
    if (in_child()) return target;
    write_file(target, read_file(fs::path(QUILLON_FAKE_PROGRAM)),
               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                   fs::perms::others_exec);
    return target;
}

void FakeSystemTest::write_file(const fs::path& path, std::string_view text, fs::perms mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    fs::permissions(path, mode);
}

std::string FakeRun::command_line() const {
    std::string line = program;
    for (const std::string& arg : args) line += " " + arg;
    return line;
}

std::vector<FakeRun> read_fake_log(const fs::path& log) {
    std::vector<FakeRun> runs;
    std::istringstream lines(read_file(log));
    std::string line;
    FakeRun current;
    while (std::getline(lines, line)) {
        const std::size_t space = line.find(' ');
        const std::string field = line.substr(0, space);
        // Only the first blank separates field and value, so "arg a b" yields the one argument "a
        // b", and a bare "arg" yields an empty one.
        const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (field == "program") {
            current = FakeRun{};
            current.program = value;
        } else if (field == "pid") {
            // A line being written may end anywhere; its record is not counted before "end".
            std::from_chars(value.data(), value.data() + value.size(), current.pid);
        } else if (field == "cwd") {
            current.cwd = value;
        } else if (field == "arg") {
            current.args.push_back(value);
        } else if (field == "env") {
            const std::size_t eq = value.find('=');
            current.env[value.substr(0, eq)] = value.substr(eq + 1);
        } else if (field == "unset") {
            // Kept apart from an empty string: the variable was absent in that start, not set to
            // nothing.
            current.env[value] = std::nullopt;
        } else if (field == "end") {
            runs.push_back(current);
        }
    }
    return runs;
}

std::vector<FakeRun> FakeSystemTest::fake_runs() const {
    return read_fake_log(log);
}

bool FakeSystemTest::handed_to_child(const ChildRun& run) {
    if (in_child()) return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string full_name = std::string(info->test_suite_name()) + "." + info->name();

    // The link names the running binary whatever the working directory or argv[0] was.
    Command command(fs::read_symlink("/proc/self/exe").native());
    command.arg("--gtest_filter=" + full_name);
    command.set_env(kChildRootVariable, root.native());
    command.set_env("PATH", bin.native() + ":" + kSystemPath);
    command.set_env("HOME", home.native());
    command.set_env("TMPDIR", tmp.native());
    command.set_env("FAKE_LOG", log.native());
    // The child would otherwise write its own result report to the place meant for the parent's.
    command.remove_env("GTEST_OUTPUT");
    for (const EnvChange& change : run.env) command.env.push_back(change);
    command.working_dir = run.working_dir;
    if (run.stderr_text != nullptr) command.err = Stdio::Pipe;

    auto child = spawn(command);
    if (!child) {
        ADD_FAILURE() << "cannot start the child run: " << child.error().text;
        return true;
    }
    // The pipe is drained before the wait: a child that filled it would block on writing and never
    // exit, and the wait would never return.
    if (run.stderr_text != nullptr) *run.stderr_text = read_to_end(child->take_stderr());
    const auto status = child->wait();
    if (!status) {
        ADD_FAILURE() << "cannot wait for the child run: " << status.error().text;
    } else {
        EXPECT_TRUE(status->success()) << "the child run of " << full_name << " failed (its output is above)";
    }
    return true;
}

bool process_exists(pid_t pid) {
    // Signal 0 delivers nothing and only checks the target. A failure such as EPERM still proves
    // that the process exists; ESRCH alone means there is none.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace quillon_linux::testing
