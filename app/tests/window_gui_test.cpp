// The program itself on the X server: its windows, and a second start that hands its
// folder to the running one over a private session bus.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/places/pins.h"
#include "app/places/workspaces.h"
#include "app/settings/settings.h"
#include "app/settings/state_file.h"
#include "archive/compress.h"
#include "archive/extract.h"
#include "bus_support.h"
#include "core/tests/support/test_paths.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "linux/system.h"
#include "linux/tests/support/own_x_server.h"
#include "test_support.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace quillon::app {
namespace {

namespace stdfs = std::filesystem;
using quillon_linux::Command;
using quillon_linux::Stdio;
using quillon_linux::testing::OwnXServer;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;

// The macro has to be defined where this file is compiled, as a string with the path of the
// program to start.
const std::string quillon_program = QUILLON_PROGRAM;

// Polls `done` every 50 ms and says whether it came to hold. The limit is looked at only between
// calls, so a slow `done` can stretch the wait past it.
[[nodiscard]] bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A last look, for a condition that came true during the final sleep.
    return done();
}

// Runs xdotool with room for a loaded machine: its typing and --sync steps wait on the
// server, which can be kept busy for seconds, past the limit meant for the program's helpers.
std::optional<std::string> xdotool(std::vector<std::string> args) {
    return quillon_linux::run_capture("xdotool", std::move(args), std::chrono::seconds(30));
}

// The visible windows a process shows, as the X server lists them.
std::vector<std::string> windows_of(pid_t pid) {
    // A search that fails or finds nothing reads as no windows, so callers can poll from before
    // the first window shows. The ids come one to a line: "41\n42\n" gives two.
    const auto listed = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::vector<std::string> out;
    std::istringstream lines(listed.value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Gives each test its own X server, session bus and folders, so that programs started by different
// tests never meet. A test writes its settings first, then spawns the command that start builds,
// and checks the outcome from outside: through the X server, the files and the log.
class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running.
        if (!OwnXServer::installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
        // The program, xdotool and xclip all meet on a server of the test's own, which
        // never resets under them as the shared one does when its last client leaves.
        ASSERT_TRUE(x_server.start());
        // The display is known only once the server runs. The spawned program and the tools
        // inherit it from this process.
        env.set("DISPLAY", x_server.display());
        for (const char* sub : {"home", "config", "state", "tmp", "work/a", "work/b", "work/c"})
            stdfs::create_directories(dir.path() / sub);
        stdfs::create_directories(dir.path() / "run");
        // The XDG base directory specification asks for a runtime folder that only its owner can
        // enter.
        stdfs::permissions(dir.path() / "run", stdfs::perms::owner_all);
    }

    // A start on the private bus: QUILLON_DEBUG is the one product variable that leaves
    // the single-instance step on.
    Command start(std::vector<std::string> args) const {
        // Builds the command without running it, so that a test can still add variables or change
        // the streams before the spawn.
        Command c(quillon_program);
        c.args = std::move(args);
        c.working_dir = dir.path() / "work";
        // Each entry reads NAME=value, and the part before the first = is the name. Inherited
        // QUILLON_ variables are dropped, so that the environment of whoever runs the tests cannot
        // steer the program.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string name(text.substr(0, text.find('=')));
            if (name.starts_with("QUILLON_")) c.remove_env(name);
        }
        // Has to follow the loop, which would take an inherited QUILLON_DEBUG away again.
        c.set_env("QUILLON_DEBUG", "1");
        c.set_env("HOME", (dir.path() / "home").native());
        c.set_env("XDG_CONFIG_HOME", (dir.path() / "config").native());
        c.set_env("XDG_STATE_HOME", (dir.path() / "state").native());
        c.set_env("XDG_RUNTIME_DIR", (dir.path() / "run").native());
        c.set_env("TMPDIR", (dir.path() / "tmp").native());
        // On the user's own bus, a copy of the program that is already running could take the
        // folder over and no window of this process would appear.
        c.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
        // A test that wants the program's output replaces a stream after this call, as the frame
        // run does with the error stream.
        c.in = c.out = c.err = Stdio::Null;
        return c;
    }

    // Reads the whole log at each call. A log that does not exist yet reads as empty, which lets
    // the waits start before the program has written anything. Programs started one after another
    // in a test share this file.
    std::string log() const { return read_file(dir.path() / "state/quillon/logs/quillon.log"); }
    // Whether the program has shown its first folder's listing: keys sent before it find
    // no rows to act on.
    bool listing_shown() const { return log().contains("quillon: start-up: the folder was on screen"); }
    // How often the keyboard has moved to another element of the window. Keys typed before
    // a field takes it reach what held it before (the file list filters by them).
    std::size_t keyboard_moves() const {
        // The count only grows while the program runs. A test notes it before the key that opens a
        // field and waits for a larger value before it types.
        const std::string text = log();
        std::size_t count = 0;
        // Each search begins one character past the last match; without that step the loop would
        // find the same line forever.
        for (std::size_t at = 0; (at = text.find("the keyboard goes to focus", at)) != std::string::npos; ++at) ++count;
        return count;
    }

    // Presses each key in the focused window, one after another.
    static void keys(std::initializer_list<const char*> names) {
        // A failure here ends this helper and leaves the remaining keys unsent, but it does not
        // end the test that called it.
        for (const char* name : names) ASSERT_TRUE(xdotool({"key", "--clearmodifiers", name})) << name;
    }

    // Members are destroyed in reverse order: the bus goes first, then the folders, then the
    // environment is put back, and the X server goes last. DISPLAY is thus restored before the
    // server it named is gone.
    OwnXServer x_server;
    ScopedEnv env;
    TempDir dir;
    quillon_linux::testing::PrivateBus bus;
};

