#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linux/dbus.h"
#include "linux/tests/bus_support.h"
#include "linux/tests/support/fake_system.h"
#include "uikit/app.h"
#include "uikit/platform/desktop.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/fake_portal.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon::uikit;
using namespace quillon_linux;
using namespace quillon_linux::testing;
using namespace quillon::uikit::testing;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A bus address where nobody listens: no session bus at all.
constexpr const char* kNoBus = "unix:path=/nonexistent/quillon-test-bus";

// Shared by all the tests here. The fake programs live in bin, their records go to log, and root
// holds whatever else a test needs on disk.
class DesktopTest : public FakeSystemTest {
protected:
    // The child's environment: only the fake programs on PATH (the real gio lives in
    // /usr/bin), and the given session bus.
    ChildRun child_with_bus(const std::string& address) const {
        return {.env = {{"PATH", bin.native()}, {"DBUS_SESSION_BUS_ADDRESS", address}}};
    }

    // An application on the desktop platform (SDL's headless video driver): its doors
    // are the ones under test.
    static std::unique_ptr<App> desktop_app() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The video driver variable has to be set before the platform is created, or SDL would
        // look for a real display. The failure is reported with ADD_FAILURE because the ASSERT
        // macros cannot be used in a function that returns a value. Callers must therefore check
        // for null.
        auto platform = SdlPlatform::create();
        if (!platform) {
            ADD_FAILURE() << platform.error();
            return nullptr;
        }
        return std::make_unique<App>(std::move(*platform));
    }

    // Asks through the application, as a foreground task would, and answers where the
    // task resumed.
    static std::pair<PathPromptAnswer, bool> ask(const PathPromptOptions& options) {
        // The answer has three outcomes: an error text, an empty optional when the user cancelled,
        // or the chosen paths.
        auto app = desktop_app();
        if (!app) return {std::unexpected("no application"), false};
        std::optional<PathPromptAnswer> answer;
        bool on_main_thread = false;
        // The task captures the locals and the options by reference, so this function must not
        // return before the task is done with them. No suspension lies between its two
        // assignments: whatever thread the await resumed on is the one recorded.
        app->spawn([&](AsyncCtx cx) -> Task<void> {
               answer = co_await cx.app().prompt_for_paths(options);
               on_main_thread = cx.app().is_main_thread();
           })
            .detach();
        // Stands in for the application's main loop. Tasks run first and the answer is checked
        // before waiting, since a wait begun after the answer came could sleep with nothing left
        // to wake it. There is no time limit here, so a prompt that never answers hangs the test.
        for (;;) {
            app->run_until_parked();
            if (answer) break;
            app->platform().wait(app->next_deadline());
        }
        return {std::move(*answer), on_main_thread};
    }

    // The recorded starts once `count` are there (the programs run on their own).
    std::vector<FakeRun> wait_for_runs(std::size_t count) const {
        // Gives up after ten seconds and returns whatever is there, possibly fewer than count, so
        // callers assert the size themselves. It also returns as soon as count is reached, which
        // means a surplus start that comes later goes unnoticed unless the records are read again.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<FakeRun> runs = fake_runs();
        while (runs.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            runs = fake_runs();
        }
        return runs;
    }

    // Whether the process went, zombie included, within a few seconds.
    static bool reaped(pid_t pid) {
        // A process that has exited keeps its pid as a zombie until its parent waits for it.
        // Waiting for the pid to vanish thus checks that somebody collected the exit status, not
        // merely that the program ended.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (process_exists(pid)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
};

using Paths = std::vector<fs::path>;

// Built field by field: g++ 12 misreads designated initializers inside case tables.
PathPromptOptions asking(bool files, bool dirs, bool multiple, std::optional<std::string> prompt = std::nullopt) {
    // Options left alone keep their defaults; without a prompt the chooser gets no title text of
    // its own.
    PathPromptOptions options;
    options.files = files;
    options.dirs = dirs;
    options.multiple = multiple;
    options.prompt = std::move(prompt);
    return options;
}

