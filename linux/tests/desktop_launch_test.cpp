/*
 * Hands lists of launch commands to launch_desktop_app and checks what the started programs saw.
 * Fake programs are put in place first, then handed_to_child moves the rest of the body into a
 * child process with a chosen environment and working folder; where it returns true, the test
 * returns at once. Started programs run on their own after the launch call returns, so results are
 * read back by polling the fixture's run records or files the programs write. The last test feeds
 * expand_exec_line output straight into the launcher, to judge quoting by what real shells do with
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "linux/desktop_launch.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::FakeRun;
using testing::FakeSystemTest;

constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kExecutable = fs::perms::owner_all;

// Polls every 5 ms for up to 20 seconds. The condition is tested before the clock, so one that
// already holds returns true without sleeping.
template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file that does not exist yet reads as an empty string, which lets callers poll the size of an
// output file before its writer has created it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using DesktopLaunch = FakeSystemTest;

TEST_F(DesktopLaunch, ChildGetsNullInputUndoneImageAndItsOwnVariables) {
    install_fake("viewer");
    // Notes where its standard input comes from, then moves the note into place whole.
    write_file(bin / "stdin-probe",
               "#!/bin/sh\n/usr/bin/readlink /proc/$$/fd/0 >\"$1.part\" && /usr/bin/mv \"$1.part\" \"$1\"\n",
               kExecutable);
    // PATH starts with a folder below APPDIR, so the test can tell that entry apart from the
    // ordinary ones that must survive.
    if (handed_to_child({.env = {{"APPDIR", "/media/.mount_q"},
                                 {"APPIMAGE", "/home/u/Quillon.AppImage"},
                                 {"ARGV0", "Quillon"},
                                 {"OWD", "/home/u"},
                                 {"PATH", "/media/.mount_q/usr/bin:" + bin.native() + ":/usr/bin:/bin"},
                                 {"FAKE_ENV_VARS", "APPDIR APPIMAGE ARGV0 OWD PATH EXTRA"}}})) {
        return;
    }
    const fs::path note = root / "stdin-note";
    // OWD is both in the parent environment and given by the command. The expected value is
    // "/given", so a command's own variables must be applied after the inherited ones are cleaned
    // up.
    const std::vector<LaunchCommand> commands = {
        {"stdin-probe", {note.native()}, {}},
        {"viewer", {"/x/a b", "--flag"}, {{"EXTRA", "1"}, {"OWD", "/given"}}},
    };
    ASSERT_TRUE(launch_desktop_app(commands));

    // The two programs finish in no fixed order, so both results are awaited. The note appears by
    // a rename, so once it exists its text is complete.
    ASSERT_TRUE(eventually([&] { return fs::exists(note) && fake_runs().size() == 1; }));
    EXPECT_EQ(read_file(note), "/dev/null\n");
    const FakeRun run = fake_runs()[0];
    EXPECT_EQ(run.args, (std::vector<std::string>{"/x/a b", "--flag"}));
    // No value means the variable must be absent from the program's environment, not merely empty.
    // PATH loses just its entry below APPDIR, and the others keep their order.
    const std::map<std::string, std::optional<std::string>> env = {
        {"APPDIR", std::nullopt},
        {"APPIMAGE", std::nullopt},
        {"ARGV0", std::nullopt},
        {"OWD", "/given"},
        {"PATH", bin.native() + ":/usr/bin:/bin"},
        {"EXTRA", "1"},
    };
    EXPECT_EQ(run.env, env);
}

TEST_F(DesktopLaunch, StopsAtTheFirstCommandThatCannotStart) {
    install_fake("first");
    install_fake("third");
    if (handed_to_child()) return;

    const std::vector<LaunchCommand> commands = {
        {"first", {"1"}, {}},
        {"not-installed-anywhere", {}, {}},
        {"third", {"3"}, {}},
    };
    const auto result = launch_desktop_app(commands);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "No such file or directory (os error 2)");

    // The first command was already started when the second one failed, so its record still
    // arrives. The extra 200 ms gives a wrongly started third program time to show up before the
    // count is taken.
    ASSERT_TRUE(eventually([&] { return !fake_runs().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "first");
}

TEST(DesktopLaunchNothing, PerFileLineWithoutFilesHasNothingToRun) {
    const auto commands = expand_exec_line("viewer %f", {});
    EXPECT_TRUE(commands.empty());
    const auto result = launch_desktop_app(commands);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text, "nothing to run");
}

// Files whose names are shell code reach a shell script as their exact names, in every
// quoting state, and run nothing.
TEST_F(DesktopLaunch, ShellScriptsReadFileNamesLiterally) {
    install_fake("tool");
    if (handed_to_child({.working_dir = tmp})) return;

    const fs::path files_dir = root / "files";
    fs::create_directories(files_dir);
    // Between them the names hold both kinds of quotes, a backslash, a semicolon and both forms of
    // command substitution. Any name read as code would create a file called PWNED.
    const std::vector<fs::path> files = {files_dir / "a'b$(touch PWNED)\"c", files_dir / "x`touch PWNED`;y",
                                         files_dir / "$'\\' ;touch PWNED;'"};
    for (std::size_t i = 0; i < files.size(); ++i) write_file(files[i], "<" + std::to_string(i) + ">", kReadable);

    const std::string out = (root / "out").native();
    // The file code stands bare, in single quotes, in double quotes, inside $( ) and inside
    // backticks. The script is later wrapped in double quotes, so its own double quotes carry a
    // backslash for the Exec line as well as the C++ escape.
    const std::string scripts[] = {
        "cat %f >>" + out,
        "cat '%f' >>" + out,
        "cat \\\"%f\\\" >>" + out,
        "x=$(cat %f); printf %s \\\"$x\\\" >>" + out,
        "x=`cat %f`; printf %s \\\"$x\\\" >>" + out,
    };
    std::string expected;
    for (const char* shell : {"sh", "bash"}) {
        for (const std::string& script : scripts) {
            const std::string exec = std::string(shell) + " -c \"" + script + "\"";
            const auto commands = expand_exec_line(exec, files);
            ASSERT_EQ(commands.size(), files.size()) << exec;
            ASSERT_TRUE(launch_desktop_app(commands)) << exec;
            // Waited for one by one, so the output keeps the order of the files.
            for (std::size_t i = 0; i < files.size(); ++i) expected += "<" + std::to_string(i) + ">";
            // The output file grows across all scripts and both shells. Each line adds three files
            // of three bytes, so the awaited size rises by 9 per round and ends at 90.
            ASSERT_TRUE(eventually([&] { return read_file(out).size() >= expected.size(); }))
                << exec << " gave " << read_file(out);
        }
    }
    // The order among one line's files is not fixed; every file was read under its name.
    std::string got = read_file(out);
    // Sorting the single characters compares how often each one occurs, whatever order the files
    // were read in.
    std::ranges::sort(got);
    std::ranges::sort(expected);
    EXPECT_EQ(got, expected);
    // A relative touch lands in the working folder, which the handoff set to tmp; the folder of
    // the files is checked as well.
    EXPECT_FALSE(fs::exists(tmp / "PWNED"));
    EXPECT_FALSE(fs::exists(files_dir / "PWNED"));

    // No shell reads a plain argument: the path goes in as it is.
    ASSERT_TRUE(launch_desktop_app(expand_exec_line("tool --file=%f", std::span(files).first(1))));
    // The scripts above ran cat and not the fake tool, so this launch leaves the first record.
    ASSERT_TRUE(eventually([&] { return fake_runs().size() == 1; }));
    EXPECT_EQ(fake_runs()[0].args, std::vector<std::string>{"--file=" + files[0].native()});
}

}  // namespace
}  // namespace quillon_linux
