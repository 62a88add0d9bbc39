/*
 * Sends open requests for terminals, editors, xdg-open, running a file and revealing one through
 * run_exec_request, and checks which program starts, with what arguments and in which folder. The
 * process tests install fake programs, enter a child process whose PATH is narrowed to them, issue
 * the request there and poll the shared run log until the record arrives. Failures are compared by
 * their exact text. Tests of the terminal table and of the status texts need no processes and call
 * the functions directly.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/log.h"
#include "env_block.h"
#include "linux/exec_requests.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillon::log::Level;
using quillon::log::ScopedLogCapture;
using testing::EnvBlock;
using testing::FakeRun;
using testing::FakeSystemTest;

constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
// Has no execute bit for anyone, so a file written with it cannot be started until its mode
// changes.
constexpr auto kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// Only the fixture's programs: no installer folders, no system PATH.
const ExecRequestSeams kNarrow = {.xdg_open_watch = kXdgOpenWatch, .fixed_dirs = {}};

// Lets a braced list stand inside an EXPECT_EQ: the call's parentheses keep the macro from
// splitting it at the commas.
std::vector<std::string> strings(std::initializer_list<std::string> list) {
    return list;
}

// Tells where a running process's stream leads. If the process is already gone the result is empty
// instead of an exception, so the process must still be alive for the comparison to hold.
std::string link_of(pid_t pid, int fd) {
    std::error_code ec;
    return fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / std::to_string(fd), ec).native();
}

class ExecRequests : public FakeSystemTest {
protected:
    // The starts recorded so far, once there are at least `count`.
    std::vector<FakeRun> runs_when(std::size_t count) const {
        // After 20 seconds it returns whatever has been recorded, possibly fewer than asked for.
        // Callers therefore check the size before they index into the result.
        const auto give_up = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            auto runs = fake_runs();
            if (runs.size() >= count || std::chrono::steady_clock::now() > give_up) return runs;
            std::this_thread::sleep_for(5ms);
        }
    }

    // A child whose PATH holds only the fixture's programs.
    bool in_narrow_child(std::vector<EnvChange> env = {}, std::optional<fs::path> working_dir = {}) {
        // TERMINAL is listed without a value so that a setting of the person running the tests
        // does not choose the terminal. The test's own entries follow these two. As with
        // handed_to_child, a true result means the calling test must return at once.
        env.insert(env.begin(), {{"PATH", bin.native()}, {"TERMINAL", std::nullopt}});
        return handed_to_child({.env = std::move(env), .working_dir = std::move(working_dir)});
    }

    // Creates missing parents too and accepts a folder that already exists.
    fs::path make_folder(const fs::path& relative) {
        const fs::path folder = tmp / relative;
        fs::create_directories(folder);
        return folder;
    }
};

// A value without a row, such as 15, falls back to the id and label of the default entry instead
// of failing.
TEST(TerminalTable, IdsAndLabels) {
    EXPECT_EQ(terminal_app_id(TerminalApp::Default), "default");
    EXPECT_EQ(terminal_app_id(static_cast<TerminalApp>(15)), "default");
    EXPECT_EQ(terminal_app_id(TerminalApp::Console), "console");
    EXPECT_EQ(terminal_app_label(static_cast<TerminalApp>(7)), "GNOME Terminal");
    EXPECT_EQ(terminal_app_label(TerminalApp::Ghostty), "Ghostty");
    EXPECT_EQ(terminal_app_label(static_cast<TerminalApp>(15)), "Default");
    // Every value 1 to 14 has exactly one row.
    for (int value = 1; value <= 14; ++value) {
        const TerminalAppInfo* row = terminal_app_info(static_cast<TerminalApp>(value));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(static_cast<int>(row->value), value);
    }
}

// The last path component of TERMINAL is matched exactly against the program names of the table.
// "/x/konsole" is therefore known, while "Konsole" with a capital, a path ending in a slash and
// the id "console" are not, and these get no folder option. Separate passes option and folder as
// two arguments, Joined as one with an equals sign.
TEST(TerminalTable, TerminalVariableChoosesTheWayToPassTheFolder) {
    struct Case {
        std::string terminal;
        WorkdirArg::Form form;
        std::string_view option;
    };
    const Case cases[] = {
        {"/x/konsole", WorkdirArg::Form::Separate, "--workdir"},
        {"alacritty", WorkdirArg::Form::Separate, "--working-directory"},
        {"/opt/com.mitchellh.ghostty", WorkdirArg::Form::Joined, "--working-directory"},
        {"/usr/bin/console", WorkdirArg::Form::None, ""},  // the id, not the program "kgx"
        {"/usr/bin/Konsole", WorkdirArg::Form::None, ""},
        {"/usr/bin/kitty/", WorkdirArg::Form::None, ""},
    };
    for (const Case& c : cases) {
        const EnvBlock env{{"TERMINAL", c.terminal}};
        const auto candidates = auto_terminal_candidates(env.view());
        // The variable's program takes index 0 ahead of the 17 built-in candidates, which makes
        // 18. It is listed even when the table does not know it.
        ASSERT_EQ(candidates.size(), 18u) << c.terminal;
        EXPECT_EQ(candidates[0].program, c.terminal);
        EXPECT_EQ(candidates[0].workdir.form, c.form) << c.terminal;
        EXPECT_EQ(candidates[0].workdir.option, c.option) << c.terminal;
        EXPECT_EQ(candidates[1].program, "xdg-terminal-exec");
        EXPECT_EQ(candidates[2].program, "x-terminal-emulator");
        EXPECT_EQ(candidates[3].program, "kitty");
        EXPECT_EQ(candidates[7].program, "com.mitchellh.ghostty");
    }
    // An empty variable counts as unset and adds no candidate, so the 17 built-in ones remain.
    const EnvBlock empty{{"TERMINAL", ""}};
    EXPECT_EQ(auto_terminal_candidates(empty.view()).size(), 17u);
}

TEST_F(ExecRequests, InstalledTerminalsFollowTheTable) {
    install_fake("kitty");
    install_fake("ghostty");
    install_fake("xterm");
    // An empty folder as PATH, and further down no PATH at all, both leave just the default entry,
    // which is listed even when nothing is installed.
    const fs::path empty = make_folder("empty");
    const EnvBlock with{{"PATH", bin.native()}, {"HOME", home.native()}};
    EXPECT_EQ(installed_terminals(with.view(), {}),
              (std::vector{TerminalApp::Default, TerminalApp::Kitty, TerminalApp::Ghostty, TerminalApp::Xterm}));
    const EnvBlock without{{"PATH", empty.native()}, {"HOME", home.native()}};
    EXPECT_EQ(installed_terminals(without.view(), {}), std::vector{TerminalApp::Default});
    const EnvBlock no_path{{"HOME", home.native()}};
    EXPECT_EQ(installed_terminals(no_path.view(), {}), std::vector{TerminalApp::Default});
    // The user's own program folder counts too.
    fs::create_directories(home / ".local/bin");
    // The copy is found by its file name, so the xterm fake counts as foot here. PATH still points
    // to the empty folder, so the entry can come only from .local/bin below HOME.
    fs::copy_file(bin / "xterm", home / ".local/bin/foot", fs::copy_options::overwrite_existing);
    EXPECT_EQ(installed_terminals(without.view(), {}), (std::vector{TerminalApp::Default, TerminalApp::Foot}));
}

TEST_F(ExecRequests, ChosenTerminalGetsTheFolderItsOwnWay) {
    for (const char* name : {"kitty", "ptyxis", "wezterm", "xterm"}) install_fake(name);
    const fs::path folder = make_folder("home/u/src");
    // Keeps the fake kitty alive for a while, because its streams can be inspected under /proc
    // only as long as it runs.
    if (in_narrow_child({{"FAKE_SLEEP_kitty", "30"}})) return;

    ASSERT_TRUE(run_exec_request(folder, OpenTerminal{TerminalApp::Kitty}, kNarrow));
    const auto kitty = runs_when(1);
    ASSERT_EQ(kitty.size(), 1u);
    EXPECT_EQ(kitty[0].program, "kitty");
    EXPECT_EQ(kitty[0].args, strings({"--directory", folder.native()}));
    // The program reports its working folder with symbolic links resolved, so the expected path is
    // resolved as well.
    EXPECT_EQ(kitty[0].cwd, fs::canonical(folder).native());
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(link_of(kitty[0].pid, fd), "/dev/null") << "stream " << fd;
    ::kill(kitty[0].pid, SIGKILL);

    // One at a time: the fake programs' records would interleave in the shared log.
    const TerminalApp others[] = {TerminalApp::Ptyxis, TerminalApp::WezTerm, TerminalApp::Xterm};
    // Kitty left the first record, so after others[i] the log must hold i + 2: two after ptyxis,
    // three after wezterm, four after xterm.
    for (std::size_t i = 0; i < std::size(others); ++i) {
        ASSERT_TRUE(run_exec_request(folder, OpenTerminal{others[i]}, kNarrow));
        ASSERT_EQ(runs_when(i + 2).size(), i + 2);
    }
    const auto runs = fake_runs();
    EXPECT_EQ(runs[1].program, "ptyxis");
    EXPECT_EQ(runs[1].args, strings({"--working-directory=" + folder.native()}));
    EXPECT_EQ(runs[2].program, "wezterm");
    EXPECT_EQ(runs[2].args, strings({"start", "--cwd", folder.native()}));
    EXPECT_EQ(runs[3].program, "xterm");
    // Xterm gets no folder argument; the working folder it is started in is what puts it in the
    // right place.
    EXPECT_TRUE(runs[3].args.empty());
    EXPECT_EQ(runs[3].cwd, fs::canonical(folder).native());
}

TEST_F(ExecRequests, TerminalVariableComesFirstAndAMissingOneIsPassedOver) {
    install_fake("xdg-terminal-exec");
    install_fake("alacritty");
    install_fake("kitty");
    const fs::path folder = make_folder("work");
    if (in_narrow_child()) return;

    // The path in TERMINAL does not exist, so the search moves on to xdg-terminal-exec, the first
    // built-in candidate. It receives no arguments here.
    const EnvBlock missing{{"PATH", bin.native()}, {"TERMINAL", "/nowhere/konsole"}};
    ASSERT_TRUE(open_terminal_auto(folder, missing.view(), {}));
    auto runs = runs_when(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "xdg-terminal-exec");
    EXPECT_TRUE(runs[0].args.empty());

    // All three fakes are installed, so alacritty can win over xdg-terminal-exec only because the
    // variable's program is tried first. Given by its full path, it is still recognized and gets
    // its own folder option.
    const EnvBlock chosen{{"PATH", bin.native()}, {"TERMINAL", (bin / "alacritty").native()}};
    ASSERT_TRUE(open_terminal_auto(folder, chosen.view(), {}));
    runs = runs_when(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].program, "alacritty");
    EXPECT_EQ(runs[1].args, strings({"--working-directory", folder.native()}));
}

TEST_F(ExecRequests, TerminalFailures) {
    install_fake("kitty");
    const fs::path folder = make_folder("work");
    write_file(tmp / "note.txt", "x", kReadable);
    if (in_narrow_child()) return;

    // A chosen terminal is the only one tried.
    EXPECT_EQ(run_exec_request(folder, OpenTerminal{TerminalApp::Ghostty}, kNarrow),
              std::unexpected(std::string("no supported terminal was found")));
    // Kitty is installed, so these failures come from the folder and not from a missing terminal.
    // A plain file and a path that does not exist give the same message, for a chosen terminal and
    // for the automatic choice.
    for (const fs::path& not_folder : {tmp / "note.txt", tmp / "missing"}) {
        EXPECT_EQ(run_exec_request(not_folder, OpenTerminal{TerminalApp::Kitty}, kNarrow),
                  std::unexpected(std::string("the folder to open is not a directory")));
        EXPECT_EQ(run_exec_request(not_folder, OpenTerminal{}, kNarrow),
                  std::unexpected(std::string("the folder to open is not a directory")));
    }
    // With no candidates there is nothing to try, and the result is the same not-found error as
    // when every candidate is missing.
    const auto empty = open_terminal({}, bin.native(), {}, folder);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), (SystemError::make(ErrorKind::NotFound, "no supported terminal was found")));
    EXPECT_TRUE(fake_runs().empty());
}

// A browsed folder may hold a program named like a terminal; relative and empty PATH
// entries must not let it run when that folder is opened.
TEST_F(ExecRequests, ProgramInTheOpenedFolderIsNeverStarted) {
    const fs::path folder = make_folder("downloads");
    const fs::path empty = make_folder("empty-bin");
    // Each planted program would append to the shared log if it ran, so the mere existence of the
    // log is the sign of a start.
    for (const char* name : {"kitty", "xterm", "xdg-terminal-exec"}) {
        write_file(folder / name, "#!/bin/sh\necho planted >> \"$FAKE_LOG\"\n", kExecutable);
    }
    // The value splits into a dot, an empty entry, the empty folder and another empty entry. A
    // usual PATH search reads the dot and the empty entries as the working folder, and that is set
    // to the folder with the planted programs.
    if (handed_to_child(
            {.env = {{"PATH", ".::" + empty.native() + ":"}, {"TERMINAL", std::nullopt}}, .working_dir = folder})) {
        return;
    }
    EXPECT_EQ(run_exec_request(folder, OpenTerminal{}, kNarrow),
              std::unexpected(std::string("no supported terminal was found")));
    EXPECT_EQ(run_exec_request(folder, OpenTerminal{TerminalApp::Kitty}, kNarrow),
              std::unexpected(std::string("no supported terminal was found")));
    // A start would happen in another process, so it gets 100 ms to leave its trace before the
    // check.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(ExecRequests, XdgOpenFailuresAreReported) {
    const fs::path marker = tmp / "slow.pid";
    // The last part of the argument selects the behavior, and any other name falls through the
    // case and exits with 0. The slow branch writes its process id and then uses exec, so the id
    // in the marker file belongs to the sleep itself.
    write_file(bin / "xdg-open",
               "#!/bin/sh\n"
               "case $1 in\n"
               "  */exit3) exit 3 ;;\n"
               "  */killed) kill -9 $$ ;;\n"
               "  */slow) echo $$ > '" +
                   marker.native() +
                   "'; exec /usr/bin/sleep 30 ;;\n"
                   "esac\n",
               kExecutable);
    if (in_narrow_child()) return;

    // The two failures are checked twice: the returned message says that no app was found and
    // carries the status, and the log holds a line with the plain status.
    ScopedLogCapture capture(Level::Warn);
    EXPECT_EQ(run_exec_request(tmp / "exit3", OpenExternal{}, kNarrow),
              std::unexpected(std::string("xdg-open found no app for this file (exit status: 3)")));
    EXPECT_TRUE(capture.contains("xdg-open exited with exit status: 3", "quillon::exec"));
    EXPECT_EQ(run_exec_request(tmp / "killed", OpenExternal{}, kNarrow),
              std::unexpected(std::string("xdg-open found no app for this file (signal: 9 (SIGKILL))")));
    EXPECT_TRUE(capture.contains("xdg-open exited with signal: 9 (SIGKILL)", "quillon::exec"));
    EXPECT_TRUE(run_exec_request(tmp / "fine", OpenExternal{}, kNarrow));

    // Still running when the watch ends: the desktop took the file.
    const auto started = std::chrono::steady_clock::now();
    // The program sleeps for 30 seconds but is watched for 300 ms, so returning within 10 seconds
    // shows that the call does not wait for it to end.
    EXPECT_TRUE(run_exec_request(tmp / "slow", OpenExternal{}, {.xdg_open_watch = 300ms, .fixed_dirs = {}}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    std::ifstream pid_file(marker);
    pid_t pid = 0;
    // The sleeper outlives the request, so the test ends it by the id from the marker file.
    ASSERT_TRUE(pid_file >> pid);
    ::kill(pid, SIGKILL);
}

TEST_F(ExecRequests, XdgOpenMissing) {
    // No fakes are installed, so the narrowed PATH holds neither of the two openers that the
    // message names.
    if (in_narrow_child()) return;
    const auto result = run_exec_request(tmp / "a.txt", OpenExternal{}, kNarrow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "neither xdg-open nor gio is installed");
}

// An ended program has either an exit code or a signal, and the text follows the one that is set.
// A signal is shown with its number and name, and a core dump adds a suffix.
TEST(ExitStatusText, SignalsAndCores) {
    EXPECT_EQ(describe_exit_status({.code = 3, .signal = std::nullopt}), "exit status: 3");
    EXPECT_EQ(describe_exit_status({.code = std::nullopt, .signal = 15}), "signal: 15 (SIGTERM)");
    EXPECT_EQ(describe_exit_status({.code = std::nullopt, .signal = 6, .core_dumped = true}),
              "signal: 6 (SIGABRT) (core dumped)");
}

TEST(ExecRequestKinds, PreviewIsUnavailable) {
    EXPECT_EQ(run_exec_request("/tmp/a.png", OpenPreview{}),
              std::unexpected(std::string("Quick Look is unavailable on Linux")));
}

TEST_F(ExecRequests, RunMakesTheFileExecutableAndStartsItApart) {
    const fs::path folder = make_folder("tools");
    const fs::path tool = folder / "tool";
    // The copy is a working fake under a new name, and the next line takes away its execute bits,
    // so it can start only if the request restores one.
    fs::copy_file(install_fake("unused"), tool, fs::copy_options::overwrite_existing);
    fs::permissions(tool, kReadable);
    if (in_narrow_child({{"FAKE_SLEEP", "30"}})) return;

    ScopedLogCapture capture(Level::Debug);
    ASSERT_TRUE(run_exec_request(tool, OpenRun{.allow = true}, kNarrow));
    // Only the owner's execute bit is added: 0644 becomes 0744, and group and others gain nothing.
    EXPECT_EQ(fs::status(tool).permissions(), kReadable | fs::perms::owner_exec);
    const auto runs = runs_when(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "tool");
    EXPECT_EQ(runs[0].cwd, fs::canonical(folder).native());
    EXPECT_TRUE(runs[0].args.empty());
    // The started program must not hold on to the caller's input or output, so all three standard
    // streams lead to /dev/null. FAKE_SLEEP keeps it running long enough to look.
    for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(link_of(runs[0].pid, fd), "/dev/null") << "stream " << fd;
    // A group id equal to its own process id means that the program leads a new process group, so
    // a signal sent to the caller's group does not reach it.
    EXPECT_EQ(::getpgid(runs[0].pid), runs[0].pid);
    EXPECT_TRUE(capture.contains(fmt::format("started {} (pid {})", tool.native(), runs[0].pid), "quillon::exec"));
    ::kill(runs[0].pid, SIGKILL);
}

// A bare file name is the file in the working folder, never a program of PATH.
TEST_F(ExecRequests, RunOfABareNameStartsTheFileItself) {
    install_fake("tool");
    const fs::path folder = make_folder("here");
    // This program writes to a file of its own beside the log, so its start cannot be mistaken for
    // one of the fake with the same name in PATH.
    write_file(folder / "tool", "#!/bin/sh\necho here > \"$FAKE_LOG.here\"\n", kExecutable);
    if (in_narrow_child({}, folder)) return;
    ASSERT_TRUE(run_exec_request("tool", OpenRun{}, kNarrow));
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(log.native() + ".here") && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(fs::exists(log.native() + ".here"));
    // An entry here would mean that the name was looked up in PATH and the fake was started in
    // place of the file.
    EXPECT_TRUE(fake_runs().empty());
}

TEST_F(ExecRequests, RunFailures) {
    const fs::path plain = tmp / "plain";
    write_file(plain, "#!/bin/sh\n", kReadable);
    // A single name of 300 bytes is over the 255 that common Linux file systems accept. The
    // expected text is a message of its own, without the error number that the other system
    // failures show.
    const fs::path too_long = tmp / std::string(300, 'a');
    if (in_narrow_child()) return;

    // Not allowed to change the mode: the system refuses to start it.
    const auto refused = run_exec_request(plain, OpenRun{.allow = false}, kNarrow);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
    EXPECT_EQ(run_exec_request(too_long, OpenRun{.allow = false}, kNarrow),
              std::unexpected(std::string("path too long")));
    // Being allowed to change the mode does not hide that the file is absent: the system's own
    // error comes back.
    const auto missing = run_exec_request(tmp / "missing", OpenRun{.allow = true}, kNarrow);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(ExecRequests, EditorGetsThePath) {
    install_fake("zed");
    if (in_narrow_child()) return;
    // The file does not exist, and the editor still gets its path as the one argument: a missing
    // file is no error for this request.
    ASSERT_TRUE(run_exec_request(tmp / "main.cpp", OpenEditor{CodeEditor::Zed}, kNarrow));
    const auto runs = runs_when(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "zed");
    EXPECT_EQ(runs[0].args, strings({(tmp / "main.cpp").native()}));
}

// Reveal selects the item in the file manager named by the note, provided that quillon.desktop is
// the current default for folders. Otherwise it opens the parent folder through xdg-open, which
// cannot select anything.
TEST_F(ExecRequests, RevealUsesThePreviousFileManager) {
    for (const char* name : {"nautilus", "dolphin", "xdg-open"}) install_fake(name);
    const fs::path config = home / ".config";
    const fs::path apps = home / ".local/share/applications";
    fs::create_directories(config / "quillon");
    fs::create_directories(apps);
    // Both desktop files declare the folder type, so either one is a valid default and only
    // mimeapps.list decides between them.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=X\nExec=x %U\nMimeType=inode/directory;\n";
    write_file(apps / "quillon.desktop", entry, kReadable);
    write_file(apps / "other.desktop", entry, kReadable);
    // Replaces the whole list each time, so exactly one default for folders is in force.
    const auto make_default = [&](std::string_view id) {
        write_file(config / "mimeapps.list", fmt::format("[Default Applications]\ninode/directory={}\n", id),
                   kReadable);
    };
    make_default("quillon.desktop");
    const fs::path item = make_folder("docs") / "report.pdf";
    // The system-wide folders point to a path that is never created, which keeps the machine's own
    // desktop files out. With XDG_DATA_HOME unset, the user's entries are looked for below HOME.
    if (in_narrow_child({{"XDG_CONFIG_HOME", config.native()},
                         {"XDG_DATA_HOME", std::nullopt},
                         {"XDG_CONFIG_DIRS", (root / "none").native()},
                         {"XDG_DATA_DIRS", (root / "none").native()}})) {
        return;
    }
    const fs::path note = config / "quillon/previous-folder-handler";
    struct Case {
        std::string note;
        bool is_default;
        std::string program;
        std::vector<std::string> args;
    };
    // Blanks and a line break around the noted id are ignored. Thunar is not among the installed
    // fakes, and its row expects the parent folder in xdg-open. The last row repeats the Nautilus
    // note with another app as the default, and there the note must have no effect.
    const std::vector<Case> cases = {
        {"org.gnome.Nautilus.desktop\n", true, "nautilus", {"--select", item.native()}},
        {"  org.kde.dolphin.desktop ", true, "dolphin", {"--select", item.native()}},
        {"thunar.desktop", true, "xdg-open", {item.parent_path().native()}},
        {"org.gnome.Nautilus.desktop", false, "xdg-open", {item.parent_path().native()}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        write_file(note, c.note, kReadable);
        make_default(c.is_default ? "quillon.desktop" : "other.desktop");
        ASSERT_TRUE(run_exec_request(item, OpenReveal{}, kNarrow)) << c.note;
        // Each request adds one record, so waiting for i + 1 pairs row i with runs[i] and keeps
        // the records in the order of the table.
        const auto runs = runs_when(i + 1);
        ASSERT_EQ(runs.size(), i + 1);
        EXPECT_EQ(runs[i].program, c.program) << c.note;
        EXPECT_EQ(runs[i].args, c.args) << c.note;
    }
    // No note at all.
    fs::remove(note);
    // Restores the default that the last row changed, so the missing note alone is the reason for
    // falling back to xdg-open.
    make_default("quillon.desktop");
    ASSERT_TRUE(run_exec_request(item, OpenReveal{}, kNarrow));
    const auto runs = runs_when(cases.size() + 1);
    ASSERT_EQ(runs.size(), cases.size() + 1);
    EXPECT_EQ(runs.back().program, "xdg-open");
}

}  // namespace
}  // namespace quillon_linux