// ---- The chooser through the portal ----

TEST_F(DesktopTest, PortalAnswerGivesThePathsAsBytesOnTheMainThreadAndIgnoresOtherSenders) {
    // Only the parent starts a bus. The optional lives until the test body returns, so the bus
    // outlasts the child that uses it, and the child learns the address from its environment.
    std::optional<PrivateBus> bus;
    if (!in_child()) {
        bus.emplace();
        ASSERT_TRUE(bus->running());
    }
    // True in the parent once the child has run, which ends the parent's part. In the child it is
    // false and the real test follows.
    if (handed_to_child(child_with_bus(bus ? bus->address() : ""))) return;

    // Each address covers one decoding rule: %E9 becomes the single byte E9, %20 becomes a space
    // while the semicolon stays, and the host localhost is dropped, leaving /srv/x.
    FakePortal portal(std::getenv("DBUS_SESSION_BUS_ADDRESS"), 0,
                      {"file:///home/u/caf%E9", "file:///tmp/a%20b;c", "file://localhost/srv/x"}, true);
    ASSERT_TRUE(portal.running());
    const auto [answer, on_main_thread] = ask({.files = true, .multiple = true, .prompt = "Add"});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // The outer check rules out an error, this one a cancelled dialog. Only then may the answer be
    // dereferenced twice.
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (Paths{std::string("/home/u/caf\xE9"), "/tmp/a b;c", "/srv/x"}));
    // Looks at the raw byte: had the name been converted to UTF-8 on the way, é would be the two
    // bytes C3 A9 and the last one would be A9.
    EXPECT_EQ((**answer)[0].native().back(), '\xE9');
    EXPECT_TRUE(on_main_thread);

    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].parent, "");
    // The one prompt serves twice, as the dialog's title and as the label of its accept button.
    EXPECT_EQ(calls[0].title, "Add");
    EXPECT_EQ(calls[0].options.at("multiple"), "true");
    EXPECT_EQ(calls[0].options.at("directory"), "false");
    EXPECT_EQ(calls[0].options.at("accept_label"), "Add");
    EXPECT_FALSE(calls[0].options.at("handle_token").empty());
}

// Runs a table of portal replies through choose_paths directly, without an application or a task
// around it.
TEST_F(DesktopTest, PortalAnswersMapOntoCancelledErrorsAndFolders) {
    std::optional<PrivateBus> bus;
    if (!in_child()) {
        bus.emplace();
        ASSERT_TRUE(bus->running());
    }
    if (handed_to_child(child_with_bus(bus ? bus->address() : ""))) return;

    // With both paths and error empty, the case expects a cancelled dialog, which is a successful
    // answer holding no paths.
    struct Case {
        std::uint32_t code;
        std::vector<std::string> uris;
        PathPromptOptions options;
        std::optional<Paths> paths;               // the chosen paths, or cancelled
        std::optional<std::string> error;         // instead of an answer
        std::map<std::string, std::string> seen;  // options the portal must have received
    };
    // Code 1 is a cancel and code 2 a failure, while a portal that disappears gets a text of its
    // own. Code 0 alone is not enough: an https address among the results cannot become a path and
    // turns the answer into an error.
    const Case cases[] = {
        {1,
         {},
         asking(true, false, false),
         std::nullopt,
         std::nullopt,
         {{"multiple", "false"}, {"directory", "false"}}},
        {2, {}, asking(true, false, false), std::nullopt, "the file chooser failed", {}},
        {kVanish, {}, asking(true, false, false), std::nullopt, "the file chooser closed without an answer", {}},
        {0,
         {"https://example.com/x"},
         asking(true, false, false),
         std::nullopt,
         "the chosen items are not local files",
         {}},
        {0,
         {"file:///home/u/a", "file:///home/u/b"},
         asking(false, true, true),
         Paths{"/home/u/a", "/home/u/b"},
         std::nullopt,
         {{"multiple", "true"}, {"directory", "true"}}},
        // Files and folders together: the portal offers files.
        {0,
         {"file:///home/u/app"},
         asking(true, true, false),
         Paths{"/home/u/app"},
         std::nullopt,
         {{"directory", "false"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ", " << c.uris.size() << " uris");
        // A new portal for each case, gone at the end of the iteration, so the call count below
        // starts from zero every time.
        FakePortal portal(std::getenv("DBUS_SESSION_BUS_ADDRESS"), c.code, c.uris);
        ASSERT_TRUE(portal.running());
        const PathPromptAnswer answer = choose_paths(c.options);
        if (c.error) {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), *c.error);
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            // Compares optionals, so an empty answer matches an empty expectation and cancelled
            // cases need no branch of their own.
            EXPECT_EQ(*answer, c.paths);
        }
        const auto calls = portal.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].title, "");
        EXPECT_FALSE(calls[0].options.contains("accept_label"));
        // Only the listed options are compared; a listed one the portal never received makes at()
        // throw, which fails the test too.
        for (const auto& [key, value] : c.seen) EXPECT_EQ(calls[0].options.at(key), value) << key;
    }
}