// The three windows must all belong to the first process. The second one only passes its folder on
// and ends.
TEST_F(ProgramWindows, ASecondStartHandsItsFolderToTheFirstWhichOpensAThirdWindow) {
    ASSERT_TRUE(bus.running());
    const stdfs::path work = dir.path() / "work";

    // Two folders on one command line give two windows of the same process.
    auto first = quillon_linux::spawn(start({(work / "a").native(), (work / "b").native()}));
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(first->pid()).size() == 2; })) << log();
    // The first start must own the bus name; otherwise the second would find nobody to hand its
    // folder to.
    EXPECT_NE(log().find("single instance: name is ours"), std::string::npos);

    auto second = quillon_linux::spawn(start({(work / "c").native()}));
    ASSERT_TRUE(second) << second.error().text;
    // Nothing kills the second process: it has to end by itself, with code 0.
    const auto ended = second->wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);

    ASSERT_TRUE(wait_for([&] { return windows_of(first->pid()).size() == 3; })) << log();
    // The log writer runs on its own thread: the line may land after the window shows.
    const std::string request = "incoming request: Open([\"" + (work / "c").native() + "\"])";
    ASSERT_TRUE(wait_for([&] { return log().find(request) != std::string::npos; })) << log();
    // The inner optional is empty while the process runs. A failed query is turned into the same
    // empty value, so it also reads as still running.
    EXPECT_TRUE((first->try_wait().value_or(std::nullopt)) == std::nullopt) << "the first start runs on";
    (void)first->kill();
    (void)first->wait();
}

// The settings are written before the spawn and name no view, so the grid found afterwards comes
// from the key.
TEST_F(ProgramWindows, CtrlAlt4InTheWindowSwitchesToTheGridAndSavesIt) {
    ASSERT_TRUE(bus.running());
    // Neither the default-manager offer nor the tour's first card in the way of the key.
    const stdfs::path settings = dir.path() / "config/quillon/settings.toml";
    stdfs::create_directories(settings.parent_path());
    testing::write_file(settings, "default_manager_asked = true\n");
    testing::write_file(settings.parent_path() / "state.toml", "tour = \"done\"\n");

    auto program = quillon_linux::spawn(start({(dir.path() / "work/a").native()}));
    ASSERT_TRUE(program) << program.error().text;
    // The list has to hold a window before front() may be called on it.
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    // Keys sent without a window id go to whichever window has the focus, so the focus is set
    // first and --sync waits until it is there.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+alt+4"}));

    ASSERT_TRUE(wait_for([&] {
        // The file is parsed anew at each try, because the save comes some time after the key.
        return settings::read_settings_document(settings).settings.view == settings::ViewMode::grid;
    })) << read_file(settings)
        << log();
    (void)program->kill();
    (void)program->wait();
}

