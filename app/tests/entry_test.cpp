/*
 * Starts the real program or the recording probe as a child process in a private folder tree, then
 * checks its exit code, its output and the record the probe wrote. Entry builds the environment
 * first, a test overrides single variables on top, and run_to_end() feeds the input and collects
 * the result. The probe appends key=value lines to its record file, and values() and value() read
 * them back. Because the record grows with each start, a test that starts the probe again removes
 * the file first where older lines would mislead it. SingleInstance adds a private bus and a first
 * instance in the background, steered by the files "release" and "stop".
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include "bus_support.h"
#include "core/percent.h"
#include "core/tests/support/test_paths.h"
#include "linux/dbus.h"
#include "linux/process.h"
#include "test_support.h"

// POSIX leaves the declaration of this variable to the program. command() walks it to find product
// variables the test runner itself was started with.
extern char** environ;

namespace quillon::app {
namespace {

namespace stdfs = std::filesystem;
using quillon_linux::Command;
using quillon_linux::Stdio;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using Clock = std::chrono::steady_clock;

// Both paths are fixed when the tests are built. The real program serves the cases that end in the
// tool server; cases that would reach a window use the probe, which records and exits instead.
const std::string quillon_program = QUILLON_PROGRAM;
const std::string probe_program = ENTRY_PROBE_PROGRAM;

// Compared as part of whole reply lines, so a change of wording in the program has to be made here
// too.
const std::string no_ai = "Quillon AI is not on. Turn it on in Quillon Settings › AI.";

// Code and signal both stay empty when the child could not be started or waited for, so a
// comparison with 0 fails then instead of passing on a default value. After a failed start `err`
// holds the reason.
struct Outcome {
    std::optional<int> code;
    std::optional<int> signal;
    std::string out;
    std::string err;
};

// One start of a program with `input` on its standard input, waited for to its end.
Outcome run_to_end(Command command, const std::string& input = "") {
    // Replaces whatever streams the caller had set; the command is a copy, so the caller's own is
    // unchanged and can be run again.
    command.in = Stdio::Pipe;
    command.out = Stdio::Pipe;
    command.err = Stdio::Pipe;
    Outcome result;
    auto child = quillon_linux::spawn(command);
    if (!child) {
        result.err = child.error().text;
        return result;
    }
    // Both readers run before any input is written. Otherwise a child blocked on a full output
    // pipe would stop reading, and the write below would block as well.
    auto out = quillon_linux::read_in_background(child->take_stdout());
    auto err = quillon_linux::read_in_background(child->take_stderr());
    {
        // The scope closes the write end before wait(). The tool server reads until its input
        // ends, so with this end still open the wait would not return.
        quillon::UniqueFd in = child->take_stdin();
        std::string_view rest = input;
        while (!rest.empty()) {
            // A pipe may take only part of the data: if 4 of 10 bytes go in, the loop goes on with
            // the other 6. An error ends the writing, and the test then judges the child by its
            // outcome.
            const ssize_t n = ::write(in.get(), rest.data(), rest.size());
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (auto status = child->wait()) {
        result.code = status->code;
        result.signal = status->signal;
    }
    result.out = out.get();
    result.err = err.get();
    return result;
}

// The lines of a hand-over record whose key is `key`, decoded.
std::vector<std::string> values(const std::string& record, std::string_view key) {
    std::vector<std::string> out;
    std::string_view rest = record;
    // The "=" belongs to the prefix, so the key "start" finds "start=/a" but not a longer key that
    // merely begins the same way.
    const std::string prefix = std::string(key) + "=";
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line.starts_with(prefix)) out.push_back(percent_decode_bytes(line.substr(prefix.size())));
        // A last line without a line break is still read, since substr() with npos takes the rest.
        // Leaving here is needed: npos + 1 wraps to 0, so nothing would be removed and the loop
        // would never end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

// Tells a missing key (nullopt) from one with nothing after the "=" (an empty string). With
// several matches the oldest wins, so a record left from an earlier start would hide the new one.
std::optional<std::string> value(const std::string& record, std::string_view key) {
    auto all = values(record, key);
    if (all.empty()) return std::nullopt;
    return all.front();
}

// The condition is tested before the deadline, so one that already holds succeeds whatever the
// limit. The steady clock keeps a change of the system time from shortening or stretching the
// wait.
[[nodiscard]] bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A start of the program in a world of its own: a home, configuration, state, runtime
// and temporary folder inside the test's folder, no product variables, no session bus,
// no graphics devices and no driver choice from outside.
class Entry : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "config", "state", "tmp", "drm", "work"}) stdfs::create_directories(dir / sub);
        // Only the owner may enter this folder. The clean mode uses the runtime folder only when
        // it is private; with mode 0755 it turns to the temporary folder, as a test below shows.
        stdfs::create_directories(runtime_dir());
        ::chmod(runtime_dir().c_str(), 0700);
    }

    stdfs::path runtime_dir() const { return dir / "run"; }
    stdfs::path record_file() const { return dir / "record.txt"; }

    Command command(const std::string& program, std::vector<std::string> args) const {
        Command c(program);
        c.args = std::move(args);
        c.working_dir = dir / "work";
        // Removes product variables by prefix, so new ones are covered without a change here.
        // "QUILLON_DEBUG=1" is cut at the "=" to give the name; an entry without "=" counts as a
        // name in whole.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            const std::string name(text.substr(0, text.find('=')));
            if (name.starts_with("QUILLON_")) c.remove_env(name);
        }
        // These could sway the driver choice, the clean folder's name or the probe's behaviour.
        // Tests that need one set it after this call, so their value stands.
        for (const char* name : {"VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE", "VK_DRIVER_FILES",
                                 "VK_ICD_FILENAMES", "UIKIT_GPU_DEVICE_ID", "DRI_PRIME", "__NV_PRIME_RENDER_OFFLOAD",
                                 "__GLX_VENDOR_LIBRARY_NAME", "__EGL_VENDOR_LIBRARY_FILENAMES", "USERNAME",
                                 "ENTRY_PROBE_EXIT", "ENTRY_PROBE_RELEASE", "ENTRY_PROBE_STOP", "ENTRY_PROBE_PIPE"})
            c.remove_env(name);
        c.set_env("HOME", (dir / "home").native());
        c.set_env("XDG_CONFIG_HOME", (dir / "config").native());
        c.set_env("XDG_STATE_HOME", (dir / "state").native());
        c.set_env("XDG_RUNTIME_DIR", runtime_dir().native());
        c.set_env("TMPDIR", (dir / "tmp").native());
        c.set_env("USER", "tester");
        // Nothing creates this socket, so connecting to the session bus fails and the developer's
        // own desktop bus is not touched. Tests that need a bus replace the address.
        c.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").native());
        c.set_env("ENTRY_PROBE_RECORD", record_file().native());
        c.set_env("ENTRY_PROBE_DRM", (dir / "drm").native());
        // This file does not exist either, so by default there is no Mesa vendor file to find. The
        // driver test points the variable at a file it has written.
        c.set_env("ENTRY_PROBE_MESA_EGL", (dir / "no-egl.json").native());
        return c;
    }

    // The probe running alone: a product variable keeps it off the session bus.
    Command alone(std::vector<std::string> args) const {
        Command c = command(probe_program, std::move(args));
        // The settings file need not exist. The session test writes its session.toml into the same
        // folder.
        c.set_env("QUILLON_SETTINGS_PATH", (dir / "config/settings.toml").native());
        c.set_env("QUILLON_LOGS_DIR", (dir / "logs").native());
        return c;
    }

    // Uses EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. The text returned is the whole file, including records of earlier starts
    // that were not removed.
    std::string hand_over(Command c) const {
        const Outcome r = run_to_end(std::move(c));
        EXPECT_EQ(r.code, 0) << r.err;
        return read_file(record_file());
    }

    TempDir dir;
};

// Modes

TEST_F(Entry, CleanCountsOnlyAsTheFirstArgument) {
    const Outcome r = run_to_end(alone({(dir / "work").native(), "clean"}));
    EXPECT_EQ(r.code, 0);
    // The word stays an ordinary argument here: no clean folder is announced, the probe sees both
    // arguments unchanged, and only the folder becomes a window.
    EXPECT_EQ(r.err.find("quillon clean"), std::string::npos);
    const std::string record = read_file(record_file());
    EXPECT_EQ(values(record, "arg"), (std::vector<std::string>{(dir / "work").native(), "clean"}));
    EXPECT_EQ(values(record, "window"), std::vector<std::string>{(dir / "work").native()});
}

TEST_F(Entry, CleanWithMcpRunsTheToolServerInTheCleanChild) {
    const Outcome r = run_to_end(command(quillon_program, {"clean", "--mcp"}),
                                 "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
    EXPECT_EQ(r.code, 0);
    // The child inherits the standard streams: the request reaches it through the parent, and its
    // reply is the only thing on standard output. The notice about the folder goes to standard
    // error, so it cannot break the line protocol.
    EXPECT_EQ(r.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32002,\"message\":\"" + no_ai + "\"}}\n");
    EXPECT_EQ(r.err, "quillon clean: settings, state and logs in " + (runtime_dir() / "quillon-clean-tester").native() +
                         " (installed copy untouched)\n");
}

TEST_F(Entry, ArgumentsThatAreNotTextStopNoMode) {
    // The byte E9 is "é" in Latin-1, but at the end of a string it is not valid UTF-8.
    const std::string odd = "caf\xE9";
    // The window mode leaves them out.
    std::string record = hand_over(alone({odd, (dir / "work").native()}));
    EXPECT_EQ(values(record, "window"), std::vector<std::string>{(dir / "work").native()});

    // The tool server skips them looking for "--mcp".
    const Outcome mcp = run_to_end(command(quillon_program, {odd, "--mcp"}), "{\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(mcp.code, 0);
    EXPECT_EQ(mcp.out, "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");

    // The clean child gets them byte for byte.
    stdfs::remove(record_file());
    // The switch itself is taken off before the child starts, so the odd argument is the only one
    // left. The record carries it percent-encoded and values() turns it back into the same bytes.
    record = hand_over(command(probe_program, {"--clean", odd}));
    EXPECT_EQ(values(record, "arg"), std::vector<std::string>{odd});
}

// Clean mode

TEST_F(Entry, CleanChildGetsItsArgumentsAndAPrivateEmptyFolder) {
    // The name ends in the USER value set by command(). Filling the folder beforehand shows that a
    // second clean run starts from nothing.
    const stdfs::path folder = runtime_dir() / "quillon-clean-tester";
    write_file(folder / "settings.toml", "debug_mode = true\n");  // an earlier run's
    write_file(folder / "logs/quillon.log", "a line of an earlier run\n");

    const Outcome r = run_to_end(command(probe_program, {"--clean", (dir / "work").native(), "--debug"}));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "quillon clean: settings, state and logs in " + folder.native() + " (installed copy untouched)\n");
    const std::string record = read_file(record_file());
    EXPECT_EQ(values(record, "arg"), (std::vector<std::string>{(dir / "work").native(), "--debug"}));
    EXPECT_EQ(value(record, "env.QUILLON_SETTINGS_PATH"), (folder / "settings.toml").native());
    EXPECT_EQ(value(record, "env.QUILLON_LOGS_DIR"), (folder / "logs").native());
    // The probe lists the folder that holds the settings file. Only the log folder is there, so
    // settings.toml was removed and not written anew.
    EXPECT_EQ(value(record, "settings_folder"), "logs");  // the earlier settings are gone

    // lstat() looks at the entry itself, so a link to a folder would fail the directory check. The
    // mask 07777 also covers the set-user, set-group and sticky bits, which must all be clear.
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // A new log may lie at the same path, so the check is on the old text and not on the file
    // being gone.
    EXPECT_EQ(read_file(folder / "logs/quillon.log").find("an earlier run"), std::string::npos);
}

TEST_F(Entry, CleanFolderNameFromTheUserName) {
    Command odd_user = command(quillon_program, {"clean", "--mcp"});
    // The space and the slash are dropped, which turns "a b/c" into "abc". A slash left in would
    // make the name a path into another folder.
    odd_user.set_env("USER", "a b/c");
    EXPECT_NE(run_to_end(odd_user).err.find((runtime_dir() / "quillon-clean-abc").native() + " (installed"),
              std::string::npos);

    Command nobody = command(quillon_program, {"clean", "--mcp"});
    // command() has removed USERNAME as well, so no user name is left and the folder's name has no
    // suffix. The " (installed" in the expected text marks the end of the name; without it
    // "quillon-clean" would also match "quillon-clean-tester".
    nobody.remove_env("USER");
    EXPECT_NE(run_to_end(nobody).err.find((runtime_dir() / "quillon-clean").native() + " (installed"),
              std::string::npos);
}

TEST_F(Entry, CleanRunEndsWithTheChildsCode) {
    Command seven = command(probe_program, {"clean"});
    seven.set_env("ENTRY_PROBE_EXIT", "7");
    EXPECT_EQ(run_to_end(seven).code, 7);

    // SIGKILL leaves the child without an exit code. The parent still ends normally, and reports 1
    // in its place.
    Command killed = command(probe_program, {"clean"});
    killed.set_env("ENTRY_PROBE_EXIT", "signal");
    const Outcome r = run_to_end(killed);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(read_file(record_file()).find("handover\n"), std::string::npos);
}

TEST_F(Entry, APlantedLinkIsNeverFollowed) {
    write_file(dir / "victim/keep.txt", "keep");
    // The link sits exactly where the clean folder would go. The run has to fail before it empties
    // anything, since clearing through the link would delete the files in "victim".
    stdfs::create_symlink(dir / "victim", runtime_dir() / "quillon-clean-tester");

    const Outcome r = run_to_end(command(probe_program, {"clean"}));
    EXPECT_EQ(r.code, 1);
    // Only the beginning is compared, because the reason after the colon is not part of what this
    // test fixes.
    EXPECT_TRUE(
        r.err.starts_with("quillon clean: cannot prepare " + (runtime_dir() / "quillon-clean-tester").native() + ": "))
        << r.err;
    EXPECT_EQ(read_file(dir / "victim/keep.txt"), "keep");
    EXPECT_TRUE(stdfs::is_symlink(runtime_dir() / "quillon-clean-tester"));
    // No record means the child was never started.
    EXPECT_FALSE(stdfs::exists(record_file()));
}

TEST_F(Entry, WithoutAPrivateRuntimeFolderTheCleanFolderIsFreshInTmpdir) {
    // The first round has no runtime folder named in the environment, the second names one that
    // others may enter. Both must lead to the same fallback.
    for (const bool runtime_set : {false, true}) {
        Command c = command(probe_program, {"clean"});
        if (runtime_set)
            ::chmod(runtime_dir().c_str(), 0755);  // others may enter: not private
        else
            c.remove_env("XDG_RUNTIME_DIR");
        const Outcome r = run_to_end(c);
        EXPECT_EQ(r.code, 0) << r.err;
        // With no value in the record the path is empty, and the checks below fail instead of the
        // test throwing on an empty optional.
        const std::string settings = value(read_file(record_file()), "env.QUILLON_SETTINGS_PATH").value_or("");
        const stdfs::path folder = stdfs::path(settings).parent_path();
        EXPECT_EQ(folder.parent_path(), dir / "tmp");
        EXPECT_TRUE(folder.filename().native().starts_with("quillon-clean-tester-")) << folder;
        // The X's stand for six characters that vary from run to run: 21 for the fixed part plus 6
        // make 27. Only the length is compared, since the suffix cannot be known beforehand.
        EXPECT_EQ(folder.filename().native().size(), std::string("quillon-clean-tester-XXXXXX").size());
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(stdfs::exists(runtime_dir() / "quillon-clean-tester"));
        // Without this the second round would read the first round's settings path, because
        // value() returns the oldest match.
        stdfs::remove(record_file());
    }
}

// Tool server

TEST_F(Entry, ToolServerAnswersLineByLine) {
    // Seven lines give three replies. The two blank lines, the array and the request without an id
    // get none; the lone brace is a parse error with a null id, the ping is answered despite its
    // carriage return, and the last line counts although no line break follows it.
    const std::string input =
        "\n   \n{\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n[1,2]\n{\"method\":\"ping\"}\n"
        "{\"id\":\"x\",\"method\":\"initialize\",\"params\":{}}";  // no final line break
    const Outcome r = run_to_end(command(quillon_program, {"--mcp"}), input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"error\":{\"code\":-32002,\"message\":\"" +
                  no_ai + "\"}}\n");
}

TEST_F(Entry, ToolServerAnswersALineThatIsNotTextAndGoesOn) {
    // The byte FF never occurs in UTF-8. It costs one error reply with a null id, and the ping
    // after it is still answered, so one bad line does not end the server.
    const Outcome r = run_to_end(command(quillon_program, {"--mcp"}),
                                 "{\"id\":1,\"method\":\"ping\"}\n\xff\n{\"id\":2,\"method\":\"ping\"}\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Entry, ToolServerStopsWhenItsRepliesCannotBeWritten) {
    // Started by hand, because run_to_end() would read the replies and keep the pipe open.
    Command c = command(quillon_program, {"--mcp"});
    c.in = Stdio::Pipe;
    c.out = Stdio::Pipe;
    c.err = Stdio::Pipe;
    auto child = quillon_linux::spawn(c);
    ASSERT_TRUE(child);
    // Closed before any request is sent, so the server's first reply already meets a pipe without
    // a reader.
    child->take_stdout().reset();  // nobody reads the replies
    auto err = quillon_linux::read_in_background(child->take_stderr());
    {
        quillon::UniqueFd in = child->take_stdin();
        const std::string line = "{\"id\":1,\"method\":\"ping\"}\n";
        (void)!::write(in.get(), line.data(), line.size());
    }
    const auto status = child->wait();
    ASSERT_TRUE(status);
    // An exit code, not a signal: the failed write has to come back to the server as an error,
    // which it then reports with the system's text for EPIPE.
    EXPECT_EQ(status->code, 1);
    EXPECT_TRUE(err.get().starts_with("quillon --mcp: Broken pipe"));
}

// Window start-up

TEST_F(Entry, DriverVariablesUnlessTheUserChose) {
    // Laid out like the kernel's display-device folder. The vendor number 0x8086 is what leads to
    // the "*intel*" pattern below.
    write_file(dir / "drm/card0/device/vendor", "0x8086\n");
    write_file(dir / "mesa.json", "{}");
    // `preset` is what the user had set before the start. An empty expected value means the
    // variable must not be set at all, which differs from being set to nothing.
    struct Case {
        std::vector<std::pair<std::string, std::string>> preset;
        std::optional<std::string> select, disable, egl;
    };
    const std::string mesa = "/usr/share/glvnd/egl_vendor.d/50_mesa.json";
    // A driver variable counts as the user's choice even when empty, and then none of the three is
    // set. A vendor file chosen by the user is kept as it is, but does not stop the two Vulkan
    // variables.
    const std::vector<Case> cases = {
        {{}, "*intel*", "*lvp*", mesa},
        {{{"VK_DRIVER_FILES", ""}}, std::nullopt, std::nullopt, std::nullopt},
        {{{"DRI_PRIME", "1"}}, std::nullopt, std::nullopt, std::nullopt},
        {{{"__EGL_VENDOR_LIBRARY_FILENAMES", "/mine.json"}}, "*intel*", "*lvp*", "/mine.json"},
    };
    for (const Case& c : cases) {
        Command start = alone({});
        start.set_env("ENTRY_PROBE_MESA_EGL", (dir / "mesa.json").native());
        for (const auto& [name, setting] : c.preset) start.set_env(name, setting);
        const std::string record = hand_over(start);
        EXPECT_EQ(value(record, "env.VK_LOADER_DRIVERS_SELECT"), c.select);
        EXPECT_EQ(value(record, "env.VK_LOADER_DRIVERS_DISABLE"), c.disable);
        EXPECT_EQ(value(record, "env.__EGL_VENDOR_LIBRARY_FILENAMES"), c.egl);
        stdfs::remove(record_file());
    }
}

TEST_F(Entry, DebugSwitchAndStartMarks) {
    // The expected value is the probe's "1" or "0" for debug logging, given the variable, the
    // settings file and the --debug switch.
    struct Case {
        std::optional<std::string> quillon_debug;
        bool setting;
        bool flag;
        std::string expected;
    };
    // A "0" in the variable does not switch debugging off: with the setting on, the result is
    // still "1". A variable that is set but empty switches it on.
    const std::vector<Case> cases = {
        {std::nullopt, false, false, "0"}, {"0", true, false, "1"},          {"0", false, false, "0"},
        {"", false, false, "1"},           {std::nullopt, false, true, "1"},
    };
    for (const Case& c : cases) {
        // Written for each case, also when empty, so that the setting of the case before does not
        // carry over.
        write_file(dir / "config/settings.toml", c.setting ? "debug_mode = true\n" : "");
        Command start = alone(c.flag ? std::vector<std::string>{"--debug"} : std::vector<std::string>{});
        if (c.quillon_debug) start.set_env("QUILLON_DEBUG", *c.quillon_debug);
        const std::string record = hand_over(start);
        EXPECT_EQ(value(record, "debug"), c.expected) << c.quillon_debug.value_or("unset") << c.setting << c.flag;
        // Fixes the order too: settings and log are ready before the bus step, which leaves its
        // mark even in a start that stays off the bus.
        EXPECT_EQ(value(record, "marks"), "settings_and_log,dbus");
        stdfs::remove(record_file());
    }
}

TEST_F(Entry, AWriteToAClosedPipeFailsInsteadOfEndingTheWindowMode) {
    Command start = alone({});
    // Makes the probe write to a pipe whose reader is closed. By default SIGPIPE would kill the
    // process there, so the start-up must have changed that before it hands over.
    start.set_env("ENTRY_PROBE_PIPE", "1");
    const Outcome r = run_to_end(start);
    EXPECT_EQ(r.signal, std::nullopt);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(value(read_file(record_file()), "pipe"), "EPIPE");
}

TEST_F(Entry, StartFolderFromTheEnvironmentReadsNoSession) {
    write_file(dir / "config/session.toml",
               "focused = 0\n[[panes]]\ntabs = [\"" + (dir / "tmp").native() + "\"]\nactive = 0\n");
    Command start = alone({(dir / "work").native()});
    start.set_env("QUILLON_START_DIR", (dir / "home").native());
    std::string record = hand_over(start);
    // The variable wins over both the session's tab and the folder argument. The argument still
    // gets its window, but the session is not loaded.
    EXPECT_EQ(value(record, "start"), (dir / "home").native());
    EXPECT_EQ(value(record, "session"), "no");
    EXPECT_EQ(values(record, "window"), std::vector<std::string>{(dir / "work").native()});

    stdfs::remove(record_file());
    record = hand_over(alone({}));
    // The same session file is now used, and its one active tab gives the start folder.
    EXPECT_EQ(value(record, "start"), (dir / "tmp").native());
    EXPECT_EQ(value(record, "session"), "yes");
}

TEST_F(Entry, ServiceStartPreparesNothing) {
    // On the bus's terms (no product variables, a session bus): no start folder, session
    // or warm-up.
    quillon_linux::testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    Command service = command(probe_program, {"--dbus-service"});
    service.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
    std::string record = hand_over(service);
    EXPECT_EQ(value(record, "service"), "1");
    // The probe writes this line when there is no start-up slot to take, in place of the start,
    // session and state lines.
    EXPECT_EQ(value(record, "slot"), "empty");

    // Running alone the flag means nothing: with a product variable, or with no bus to
    // bring a request.
    for (Command start : {alone({"--dbus-service"}), command(probe_program, {"--dbus-service"})}) {
        stdfs::remove(record_file());
        record = hand_over(start);
        EXPECT_EQ(value(record, "service"), "0");
        EXPECT_EQ(value(record, "start"), (dir / "home").native());
    }
}

// Single instance

class SingleInstance : public Entry {
protected:
    // Each instance gets its own record, so the lines of two processes running at once do not mix.
    // No product variable is set here, since one would keep the instance off the bus.
    Command on_bus(std::vector<std::string> args, const stdfs::path& record_file) const {
        Command c = command(probe_program, std::move(args));
        c.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
        c.set_env("ENTRY_PROBE_RECORD", record_file.native());
        return c;
    }

    // Starts the first instance and waits until it owns the name and serves.
    std::optional<quillon_linux::Child> start_first(bool held) {
        Command first = on_bus({}, dir / "first.txt");
        // Without a stop file the probe would return right after recording and give up the name.
        // With it, the probe serves requests until the file appears or its limit of 60 seconds has
        // passed.
        first.set_env("ENTRY_PROBE_STOP", (dir / "stop").native());
        if (held) first.set_env("ENTRY_PROBE_RELEASE", (dir / "release").native());
        // This child runs on while the test does other things, and nobody would empty its pipes.
        first.in = first.out = first.err = Stdio::Null;
        auto child = quillon_linux::spawn(first);
        if (!child) return std::nullopt;
        // "handover" is the last line of the start's record, so seeing it means the start-up is
        // complete.
        if (!wait_for([&] { return read_file(dir / "first.txt").find("handover\n") != std::string::npos; }))
            return std::nullopt;
        return std::move(*child);
    }

    std::vector<std::string> requests() const { return values(read_file(dir / "first.txt"), "request"); }

    quillon_linux::testing::PrivateBus bus;
};

TEST_F(SingleInstance, SecondStartHandsItsFolderOverAndEnds) {
    ASSERT_TRUE(bus.running());
    auto first = start_first(false);
    ASSERT_TRUE(first);

    Command start = on_bus({(dir / "work").native()}, dir / "second.txt");
    start.set_env("QUILLON_DEBUG", "1");  // the one product variable that keeps the bus
    const Outcome second = run_to_end(start);
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_FALSE(stdfs::exists(dir / "second.txt"));  // it never reached a window
    const std::string expected = "Open([\"" + (dir / "work").native() + "\"])";
    ASSERT_TRUE(wait_for([&] { return !requests().empty(); }));
    // Compared as a whole list, so a request delivered twice would fail.
    EXPECT_EQ(requests(), std::vector<std::string>{expected});
    // With no product variable for the log folder, the log lies under XDG_STATE_HOME.
    EXPECT_NE(read_file(dir / "state/quillon/logs/quillon.log")
                  .find("single instance: the running Quillon took the request in"),
              std::string::npos);

    // Ends the serving loop, so the first instance leaves by itself with code 0.
    write_file(dir / "stop", "");
    const auto status = first->wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
}

TEST_F(SingleInstance, AServiceStartBesideAnotherHolderOfTheNameRunsAlone) {
    ASSERT_TRUE(bus.running());
    // Another connection holds the name and serves no Open.
    auto holder = quillon_linux::BusConnection::open_address(bus.address());
    ASSERT_TRUE(holder);
    // Without queueing the reply is clear at once: either this connection owns the name or the
    // request failed. The test needs the first, or the start below would become the owner itself.
    ASSERT_EQ(quillon_linux::request_name(*holder, "com.lumenforge.Quillon", quillon_linux::name_flag::kDoNotQueue),
              quillon_linux::name_reply::kPrimaryOwner);
    // Takes over the connection and keeps it alive, and with it the name, while the start below
    // runs.
    auto serving = quillon_linux::BusThread::start(std::move(*holder), "holder");
    ASSERT_TRUE(serving);

    const Outcome start = run_to_end(on_bus({"--dbus-service"}, record_file()));
    EXPECT_EQ(start.code, 0) << start.err;
    const std::string record = read_file(record_file());
    // An ordinary start: it waits for no bus request that could never come.
    EXPECT_EQ(value(record, "service"), "0");
    EXPECT_EQ(value(record, "start"), (dir / "home").native());

    const std::string log = read_file(dir / "state/quillon/logs/quillon.log");
    EXPECT_EQ(log.find("name is ours"), std::string::npos) << log;
    // One warning from the bus side (the session header is logged at warning level too).
    std::size_t warnings = 0;
    // Counts lines that hold both the warning level and the bus library's prefix, so other
    // warnings do not matter. Exactly one is expected: the refusal is reported, and not repeated.
    for (const std::string_view line : std::views::split(std::string_view(log), '\n') |
                                           std::views::transform([](auto r) { return std::string_view(r); }))
        if (line.find(" WARN ") != std::string_view::npos && line.find("quillon_linux::") != std::string_view::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1u) << log;
    EXPECT_NE(log.find("single instance: com.lumenforge.Quillon is held by a process that did not take the "
                       "request, running alone"),
              std::string::npos)
        << log;
}

// The first one's main thread takes nothing off the channel until released, past the
// second start's wait: the second start hears no and opens its own window, and the first
// still handles the request it was given, once.
TEST_F(SingleInstance, ABusyFirstInstanceLetsTheSecondStartOpenItsOwnWindow) {
    ASSERT_TRUE(bus.running());
    auto first = start_first(true);
    ASSERT_TRUE(first);

    const Outcome second = run_to_end(on_bus({(dir / "work").native()}, dir / "second.txt"));
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_NE(read_file(dir / "second.txt").find("handover\n"), std::string::npos);
    // The request is already with the first instance, but it takes none before the release file
    // exists, so nothing is recorded yet.
    EXPECT_TRUE(requests().empty());

    write_file(dir / "release", "");
    ASSERT_TRUE(wait_for([&] { return !requests().empty(); }));
    // Gives a duplicate time to show up. The probe waits at most 20 ms for each request, so 200 ms
    // leave it about ten rounds before the stop file ends the serving.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    write_file(dir / "stop", "");
    const auto status = first->wait();
    ASSERT_TRUE(status);
    // Read after the first instance has ended, so its record can no longer grow.
    EXPECT_EQ(requests(), std::vector<std::string>{"Open([\"" + (dir / "work").native() + "\"])"});
}

}  // namespace
}  // namespace quillon::app