// ---- Without the portal: zenity, else kdialog ----

TEST_F(DesktopTest, WithoutThePortalZenitysPrintedPathsAreTakenAsBytes) {
    install_fake("zenity");
    install_fake("kdialog");
    std::optional<PrivateBus> bus;
    if (!in_child()) {
        bus.emplace();
        ASSERT_TRUE(bus->running());
    }
    // The bus is running but nobody offers a portal on it, unlike the tests with kNoBus, where the
    // connection itself fails. Both must lead to the dialog programs.
    ChildRun run = child_with_bus(bus ? bus->address() : "");
    // The second path holds a space and a vertical bar, the character zenity separates paths with
    // by default. It comes back whole only if the output is split at newlines alone.
    run.env.push_back({"FAKE_STDOUT_zenity", "/home/u/caf\xE9\n/tmp/x y|z\n"});
    run.env.push_back({"APPDIR", "/tmp/.mount_quillon"});
    run.env.push_back({"APPIMAGE", "/tmp/Quillon.AppImage"});
    run.env.push_back({"FAKE_ENV_VARS", "APPIMAGE"});
    if (handed_to_child(run)) return;

    const auto [answer, on_main_thread] =
        ask({.files = false, .dirs = true, .multiple = true, .prompt = "Export here"});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, (Paths{std::string("/home/u/caf\xE9"), "/tmp/x y|z"}));
    EXPECT_TRUE(on_main_thread);

    const auto runs = fake_runs();
    // Both programs are installed and one start is recorded: zenity comes first, and kdialog is
    // not tried once zenity has answered.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "zenity");
    // The fake records the variables named in FAKE_ENV_VARS, with an empty optional for one that
    // was not set. The chooser thus ran without the AppImage variable its caller had.
    EXPECT_EQ(runs[0].env.at("APPIMAGE"), std::nullopt);
    // The separator argument holds a newline, so the record shows it cut there.
    EXPECT_THAT(runs[0].args,
                ElementsAre("--file-selection", "--multiple", "--directory", "--separator=", "--title=Export here"));
}

