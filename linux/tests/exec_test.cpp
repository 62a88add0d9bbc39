/*
 * Checks how programs are looked up, started, waited for and cleaned up after, with fake programs
 * whose runs are recorded and read back through fake_runs(). A test that needs its own
 * environment, folder or captured error output calls handed_to_child, which runs the same test
 * again in a child process set up that way. The first process gets true and returns; the child
 * gets false and runs the rest of the body. So code before that call runs in both processes, and
 * code that depends on the new settings must come after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "linux/exec.h"
#include "support/fake_system.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using testing::FakeRun;
using testing::FakeSystemTest;
using testing::process_exists;

// owner_all carries the owner's execute bit and kReadable has none. The lookup tests rely on that
// difference: find_program refuses a file with the second mode, while command_exists accepts it.
constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto kReadable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

// Polls for results that another process brings about and that offer nothing to wait on. The
// condition is asked before the clock, so one that comes true during the last sleep still counts.
template <typename Done>
bool eventually(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Goes to the fakes in FAKE_ENV_VARS; they record each named variable, with nullopt for an unset
// one. The first test compares the whole recorded map, so a name added here needs an entry there
// too.
const char* const kImageVariables = "APPDIR APPIMAGE ARGV0 OWD PATH LD_LIBRARY_PATH XDG_DATA_DIRS GSETTINGS_SCHEMA_DIR";

using Exec = FakeSystemTest;

// The program starts itself as an AppImage would; the viewer it starts for the user
// sees the desktop's environment.
TEST_F(Exec, HostCommandUndoesTheImageForTheChild) {
    const fs::path viewer = install_fake("viewer");
    // Each list loses the entries at or below APPDIR. PATH keeps "/usr/bin", the empty entry and
    // "/bin", giving "/usr/bin::/bin". Both LD_LIBRARY_PATH entries lie in the image, the first
    // despite its doubled slash, so the variable is removed rather than left empty.
    // "/media/.mount_abc/lib" stays, since it merely shares its leading letters with the image
    // folder.
    if (handed_to_child({.env = {{"APPDIR", "/media/.mount_ab"},
                                 {"APPIMAGE", "/home/u/Quillon.AppImage"},
                                 {"ARGV0", "Quillon"},
                                 {"OWD", "/home/u"},
                                 {"PATH", "/media/.mount_ab/usr/bin:/usr/bin::/bin"},
                                 {"LD_LIBRARY_PATH", "/media//.mount_ab/:/media/.mount_ab/usr/lib"},
                                 {"XDG_DATA_DIRS", "/media/.mount_abc/lib:/media/.mount_ab/usr/share:/usr/share"},
                                 {"GSETTINGS_SCHEMA_DIR", std::nullopt},
                                 {"FAKE_ENV_VARS", kImageVariables}}})) {
        return;
    }
    Command command = host_command(viewer.native());
    command.arg("/home/u/photo.jpg");
    auto child = spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    ASSERT_TRUE(child->wait()->success());

    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"/home/u/photo.jpg"});
    const std::map<std::string, std::optional<std::string>> expected = {
        {"APPDIR", std::nullopt},
        {"APPIMAGE", std::nullopt},
        {"ARGV0", std::nullopt},
        {"OWD", std::nullopt},
        {"PATH", "/usr/bin::/bin"},
        {"LD_LIBRARY_PATH", std::nullopt},
        {"XDG_DATA_DIRS", "/media/.mount_abc/lib:/usr/share"},
        {"GSETTINGS_SCHEMA_DIR", std::nullopt},
    };
    EXPECT_EQ(runs[0].env, expected);
}

TEST_F(Exec, HostCommandWithAnEmptyAppDirDropsEveryList) {
    const fs::path viewer = install_fake("viewer");
    // An APPDIR that is set but empty still marks an image, and every path then counts as inside
    // it, so even "/opt/lib" and "/usr/share" are dropped. PATH is on the recorded list as well,
    // so the value the process had must be gone too.
    if (handed_to_child({.env = {{"APPDIR", ""},
                                 {"APPIMAGE", "/home/u/Quillon.AppImage"},
                                 {"LD_LIBRARY_PATH", "/opt/lib"},
                                 {"XDG_DATA_DIRS", "/usr/share"},
                                 {"GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas"},
                                 {"FAKE_ENV_VARS", kImageVariables}}})) {
        return;
    }
    auto child = spawn(host_command(viewer.native()));
    ASSERT_TRUE(child) << child.error().text;
    ASSERT_TRUE(child->wait()->success());
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    for (const auto& [name, value] : runs[0].env) EXPECT_EQ(value, std::nullopt) << name;
}

// With only one of the image variables the program is not an AppImage: the child's
// environment is exactly the program's.
class HostCommandWithoutImage : public FakeSystemTest {
protected:
    // Compares the record with the calling process's own variables, so it must run after
    // handed_to_child has returned false. A failing ASSERT ends this helper but not the test that
    // called it; the tests call it as their last step.
    void expect_environment_passed_on() {
        auto child = spawn(host_command((bin / "viewer").native()));
        ASSERT_TRUE(child) << child.error().text;
        ASSERT_TRUE(child->wait()->success());
        const auto runs = fake_runs();
        ASSERT_EQ(runs.size(), 1u);
        for (const auto& [name, value] : runs[0].env) {
            const char* own = std::getenv(name.c_str());
            EXPECT_EQ(value, own ? std::optional<std::string>(own) : std::nullopt) << name;
        }
        EXPECT_EQ(runs[0].env.at("PATH"), std::getenv("PATH"));
    }
};

TEST_F(HostCommandWithoutImage, OnlyAppDir) {
    install_fake("viewer");
    // nullopt unsets APPIMAGE, so the case holds even if the tests themselves run with it set.
    // PATH must keep its first entry, which an image would lose.
    if (handed_to_child({.env = {{"APPDIR", "/media/.mount_ab"},
                                 {"APPIMAGE", std::nullopt},
                                 {"ARGV0", "Quillon"},
                                 {"PATH", "/media/.mount_ab/usr/bin:/usr/bin:/bin"},
                                 {"FAKE_ENV_VARS", kImageVariables}}})) {
        return;
    }
    expect_environment_passed_on();
}

TEST_F(HostCommandWithoutImage, OnlyAppImage) {
    install_fake("viewer");
    if (handed_to_child({.env = {{"APPDIR", std::nullopt},
                                 {"APPIMAGE", "/home/u/Quillon.AppImage"},
                                 {"OWD", "/home/u"},
                                 {"LD_LIBRARY_PATH", "/media/.mount_ab/usr/lib"},
                                 {"FAKE_ENV_VARS", kImageVariables}}})) {
        return;
    }
    expect_environment_passed_on();
}

TEST_F(Exec, SpawnDetachedStartsAndReaps) {
    install_fake("opener");
    if (handed_to_child()) return;
    ASSERT_TRUE(spawn_detached("opener", {"/home/u/a b.txt"}));
    ASSERT_TRUE(eventually([&] { return !fake_runs().empty(); }));
    const FakeRun run = fake_runs()[0];
    EXPECT_EQ(run.args, std::vector<std::string>{"/home/u/a b.txt"});
    // The record can appear while the opener still runs, so its end is polled for separately. An
    // ended child that is not waited for keeps its pid as a zombie; the pid going away shows that
    // it was reaped.
    ASSERT_TRUE(eventually([&] { return !process_exists(run.pid); }));

    EXPECT_EQ(spawn_detached("no-such-opener", {}).error(), (SystemError::from_errno(ENOENT)));
}

// A small tree of would-be programs: on PATH, in a stand-in for "/snap/bin", and in a
// browsed folder.
class Lookup : public FakeSystemTest {
protected:
    // The base SetUp comes first, as root, bin and in_child() come from it. Both processes need
    // the two paths, but just the first builds the tree: the child works in the same folders,
    // where create_symlink would throw on the links already there.
    void SetUp() override {
        FakeSystemTest::SetUp();
        snap = root / "snap";
        browsed = root / "browsed";
        if (in_child()) return;
        fs::create_directories(snap);
        fs::create_directories(browsed);
        fs::create_directories(bin / "folder");
        write_file(bin / "tool", "#!/bin/sh\n", kExecutable);
        write_file(bin / "plain", "text\n", kReadable);
        write_file(snap / "tool", "#!/bin/sh\n", kExecutable);
        write_file(snap / "snapped", "#!/bin/sh\n", kExecutable);
        write_file(browsed / "planted", "#!/bin/sh\n", kExecutable);
        write_file(browsed / "tool", "#!/bin/sh\n", kExecutable);
        fs::create_symlink(bin / "tool", bin / "linked");
        fs::create_symlink(bin / "missing", bin / "dangling");
    }

    fs::path snap;
    fs::path browsed;
};

// Puts each name to both lookups to show where they differ. command_exists takes a file on PATH
// whatever its mode and does not know the further folders; find_program wants an executable file
// and goes on to those folders. So "plain" exists but is not found, and "snapped" is found but
// does not exist.
TEST_F(Lookup, AnswersWhetherAndWhereAProgramIs) {
    const std::string path_value = bin.native();
    const std::string entry = "PATH=" + path_value;
    // The null pointer ends the block, as in environ. The block holds just the pointer from
    // entry.c_str(), so entry has to live as long as the view is used.
    const char* block[] = {entry.c_str(), nullptr};
    const EnvironmentView env(block);
    const std::vector<fs::path> further = {snap};

    struct Case {
        std::string name;
        bool exists;
        std::optional<fs::path> found;
    };
    // A link is answered by its own path, not its target's. An empty name must match nothing,
    // although joined to a PATH folder it would name the folder itself.
    const Case cases[] = {
        {"tool", true, bin / "tool"},  // a PATH hit beats the further folders
        {"plain", true, std::nullopt},
        {"folder", false, std::nullopt},
        {"linked", true, bin / "linked"},
        {"dangling", false, std::nullopt},
        {"snapped", false, snap / "snapped"},
        {"absent", false, std::nullopt},
        {"", false, std::nullopt},
        {(bin / "tool").native(), true, bin / "tool"},
        {(bin / "plain").native(), true, std::nullopt},
        {(bin / "folder").native(), false, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_exists(c.name, env), c.exists) << c.name;
        EXPECT_EQ(find_program(c.name, path_value, further), c.found) << c.name;
    }

    const char* no_path[] = {"HOME=/home/u", nullptr};
    EXPECT_FALSE(command_exists("tool", EnvironmentView(no_path)));
    EXPECT_EQ(find_program("snapped", std::nullopt, further), snap / "snapped");
}

// "./tool" means the file in the current folder only; "." and empty PATH entries are not
// searched, so a program planted in a browsed folder is never taken for an installed one.
TEST_F(Lookup, IgnoresTheCurrentFolderUnlessNamedExplicitly) {
    if (handed_to_child({.working_dir = browsed})) return;
    // The empty entry appears alone, in front and in the middle; a shell reads each of these as
    // the current folder. In the last value "../browsed" leads back to the folder the child stands
    // in, so resolving relative entries would find "planted".
    const std::string path_values[] = {".", "", ":" + bin.native(), bin.native() + "::.", "browsed:../browsed"};
    for (const std::string& path_value : path_values) {
        const std::string entry = "PATH=" + path_value;
        const char* block[] = {entry.c_str(), nullptr};
        const EnvironmentView env(block);
        EXPECT_FALSE(command_exists("planted", env)) << path_value;
        EXPECT_FALSE(find_program("planted", path_value, {})) << path_value;
    }
    // PATH now names snap, which holds its own "tool" and "snapped". "./tool" still means the one
    // in browsed and comes back as it was spelled, while "./snapped" is not found, because a name
    // with a slash is not looked up on PATH.
    const std::string entry = "PATH=" + snap.native();
    const char* block[] = {entry.c_str(), nullptr};
    EXPECT_TRUE(command_exists("./planted", EnvironmentView(block)));
    EXPECT_EQ(find_program("./tool", snap.native(), {}), fs::path("./tool"));
    EXPECT_FALSE(command_exists("./snapped", EnvironmentView(block)));
    EXPECT_FALSE(find_program("./snapped", snap.native(), {}));
}

TEST_F(Lookup, FindsTheInstalledCodeEditors) {
    write_file(bin / "zed", "#!/bin/sh\n", kExecutable);
    write_file(bin / "code", "", kReadable);  // present counts, execute rights or not
    const std::string entry = "PATH=" + bin.native();
    const char* block[] = {entry.c_str(), nullptr};
    EXPECT_EQ(find_code_editor(EnvironmentView(block)), (std::vector<CodeEditor>{CodeEditor::VsCode, CodeEditor::Zed}));
    const char* none[] = {nullptr};
    EXPECT_TRUE(find_code_editor(EnvironmentView(none)).empty());
}

using RunHelpers = FakeSystemTest;

TEST_F(RunHelpers, RunOutputAnswersOutputOrTrimmedError) {
    install_fake("talker");
    install_fake("loud-fail");
    install_fake("quiet-fail");
    if (handed_to_child({.env = {{"FAKE_STDOUT_talker", "  line \xFF\n"},
                                 {"FAKE_STDERR_talker", "ignored"},
                                 {"FAKE_STDOUT_loud_fail", "partial"},
                                 {"FAKE_STDERR_loud_fail", "\n  udisksctl: Error looking up object \n\n"},
                                 {"FAKE_EXIT_loud_fail", "1"},
                                 {"FAKE_EXIT_quiet_fail", "4"}}})) {
        return;
    }
    // Success returns the output with its blanks and line end, without standard error. The lone
    // byte FF is not valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(run_output("talker", {"a"}), "  line \xEF\xBF\xBD\n");
    // On failure the text is standard error, trimmed on both sides, and "partial" is dropped. A
    // program that fails silently gives an empty text, so callers can meet an error without words.
    EXPECT_EQ(run_output("loud-fail", {}).error(),
              (SystemError::make(ErrorKind::Other, "udisksctl: Error looking up object")));
    EXPECT_EQ(run_output("quiet-fail", {}).error(), (SystemError::make(ErrorKind::Other, "")));
    EXPECT_EQ(run_output("absent", {}).error(), (SystemError::from_errno(ENOENT)));
    EXPECT_EQ(fake_runs().at(0).args, std::vector<std::string>{"a"});
}

TEST_F(RunHelpers, RunCaptureAnswersOnlyASuccessInTime) {
    install_fake("printer");
    install_fake("failer");
    install_fake("hanger");
    if (handed_to_child({.env = {{"FAKE_STDOUT_printer", "device one\n"},
                                 {"FAKE_STDOUT_failer", "half"},
                                 {"FAKE_EXIT_failer", "1"},
                                 {"FAKE_SLEEP_hanger", "1000"}}})) {
        return;
    }
    EXPECT_EQ(run_capture("printer", {"-l"}), "device one\n");
    // A failed exit, a program that cannot start and a missed time limit all come out as nullopt;
    // the "half" already printed is not passed on.
    EXPECT_EQ(run_capture("failer", {}), std::nullopt);
    EXPECT_EQ(run_capture("absent", {}), std::nullopt);

    EXPECT_EQ(run_capture("hanger", {}), std::nullopt);
    const auto runs = fake_runs();
    ASSERT_EQ(runs.back().program, "hanger");
    EXPECT_FALSE(process_exists(runs.back().pid)) << "killed and reaped before the answer";

    // The checked form tells a helper that never answered from one that failed.
    EXPECT_EQ(run_capture_checked("printer", {"-l"}), "device one\n");
    EXPECT_EQ(run_capture_checked("failer", {}).error(), (SystemError::make(ErrorKind::Other, "failer failed")));
    EXPECT_EQ(run_capture_checked("absent", {}).error().kind, ErrorKind::NotFound);
    EXPECT_EQ(run_capture_checked("hanger", {}, std::chrono::milliseconds(50)).error(),
              (SystemError::make(ErrorKind::TimedOut, "no answer in time")));
}

TEST_F(RunHelpers, RunCommandsStopsAtTheFirstFailure) {
    const fs::path made = tmp / "made";
    // touch would leave a file behind, so its absence shows that the list stopped at the first
    // failure. This block must stay ahead of the next one, which creates the same file.
    EXPECT_EQ(run_commands(std::vector<ProgramCall>{{"false", {}}, {"touch", {made.native()}}}).error(),
              (SystemError::make(ErrorKind::Other, "false failed")));
    EXPECT_FALSE(fs::exists(made));

    EXPECT_TRUE(run_commands(std::vector<ProgramCall>{{"true", {}}, {"touch", {made.native()}}}));
    EXPECT_TRUE(fs::exists(made));

    EXPECT_EQ(run_commands(std::vector<ProgramCall>{{"/bin/false", {}}}).error().text, "/bin/false failed");
    EXPECT_EQ(run_commands(std::vector<ProgramCall>{{"absent-program", {}}}).error().kind, ErrorKind::NotFound);
    // An empty list is an error, not a success with nothing done.
    EXPECT_EQ(run_commands({}).error(), (SystemError::make(ErrorKind::Unsupported, "unsupported")));
}

using ErrorDialog = FakeSystemTest;

TEST_F(ErrorDialog, ShowsTheMessageThroughZenity) {
    install_fake("zenity");
    install_fake("kdialog");
    std::string stderr_text;
    // The text comes from the child's standard error, so it is checked in the process where
    // handed_to_child returns true. The message is written there even though zenity also shows it.
    if (handed_to_child({.stderr_text = &stderr_text})) {
        EXPECT_EQ(stderr_text, "Quillon: msg\n");
        return;
    }
    show_error_dialog("msg");
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "zenity");
    EXPECT_EQ(runs[0].args,
              (std::vector<std::string>{"--error", "--no-markup", "--title", "Quillon", "--text", "msg"}));
}

TEST_F(ErrorDialog, FallsBackToKdialog) {
    install_fake("zenity");
    install_fake("kdialog");
    // Exit code 1 from zenity counts as not shown, so kdialog follows as runs[1]. The tags must
    // reach it unchanged.
    if (handed_to_child({.env = {{"FAKE_EXIT_zenity", "1"}}})) return;
    show_error_dialog("no <b>window</b>");
    const auto runs = fake_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].program, "kdialog");
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"--error", "no <b>window</b>", "--title", "Quillon"}));
}

TEST_F(ErrorDialog, WritesToStandardErrorWithoutDialogPrograms) {
    std::string stderr_text;
    // PATH is cut down to bin, where this test installs nothing, so a zenity or kdialog present on
    // the machine cannot open a real window.
    if (handed_to_child({.env = {{"PATH", bin.native()}}, .stderr_text = &stderr_text})) {
        EXPECT_EQ(stderr_text, "Quillon: the window could not be opened\n");
        return;
    }
    show_error_dialog("the window could not be opened");
    EXPECT_TRUE(fake_runs().empty());
}

}  // namespace
}  // namespace quillon_linux