// Presses in the edge, moves and releases, then looks for the new width in the settings file.
TEST_F(ProgramWindows, DraggingTheSidebarEdgeSavesTheWidthAtTheRelease) {
    ASSERT_TRUE(bus.running());
    const stdfs::path settings = dir.path() / "config/quillon/settings.toml";
    stdfs::create_directories(settings.parent_path());
    testing::write_file(settings, "default_manager_asked = true\n");
    testing::write_file(settings.parent_path() / "state.toml", "tour = \"done\"\n");

    auto program = quillon_linux::spawn(start({(dir.path() / "work/a").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // The edge is the 6 px at the right of the 210 px sidebar, below the title bar.
    const auto to = [&](int x) {
        // Only x changes; y stays at 300, below the title bar. --sync holds the next step back
        // until the pointer has moved.
        return quillon_linux::run_capture("xdotool",
                                          {"mousemove", "--sync", "--window", window, std::to_string(x), "300"});
    };
    // The edge covers 204 to 210, so 207 is its middle.
    ASSERT_TRUE(to(207));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The pointer travels 93 px from 207 to 300. Added to the old 210 that would make 303, so the
    // 300 expected below means that the width follows the pointer's position and not the distance
    // it moved.
    for (int x : {215, 250, 300}) ASSERT_TRUE(to(x));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    ASSERT_TRUE(wait_for([&] {
        return stdfs::exists(settings) && settings::read_settings_document(settings).settings.sidebar_width == 300;
    })) << read_file(settings)
        << log();
    (void)program->kill();
    (void)program->wait();
}

// Neither the default-manager offer nor the tour's first card in the way of the keys.
void quiet_first_start(const stdfs::path& config) {
    // Belongs before the spawn, since the program is to find the files at its start. Both files
    // are written whole: a test that needs another setting writes settings.toml again afterwards
    // and repeats this line in it.
    stdfs::create_directories(config);
    testing::write_file(config / "settings.toml", "default_manager_asked = true\n");
    testing::write_file(config / "state.toml", "tour = \"done\"\n");
}

// The title is polled, as it may follow the window's first appearance.
TEST_F(ProgramWindows, TheWindowTitleNamesTheFolderShown) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    stdfs::create_directories(dir.path() / "work/Documents");

    auto program = quillon_linux::spawn(start({(dir.path() / "work/Documents").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    // Kept outside the lambda so that a failure can show the last title read.
    std::string name;
    ASSERT_TRUE(wait_for([&] {
        // xdotool ends the title with a line break, which has to go before the comparison.
        name = xdotool({"getwindowname", window}).value_or("");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name == "Documents \u2014 Quillon";
    })) << name;
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, CtrlCommaOpensTheSettingsPageAndEscapeClosesItWithoutASave) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    // An inode is compared because a file replaced by a rename gets a new one even when its text
    // is the same. A file that cannot be read counts as 0.
    const auto inode = [&] {
        struct stat st {};
        return ::stat((config / "settings.toml").c_str(), &st) == 0 ? st.st_ino : 0;
    };

    auto program = quillon_linux::spawn(start({(dir.path() / "work/a").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    // The window's first place is saved once it is known; only then is the file at rest.
    ASSERT_TRUE(wait_for([&] {
        return settings::read_settings_document(config / "settings.toml").settings.window.has_value();
    })) << log();
    // Taken only after the window's place has been saved; that first save would otherwise look
    // like one made by the settings page.
    const ino_t before = inode();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    keys({"ctrl+comma"});
    // The page is awaited before Escape is sent, so that Escape meets an open page.
    ASSERT_TRUE(wait_for([&] { return log().find("settings page opened") != std::string::npos; })) << log();
    keys({"Escape"});
    ASSERT_TRUE(wait_for([&] { return log().find("settings page closed") != std::string::npos; })) << log();

    EXPECT_EQ(windows_of(program->pid()).size(), 1u) << "the window stays up";
    EXPECT_EQ(inode(), before) << "opening and closing the page saves nothing";
    (void)program->kill();
    (void)program->wait();
}

// With its only tab closed, the program has to end by itself and still leave the tab's folder in
// the session file.
TEST_F(ProgramWindows, CtrlWOnTheOneTabWindowEndsTheProgramAndLeavesItsSession) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);

    auto program = quillon_linux::spawn(start({(dir.path() / "work/a").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+w"}));

    // try_wait does not block; it holds a value once the process has ended.
    const bool ended = wait_for([&] { return program->try_wait().value_or(std::nullopt).has_value(); });
    // Not a fatal check, so that a program which is still running gets killed below instead of
    // outliving the test.
    EXPECT_TRUE(ended) << log();
    if (!ended) {
        (void)program->kill();
        (void)program->wait();
    }
    EXPECT_TRUE(stdfs::exists(config / "session.toml")) << log();
    // Only the end of the path is looked for, as the folder in front of it has a new name in every
    // run.
    EXPECT_NE(read_file(config / "session.toml").find("/work/a"), std::string::npos)
        << read_file(config / "session.toml");
}

TEST_F(ProgramWindows, CtrlQWithNothingRunningEndsTheProgramWithCodeZeroAndLeavesItsSession) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);

    auto program = quillon_linux::spawn(start({(dir.path() / "work/b").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+q"}));

    // Filled by the last poll and used after the wait, because the exit code is checked too and
    // not only the end.
    std::optional<quillon_linux::ExitStatus> status;
    const bool ended = wait_for([&] {
        status = program->try_wait().value_or(std::nullopt);
        return status.has_value();
    });
    EXPECT_TRUE(ended) << log();
    if (!ended) {
        (void)program->kill();
        (void)program->wait();
    } else {
        // Read only in this branch: the status is empty when the wait ran out.
        EXPECT_TRUE(status->success()) << log();
    }
    EXPECT_NE(read_file(config / "session.toml").find("/work/b"), std::string::npos) << log();
}

// QUILLON_PERF turns the start into a timed run that ends without a key or a click. The report is
// expected twice, on the error stream and in the file.
TEST_F(ProgramWindows, AHalfSecondFrameRunPrintsItsReportWritesTheOutFileAndEndsWithoutASession) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    // The folder is empty until now. The report further down counts 41 rows for these 40 files
    // with the listing grouped by category.
    for (int i = 0; i < 40; ++i)
        testing::write_file(dir.path() / "work/a" / ("note " + std::to_string(i) + ".txt"), "n");
    const stdfs::path out = dir.path() / "perf.txt";

    Command c = start({(dir.path() / "work/a").native()});
    c.set_env("QUILLON_PERF", "0.5");
    c.set_env("QUILLON_PERF_SETTLE_MS", "200");
    c.set_env("QUILLON_PERF_OUT", out.native());
    // Replaces the null stream that start chose, and has to do so before the spawn.
    c.err = Stdio::Pipe;
    auto program = quillon_linux::spawn(c);
    ASSERT_TRUE(program) << program.error().text;
    std::string printed;
    // Empties the pipe while the program runs. A pipe holds only so much: with nobody reading, the
    // program could block in a write and never end. The thread owns the descriptor and stops when
    // the writing end is closed or a read fails.
    std::thread reader([fd = program->take_stderr(), &printed]() mutable {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
    });
    std::optional<quillon_linux::ExitStatus> status;
    const bool ended = wait_for([&] {
        status = program->try_wait().value_or(std::nullopt);
        return status.has_value();
    });
    // A program that overstays is killed, which also closes its end of the pipe and lets the
    // reader finish.
    if (!ended) (void)program->kill();
    (void)program->wait();
    // Comes before the fatal check: leaving the test with an unjoined thread would end the whole
    // test process. From here on `printed` is no longer shared.
    reader.join();
    ASSERT_TRUE(ended) << log();
    EXPECT_TRUE(status->success()) << printed;
    // One search covers both lines, so it also proves that the startup line follows the rows line
    // directly.
    EXPECT_NE(printed.find("PERF rows=41 view=Details sort=Name group=Category hidden=Hide\nPERF startup "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\nPERF frames n="), std::string::npos) << printed;
    const std::string report = read_file(out);
    // The file begins with the startup line; the rows line is only printed.
    EXPECT_TRUE(report.starts_with("PERF startup ")) << report;
    EXPECT_NE(printed.find(report), std::string::npos) << "the same report, without its rows line";
    EXPECT_FALSE(stdfs::exists(config / "session.toml")) << "a measured run leaves no session";
}

TEST_F(ProgramWindows, TheWorkspaceManagerMakesTheFirstWorkspaceFromATypedNameAndEscapeLeavesTheWindow) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    // Reads the list from the state file at each call, so it shows what has been saved and not
    // what the window holds in memory.
    const auto workspaces = [&] {
        const auto value = settings::state_value(config / "state.toml", "workspaces");
        return places::load_workspaces(value ? &*value : nullptr).list;
    };
    // A folder with something in it, whose listing tells when the window takes keys.
    testing::write_file(dir.path() / "work/a/notes.txt", "x");

    auto program = quillon_linux::spawn(start({(dir.path() / "work/a").native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(wait_for([&] { return listing_shown(); })) << log();
    // Noted before the shortcut, so that only a focus change after it counts.
    const std::size_t before = keyboard_moves();
    keys({"ctrl+alt+shift+w"});
    // The name is typed once the keyboard has moved to the manager's field; earlier letters would
    // filter the file list instead.
    ASSERT_TRUE(wait_for([&] { return keyboard_moves() > before; })) << log();
    ASSERT_TRUE(xdotool({"type", "--clearmodifiers", "Reading list"}));
    keys({"Return"});
    // The saved workspace is awaited before Escape is sent, so that closing the manager cannot cut
    // the save short.
    ASSERT_TRUE(wait_for([&] { return workspaces().size() == 1; })) << log();
    keys({"Escape"});

    // Read again after Escape: leaving the manager must keep the workspace.
    const std::vector<places::Workspace> made = workspaces();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().name, "Reading list");
    // Only a name was typed, so the colour and the icon stay unset.
    EXPECT_EQ(made.front().color, TagColor::none);
    EXPECT_EQ(made.front().icon, std::nullopt);
    EXPECT_EQ(windows_of(program->pid()).size(), 1u) << "Escape closes the manager, not the window";
    EXPECT_FALSE(program->try_wait().value_or(std::nullopt).has_value());
    (void)program->kill();
    (void)program->wait();
}

// The program is started twice on the same configuration folder, so the pin can reach the second
// start only through the state file.
TEST_F(ProgramWindows, CtrlAltShiftTPinsTheFolderForTheNextStartAndASecondPressUnpinsIt) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    const stdfs::path folder = dir.path() / "work/a";
    // The pinned paths as saved, in the file's order.
    const auto pinned = [&] {
        const auto value = settings::state_value(config / "state.toml", "pins");
        std::vector<stdfs::path> paths;
        for (const places::Pin& pin : places::load_pins(value ? &*value : nullptr)) paths.push_back(pin.path);
        return paths;
    };
    // Starts the program on the folder and presses the pin toggle in its window.
    const auto start_and_toggle = [&](quillon_linux::Child& program) {
        ASSERT_TRUE(wait_for([&] { return windows_of(program.pid()).size() == 1; })) << log();
        // Each call asks the server anew, so the window could be gone since the wait, and front()
        // on an empty list is undefined.
        if (windows_of(program.pid()).empty()) return;
        const std::string window = windows_of(program.pid()).front();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
        ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+alt+shift+t"}));
    };

    auto first = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(first) << first.error().text;
    start_and_toggle(*first);
    // The first program is stopped only after the pin is on disk, since a kill gives it no chance
    // to save.
    ASSERT_TRUE(wait_for([&] { return pinned() == std::vector<stdfs::path>{folder}; })) << log();
    (void)first->kill();
    (void)first->wait();

    // The next start reads the pin: the same key now takes it away.
    auto second = quillon_linux::spawn(start({folder.native()}));
    // The first program has been killed and waited for by now. If it still ran, this start would
    // hand its folder over and end without a window of its own.
    ASSERT_TRUE(second) << second.error().text;
    start_and_toggle(*second);
    ASSERT_TRUE(wait_for([&] { return pinned().empty(); })) << read_file(config / "state.toml") << log();
    (void)second->kill();
    (void)second->wait();
}

// The same question is asked twice: plain Enter must leave the file alone, Super+Enter must delete
// it.
TEST_F(ProgramWindows, DeleteImmediatelyNeedsSuperEnterToDeleteForGood) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    const stdfs::path doomed = dir.path() / "work/a/doomed.txt";
    testing::write_file(doomed, "x");

    auto program = quillon_linux::spawn(start({doomed.parent_path().native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(wait_for([&] { return listing_shown(); })) << log();
    // Plain Enter only closes the question. The grid key after it shows when the window
    // has taken every key before it.
    keys({"Down", "ctrl+alt+Delete", "Return", "ctrl+alt+4"});
    const stdfs::path settings = config / "settings.toml";
    // The grid in the settings proves that the Return before it was handled. Checking the file
    // straight after the keys would pass even if the deletion were still to come.
    ASSERT_TRUE(wait_for([&] {
        return settings::read_settings_document(settings).settings.view == settings::ViewMode::grid;
    })) << log();
    EXPECT_TRUE(stdfs::exists(doomed));

    // No second Down is needed: the file is still there and still selected.
    keys({"ctrl+alt+Delete", "super+Return"});
    ASSERT_TRUE(wait_for([&] { return !stdfs::exists(doomed); })) << log();
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, CopyAndPasteMakeACopyThatUndoPutsInTheTrash) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    const stdfs::path folder = dir.path() / "work/a";
    testing::write_file(folder / "f.txt", "f");

    auto program = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // Down selects the only file, which is then copied and pasted into its own folder, so the copy
    // needs a name of its own.
    keys({"Down", "ctrl+c", "ctrl+v"});
    ASSERT_TRUE(wait_for([&] { return stdfs::exists(folder / "f copy.txt"); })) << log();
    EXPECT_EQ(read_file(folder / "f copy.txt"), "f");

    // The copy is on disk a moment before its job has ended and recorded the undo step;
    // an Undo before that finds nothing to undo and changes nothing.
    const stdfs::path trash = dir.path() / "home/.local/share/Trash";
    // Up to 30 presses, each followed by a wait of at most a second. The loop stops as soon as the
    // file is in the trash, so that no further undo is sent.
    for (int press = 0; press < 30 && !stdfs::exists(trash / "files/f copy.txt"); ++press) {
        keys({"ctrl+z"});
        // A short wait per press: the check after the loop is the one that stops the test.
        (void)wait_for([&] { return stdfs::exists(trash / "files/f copy.txt"); }, std::chrono::seconds(1));
    }
    // HOME points into the test's folder, so this is the test's own trash. The freedesktop layout
    // keeps the item under files and its record under info, with .trashinfo added to the name.
    ASSERT_TRUE(stdfs::exists(trash / "files/f copy.txt")) << log();
    EXPECT_FALSE(stdfs::exists(folder / "f copy.txt"));
    EXPECT_TRUE(stdfs::exists(trash / "info/f copy.txt.trashinfo"));
    // The undo must take back the copy and leave the original alone.
    EXPECT_EQ(read_file(folder / "f.txt"), "f");
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, ReturnOnAZipExtractsItBesideItself) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    // Replaces the settings that quiet_first_start has just written, which is why the answer about
    // the default manager is repeated. Return is set to open the item.
    testing::write_file(config / "settings.toml", "default_manager_asked = true\nenter_key = \"open\"\n");
    const stdfs::path folder = dir.path() / "work/a";
    // Each picture holds its own name as text, which makes it easy to recognise after the
    // extraction. They lie outside the folder, so that the archive is its only item and Down lands
    // on it.
    for (const char* name : {"one.jpg", "two.jpg"}) testing::write_file(dir.path() / "tmp" / name, name);
    archive::CompressProgress progress;
    std::atomic<bool> cancel{false};
    // The archive is made by the program's own library before the start, so it is complete when
    // the folder is listed. The name "photos" comes back as the folder that the files are
    // extracted into.
    ASSERT_TRUE(archive::create_archive({{dir.path() / "tmp/one.jpg", dir.path() / "tmp/two.jpg"},
                                         folder,
                                         "photos",
                                         archive::ArchiveFormat::Zip,
                                         archive::CompressLevel::Normal,
                                         std::nullopt},
                                        progress, cancel));

    auto program = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // Commands that arrive while the folder still loads are dropped: the keys go again
    // until the result shows.
    const auto extracted = [&] { return read_file(folder / "photos/two.jpg") == "two.jpg"; };
    for (int press = 0; press < 30 && !extracted(); ++press) {
        keys({"Down", "Return"});
        (void)wait_for(extracted, std::chrono::seconds(2));  // a short wait per press
    }
    // The loop gives up quietly after its 30 tries; this check decides.
    ASSERT_TRUE(extracted()) << log();
    EXPECT_EQ(read_file(folder / "photos/one.jpg"), "one.jpg");
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, CtrlAltZZipsTheSelectedFileNamedAfterIt) {
    ASSERT_TRUE(bus.running());
    const stdfs::path config = dir.path() / "config/quillon";
    quiet_first_start(config);
    const stdfs::path folder = dir.path() / "work/a";
    testing::write_file(folder / "report.pdf", "%PDF-1.4 report");

    auto program = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // As above, the keys go again until the archive shows; it is renamed into place only
    // when it is complete.
    const auto zipped = [&] { return stdfs::exists(folder / "report.pdf.zip"); };
    for (int press = 0; press < 30 && !zipped(); ++press) {
        keys({"Down", "ctrl+alt+z"});
        (void)wait_for(zipped, std::chrono::seconds(2));  // a short wait per press
    }
    ASSERT_TRUE(zipped()) << log();
    archive::ExtractProgress progress;
    std::atomic<bool> cancel{false};
    // Unpacking the archive shows that it is readable and holds the right bytes, which its name
    // alone would not.
    auto opened = archive::extract_archive(folder / "report.pdf.zip", dir.path() / "tmp", {}, progress, cancel);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(read_file(dir.path() / "tmp/report.pdf"), "%PDF-1.4 report");
    (void)program->kill();
    (void)program->wait();
}

// Every name contains "trip" once, so find and replace turns trip-a.txt into tour-a.txt and leaves
// the rest of the name as it is.
TEST_F(ProgramWindows, F2OnThreeSelectedItemsRenamesThemByFindAndReplace) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/trips";
    for (const char* name : {"trip-a.txt", "trip-b.txt", "trip-c.txt"}) testing::write_file(folder / name, name);

    auto program = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    // The title begins with the folder's name once the window shows that folder; Ctrl+A is meant
    // for its items.
    ASSERT_TRUE(wait_for([&] { return xdotool({"getwindowname", window}).value_or("").starts_with("trips"); }));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // Counted before F2, so that the wait below ends only when the dialog has taken the keyboard.
    const std::size_t before = keyboard_moves();
    keys({"ctrl+a", "F2"});
    ASSERT_TRUE(wait_for([&] { return keyboard_moves() > before; })) << log();
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "trip"}));
    // Tab goes from the text to find to the text that replaces it.
    keys({"Tab"});
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "tour"}));
    const auto renamed = [&] {
        // All three must be there: the batch may be seen while it is half done.
        return stdfs::exists(folder / "tour-a.txt") && stdfs::exists(folder / "tour-b.txt") &&
               stdfs::exists(folder / "tour-c.txt");
    };
    // Enter confirms once the preview of the items is in; until then it leaves the dialog open.
    for (int tries = 0; tries < 20 && !renamed(); ++tries) {
        keys({"Return"});
        (void)wait_for(renamed, std::chrono::seconds(1));  // a short wait per press
    }
    ASSERT_TRUE(renamed()) << log();
    // The old name has to be gone, since a copy under the new name would pass the check above.
    EXPECT_FALSE(stdfs::exists(folder / "trip-a.txt"));
    (void)program->kill();
    (void)program->wait();
}

// Follows one file into the trash and back, and checks both places each time so that a copy left
// behind is noticed.
TEST_F(ProgramWindows, DeleteMovesTheFileToTheTrashAndCtrlZPutsItBack) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/a";
    testing::write_file(folder / "f.txt", "f");
    const stdfs::path trash = dir.path() / "data/Trash";

    Command command = start({folder.native()});
    // Moves the trash out of the home folder: with this variable set it lies in data/Trash.
    command.set_env("XDG_DATA_HOME", (dir.path() / "data").native());
    auto program = quillon_linux::spawn(command);
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    keys({"Down", "Delete"});
    ASSERT_TRUE(wait_for([&] { return stdfs::exists(trash / "files/f.txt"); })) << log();
    EXPECT_FALSE(stdfs::exists(folder / "f.txt"));
    // The record keeps the path that the item came from. The trash specification stores it
    // percent-encoded, so comparing it with the plain path relies on a path with nothing to
    // escape.
    EXPECT_NE(read_file(trash / "info/f.txt.trashinfo").find("Path=" + (folder / "f.txt").string()), std::string::npos);

    // The item is in the trash a moment before its job has ended and recorded the step.
    for (int press = 0; press < 30 && !stdfs::exists(folder / "f.txt"); ++press) {
        // An undo pressed before the step is recorded changes nothing, so repeating it does no
        // harm.
        keys({"ctrl+z"});
        // A short wait per press, as above.
        (void)wait_for([&] { return stdfs::exists(folder / "f.txt"); }, std::chrono::seconds(1));
    }
    ASSERT_EQ(read_file(folder / "f.txt"), "f") << log();
    // Putting the file back must empty its place in the trash too.
    EXPECT_FALSE(stdfs::exists(trash / "files/f.txt"));
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, F2TypingAndEnterRenameTheFileInPlaceAndCtrlShiftNMakesAFolder) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/a";
    testing::write_file(folder / "f.txt", "f");

    auto program = quillon_linux::spawn(start({folder.native()}));
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // Down is pressed once, before the loop: the tries rely on the file staying selected.
    keys({"Down"});
    // Text typed before the field's first frame has no field to go to. F2 selects the
    // stem of whatever the file is called by then, so a try that lost letters is mended
    // by the next one.
    const auto renamed = [&] { return stdfs::exists(folder / "renamed.txt"); };
    for (int tries = 0; tries < 20 && !renamed(); ++tries) {
        keys({"F2"});
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "renamed"}));
        keys({"Return"});
        (void)wait_for(renamed, std::chrono::seconds(2));  // a short wait per try
    }
    ASSERT_TRUE(renamed()) << log();
    // The content shows that the file was renamed and not made anew.
    EXPECT_EQ(read_file(folder / "renamed.txt"), "f");

    keys({"ctrl+shift+n"});
    // No Return follows the shortcut: the folder must be on disk under its first name without any
    // confirmation.
    ASSERT_TRUE(wait_for([&] { return stdfs::is_directory(folder / "untitled folder"); })) << log();
    (void)program->kill();
    (void)program->wait();
}