TEST_F(DesktopTest, DialogProgramsExitCodesAndArguments) {
    install_fake("zenity");
    install_fake("kdialog");
    if (handed_to_child(child_with_bus(kNoBus))) return;

    struct Case {
        std::string program;  // the one left installed
        std::string exit;
        std::string out;
        PathPromptOptions options;
        std::optional<Paths> paths;
        std::optional<std::string> error;
        std::vector<std::string> args;
    };
    // Exit status 1 means cancelled for both programs and yields no error, while another status,
    // here 5, is reported with its number. The arguments show that a title is passed only when a
    // prompt was given, and that kdialog has a separate mode for folders.
    const Case cases[] = {
        {"zenity",
         "1",
         "",
         asking(true, false, false),
         std::nullopt,
         std::nullopt,
         {"--file-selection", "--separator="}},
        {"zenity",
         "5",
         "",
         asking(true, false, false),
         std::nullopt,
         "zenity failed (exit status: 5)",
         {"--file-selection", "--separator="}},
        {"kdialog",
         "0",
         "/home/u/one\n/home/u/two\n",
         asking(true, false, true, "Add"),
         Paths{"/home/u/one", "/home/u/two"},
         std::nullopt,
         {"--getopenfilename", "--multiple", "--separate-output", "--title=Add"}},
        {"kdialog",
         "0",
         "/home/u/music\n",
         asking(false, true, false),
         Paths{"/home/u/music"},
         std::nullopt,
         {"--getexistingdirectory"}},
        {"kdialog", "1", "", asking(true, false, false), std::nullopt, std::nullopt, {"--getopenfilename"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " exit " + c.exit);
        const std::string other = c.program == "zenity" ? "kdialog" : "zenity";
        // Moves the other program off PATH, so the lookup can find only the one under test. It is
        // moved back at the end of the iteration because the next case may need it.
        fs::rename(bin / other, root / other);
        // Starts each case with an empty record, otherwise the count of one would fail from the
        // second case on. Removing a file that does not exist is no error.
        fs::remove(log);
        // Set in this process so that the chooser inherits it; it has to happen before
        // choose_paths starts the program.
        ASSERT_EQ(::setenv(("FAKE_EXIT_" + c.program).c_str(), c.exit.c_str(), 1), 0);
        ASSERT_EQ(::setenv(("FAKE_STDOUT_" + c.program).c_str(), c.out.c_str(), 1), 0);

        const PathPromptAnswer answer = choose_paths(c.options);
        if (c.error) {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), *c.error);
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            EXPECT_EQ(*answer, c.paths);
        }
        const auto runs = fake_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].program, c.program);
        EXPECT_EQ(runs[0].args, c.args);
        fs::rename(root / other, bin / other);
    }
}

TEST_F(DesktopTest, WithNoChooserAtAllTheAnswerIsAnError) {
    // PATH holds only the fake programs' folder and nothing was installed there, so the portal,
    // zenity and kdialog are all out of reach.
    if (handed_to_child(child_with_bus(kNoBus))) return;
    const auto [answer, on_main_thread] = ask({});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "no file chooser is available (xdg-desktop-portal, zenity or kdialog)");
    EXPECT_TRUE(on_main_thread);
}

// ---- Openers ----

TEST_F(DesktopTest, OpenUrlHandsXdgOpenTheWholeUrlAsOneArgumentOutsideTheAppImageAndReapsIt) {
    install_fake("xdg-open");
    install_fake("gio");
    ChildRun run = child_with_bus(kNoBus);
    run.env.push_back({"APPDIR", "/tmp/.mount_quillon"});
    run.env.push_back({"APPIMAGE", "/tmp/Quillon.AppImage"});
    run.env.push_back({"FAKE_ENV_VARS", "APPDIR APPIMAGE"});
    if (handed_to_child(run)) return;

    // Holds a space, a semicolon, a command substitution and backticks. A shell would split or
    // expand these, so receiving the text unchanged as one argument shows that none was involved.
    const std::string url = "https://example.com/a b;c?q=$(id)&r=`x`";
    auto app = desktop_app();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->open_url(url)) << "started";
    // open_url returns once the program has started, without waiting for it, so the record may not
    // be written yet.
    const auto runs = wait_for_runs(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, "xdg-open");
    EXPECT_THAT(runs[0].args, ElementsAre(url));
    EXPECT_EQ(runs[0].env.at("APPDIR"), std::nullopt);
    EXPECT_EQ(runs[0].env.at("APPIMAGE"), std::nullopt);
    EXPECT_TRUE(reaped(runs[0].pid));
}

