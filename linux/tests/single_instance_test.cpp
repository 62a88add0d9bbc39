/*
 * Runs the driver as real processes on private D-Bus daemons and checks what they print, which bus
 * names they hold and how they answer calls. The fixture builds commands whose environment points
 * at its own bus and folders, and a serving start leaves its connection name in the fixture for
 * the ownership checks that follow. Tests then act on that process through a second start, through
 * dbus-send or gdbus, or through command lines on its input, and wait for the printed line that
 * proves a step has happened. Calls that reach the bus daemon itself are observed separately, by a
 * dbus-monitor process read between marks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bus_support.h"
#include "core/tests/support/test_paths.h"
#include "linux/dbus.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LineProcess;
using testing::PrivateBus;
using testing::ToolRun;

// A session of its own for every test: a private bus, empty desktop folders, and real
// processes of the driver (Quillon starts and scripted peers) on it.
class SingleInstance : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests use the bus without
    // checking it again. The first four folders are the ones driver() hands out as XDG folders;
    // work is the current folder of the second start in the handover test.
    void SetUp() override {
        ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
        for (const char* dir : {"config", "data", "sys", "etc", "work/docs"}) fs::create_directories(root() / dir);
    }

    fs::path root() const { return bus.root(); }

    // Builds a driver start without running it, so a test can still change the command, for
    // example point it at another bus with set_env.
    Command driver(std::vector<std::string> args, std::vector<EnvChange> env = {}) const {
        Command command(QUILLON_SINGLE_INSTANCE_DRIVER);
        command.args = std::move(args);
        command.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
        command.set_env("XDG_CONFIG_HOME", (root() / "config").native());
        command.set_env("XDG_CONFIG_DIRS", (root() / "etc").native());
        command.set_env("XDG_DATA_HOME", (root() / "data").native());
        command.set_env("XDG_DATA_DIRS", (root() / "sys").native());
        // Appended after the defaults on purpose: a test that passes XDG_CONFIG_HOME again relies
        // on the later entry winning.
        for (EnvChange& change : env) command.env.push_back(std::move(change));
        command.err = Stdio::Null;
        return command;
    }

    LineProcess start(Command command) {
        auto process = LineProcess::start(std::move(command));
        EXPECT_TRUE(process.has_value());
        return std::move(*process);
    }

    // A Quillon start that serves; `unique` receives its connection's name.
    LineProcess serve(std::vector<std::string> args, std::vector<EnvChange> env = {}) {
        // The subcommand goes in front, so callers pass only its options. A test that needs a
        // process on another bus, or one that will not serve, uses start(driver(...)) instead,
        // because a missing "result serving" is a failure here.
        args.insert(args.begin(), "serve");
        LineProcess process = start(driver(std::move(args), std::move(env)));
        EXPECT_TRUE(process.expect("result serving"));
        const auto unique = process.expect("unique ");
        EXPECT_TRUE(unique);
        // Drops the seven characters of "unique ": "unique :1.4" leaves ":1.4". The fixture has
        // room for one name, so a second serve() in the same test would replace the first one's.
        if (unique) unique_name = unique->substr(7);
        return process;
    }

    Command bus_tool(std::string program) const {
        Command command(std::move(program));
        command.set_env("DBUS_SESSION_BUS_ADDRESS", bus.address());
        return command;
    }

    // dbus-send with its reply printed; `method` is interface.member.
    ToolRun send(std::string destination, std::string path, std::string method, std::vector<std::string> args = {}) {
        Command command = bus_tool("dbus-send");
        // In the arguments that follow, dbus-send splits array values at commas:
        // array:string:/a,/b is a list of two strings.
        command.arg("--bus=" + bus.address()).arg("--print-reply").arg("--dest=" + destination).arg(path).arg(method);
        for (std::string& arg : args) command.arg(std::move(arg));
        return testing::run_tool(std::move(command));
    }

    // gdbus, for bodies dbus-send cannot write (an empty list).
    ToolRun gdbus_call(std::string destination, std::string path, std::string method, std::vector<std::string> args) {
        Command command = bus_tool("gdbus");
        command.arg("call").arg("--address").arg(bus.address()).arg("--dest").arg(destination);
        command.arg("--object-path").arg(path).arg("--method").arg(method);
        for (std::string& arg : args) command.arg(std::move(arg));
        return testing::run_tool(std::move(command));
    }

    // Asks over a fresh connection, so the answer does not depend on a process under test. An
    // empty result stands for a name without an owner and also for a bus that could not be
    // reached.
    std::optional<std::string> owner_of(std::string_view name) {
        auto connection = BusConnection::open_address(bus.address());
        if (!connection) return std::nullopt;
        auto owner = name_owner(*connection, name);
        if (!owner) return std::nullopt;
        return *owner;
    }

    // Must run before the start that is to see it. Two parts are needed: the user's choice in
    // mimeapps.list under XDG_CONFIG_HOME, and the desktop file it names under XDG_DATA_DIRS. The
    // streams are temporaries, so both files are closed, and so complete, when their statements
    // end.
    void make_quillon_the_file_manager() {
        std::ofstream(root() / "config/mimeapps.list") << "[Default Applications]\ninode/directory=quillon.desktop\n";
        fs::create_directories(root() / "sys/applications");
        std::ofstream(root() / "sys/applications/quillon.desktop")
            << "[Desktop Entry]\nType=Application\nName=Quillon\nExec=quillon %U\nMimeType=inode/directory;\n";
    }

    // Belongs to the fixture while the processes are locals of the test body, so those objects are
    // destroyed before the bus goes away.
    PrivateBus bus;
    std::string unique_name;
};

constexpr const char* kQuillon = "com.lumenforge.Quillon";
constexpr const char* kQuillonPath = "/com/lumenforge/Quillon";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

TEST_F(SingleInstance, SecondStartHandsItsTargetsOverAndEnds) {
    LineProcess first = serve({});
    EXPECT_EQ(owner_of(kQuillon), unique_name);
    EXPECT_TRUE(std::any_of(first.lines().begin(), first.lines().end(), [](const std::string& line) {
        return line.starts_with("log INFO quillon_linux::dbus single instance: name is ours after ");
    }));

    const fs::path work = root() / "work";
    // Arguments after "--" are the ones turned into targets. With work as current folder,
    // "./docs/../a//b/" loses "./" and the double slash but keeps ".." and the final slash;
    // "--debug" gives no target; the selection loses its prefix and quotes; the name with the lone
    // byte E9 is not UTF-8 and travels as a file URI ending in caf%E9.
    Command second = driver({"serve", "--", "./docs/../a//b/", "--debug", "/select,\"/x y\"", "caf\xE9"});
    second.working_dir = work;
    LineProcess handing = start(std::move(second));
    // Waiting first shows that the second start ends by itself. Its output can still be checked
    // afterwards.
    const auto status = handing.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string expected =
        "request Open([\"" + work.native() + "/docs/../a/b/\", \"/x y\", \"file://" + work.native() + "/caf%E9\"])";
    EXPECT_TRUE(first.expect(expected));
    EXPECT_TRUE(first.expect("acked"));
    EXPECT_TRUE(
        handing.expect("log INFO quillon_linux::dbus single instance: the running Quillon took the request in "));
    EXPECT_TRUE(handing.expect("result handed-off"));

    // With no arguments the list is sent all the same, empty.
    LineProcess bare = start(driver({"serve"}));
    ASSERT_TRUE(bare.wait());
    EXPECT_TRUE(first.expect("request Open([])"));
    EXPECT_TRUE(bare.expect("result handed-off"));
    // Neither handover moved the name: the first process is still its owner.
    EXPECT_EQ(owner_of(kQuillon), unique_name);
}

TEST_F(SingleInstance, OnlyAnExplicitTrueFromTheRunningInstanceEndsTheStart) {
    struct Case {
        std::vector<std::string> fake;
        bool taken;
        // How long the second start waits for an answer. The delayed fake replies after 2000 ms,
        // which the default of 2500 ms would still accept; the 500 ms of that case is what makes
        // its true come too late.
        std::string handoff_limit = "--handoff-ms=2500";
    };
    const Case cases[] = {
        {{"fake-owner", "true"}, true},
        {{"fake-owner", "false"}, false},
        {{"fake-owner", "error"}, false},
        // A reply without a boolean no longer counts as taken: the targets would be lost.
        {{"fake-owner", "empty"}, false},
        {{"fake-owner", "string"}, false},
        // Too late: the start goes on at its (shortened) limit and the late true is dropped.
        {{"fake-owner", "true", "--delay-ms=2000"}, false, "--handoff-ms=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fake));
        // A new bus for each case, so the name is held by that case's fake alone. Both commands
        // come from driver() with the fixture's address and are then pointed here.
        PrivateBus session;
        ASSERT_TRUE(session.running());
        Command fake_command = driver(c.fake);
        fake_command.set_env("DBUS_SESSION_BUS_ADDRESS", session.address());
        LineProcess fake = start(std::move(fake_command));
        // The name has to be held before the second start looks for it; otherwise that start would
        // become the owner and have nobody to ask.
        ASSERT_TRUE(fake.expect("owner 1"));
        auto connection = BusConnection::open_address(session.address());
        ASSERT_TRUE(connection);
        const auto fake_name = name_owner(*connection, kQuillon);
        ASSERT_TRUE(fake_name);

        Command second = driver({"serve", c.handoff_limit, "--", "/t"});
        second.set_env("DBUS_SESSION_BUS_ADDRESS", session.address());
        LineProcess starting = start(std::move(second));
        // Expected in every case, including the refusals: the request does arrive, and only the
        // answer decides whether the start ends.
        EXPECT_TRUE(fake.expect("open Open([\"/t\"])"));
        if (c.taken) {
            EXPECT_TRUE(starting.expect("result handed-off"));
            const auto status = starting.wait();
            ASSERT_TRUE(status);
            EXPECT_EQ(status->code, 0);
            continue;
        }
        EXPECT_TRUE(
            starting.expect("log INFO quillon_linux::dbus single instance: the running Quillon did not take "
                            "the request ("));
        // The name stays with the other process, so this one runs alone: it serves nothing
        // on the bus and says so once.
        EXPECT_TRUE(
            starting.expect("log WARN quillon_linux::dbus single instance: com.lumenforge.Quillon is held "
                            "by a process that did not take the request, running alone"));
        EXPECT_TRUE(starting.expect("result alone"));
        // Running alone also means not having taken the name from its holder.
        EXPECT_EQ(name_owner(*connection, kQuillon), *fake_name);
        EXPECT_EQ(std::count_if(starting.lines().begin(), starting.lines().end(),
                                [](const std::string& line) { return line.starts_with("log WARN"); }),
                  1);
    }
}

TEST_F(SingleInstance, ANameTheBusRefusesIsNotOwned) {
    // The names given to PrivateBus are the ones this bus refuses to hand out, so the request for
    // the main name fails although nobody owns it.
    PrivateBus session({kQuillon});
    ASSERT_TRUE(session.running());
    Command command = driver({"serve"});
    command.set_env("DBUS_SESSION_BUS_ADDRESS", session.address());
    LineProcess starting = start(std::move(command));
    const auto warning = starting.expect(
        "log WARN quillon_linux::dbus single instance: the bus refused the name "
        "com.lumenforge.Quillon (");
    ASSERT_TRUE(warning);
    // The text in the parentheses is the reason for the refusal and is not pinned; only the
    // wording on both sides of it is.
    EXPECT_TRUE(warning->ends_with("), running alone")) << *warning;
    EXPECT_TRUE(starting.expect("result alone"));
    for (const std::string& line : starting.lines()) EXPECT_EQ(line.find("name is ours"), std::string::npos);
    // Alone, the file-manager name is never asked for, and the caller hears why.
    starting.send("claim 1");
    EXPECT_TRUE(starting.expect("claim-error this process serves nothing on the bus"));
    EXPECT_TRUE(starting.expect("done claim 1"));
}

TEST_F(SingleInstance, AFailedFileManagerClaimIsReported) {
    // Only the file-manager name is refused on this bus. The process therefore gets its main name
    // and serves, and the refusal shows up at the claim.
    PrivateBus session({kFileManager});
    ASSERT_TRUE(session.running());
    Command command = driver({"serve"});
    command.set_env("DBUS_SESSION_BUS_ADDRESS", session.address());
    LineProcess server = start(std::move(command));
    ASSERT_TRUE(server.expect("result serving"));
    server.send("claim 1");
    const auto error = server.expect("claim-error ");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(kFileManager), std::string::npos) << *error;
    EXPECT_TRUE(server.expect("done claim 1"));
    // The claim stays recorded: asking again sends nothing and reports nothing.
    server.send("claim 1");
    EXPECT_TRUE(server.expect("done claim 1"));
    // Counts over all the lines collected since the start, so a second report would be found
    // wherever it was printed.
    EXPECT_EQ(std::count_if(server.lines().begin(), server.lines().end(),
                            [](const std::string& line) { return line.starts_with("claim-error"); }),
              1);
}

TEST_F(SingleInstance, OpenAnswersTrueWhenAcknowledgedInTimeAndFalseOnceQuitting) {
    LineProcess server = serve({"--ack=now"});
    // Addressed to the connection's unique name, not the well-known one, so that the same call
    // still reaches the process below, after the names have been released.
    auto reply = send(unique_name, kQuillonPath, "com.lumenforge.Quillon1.Open", {"array:string:/a,/b"});
    EXPECT_NE(reply.out.find("boolean true"), std::string::npos) << reply.out << reply.err;
    EXPECT_TRUE(server.expect("request Open([\"/a\", \"/b\"])"));
    EXPECT_TRUE(server.expect("acked"));

    // After the quit step: false, and nothing reaches the window side.
    server.send("release");
    EXPECT_TRUE(server.expect("done release"));
    reply = send(unique_name, kQuillonPath, "com.lumenforge.Quillon1.Open", {"array:string:/e"});
    EXPECT_NE(reply.out.find("boolean false"), std::string::npos) << reply.out << reply.err;
    // Collects the output still waiting to be read, so the scan below would see a request printed
    // for /e.
    server.drain();
    for (const std::string& line : server.lines()) EXPECT_EQ(line.find("/e"), std::string::npos) << line;
}

TEST_F(SingleInstance, OpenAnswersFalseWhenAcknowledgedLateThoughTheRequestArrived) {
    // Open stops waiting after 200 ms while the window side acknowledges after 800 ms. The false
    // therefore means "not confirmed in time", not "not delivered", and both the request and the
    // late acknowledgement still get printed.
    LineProcess server = serve({"--ack=late", "--late-ms=800", "--ack-limit-ms=200"});
    const auto reply = send(unique_name, kQuillonPath, "com.lumenforge.Quillon1.Open", {"array:string:/c"});
    EXPECT_NE(reply.out.find("boolean false"), std::string::npos) << reply.out << reply.err;
    EXPECT_TRUE(server.expect("request Open([\"/c\"])"));
    EXPECT_TRUE(server.expect("acked"));
}

TEST_F(SingleInstance, OpenAnswersFalseAtOnceWhenTheWindowSideQueueIsClosed) {
    // The limit is one hour, so a quick answer can only come from the closed queue ending the
    // wait, not from the limit running out. The 20 s allowed below leave room for a slow machine.
    LineProcess server = serve({"--ack=closed", "--ack-limit-ms=3600000"});
    const auto before = std::chrono::steady_clock::now();
    const auto reply = send(unique_name, kQuillonPath, "com.lumenforge.Quillon1.Open", {"array:string:/d"});
    EXPECT_NE(reply.out.find("boolean false"), std::string::npos) << reply.out << reply.err;
    EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);  // not the hour
    EXPECT_TRUE(server.expect("dropped Open([\"/d\"])"));
}

TEST_F(SingleInstance, ExportedObjectsAnswerAsTheirInterfacesSay) {
    LineProcess server = serve({});
    auto reply = send(unique_name, kFileManagerPath, "org.freedesktop.FileManager1.ShowItemProperties",
                      {"array:string:file:///a,file:///b", "string:"});
    EXPECT_EQ(reply.code, 0) << reply.err;
    EXPECT_TRUE(server.expect("request Reveal([\"file:///a\", \"file:///b\"])"));
    // The URI is passed on as received: %20 is not decoded. The startup id is accepted but does
    // not appear in the request.
    reply = send(unique_name, kFileManagerPath, "org.freedesktop.FileManager1.ShowItems",
                 {"array:string:file:///c%20d", "string:id-1"});
    EXPECT_EQ(reply.code, 0) << reply.err;
    EXPECT_TRUE(server.expect("request Reveal([\"file:///c%20d\"])"));
    // An empty list carries no element type, so the text for gdbus has to name it: @as means an
    // array of strings.
    reply = gdbus_call(unique_name, kFileManagerPath, "org.freedesktop.FileManager1.ShowFolders", {"@as []", "x"});
    EXPECT_EQ(reply.code, 0) << reply.err;
    EXPECT_TRUE(server.expect("request Open([])"));
    // None of them waits for the window side.
    server.drain();
    for (const std::string& line : server.lines()) EXPECT_NE(line, "acked");

    struct Refusal {
        const char* path;
        const char* method;
        std::vector<std::string> args;
        const char* error;
    };
    // Three kinds of refusal: a member the interface lacks, a body of the wrong shape (a string
    // where a list belongs, or a missing startup id), and a property, of which neither interface
    // has any.
    const Refusal refusals[] = {
        {kFileManagerPath,
         "org.freedesktop.FileManager1.ShowEverything",
         {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {kFileManagerPath,
         "org.freedesktop.FileManager1.ShowFolders",
         {"string:/a"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {kFileManagerPath,
         "org.freedesktop.FileManager1.ShowItems",
         {"array:string:/a"},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {kQuillonPath, "com.lumenforge.Quillon1.Close", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
        {kQuillonPath, "com.lumenforge.Quillon1.Open", {"string:/a"}, "org.freedesktop.DBus.Error.InvalidArgs"},
        {kQuillonPath,
         "org.freedesktop.DBus.Properties.Get",
         {"string:com.lumenforge.Quillon1", "string:Name"},
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {kFileManagerPath,
         "org.freedesktop.DBus.Properties.Get",
         {"string:org.freedesktop.FileManager1", "string:X"},
         "org.freedesktop.DBus.Error.UnknownProperty"},
    };
    for (const Refusal& r : refusals) {
        // For an error reply dbus-send exits with a nonzero code and prints the error name on its
        // error output, which is why err is searched and not out.
        reply = send(unique_name, r.path, r.method, r.args);
        EXPECT_NE(reply.code, 0) << r.method;
        EXPECT_NE(reply.err.find(r.error), std::string::npos) << r.method << ": " << reply.err;
    }
    server.drain();
    // The three are the accepted calls at the top of this test, so no refused call got as far as
    // the window side.
    EXPECT_EQ(std::count_if(server.lines().begin(), server.lines().end(),
                            [](const std::string& line) { return line.starts_with("request "); }),
              3);

    for (const char* path : {kFileManagerPath, kQuillonPath}) {
        // Even for an interface name nobody knows, GetAll succeeds with an empty dictionary: the
        // reply holds an array but no dict entry.
        reply = send(unique_name, path, "org.freedesktop.DBus.Properties.GetAll", {"string:x"});
        EXPECT_EQ(reply.code, 0) << reply.err;
        EXPECT_NE(reply.out.find("array ["), std::string::npos) << reply.out;
        EXPECT_EQ(reply.out.find("dict entry"), std::string::npos) << reply.out;
    }

    reply = send(unique_name, kFileManagerPath, "org.freedesktop.DBus.Introspectable.Introspect");
    // The introspection text is compared literally, with its comments, indentation and argument
    // names. Rewording any of these lines in the interface description means changing this test
    // too.
    EXPECT_NE(reply.out.find("    <!-- Quillon has no properties window; showing the items is the nearest. -->\n"
                             "    <method name=\"ShowItemProperties\">\n"
                             "      <arg name=\"uris\" type=\"as\" direction=\"in\"/>\n"
                             "      <arg name=\"_startup_id\" type=\"s\" direction=\"in\"/>\n"),
              std::string::npos)
        << reply.out;
    EXPECT_LT(reply.out.find("\"ShowFolders\""), reply.out.find("\"ShowItems\""));
    reply = send(unique_name, kQuillonPath, "org.freedesktop.DBus.Introspectable.Introspect");
    EXPECT_NE(reply.out.find("  <interface name=\"com.lumenforge.Quillon1\">\n"
                             "    <!-- Whether this Quillon took the request up (and so shows a window for -->\n"
                             "    <!-- it). A shutting-down one says no, and the caller runs on its own. -->\n"
                             "    <method name=\"Open\">\n"
                             "      <arg name=\"targets\" type=\"as\" direction=\"in\"/>\n"
                             "      <arg type=\"b\" direction=\"out\"/>\n"
                             "    </method>\n"
                             "  </interface>\n"),
              std::string::npos)
        << reply.out;
}

// Watches the calls to the bus daemon (name requests and releases, configuration
// reloads) with dbus-monitor, between marks.
class DaemonCallMonitor {
public:
    // Create it after the processes whose start-up calls should not be listed. The daemon shows a
    // message that matches any of the three rules, so lookups such as those of owner_of() stay out
    // of the output. The closing mark() returns once the monitor is known to be listening, so
    // later calls are not missed.
    explicit DaemonCallMonitor(const PrivateBus& bus) : bus_(bus) {
        Command command("dbus-monitor");
        command.arg("--address").arg(bus.address());
        for (const char* member : {"RequestName", "ReleaseName", "ReloadConfig"}) {
            command.arg(std::string("type='method_call',interface='org.freedesktop.DBus',member='") + member + "'");
        }
        command.err = Stdio::Null;
        process_ = LineProcess::start(std::move(command));
        mark();
    }

    // The calls since the last look, other than the marks: "RequestName NAME FLAGS",
    // "ReleaseName NAME", "ReloadConfig".
    std::vector<std::string> calls() {
        // The mark comes first: once it is visible, the calls made earlier have been printed in
        // full, with their argument lines.
        mark();
        std::vector<std::string> out;
        const auto& lines = process_->lines();
        // Turns one argument line into text with a leading space by dropping the indentation, the
        // type word and the quotes: a line holding string "org.example.A" gives " org.example.A",
        // and uint32 3 gives " 3".
        const auto argument = [&](std::size_t i) {
            // A line with "member=" is already the header of the next message. This is how
            // ReloadConfig, which has no arguments, ends up with none.
            if (i >= lines.size() || lines[i].find("member=") != std::string::npos) return std::string();
            std::string value = lines[i].substr(lines[i].find_first_not_of(' '));
            value = value.substr(value.find(' ') + 1);
            if (value.starts_with('"')) value = value.substr(1, value.size() - 2);
            return " " + value;
        };
        for (std::size_t i = seen_; i < lines.size(); ++i) {
            const std::size_t at = lines[i].find("member=");
            // Skips argument lines and other messages the monitor prints, such as signals.
            if (at == std::string::npos || !lines[i].starts_with("method call")) continue;
            const std::string member = lines[i].substr(at + 7);
            std::string call = member + argument(i + 1);
            if (member == "RequestName") call += argument(i + 2);
            // Drops the requests and the releases of the marks alike, since both carry the name as
            // first argument.
            if (call.find("org.example.Mark") == std::string::npos) out.push_back(call);
        }
        // The mark's flags line may still be unread at this point. It then opens the next look,
        // where it is skipped because it has no "member=".
        seen_ = lines.size();
        return out;
    }

private:
    // A request of our own whose sight proves that everything before it was printed.
    void mark() {
        // A new number each time, so the line of an earlier mark cannot be taken for this one.
        const std::string name = "org.example.Mark" + std::to_string(++marks_);
        auto connection = BusConnection::open_address(bus_.address());
        ASSERT_TRUE(connection);
        // Repeated because a request sent before dbus-monitor is attached is never shown. A
        // hundred tries of 100 ms give it about 10 s.
        for (int attempt = 0; attempt < 100; ++attempt) {
            (void)request_name(*connection, name, 0);
            if (process_->expect("   string \"" + name + "\"", 100ms)) return;
            (void)release_name(*connection, name);
        }
        ADD_FAILURE() << "dbus-monitor never showed " << name;
    }

    // Only a reference: the bus has to outlive the monitor.
    const PrivateBus& bus_;
    std::optional<LineProcess> process_;
    // Index of the first line that calls() has not looked at yet.
    std::size_t seen_ = 0;
    int marks_ = 0;
};

TEST_F(SingleInstance, ClaimsTheFileManagerNameOnlyWhenAskedSomethingNew) {
    // The variable counts by being set, even to an empty value, and makes this process run alone
    // although the bus is there and the name is free.
    LineProcess alone = start(driver({"serve"}, {{"QUILLON_SETTINGS_PATH", ""}}));
    ASSERT_TRUE(alone.expect("result alone"));
    LineProcess server = serve({});
    DaemonCallMonitor monitor(bus);
    const auto run = [](LineProcess& process, const std::string& command) {
        process.send(command);
        EXPECT_TRUE(process.expect("done " + command));
    };

    // A process that serves nothing sends nothing, and records nothing, but says so.
    alone.send("claim 1");
    EXPECT_TRUE(alone.expect("claim-error this process serves nothing on the bus"));
    EXPECT_TRUE(alone.expect("done claim 1"));
    EXPECT_TRUE(monitor.calls().empty());

    run(server, "claim 1");
    run(server, "claim 1");
    // Two claims, one request: repeating the current state sends nothing. In D-Bus the flags 3 are
    // 1 (allow replacement) plus 2 (replace the existing owner). The flag against queueing, 4, is
    // not set, so a claim that cannot succeed at once waits in the queue.
    EXPECT_EQ(monitor.calls(), std::vector<std::string>{"RequestName org.freedesktop.FileManager1 3"});
    EXPECT_EQ(owner_of(kFileManager), unique_name);
    run(server, "claim 0");
    EXPECT_EQ(owner_of(kFileManager), std::nullopt);
    run(server, "claim 1");
    // Giving the name up forgets the earlier claim, so the same "claim 1" sends a request again.
    // The order of the two calls is checked as well.
    EXPECT_EQ(monitor.calls(), (std::vector<std::string>{"ReleaseName org.freedesktop.FileManager1",
                                                         "RequestName org.freedesktop.FileManager1 3"}));
    EXPECT_EQ(owner_of(kFileManager), unique_name);
}

TEST_F(SingleInstance, QueuesBehindAnOwnerThatKeepsTheFileManagerName) {
    // This peer does not allow replacement, so the server's wish to replace the owner has no
    // effect and its request is queued.
    LineProcess other = start(driver({"own", kFileManager, "0"}));
    ASSERT_TRUE(other.expect("reply 1"));
    const auto other_name = owner_of(kFileManager);
    ASSERT_TRUE(other_name);
    LineProcess server = serve({});
    server.send("claim 1");
    ASSERT_TRUE(server.expect("done claim 1"));
    EXPECT_EQ(owner_of(kFileManager), other_name);
    auto connection = BusConnection::open_address(bus.address());
    ASSERT_TRUE(connection);
    // The current owner comes first, then those waiting in order.
    EXPECT_EQ(queued_owners(*connection, kFileManager), (std::vector<std::string>{*other_name, unique_name}));
    // When the other gives the name up it passes on to us.
    other.close_input();
    ASSERT_TRUE(other.wait());
    // The bus hands the name on in its own time after the peer is gone, so the owner is polled
    // every 20 ms for up to 10 s. The check after the loop gives the verdict.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (owner_of(kFileManager) != unique_name && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(owner_of(kFileManager), unique_name);
}

TEST_F(SingleInstance, ClaimsAtStartOnlyAsTheDefaultFileManager) {
    make_quillon_the_file_manager();
    // Another session, so that both starts serve: one where Quillon is the default for
    // folders, one where the user's configuration names nothing.
    PrivateBus other_session;
    ASSERT_TRUE(other_session.running());
    fs::create_directories(root() / "other-config");
    // Both starts see the same desktop file and differ in the configuration folder alone. The
    // empty one shows that being able to open folders is not enough; Quillon has to be chosen as
    // the default.
    Command command = driver({"serve"}, {{"XDG_CONFIG_HOME", (root() / "other-config").native()}});
    command.set_env("DBUS_SESSION_BUS_ADDRESS", other_session.address());
    LineProcess plain = start(std::move(command));
    ASSERT_TRUE(plain.expect("result serving"));
    LineProcess chosen = serve({});

    // Polled because serve() returns at "result serving", and the claim made at the start may take
    // effect later than that.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (owner_of(kFileManager) != unique_name && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(owner_of(kFileManager), unique_name);
    // Checked last: this process was started first, so it has had longer to claim than the one
    // that did.
    auto connection = BusConnection::open_address(other_session.address());
    ASSERT_TRUE(connection);
    EXPECT_EQ(name_owner(*connection, kFileManager).error().name, bus_error::kNameHasNoOwner);
}

TEST_F(SingleInstance, ReloadsTheBusConfigurationWithOrWithoutAConnection) {
    LineProcess server = serve({});
    LineProcess alone = start(driver({"serve"}, {{"QUILLON_ALONE", "1"}}));
    ASSERT_TRUE(alone.expect("result alone"));
    DaemonCallMonitor monitor(bus);
    // The process running alone serves nothing on the bus, yet its reload must reach the daemon
    // too. Since calls() returns only what is new, exactly one call is expected per process.
    for (LineProcess* process : {&server, &alone}) {
        process->send("reload");
        ASSERT_TRUE(process->expect("done reload"));
        EXPECT_EQ(monitor.calls(), std::vector<std::string>{"ReloadConfig"});
    }
}

TEST_F(SingleInstance, QuitReleasesBothNamesAndTheWatchdogEndsTheProcess) {
    LineProcess server = serve({});
    server.send("claim 1");
    ASSERT_TRUE(server.expect("done claim 1"));
    ASSERT_EQ(owner_of(kFileManager), unique_name);
    server.send("release");
    EXPECT_TRUE(server.expect("log INFO quillon_linux::dbus single instance: names released, shutting down"));
    ASSERT_TRUE(server.expect("done release"));
    EXPECT_EQ(owner_of(kQuillon), std::nullopt);
    EXPECT_EQ(owner_of(kFileManager), std::nullopt);
    // The driver stays up after the release, so its end is the watchdog's work. The 20 s cover the
    // default limit of 3 s with room to spare.
    const auto status = server.wait(20s);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    // No waiting time is needed, because the process has ended and prints nothing more. The limit
    // appears in its shortest form: 3s here, 100ms for the shortened one below.
    EXPECT_TRUE(server.expect("log WARN quillon exit took over 3s, ending the process", 0ms));

    // Alone there is nothing to release, but the watchdog still ends the process.
    LineProcess alone = start(driver({"serve", "--watchdog-ms=100"}, {{"QUILLON_X", "1"}}));
    ASSERT_TRUE(alone.expect("result alone"));
    alone.send("release");
    const auto alone_status = alone.wait(20s);
    ASSERT_TRUE(alone_status);
    EXPECT_EQ(alone_status->code, 0);
    EXPECT_TRUE(alone.expect("log WARN quillon exit took over 100ms, ending the process", 0ms));
    for (const std::string& line : alone.lines()) EXPECT_EQ(line.find("names released"), std::string::npos);
}

}  // namespace
}  // namespace quillon_linux