// Reads the desktop clipboard's URI list as another program would; empty when none.
std::string clipboard_uri_list() {
    // A clipboard without such a list makes xclip fail, which reads as empty, so callers can poll.
    return quillon_linux::run_capture("xclip", {"-selection", "clipboard", "-t", "text/uri-list", "-o"}).value_or("");
}

// Hands `list` to xclip, which keeps offering it as the clipboard's only target.
void offer_uri_list(const stdfs::path& list) {
    // `list` is the path of a file that holds the URI list, not the list itself.
    Command xclip("xclip");
    xclip.args = {"-selection", "clipboard", "-t", "text/uri-list", "-i", list.native()};
    // The copy of xclip that stays behind would otherwise keep the test's own streams open.
    xclip.in = xclip.out = xclip.err = Stdio::Null;
    auto started = quillon_linux::spawn(xclip);
    ASSERT_TRUE(started) << started.error().text;
    // xclip goes on in the background, serving the selection, once it has read the file.
    ASSERT_TRUE(started->wait());
}

TEST_F(ProgramWindows, CtrlCPutsTheSelectedFileOnTheDesktopClipboardAsAUriList) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/a";
    testing::write_file(folder / "f.txt", "f");

    Command command = start({folder.native()});
    // Without a Wayland display the program has to use the X server, where xdotool and xclip look
    // for it.
    command.remove_env("WAYLAND_DISPLAY");
    auto program = quillon_linux::spawn(command);
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    keys({"Down", "ctrl+c"});

    // One selected file gives a list of one line, so the whole clipboard is compared with it.
    const std::string line = quillon_linux::uri_list_line(folder / "f.txt");
    ASSERT_TRUE(wait_for([&] { return clipboard_uri_list() == line; })) << clipboard_uri_list() << log();
    (void)program->kill();
    (void)program->wait();
}

