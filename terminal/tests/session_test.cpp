/*
 * Checks which shell a terminal session starts, with what environment, and how the session behaves
 * until that shell has ended. The ShellCommand tests look at the computed command without starting
 * anything. The SessionTest tests drive a real shell: the outer run hands the body over with the
 * variables of a ChildRun, and the inner run types commands and polls the screen, files or /proc,
 * since output arrives at its own pace. Screen checks look for text that the echoed command line
 * doesn't contain, so the echo can't satisfy them.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "linux/exec.h"
#include "session_support.h"
#include "terminal/screen.h"
#include "terminal/session.h"

namespace quillon::terminal::testing {
namespace {

using quillon_linux::EnvChange;
using quillon_linux::EnvironmentView;
using quillon_linux::testing::ChildRun;
using quillon_linux::testing::process_exists;

using Env = std::map<std::string, std::string>;

// Splits at the first '=', so "A=b=c" gives A the value "b=c". An entry without '=' becomes its
// own value, because npos + 1 wraps to 0; a repeated name keeps its last value.
Env parse_env(const std::vector<std::string>& entries) {
    Env env;
    for (const std::string& e : entries) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    return env;
}

// An environment block built from a map.
class Block {
public:
    explicit Block(const Env& env) {
        for (const auto& [name, value] : env) entries_.push_back(name + "=" + value);
        // Taken only once entries_ is complete: a growing vector moves its strings, and the
        // characters of a short string move with it, so earlier pointers would dangle.
        for (const std::string& e : entries_) pointers_.push_back(e.c_str());
        pointers_.push_back(nullptr);
    }
    EnvironmentView view() const { return EnvironmentView(pointers_.data()); }

private:
    std::vector<std::string> entries_;
    std::vector<const char*> pointers_;
};

// A dead process that its parent hasn't collected still has an id, so a zombie is recognised by
// its state letter and counts as not running. The letter follows the last ')', as the name may
// hold one itself: "7 (a) b) S 1" gives S.
bool is_running(pid_t pid) {
    if (!process_exists(pid)) return false;
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The shell a user without a usable SHELL gets: the account's, else /bin/sh.
std::string account_shell() {
    std::istringstream lines(read_file("/etc/passwd"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
        // getline yields no field after a final ':', so an account with a blank shell has six
        // fields and is passed over, which ends in /bin/sh below.
        if (fields.size() >= 7 && fields[2] == std::to_string(::getuid())) {
            return ::access(fields[6].c_str(), X_OK) == 0 ? fields[6] : "/bin/sh";
        }
    }
    return "/bin/sh";
}

// The whole environment is compared, so a variable dropped or added besides the three terminal
// ones fails too. The leading '-' in argv0 is what makes a shell act as a login shell.
TEST(ShellCommand, StartsALoginShellWithTheTerminalVariables) {
    const fs::path folder = fs::temp_directory_path();
    const Env base = {{"SHELL", "/bin/sh"}, {"TERM", "dumb"},    {"COLORTERM", "24bit"},    {"TERM_PROGRAM", "Other"},
                      {"HOME", "/"},        {"KEPT", "a value"}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}};
    const Block block(base);
    const auto command = shell_command(folder, block.view());
    EXPECT_EQ(command.program, "/bin/sh");
    EXPECT_EQ(command.argv0, "-sh");
    EXPECT_TRUE(command.args.empty());
    EXPECT_EQ(command.working_dir, folder);
    Env expected = base;
    expected["TERM"] = "xterm-256color";
    expected["COLORTERM"] = "truecolor";
    expected["TERM_PROGRAM"] = "Quillon";
    EXPECT_EQ(parse_env(child_environment(command, block.view())), expected);

    EXPECT_EQ(shell_command(folder / "missing", block.view()).working_dir, fs::path("/"));
}

TEST(ShellCommand, FallsBackToTheAccountShell) {
    const std::string fallback = account_shell();
    // A path that doesn't exist, a bare name and a file without execute permission are all refused
    // as SHELL; the fallback then supplies both the program and its login name.
    for (const char* shell : {"/nonexistent/shell", "sh", "/etc/passwd", ""}) {
        const Block block({{"SHELL", shell}, {"HOME", "/h"}});
        const auto command = shell_command("/", block.view());
        EXPECT_EQ(command.program, fallback) << shell;
        EXPECT_EQ(command.argv0, "-" + fs::path(fallback).filename().native()) << shell;
    }
}

// Under an AppImage the shell gets the user's own environment back, as every program
// started for the user does.
TEST(ShellCommand, UndoesTheAppImageEnvironment) {
    // Entries under APPDIR leave the two search lists and the others stay, so
    // "/tmp/.mount_q/usr/lib:/opt/lib" becomes "/opt/lib".
    const Block block({{"SHELL", "/bin/sh"},
                       {"APPDIR", "/tmp/.mount_q"},
                       {"APPIMAGE", "/home/u/Quillon.AppImage"},
                       {"PATH", "/tmp/.mount_q/usr/bin:/usr/bin"},
                       {"LD_LIBRARY_PATH", "/tmp/.mount_q/usr/lib:/opt/lib"},
                       {"HOME", "/h"}});
    const Env env = parse_env(child_environment(shell_command("/", block.view()), block.view()));
    EXPECT_FALSE(env.contains("APPDIR"));
    EXPECT_FALSE(env.contains("APPIMAGE"));
    EXPECT_EQ(env.at("PATH"), "/usr/bin");
    EXPECT_EQ(env.at("LD_LIBRARY_PATH"), "/opt/lib");
    EXPECT_EQ(env.at("TERM"), "xterm-256color");
}

TEST_F(SessionTest, RunsTheLoginShellWithTheTerminalVariables) {
    // The outer run starts one inner run per shell, with variables that the session must replace
    // (TERM), remove (APPDIR) or keep (QUILLON_TEST_KEPT), and returns before the checks.
    if (!in_child()) {
        const fs::path image = root / "image";
        std::vector<std::string> shells = {"/bin/sh"};
        if (::access("/bin/bash", X_OK) == 0) shells.push_back("/bin/bash");
        for (const std::string& shell : shells) {
            handed_to_child(ChildRun{.env = {{"SHELL", shell},
                                             {"TERM", "dumb"},
                                             {"COLORTERM", "no"},
                                             {"TERM_PROGRAM", "Other"},
                                             {"QUILLON_TEST_KEPT", "kept  value"},
                                             {"APPDIR", image.native()},
                                             {"APPIMAGE", (root / "Quillon.AppImage").native()},
                                             {"LD_LIBRARY_PATH", (image / "usr/lib").native() + ":/opt/lib"}}});
        }
        return;
    }
    const std::string shell_name = fs::path(std::getenv("SHELL")).filename().native();
    auto session = start(tmp);
    ASSERT_TRUE(session);
    // env writes to a temporary name that mv then renames, so env.txt appears only when complete
    // and the wait for it can't lead to reading half a file.
    type(*session, "echo \"zero:$0\"; env > \"$HOME/env.tmp\"; mv \"$HOME/env.tmp\" \"$HOME/env.txt\"\r");
    // The echo shows the literal $0, so "zero:-sh" can come only from the shell's own output.
    ASSERT_TRUE(eventually([&] { return shows(*session, "zero:-" + shell_name); })) << screen_text(*session);
    ASSERT_TRUE(eventually([&] { return fs::exists(home / "env.txt"); })) << screen_text(*session);

    std::vector<std::string> lines;
    std::istringstream text(read_file(home / "env.txt"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    const Env env = parse_env(lines);
    EXPECT_EQ(env.at("TERM"), "xterm-256color");
    EXPECT_EQ(env.at("COLORTERM"), "truecolor");
    EXPECT_EQ(env.at("TERM_PROGRAM"), "Quillon");
    EXPECT_EQ(env.at("QUILLON_TEST_KEPT"), "kept  value");
    EXPECT_EQ(env.at("HOME"), home.native());
    EXPECT_FALSE(env.contains("APPDIR"));
    EXPECT_FALSE(env.contains("APPIMAGE"));
    EXPECT_EQ(env.at("LD_LIBRARY_PATH"), "/opt/lib");
}

TEST_F(SessionTest, FollowsTheShellsFolder) {
    if (!in_child()) {
        fs::create_directories(tmp / "My Files");
        handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}});
        return;
    }
    auto session = start(tmp / "My Files");
    ASSERT_TRUE(session);
    EXPECT_EQ(session_cwd(*session), fs::canonical(tmp / "My Files"));
    auto elsewhere = start(tmp / "missing");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(session_cwd(*elsewhere), fs::canonical(home)) << "a missing folder starts in HOME";

    type(*session, "cd ..\r");
    ASSERT_TRUE(eventually([&] { return session_cwd(*session) == fs::canonical(tmp); }));

    // The pseudo-terminal takes the size the view fits.
    TerminalGeometry view;
    ASSERT_TRUE(resize_terminal(view, *session, 0, 0, 824, 140));
    // stty prints rows before columns, so the area of 824 by 140 is expected to fit 7 lines of 100
    // columns.
    type(*session, "stty size\r");
    ASSERT_TRUE(eventually([&] { return shows(*session, "\n7 100\n"); })) << screen_text(*session);
}

TEST_F(SessionTest, FallsBackToTheLastFolderReport) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    // The second argument moves the lookup of process entries to a place that has none, so only
    // the shell's reports can tell the folder.
    auto session = start(tmp, root / "no-proc");
    ASSERT_TRUE(session);
    EXPECT_EQ(session_cwd(*session), std::nullopt) << "no /proc entry and no report yet";
    ASSERT_TRUE(eventually([&] { return at_prompt(*session); })) << screen_text(*session);

    // printf turns %% into %, so the terminal receives My%20Files and has to decode the space; the
    // host isn't part of the result.
    type(*session, "printf 'a\\033]7;file://host/srv/My%%20Files\\007b\\n'\r");
    ASSERT_TRUE(eventually([&] { return session_cwd(*session) == fs::path("/srv/My Files"); }));
    // The report reached the emulator whole: nothing of it is shown.
    ASSERT_TRUE(eventually([&] { return shows(*session, "\nab\n"); })) << screen_text(*session);

    // %zz is no valid escape and the title sequence carries no folder, so neither may replace the
    // last good report. Once "done" shows, both have been handled, and the folder can be checked
    // without waiting.
    type(*session, "printf '\\033]7;file:///bad%%zz\\007\\033]0;title\\007done\\n'\r");
    ASSERT_TRUE(eventually([&] { return shows(*session, "\ndone\n"); })) << screen_text(*session);
    EXPECT_EQ(session_cwd(*session), fs::path("/srv/My Files"));
}

TEST_F(SessionTest, AnswersQueriesAfterTheirBlock) {
    // Raw mode without echo lets cat receive the reply at once, with no newline to wait for. The x
    // moves the cursor before the query, so row 1, column 2 is expected; an answer worked out
    // ahead of the x would say column 1.
    const fs::path shell =
        install_script("asker", "stty raw -echo\nprintf 'x\\033[6n'\nexec cat > \"$HOME/answers\"\n");
    if (handed_to_child(ChildRun{.env = {{"SHELL", shell.native()}}})) return;
    auto session = start(tmp);
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return read_file(home / "answers") == "\x1b[1;2R"; })) << read_file(home / "answers");
}

TEST_F(SessionTest, WakesOncePerDrawnFrame) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    auto session = start(tmp);
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return at_prompt(*session); })) << screen_text(*session);
    EXPECT_EQ(*wakes, 1);

    type(*session, "seq 1 3000; echo fin$((1+1))\r");
    ASSERT_TRUE(eventually([&] { return shows(*session, "\nfin2\n"); }));
    EXPECT_EQ(*wakes, 1) << "output nobody drew asks for no second redraw";
    EXPECT_TRUE(session_has_new_output(*session));

    // Plays the owner drawing a frame: it clears the new-output mark and lets the next output wake
    // again.
    acknowledge_wake(*session);
    EXPECT_FALSE(session_has_new_output(*session));
    EXPECT_FALSE(session_has_exited(*session));
    type(*session, "exit\r");
    ASSERT_TRUE(eventually([&] { return session_has_exited(*session); }));
    // One wake for the echoed line after the drawn frame, one for the end.
    ASSERT_TRUE(eventually([&] { return *wakes == 3; })) << *wakes;
    EXPECT_FALSE(session_is_busy(*session));
}

TEST_F(SessionTest, TheEndWakesEvenWhileOutputWaitsToBeDrawn) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    auto session = start(tmp);
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return at_prompt(*session); })) << screen_text(*session);
    ASSERT_EQ(*wakes, 1) << "the prompt's wake, never drawn";
    // Nothing was acknowledged, so the echo of this line adds no wake and the second one stems
    // from the shell's end.
    type(*session, "exit\r");
    ASSERT_TRUE(eventually([&] { return session_has_exited(*session); }));
    ASSERT_TRUE(eventually([&] { return *wakes == 2; })) << "the owner hears of the end";
}

TEST_F(SessionTest, IsBusyWhileAProgramRunsAndHangsUpAtTheEnd) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    auto session = start(tmp);
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return at_prompt(*session); })) << screen_text(*session);
    EXPECT_FALSE(session_is_busy(*session));
    type(*session, "sleep 100\r");
    ASSERT_TRUE(eventually([&] { return session_is_busy(*session); }));
    type(*session, "\x03");
    ASSERT_TRUE(eventually([&] { return !session_is_busy(*session); }));

    // The single quotes leave $$ to the inner sh, so the file holds that shell's process id, and
    // exec makes sleep take over the same id.
    type(*session, "sh -c 'echo $$ > \"$HOME/job.tmp\"; mv \"$HOME/job.tmp\" \"$HOME/job.pid\"; exec sleep 100'\r");
    ASSERT_TRUE(eventually([&] { return fs::exists(home / "job.pid") && session_is_busy(*session); }));
    const pid_t job = std::stoi(read_file(home / "job.pid"));
    const pid_t shell = static_cast<pid_t>(*session->shell_pid());
    ASSERT_TRUE(is_running(job));
    // The shell must be gone as soon as this returns. The job is no child of this process, so its
    // end is awaited instead.
    session.reset();
    EXPECT_FALSE(process_exists(shell)) << "the shell is reaped";
    ASSERT_TRUE(eventually([&] { return !is_running(job); })) << "the foreground job is hung up";
}

// Whether `sleep` leads the foreground group of the shell's terminal: only then has the
// command set its interrupt back from the shell's own handler, so a Ctrl+C reaches it.
bool sleep_holds_terminal(const TerminalSession& session) {
    const std::optional<std::uint32_t> shell = session.shell_pid();
    if (!shell) return false;
    // "pid (comm) state ppid pgrp session tty_nr tpgid ...": comm may hold spaces.
    const std::string stat = read_file("/proc/" + std::to_string(*shell) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0, pgrp = 0, sid = 0, tty = 0, foreground = 0;
    if (!(rest >> state >> ppid >> pgrp >> sid >> tty >> foreground) || foreground <= 0) return false;
    // A process group's id is the process id of its leader, so the group can be looked up like a
    // process; the kernel ends the name with a newline.
    return read_file("/proc/" + std::to_string(foreground) + "/comm") == "sleep\n";
}

TEST_F(SessionTest, CtrlCEndsACommandWhenTheProgramItselfIgnoresInterrupts) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    // A program a script starts in the background ignores interrupts from its start; the
    // shell of its terminal must not inherit that.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // Must come before start: an ignored signal stays ignored through fork and exec, so unless the
    // session resets it, the shell and then sleep would inherit it and Ctrl+C would do nothing.
    ASSERT_EQ(::sigaction(SIGINT, &ignore, nullptr), 0);
    auto session = start(tmp);
    ASSERT_TRUE(session);
    ASSERT_TRUE(eventually([&] { return at_prompt(*session); })) << screen_text(*session);
    type(*session, "sleep 100\r");
    ASSERT_TRUE(eventually([&] { return session_is_busy(*session) && sleep_holds_terminal(*session); }));
    type(*session, "\x03");
    EXPECT_TRUE(eventually([&] { return !session_is_busy(*session); })) << screen_text(*session);
}

TEST_F(SessionTest, EndsAnExitedSession) {
    if (handed_to_child(ChildRun{.env = {{"SHELL", "/bin/sh"}}})) return;
    auto session = start(tmp);
    ASSERT_TRUE(session);
    type(*session, "exit\r");
    ASSERT_TRUE(eventually([&] { return session_has_exited(*session); }));
    EXPECT_FALSE(session_is_busy(*session));
    const pid_t shell = static_cast<pid_t>(*session->shell_pid());
    (void)session_write(*session, "late\r");  // may fail once the shell is gone, and nothing more
    session.reset();
    EXPECT_FALSE(process_exists(shell));
}

}  // namespace
}  // namespace quillon::terminal::testing