TEST_F(DesktopTest, WithoutXdgOpenGioOpensTheUrlTheItemAndTheFolder) {
    install_fake("gio");
    if (handed_to_child(child_with_bus(kNoBus))) return;

    auto app = desktop_app();
    ASSERT_TRUE(app);
    const std::function<std::expected<void, std::string>()> opens[] = {
        [&] { return app->open_url("HTTPS://example.com/"); },
        [&] { return app->open_with_system("/home/u/notes.txt"); },
        [&] { return app->reveal_path("/home/u/docs/report.pdf"); },
    };
    // What gio must receive for the opener at the same index. The uppercase scheme is accepted and
    // passed on as written, and revealing a file opens the folder that holds it.
    const std::string targets[] = {"HTTPS://example.com/", "/home/u/notes.txt", "/home/u/docs"};
    for (std::size_t i = 0; i < std::size(opens); ++i) {
        SCOPED_TRACE(targets[i]);
        // One at a time: programs running together would mix their records.
        ASSERT_TRUE(opens[i]());
        // The log is not cleared between the rounds, so the records pile up and the newest one is
        // at index i.
        const auto runs = wait_for_runs(i + 1);
        ASSERT_EQ(runs.size(), i + 1);
        EXPECT_EQ(runs[i].program, "gio");
        EXPECT_THAT(runs[i].args, ElementsAre("open", targets[i]));
        EXPECT_TRUE(reaped(runs[i].pid));
    }
}

TEST_F(DesktopTest, ItemsArePassedAsTheirExactBytesAndMadeAbsolute) {
    install_fake("xdg-open");
    const fs::path work = root / "work";
    // The folder must exist before the child is started in it, so the parent creates it.
    if (!in_child()) fs::create_directories(work);
    if (handed_to_child({.env = {{"PATH", bin.native()}}, .working_dir = work})) return;

    struct Case {
        std::string what;
        fs::path path;
        bool reveal;
        std::string arg;
    };
    // This table is built in the child, where the current folder is work. A relative name is
    // joined to that folder and then begins with a slash, so -rf cannot be taken for an option nor
    // https:x for an address. When revealing, a trailing slash does not count as a level:
    // /home/u/docs/ gives /home/u, and the root gives itself.
    const Case cases[] = {
        {"not UTF-8", std::string("/home/u/caf\xE9 \x01;x"), false, std::string("/home/u/caf\xE9 \x01;x")},
        {"reads as an option", "-rf", false, (fs::current_path() / "-rf").native()},
        {"reads as a URL", "https:x", false, (fs::current_path() / "https:x").native()},
        {"revealed", "/home/u/docs/report.pdf", true, "/home/u/docs"},
        {"revealed folder", "/home/u/docs/", true, "/home/u"},
        {"revealed root", "/", true, "/"},
    };
    auto app = desktop_app();
    ASSERT_TRUE(app);
    Platform& desktop = app->platform();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log);
        ASSERT_TRUE(c.reveal ? desktop.reveal_path(c.path) : desktop.open_with_system(c.path));
        const auto runs = wait_for_runs(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_THAT(runs[0].args, ElementsAre(c.arg));
        // Also keeps the cases apart: the program is gone before the next round removes the log.
        EXPECT_TRUE(reaped(runs[0].pid));
    }
}