TEST_F(ProgramWindows, CtrlVCopiesAFileAnotherProgramPutOnTheClipboardIntoTheFolder) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/a";
    const stdfs::path elsewhere = dir.path() / "work/b/from elsewhere.txt";
    testing::write_file(elsewhere, "b");
    const stdfs::path list = dir.path() / "tmp/list";
    testing::write_file(list, quillon_linux::uri_list_line(elsewhere));
    offer_uri_list(list);
    // The list must be readable by others before the program starts; otherwise Ctrl+V could meet
    // an empty clipboard.
    ASSERT_TRUE(wait_for([&] { return clipboard_uri_list() == testing::read_file(list); }));

    Command command = start({folder.native()});
    command.remove_env("WAYLAND_DISPLAY");
    auto program = quillon_linux::spawn(command);
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    // Nothing is selected first: the paste goes into the folder that the window shows.
    keys({"ctrl+v"});

    ASSERT_TRUE(wait_for([&] { return stdfs::exists(folder / "from elsewhere.txt"); })) << log();
    EXPECT_EQ(read_file(folder / "from elsewhere.txt"), "b");
    EXPECT_TRUE(stdfs::exists(elsewhere)) << "a copy, not a move";
    (void)program->kill();
    (void)program->wait();
}

// Whether a child of `pid` (the terminal's shell) has its working folder in `folder`.
bool child_works_in(pid_t pid, const stdfs::path& folder) {
    std::error_code error;
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator("/proc", error)) {
        // A process can end while it is read: its status then reads as nothing.
        std::ifstream file(entry.path() / "status");
        std::string status;
        // The line break goes in front of each line, so that the search below matches the field
        // only at the start of a line.
        for (std::string line; std::getline(file, line);) status += '\n' + line;
        const std::size_t at = status.find("\nPPid:\t");
        // The text searched for is 7 characters long, so the number starts at at + 7, and atoi
        // stops at the line's end. Entries of /proc that are not processes have no such field and
        // are skipped.
        if (at == std::string::npos || std::atoi(status.c_str() + at + 7) != pid) continue;
        std::error_code unreadable;
        // Compares the folders themselves and not their spelling, so a temporary folder reached
        // through a link still matches. A link that cannot be read gives an error, which counts as
        // no match.
        if (stdfs::equivalent(stdfs::read_symlink(entry.path() / "cwd", unreadable), folder, unreadable)) return true;
    }
    return false;
}

