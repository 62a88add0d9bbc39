/*
 * Starts real programs through spawn and checks what the child sees, how its end is reported and
 * how it is reaped. Most tests install a fake program that records its run in a log, which
 * fake_runs reads back once the child has ended. Others look at /proc, a pseudo-terminal or the
 * returned error. Conditions that come true at an unknown moment are polled through `eventually`
 * instead of being checked once.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "linux/exec.h"
#include "linux/process.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystemTest;
using testing::process_exists;

constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;

// Waits (at most a generous while, never on the happy path) until `done` holds.
template <typename Done>
bool eventually(Done done) {
    // The steady clock keeps the limit correct when the system time is changed during a test.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The fakes find the log through FAKE_LOG in the command's environment, so a test that builds its
// Command by hand must set it before it can read fake_runs.
class Spawn : public FakeSystemTest {
protected:
    // A command for the fake program installed as `name` that records into the log.
    Command fake(std::string_view name) {
        Command command(install_fake(name).native());
        command.set_env("FAKE_LOG", log.native());
        return command;
    }
};

TEST_F(Spawn, PassesArgumentsFolderAndEnvironment) {
    const fs::path work = tmp / "work folder";
    fs::create_directories(work);
    Command command = fake("recorder");
    // An empty argument and a byte that is not valid UTF-8 must arrive unchanged, as must the
    // space, which shows that no shell splits the arguments.
    command.args = {"plain", "with space", "", "caf\xE9", "--flag=1"};
    command.working_dir = work;
    // FAKE_ENV_VARS names the variables the fake records. HOME is asked for as well, so that its
    // removal shows as nullopt in the log.
    command.set_env("FAKE_ENV_VARS", "ADDED HOME").set_env("ADDED", "yes").remove_env("HOME");
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    // The log is complete only after the child has ended, so the wait comes before fake_runs.
    const auto status = child->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, (ExitStatus{.code = 0, .signal = std::nullopt}));

    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "recorder");
    EXPECT_EQ(runs[0].pid, child->pid());
    // The child reports its folder with links resolved, so the expected path is made canonical
    // too.
    EXPECT_EQ(runs[0].cwd, fs::canonical(work).native());
    EXPECT_EQ(runs[0].args, command.args);
    EXPECT_EQ(runs[0].env.at("ADDED"), "yes");
    EXPECT_EQ(runs[0].env.at("HOME"), std::nullopt);
}

TEST_F(Spawn, PipesStreamsAndReportsTheEnd) {
    Command command = fake("talker");
    command.set_env("FAKE_STDOUT", "out\n").set_env("FAKE_STDERR", "err\n").set_env("FAKE_EXIT", "7");
    command.in = Stdio::Null;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    // A stream that was not piped has no descriptor to hand out.
    EXPECT_FALSE(child->take_stdin());
    // Reading one stream to its end before the other works because the fake writes just 4 bytes to
    // each. With more than a pipe holds on standard error, the child would block and standard
    // output would never end.
    EXPECT_EQ(read_to_end(child->take_stdout()), "out\n");
    EXPECT_EQ(read_to_end(child->take_stderr()), "err\n");
    EXPECT_EQ(child->wait(), (ExitStatus{.code = 7, .signal = std::nullopt}));
}

TEST_F(Spawn, StartsAProcessGroupAndKills) {
    Command command = fake("sleeper");
    command.set_env("FAKE_SLEEP", "1000");
    command.new_process_group = true;
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    // Checked without waiting, so the group must already exist when spawn returns.
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    const auto running = child->try_wait();
    // Two layers: the outer value says that the query worked, the empty inner one that the child
    // is still running.
    ASSERT_TRUE(running);
    EXPECT_FALSE(running->has_value());
    ASSERT_TRUE(child->kill());
    // Death by a signal leaves the exit code empty; the two fields are not filled together.
    EXPECT_EQ(child->wait(), (ExitStatus{.code = std::nullopt, .signal = SIGKILL}));
    EXPECT_FALSE(process_exists(child->pid()));
    EXPECT_TRUE(child->kill()) << "killing a reaped child does nothing";
}

// A login shell on a terminal: its own argument zero, a session it leads, and the terminal
// as its standard streams and controlling terminal.
TEST_F(Spawn, StartsASessionOnATerminal) {
    // O_NOCTTY keeps the test process from taking this terminal as its own, and O_CLOEXEC keeps
    // the master side out of the started shell.
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master);
    // The other side of the terminal can be opened only after grantpt and unlockpt have succeeded.
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master.get(), name, sizeof name), 0);
    struct stat terminal_stat {};
    // The device number is compared later with the controlling terminal that /proc reports for the
    // shell.
    ASSERT_EQ(::stat(name, &terminal_stat), 0);

    Command command("/bin/sh");
    command.argv0 = "-login-name";
    // Said once the login profile has run: its commands run with their streams briefly
    // sent elsewhere, so the streams are looked at only after it.
    command.args = {"-c", "echo ready; read line"};
    command.new_session = true;
    command.new_process_group = true;  // implied; must not make the start fail
    command.terminal = name;
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    const pid_t pid = child->pid();

    // The parent goes on while exec is still setting up the new program's arguments.
    const std::string expected_cmdline("-login-name\0-c\0echo ready; read line\0", 37);
    std::string cmdline;
    // /proc separates arguments with zero bytes, so the expected text has an explicit length: 12
    // for the name, 3 for "-c" and 22 for the script, each with its zero, make 37.
    ASSERT_TRUE(eventually([&] {
        std::ifstream cmdline_file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        cmdline.assign(std::istreambuf_iterator<char>(cmdline_file), {});
        return cmdline == expected_cmdline;
    })) << cmdline;
    // Fields after the command name: state ppid pgrp session tty_nr tpgid.
    ASSERT_TRUE(eventually([&] {
        std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
        // The command name stands in parentheses and may itself contain spaces or a parenthesis,
        // so the fields are counted from the last ")" plus the space after it.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string state;
        long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
        fields >> state >> ppid >> pgrp >> session >> tty >> tpgid;
        // pgrp and session equal to the pid make the shell the leader of both, and tpgid equal to
        // it puts its group in the terminal's foreground.
        return pgrp == pid && session == pid && tty == static_cast<long>(terminal_stat.st_rdev) && tpgid == pid;
    }));
    std::string said;
    ASSERT_TRUE(eventually([&] {
        pollfd ready{master.get(), POLLIN, 0};
        char buffer[256];
        // A zero timeout keeps the read from blocking, which would stop `eventually` from ever
        // reaching its limit.
        if (::poll(&ready, 1, 0) == 1) {
            const ssize_t n = ::read(master.get(), buffer, sizeof buffer);
            // Output may come in pieces, so it is collected across calls before "ready" is
            // searched for.
            if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        }
        return said.find("ready") != std::string::npos;
    })) << said;
    // The shell is still waiting in `read line` here, so its /proc entries exist.
    for (int fd = 0; fd < 3; ++fd) {
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)), fs::path(name));
    }
    // The newline completes `read line`, after which the shell ends by itself with status 0.
    ASSERT_EQ(::write(master.get(), "\n", 1), 1);
    EXPECT_EQ(child->wait(), (ExitStatus{.code = 0, .signal = std::nullopt}));
}

// A bare name is looked up in the parent along the child's absolute PATH entries, so a
// program planted in the browsed folder, the parent's or the child's working folder, is
// never found through "." or "".
TEST_F(Spawn, LooksUpBareNamesOnlyAlongAbsolutePathEntries) {
    const fs::path browsed = tmp / "browsed";
    install_fake("installed");
    // The files are prepared once, before the handover, because the child process starts inside
    // `browsed` and needs that folder to exist.
    if (!in_child()) {
        fs::create_directories(browsed);
        write_file(browsed / "planted", "#!/bin/sh\nexit 0\n", kExecutable);
        write_file(bin / "unrunnable", "#!/bin/sh\nexit 0\n", fs::perms::owner_read | fs::perms::owner_write);
    }
    if (handed_to_child({.working_dir = browsed})) return;

    // Each value is followed by ":" and the bin folder, so "" becomes a leading empty entry, which
    // shells commonly read as the current folder. `planted` is not in bin, hence ENOENT is
    // expected every time.
    for (const std::string path : {".", "", ":.:", "../browsed"}) {
        Command command("planted");
        command.working_dir = browsed;
        command.set_env("PATH", path + ":" + bin.native());
        const auto child = spawn(command);
        ASSERT_FALSE(child) << "PATH=" << path;
        EXPECT_EQ(child.error(), (SystemError::from_errno(ENOENT)));
    }

    Command installed("installed");
    // The relative entry is skipped, not treated as an error, and the search goes on to bin.
    installed.set_env("PATH", ".:" + bin.native()).set_env("FAKE_LOG", log.native());
    installed.working_dir = browsed;
    auto child = spawn(installed);
    ASSERT_TRUE(child) << child.error().text;
    EXPECT_TRUE(child->wait()->success());
    ASSERT_EQ(fake_runs().size(), 1u);
    EXPECT_EQ(fake_runs()[0].cwd, fs::canonical(browsed).native());

    Command unrunnable("unrunnable");
    unrunnable.set_env("PATH", bin.native());
    // A file that is found but lacks the execute permission is reported differently from one that
    // is not found.
    EXPECT_EQ(spawn(unrunnable).error().kind, ErrorKind::PermissionDenied);

    // Without PATH the child gets the system's default search list.
    Command no_path("true");
    no_path.remove_env("PATH");
    auto default_search = spawn(no_path);
    ASSERT_TRUE(default_search) << default_search.error().text;
    EXPECT_TRUE(default_search->wait()->success());
}

TEST_F(Spawn, RunsAnExplicitRelativePathFromTheWorkingFolder) {
    install_fake("tool");
    Command command("./tool");
    command.working_dir = bin;
    command.set_env("FAKE_LOG", log.native());
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    EXPECT_TRUE(child->wait()->success());
    EXPECT_EQ(fake_runs().size(), 1u);

    // The same relative path fails from another folder. A missing working folder and an empty
    // program name also come back as NotFound.
    command.working_dir = tmp;
    EXPECT_EQ(spawn(command).error().kind, ErrorKind::NotFound);
    command.working_dir = tmp / "missing";
    EXPECT_EQ(spawn(command).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(spawn(Command("")).error().kind, ErrorKind::NotFound);
}

TEST_F(Spawn, ReapsADroppedChild) {
    pid_t pid = 0;
    {
        // The Child goes out of scope without a wait, so only its pid is kept for checking that
        // the process disappears.
        auto child = spawn(fake("quick"));
        ASSERT_TRUE(child) << child.error().text;
        pid = child->pid();
    }
    ASSERT_TRUE(eventually([&] { return !process_exists(pid); }));

    auto child = spawn(fake("handed"));
    ASSERT_TRUE(child) << child.error().text;
    pid = child->pid();
    // Ownership moves into the call; `child` must not be used afterwards.
    reap_in_background(std::move(*child));
    ASSERT_TRUE(eventually([&] { return !process_exists(pid); }));
}

SystemError busy() {
    return SystemError::from_errno(ETXTBSY);
}

TEST_F(Spawn, RetriesWhileTheExecutableIsBusy) {
    struct Case {
        const char* what;
        int failures;       // starts that fail before one succeeds; -1: all fail
        SystemError error;  // the error of a failing start
        int expected_starts;
        bool started;
    };
    // Three failures and a success make 4 starts. A program that stays busy gets 21, the first try
    // and 20 more, while an error other than ETXTBSY ends the tries after one.
    const Case cases[] = {
        {"busy three times, then free", 3, busy(), 4, true},
        {"always busy", -1, busy(), 21, false},
        {"another error", -1, SystemError::from_errno(EACCES), 1, false},
    };
    const Command command(install_fake("retried").native());
    for (const Case& c : cases) {
        int starts = 0;
        const auto result = spawn_retrying_busy(command, [&](const Command& cmd) -> std::expected<Child, SystemError> {
            ++starts;
            // With `failures` at 3, starts 1 to 3 return the error and start 4 runs the real
            // program.
            if (c.failures < 0 || starts <= c.failures) return std::unexpected(c.error);
            return spawn(cmd);
        });
        EXPECT_EQ(starts, c.expected_starts) << c.what;
        EXPECT_EQ(result.has_value(), c.started) << c.what;
        if (!result) {
            EXPECT_EQ(result.error(), c.error) << c.what;
        }
    }
}

TEST_F(Spawn, ReportsARealBusyExecutable) {
    const fs::path program = install_fake("held");
    // Linux refuses to execute a file that is open for writing, so the writer must stay open until
    // the call has returned.
    std::ofstream writer(program, std::ios::app);
    ASSERT_TRUE(writer.is_open());
    const auto result = spawn_retrying_busy(Command(program.native()));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (SystemError::from_errno(ETXTBSY)));
}

}  // namespace
}  // namespace quillon_linux