TEST_F(DesktopTest, RefusedOpensStartNothing) {
    if (!in_child()) {
        // Present but never started: the texts below are refused before any lookup.
        install_fake("xdg-open");
    }
    if (handed_to_child(child_with_bus(kNoBus))) return;

    auto app = desktop_app();
    ASSERT_TRUE(app);
    Platform& desktop = app->platform();
    // Text with no scheme in front, be it an option, a bare host or a path, gets this message; a
    // scheme that is not accepted gets the other one below. The last two links there do name http
    // or https but lack the double slash.
    EXPECT_EQ(desktop.open_url("-version"), std::unexpected(std::string("not a web address")));
    EXPECT_EQ(desktop.open_url("example.com/page"), std::unexpected(std::string("not a web address")));
    EXPECT_EQ(desktop.open_url("/home/u/a.desktop"), std::unexpected(std::string("not a web address")));
    // Links that would open local items, run script or start another program's handler.
    for (const char* link :
         {"file:///etc/passwd", "FILE:///home/u/run.sh", "javascript:alert(1)", "mailto:someone@example.com",
          "steam://run/10", "vscode://file/home/u/a", "https:example.com", "http:/x"}) {
        EXPECT_EQ(desktop.open_url(link), std::unexpected(std::string("only web links (http or https) can be opened")))
            << link;
    }
    // The explicit length of 11 takes the ten characters of the address and the NUL after them.
    // Without it the string would end before the NUL and be an ordinary link.
    EXPECT_EQ(desktop.open_url(std::string("https://x/\0y", 11)),
              std::unexpected(std::string("the address holds a NUL byte")));
    EXPECT_EQ(desktop.open_with_system(""), std::unexpected(std::string("the path is empty")));
    EXPECT_THAT(fake_runs(), IsEmpty());

    // With the last opener gone, input that is itself acceptable fails too, now at the lookup.
    fs::remove(bin / "xdg-open");
    for (const auto& opened : {desktop.open_url("https://example.com"), desktop.open_with_system("/home/u/a"),
                               desktop.reveal_path("/home/u/a")}) {
        EXPECT_EQ(opened, std::unexpected(std::string("neither xdg-open nor gio is installed")));
    }
    EXPECT_THAT(fake_runs(), IsEmpty());
}

// ---- Restarting ----

TEST_F(DesktopTest, RestartStartsTheTargetOnlyOnceThisProcessHasEnded) {
    const fs::path target = install_fake("quillon-next");
    // The helper runs as an AppImage would; the target sees that undone.
    const ChildRun helper = {.env = {{"FAKE_ENV_VARS", "APPDIR APPIMAGE QUILLON_TEST_KEPT"},
                                     {"APPDIR", "/tmp/.mount_quillon"},
                                     {"APPIMAGE", "/opt/quillon.AppImage"},
                                     {"QUILLON_TEST_KEPT", "kept"}}};
    // The roles are swapped here: the child is the process that restarts, and the parent checks
    // what came of it after the child has ended.
    if (handed_to_child(helper)) {
        // The helper has ended: now the target starts, once, with no arguments.
        const auto runs = wait_for_runs(1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].program, "quillon-next");
        EXPECT_THAT(runs[0].args, IsEmpty());
        EXPECT_EQ(runs[0].env.at("APPDIR"), std::nullopt);
        EXPECT_EQ(runs[0].env.at("APPIMAGE"), std::nullopt);
        EXPECT_EQ(runs[0].env.at("QUILLON_TEST_KEPT"), "kept");
        EXPECT_TRUE(reaped(runs[0].pid));
        // Read again after the target has gone, to catch a second start that wait_for_runs would
        // not have waited for.
        EXPECT_EQ(fake_runs().size(), 1u);
        return;
    }

    // Runs in the helper. The call returns while the helper is still alive, so success only says
    // that the start has been arranged.
    ASSERT_EQ(restart(target), (std::expected<void, std::string>()));
    // While this process lives the target waits.
    std::this_thread::sleep_for(500ms);
    EXPECT_THAT(fake_runs(), IsEmpty());
}

TEST_F(DesktopTest, RestartRefusesATargetThatCannotRunAndStartsNothing) {
    const fs::path plain = root / "plain";
    // Readable and writable but not executable, so the file exists and still cannot be run.
    write_file(plain, "not a program", fs::perms::owner_read | fs::perms::owner_write);
    // A bare name is refused rather than looked up on PATH.
    EXPECT_EQ(restart("quillon"), std::unexpected(std::string("the program to restart is not an absolute path")));
    for (const fs::path& target : {plain, root / "missing"}) {
        const auto refused = restart(target);
        ASSERT_FALSE(refused.has_value()) << target;
        // Only the start of the message is fixed; the reason after the colon differs between the
        // two targets.
        EXPECT_THAT(refused.error(), ::testing::StartsWith("cannot run " + target.native() + ": "));
    }
}

}  // namespace