TEST_F(ProgramWindows, ACommandTypedIntoTheTerminalPanelRunsInTheFolder) {
    ASSERT_TRUE(bus.running());
    quiet_first_start(dir.path() / "config/quillon");
    const stdfs::path folder = dir.path() / "work/a";

    Command command = start({folder.native()});
    // Replaces whatever shell the user has set, so that the run does not depend on it.
    command.set_env("SHELL", "/bin/sh");
    auto program = quillon_linux::spawn(command);
    ASSERT_TRUE(program) << program.error().text;
    ASSERT_TRUE(wait_for([&] { return windows_of(program->pid()).size() == 1; })) << log();
    const std::string window = windows_of(program->pid()).front();
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    keys({"ctrl+grave"});
    // The shell holds the keyboard from the moment it is started.
    ASSERT_TRUE(wait_for([&] { return child_works_in(program->pid(), folder); })) << log();
    // The name is relative, so the file lands in whatever folder the shell works in, and that is
    // what the test checks.
    ASSERT_TRUE(xdotool({"type", "--clearmodifiers", "touch made-here"}));
    keys({"Return"});

    ASSERT_TRUE(wait_for([&] { return stdfs::exists(folder / "made-here"); })) << log();
    (void)program->kill();
    (void)program->wait();
}

}  // namespace
}  // namespace quillon::app
