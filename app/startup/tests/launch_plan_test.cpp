/*
 * Checks how a start of the app turns command-line targets, bus requests and saved settings into
 * folders to open, and how the line-based tool server answers its callers. Many tests build real
 * files under a TempDir, call the function and compare exact paths, lists or reply text. The
 * launch tests share the LaunchTargets tree, and StartFolderChoice puts a saved session on top of
 * it. The server tests take a state, either decided from settings.toml and ai.toml or a ready-made
 * refusal, and pass lines to answer_mcp_line or, through real descriptors, to serve_mcp_lines.
 * Notices read through opening_result_line are shared by the whole process, so a test that
 * compares them has to empty them first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ai/config.h"
#include "app/settings/copy.h"
#include "app/settings/kept_aside.h"
#include "app/settings/session.h"
#include "app/settings/state_file.h"
#include "app/startup/clean_mode.h"
#include "app/startup/launch_plan.h"
#include "app/startup/open_request.h"
#include "app/startup/tool_server/tool_server.h"
#include "app/window/startup_warm_up.h"
#include "core/sys/unique_fd.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-kb/store.h"
#include "test_support.h"
#include "tools/document.h"

namespace quillon::app::startup {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(TargetToPath, PlainPathsAndFileUris) {
    // Plain paths pass through untouched, relative ones included, while a file URI must yield an
    // absolute path. Decoding works on bytes: %2f becomes a real slash, "+" stays a plus, and %E9
    // becomes the single byte E9 although that is not UTF-8. A cut or non-hex escape, an encoded
    // NUL or a foreign host gives no path at all, not a partly decoded one.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/srv/a b", "/srv/a b"},
        {"relative/x", "relative/x"},
        {"FILE:///srv/a%20b", "/srv/a b"},
        {"file://localhost/x", "/x"},
        {"file:/x", "/x"},
        {"file:///a+b%2fc", "/a+b/c"},
        {"file:///srv/caf%E9", std::string("/srv/caf\xE9")},
        {"file:///srv/caf%e9", std::string("/srv/caf\xE9")},
        {"", std::nullopt},
        {"file:", std::nullopt},
        {"file://host/x", std::nullopt},
        {"file:relative", std::nullopt},
        {"file://", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"file:///etc%00/x", std::nullopt},
        // The one file-URI reader: the host is read whole, in any letter case.
        {"file://LOCALHOST/x", "/x"},
        {"file:localhost/x", std::nullopt},
        {"file://localhostx/x", std::nullopt},
    };
    for (const auto& [target, expected] : cases) {
        const auto path = target_to_path(target);
        // The expected text goes through stdfs::path so that the comparison is made on native
        // bytes; an empty path and no path are different answers here.
        if (expected)
            EXPECT_EQ(path, stdfs::path(*expected)) << target;
        else
            EXPECT_EQ(path, std::nullopt) << target;
    }
}

TEST(LaunchArgs, SelectFormsAndFlags) {
    struct Case {
        std::vector<std::string> args;
        LaunchArgs expected;
    };
    // Expected values are the plain targets, then the selected ones. An empty argument stays a
    // target, but unknown flags such as --debug vanish. --select takes the next argument whatever
    // it looks like, so "-odd" and even a second "--select" become values, and at the end of the
    // line it selects nothing. The "/select," form matches in any letter case, while "--SELECT=/w"
    // is dropped like an unknown flag.
    const std::vector<Case> cases = {
        {{"/a", "--debug", "", "/b"}, {{"/a", "", "/b"}, {}}},
        {{"--select", "-odd", "/a"}, {{"/a"}, {"-odd"}}},
        {{"--select=/x", "/SELECT,/y", "/select,/z", "--SELECT=/w"}, {{}, {"/x", "/y", "/z"}}},
        {{"/a", "--select"}, {{"/a"}, {}}},
        {{"--dbus-service", "--select", "--select", "/b"}, {{"/b"}, {"--select"}}},
    };
    // The first argument labels a failure, so each case needs at least one argument.
    for (const Case& c : cases) EXPECT_EQ(parse_launch_args(c.args), c.expected) << c.args.front();
}

// Gives each test a fresh tree: the folder docs with two files, a subfolder and a dangling link,
// plus a file at the top whose name is not valid UTF-8. The tests rely on "missing" and "nowhere"
// not being there.
class LaunchTargets : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(dir / "docs/sub");
        write_file(dir / "docs/a.txt", "a");
        write_file(dir / "docs/b.txt", "b");
        // The link exists but what it points to does not, which tells a check of the entry itself
        // from one that follows links. The tests below expect it to count as an existing item.
        stdfs::create_symlink(dir / "nowhere", dir / "docs/dangling");
        write_file(dir.path() / std::string("caf\xE9.txt"), "c");
    }
    // Returns a plain string because launch targets arrive as command-line text, not as paths.
    std::string at(const std::string& name) const { return (dir / name).native(); }

    TempDir dir;
};

TEST_F(LaunchTargets, SplitFoldersAndGroups) {
    const std::vector<std::string> targets = {
        at("docs"),          at("docs/a.txt"), at("docs/dangling"), at("missing"), "file://" + at("docs/b.txt"),
        "file://elsewhere/x"};
    // Folders go to open, and so do targets that cannot be found or turned into a local path, so
    // they are not silently lost. Existing entries that are not folders go to items. Both lists
    // keep the given order and spelling, which is why the URI of b.txt comes back as a URI.
    const SplitTargets split = split_launch_targets(targets);
    EXPECT_EQ(split.open, (std::vector<std::string>{at("docs"), at("missing"), "file://elsewhere/x"}));
    EXPECT_EQ(split.items,
              (std::vector<std::string>{at("docs/a.txt"), at("docs/dangling"), "file://" + at("docs/b.txt")}));

    // A file stands for its folder; the same folder written differently counts once.
    EXPECT_EQ(target_folders(std::vector<std::string>{at("docs"), at("docs/a.txt"), at("docs") + "//", at("missing"),
                                                      "-x", at("docs/sub")}),
              (std::vector<stdfs::path>{at("docs"), at("docs/sub")}));

    // Grouping goes by parent folder, so docs/sub is a name inside docs here and not a folder of
    // its own. The second a.txt is dropped, the missing target adds nothing, and the names keep
    // the order of their first appearance.
    const auto groups = group_by_folder(std::vector<std::string>{at("docs/a.txt"), at("docs/sub"), at("docs/a.txt"),
                                                                 at("docs/dangling"), at("missing"), at("docs/b.txt")});
    // Has to stop the test on failure, since the next lines index the first group.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].folder, stdfs::path(at("docs")));
    EXPECT_EQ(groups[0].names, (std::vector<std::string>{"a.txt", "sub", "dangling", "b.txt"}));
}

TEST_F(LaunchTargets, NamesThatAreNotTextKeepTheirBytes) {
    // The folder part is written as it is and only the file name is escaped. The decoded byte E9
    // must reach the group name unchanged; a detour through UTF-8 text would alter it and the name
    // would no longer match the file on disk.
    const std::string uri = "file://" + dir.path().native() + "/caf%E9.txt";
    const auto groups = group_by_folder(std::vector<std::string>{uri});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].folder, dir.path());
    EXPECT_EQ(groups[0].names, std::vector<std::string>{"caf\xE9.txt"});
    EXPECT_EQ(target_folders(std::vector<std::string>{uri}), std::vector<stdfs::path>{dir.path()});
}

TEST_F(LaunchTargets, PlanOfACommandLine) {
    // "docs" and "docs/" merge into one folder, and the missing target lands in neither list.
    // docs/sub appears twice on purpose: the first is the value of --select and is revealed, the
    // second is a plain target and is opened.
    const std::vector<std::string> args = {at("docs"),    "--debug",  at("docs") + "/", at("docs/a.txt"),
                                           at("missing"), "--select", at("docs/sub"),   at("docs/sub")};
    const LaunchPlan plan = make_launch_plan(args);
    EXPECT_EQ(plan.folders, (std::vector<stdfs::path>{at("docs"), at("docs/sub")}));
    // Selected targets come before plain files, whatever their order on the line: docs/a.txt was
    // given earlier than --select but is listed after docs/sub.
    EXPECT_EQ(plan.reveal, (std::vector<std::string>{at("docs/sub"), at("docs/a.txt")}));
}

// Adds a saved session whose possible answers differ, so that a wrong choice shows. The first pane
// holds docs and docs/sub with the second tab active; the focused second pane holds only the top
// folder. The first tab of the first pane is therefore docs, while the focused pane's active tab
// is the top folder.
class StartFolderChoice : public LaunchTargets {
protected:
    void SetUp() override {
        // The base version does not run by itself once overridden, and the folders named in the
        // session are created there.
        LaunchTargets::SetUp();
        settings_file = dir / "config/settings.toml";
        settings::Session session;
        session.panes = {settings::SessionPane{{at("docs"), at("docs/sub")}, 1},
                         settings::SessionPane{{dir.path()}, 0}};
        session.focused = 1;
        settings::write_session(dir / "config/session.toml", session);
    }
    // Reads the settings member at the time of the call, so a test changes a field between two
    // calls to try another choice. The last argument is a fixed home path, which makes the
    // fallback recognisable.
    StartFolder choose(const LaunchPlan& plan, const std::optional<stdfs::path>& start_dir = std::nullopt) const {
        return choose_start_folder(plan, start_dir, settings_file, settings, "/home/ann");
    }

    // Only a path: this fixture writes no settings.toml. It matters because the session file is
    // looked up beside it.
    stdfs::path settings_file;
    settings::Settings settings;
};

TEST_F(StartFolderChoice, EnvironmentThenTargetsThenSessionThenHome) {
    // The folder "elsewhere" is never created, so the start folder variable wins over the target
    // without having to exist.
    const StartFolder from_env = choose(LaunchPlan{{at("docs/sub")}, {}}, dir / "elsewhere");
    EXPECT_EQ(from_env.folder, dir / "elsewhere");
    EXPECT_FALSE(from_env.session);  // not restored

    const StartFolder from_target = choose(LaunchPlan{{at("docs/sub")}, {at("docs/a.txt")}});
    EXPECT_EQ(from_target.folder, stdfs::path(at("docs/sub")));
    EXPECT_FALSE(from_target.session);
    // With no folder to open, the first item that exists decides: "missing" is passed over and
    // a.txt stands for its parent, docs.
    EXPECT_EQ(choose(LaunchPlan{{}, {at("missing"), at("docs/a.txt")}}).folder, stdfs::path(at("docs")));

    settings.reopen_last_tabs = true;  // the first tab of the first pane
    StartFolder from_session = choose(LaunchPlan{});
    EXPECT_EQ(from_session.folder, stdfs::path(at("docs")));
    EXPECT_TRUE(from_session.session);
    settings.reopen_last_tabs = false;  // the focused pane's active tab
    EXPECT_EQ(choose(LaunchPlan{}).folder, dir.path());

    // The session file is still intact at this point; the setting alone makes it be ignored, both
    // for the folder and for the session handed back.
    settings.reopen_last_session = false;
    from_session = choose(LaunchPlan{});
    EXPECT_EQ(from_session.folder, stdfs::path("/home/ann"));
    EXPECT_FALSE(from_session.session);
    // The last resort: with no settings path there is no session to look for, and an empty home
    // leaves the root folder.
    EXPECT_EQ(choose_start_folder(LaunchPlan{}, std::nullopt, std::nullopt, settings::Settings{}, "").folder,
              stdfs::path("/"));
}

TEST_F(StartFolderChoice, ADamagedSessionIsKeptAsideAndTheStartIsAtHome) {
    // The arrays are never closed, so this cannot be parsed as TOML. Default settings do reopen
    // the session, which means the file is really read before home is chosen.
    write_file(dir / "config/session.toml", "panes = [ [");
    const StartFolder start = choose(LaunchPlan{});
    EXPECT_EQ(start.folder, stdfs::path("/home/ann"));
    EXPECT_FALSE(start.session);
    EXPECT_EQ(testing::read_file(dir / "config/session.toml.bad"), "panes = [ [");
}

// Whatever decides the start folder, a damaged session file is kept aside and told once,
// before the save at close could replace it.
TEST_F(StartFolderChoice, ADamagedSessionIsKeptAsideAndToldWhateverDecidesTheStart) {
    // Reading the opening line also takes the notices gathered so far in this process. The
    // throwaway call below is needed because a notice left by another test would otherwise be
    // mixed into the first comparison.
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    (void)settings::opening_result_line(catalog, std::nullopt);  // what other tests of this process kept
    const std::string told = settings::fill_placeholder(settings::copy_str(catalog, "errors", "session_unreadable"),
                                                        "{file}", "session.toml.bad");
    struct Case {
        const char* what;
        LaunchPlan plan;
        std::optional<stdfs::path> start_dir;
        bool reopen;
        stdfs::path folder;
    };
    // One case for each thing that can settle the start folder without the session's help. The
    // damaged file has to be noticed in all of them, even when reopening is off.
    const std::vector<Case> cases = {
        {"reopening off", LaunchPlan{}, std::nullopt, false, "/home/ann"},
        {"a folder argument", LaunchPlan{{at("docs/sub")}, {}}, std::nullopt, true, at("docs/sub")},
        {"an item argument", LaunchPlan{{}, {at("docs/a.txt")}}, std::nullopt, true, at("docs")},
        {"the start folder variable", LaunchPlan{}, dir / "elsewhere", true, dir / "elsewhere"},
    };
    const stdfs::path file = dir / "config/session.toml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each pass, because the previous pass moved the damaged text away.
        write_file(file, "panes = [ [");
        settings.reopen_last_session = c.reopen;
        const StartFolder start = choose(c.plan, c.start_dir);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_FALSE(start.session);
        EXPECT_EQ(testing::read_file(dir / "config/session.toml.bad"), "panes = [ [");
        // The damaged text must be gone from its old place, not merely copied, or the next start
        // would report it again.
        EXPECT_EQ(testing::read_file(file), "");
        EXPECT_EQ(settings::opening_result_line(catalog, std::nullopt), told);
        // Every pass writes the same text, so a leftover .bad file would let the next pass succeed
        // without anything having been kept aside. Removing it also keeps the plain name free,
        // which the expected notice contains.
        stdfs::remove(dir / "config/session.toml.bad");
    }
}

// The first window takes state.toml from the warm-up thread, which keeps a damaged file
// aside before the window reads its keys.
TEST(StateWarmUp, AStateFileThatIsNotUtf8IsKeptAsideAndReplaced) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    write_file(state, "tour = \"caf\xE9\"\n");
    const window::StateWarmUp warm = window::start_state_warm_up(state);
    // get() blocks until the thread has answered for the state file, so it must come before the
    // checks on disk; those would otherwise race with the thread.
    EXPECT_EQ(warm.state_document.get(), fs::TomlTable{});
    EXPECT_EQ(testing::read_file(dir / "state.toml.bad"), "tour = \"caf\xE9\"\n");
    EXPECT_EQ(settings::read_toml_file(state), fs::TomlTable{});
    // The probe may still be running after the state was answered. Waiting ends its work before
    // the test and its folder go away.
    warm.probe.wait();
}

// A probe that fails once state.toml was answered takes only its own result with it; the
// window reads the state and probes by itself.
TEST(StateWarmUp, AProbeThatFailsAfterTheStateWasReadFailsOnlyTheProbe) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    write_file(state, "tour = \"done\"\n");
    // The second argument replaces the real probe with one that fails at once, so the outcome does
    // not depend on the machine.
    const window::StateWarmUp warm =
        window::start_state_warm_up(state, []() -> desktop::StartupProbe { throw std::runtime_error("no PATH"); });
    EXPECT_EQ(warm.state_document.get(), (fs::TomlTable{{"tour", std::string("done")}}));
    // Caught by hand because the message is checked too: the exception thrown on the thread must
    // come out of the future unchanged. A normal return is reported as a failure.
    try {
        (void)warm.probe.get();
        ADD_FAILURE() << "the probe answered";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "no PATH");
    }
}

TEST(OpenRequests, TheBusIsAnsweredOnceTheRequestIsHandled) {
    auto [sender, receiver] = make_open_request_channel();
    const auto callback = bus_request_callback(sender);

    // The receiving end tells the three outcomes apart: Empty means the sender still lives and has
    // not answered, a value means handled, and Closed means the sender was destroyed without
    // answering.
    auto [ack, ack_receiver] = make_channel<quillon_linux::Acknowledgement>(1);
    callback({quillon_linux::IncomingRequest::Kind::Reveal, {"/a", "/b \"c\""}}, std::move(ack));
    // Queued, but not answered until the main thread has handled it.
    EXPECT_EQ(ack_receiver.try_receive().error(), ReceiveError::Empty);
    auto queued = receiver.try_receive();
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->kind, OpenRequest::Kind::Reveal);
    // The text form quotes each target and escapes inner quotes, so a target with spaces or quotes
    // cannot be mistaken for two.
    EXPECT_EQ(queued->text(), R"(Reveal(["/a", "/b \"c\""]))");
    ASSERT_TRUE(queued->acknowledgement);
    // Taking the request off the queue is not an answer yet; only calling the acknowledgement is.
    EXPECT_EQ(ack_receiver.try_receive().error(), ReceiveError::Empty);
    queued->acknowledgement();
    EXPECT_TRUE(ack_receiver.try_receive());

    // A caller that wants no answer passes no sender, and the request then carries an empty
    // acknowledgement, which must be tested before it is called.
    callback({quillon_linux::IncomingRequest::Kind::Open, {}}, std::nullopt);
    auto unanswered = receiver.try_receive();
    ASSERT_TRUE(unanswered);
    EXPECT_EQ(unanswered->text(), "Open([])");
    EXPECT_FALSE(unanswered->acknowledgement);

    // A request dropped before it was handled reads as no on the bus.
    auto [dropped_ack, dropped_receiver] = make_channel<quillon_linux::Acknowledgement>(1);
    // The request, and the sender inside it, is destroyed at the end of the next statement because
    // its result is not kept. That alone closes the channel.
    callback({quillon_linux::IncomingRequest::Kind::Open, {"/y"}}, std::move(dropped_ack));
    (void)receiver.try_receive();
    EXPECT_EQ(dropped_receiver.try_receive().error(), ReceiveError::Closed);

    // Nobody will handle it: the caller hears no and opens its targets itself.
    receiver.close();
    auto [late_ack, late_receiver] = make_channel<quillon_linux::Acknowledgement>(1);
    callback({quillon_linux::IncomingRequest::Kind::Open, {"/x"}}, std::move(late_ack));
    EXPECT_EQ(late_receiver.try_receive().error(), ReceiveError::Closed);
}

TEST(CleanFolderName, KeepsOnlyPlainCharactersOfTheUserName) {
    using O = std::optional<std::string>;
    // The first name is preferred and characters outside the plain set are removed: "a b/c"
    // becomes "abc". A first name that is not valid UTF-8 counts as unset, so the second is used.
    // One that is valid but loses every character does not fall back; the folder then has no
    // suffix.
    EXPECT_EQ(clean_folder_name(clean_user_name(O("a b/c"), O("x"))), "quillon-clean-abc");
    EXPECT_EQ(clean_folder_name(clean_user_name(O(), O())), "quillon-clean");
    EXPECT_EQ(clean_folder_name(clean_user_name(O(), O("bob.s_x-1"))), "quillon-clean-bob.s_x-1");
    EXPECT_EQ(clean_folder_name(clean_user_name(O("\xff"), O("ann"))), "quillon-clean-ann");
    EXPECT_EQ(clean_folder_name(clean_user_name(O("é/ü"), O("ann"))), "quillon-clean");
}

TEST(McpLines, RepliesOfARefusingServer) {
    const tool_server::McpServerState state{lumenforge::mcp::McpRefused{"off for now"}};
    // The common end of each refusal, closing brace included; a case puts the opening and its own
    // id in front.
    const std::string refused = R"("error":{"code":-32002,"message":"off for now"}})";
    // Blank lines and messages without an id get no reply, but an id of null is still an id and is
    // answered. Broken JSON, two values on one line and a repeated key are parse errors with a
    // null id. Ping works even while refusing; method names are case-sensitive, so "Ping" is
    // refused. The id is echoed as sent, with "z" still before "a" in the object.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"", std::nullopt},
        {" \t\r", std::nullopt},
        {"{", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
        {"{} {}", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
        {R"({"id":1,"id":2,"method":"ping"})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {R"(  {"id":null,"method":"ping"}  )", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"method":"ping"})", std::nullopt},
        {"[1,2]", std::nullopt},
        {R"({"id":"a","method":"initialize"})", R"({"jsonrpc":"2.0","id":"a",)" + refused},
        {R"({"id":{"z":1,"a":[2]},"method":"Ping"})", R"({"jsonrpc":"2.0","id":{"z":1,"a":[2]},)" + refused},
        {R"({"id":7})", R"({"jsonrpc":"2.0","id":7,)" + refused},
    };
    for (const auto& [line, reply] : cases) EXPECT_EQ(tool_server::answer_mcp_line(state, line), reply) << line;
}

// A ping line of exactly `size` bytes, padded by a member nobody reads.
std::string padded_ping(int id, std::size_t size) {
    const std::string head = R"({"id":)" + std::to_string(id) + R"(,"method":"ping","pad":")";
    const std::string tail = "\"}";
    // The count is unsigned, so size must be at least the length of head and tail together. With a
    // one-digit id these take 31 and 2 bytes, so a size of 40 leaves 7 bytes of padding.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// What serve_mcp_lines wrote for `input` and its exit code; the input comes from a file,
// so every line longer than one read arrives over many of them.
struct ServedLines {
    // Starts at a value other than the expected 0, so a result that was never filled in does not
    // look like success.
    int code = -1;
    std::string out;
    std::string err;
};

// The descriptors are declared after the folder and so are closed before it is removed.
ServedLines serve_lines_from_file(const tool_server::McpServerState& state, const std::string& input) {
    TempDir dir;
    write_file(dir / "in", input);
    const UniqueFd in(::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC));
    const UniqueFd out(::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const UniqueFd err(::open((dir / "err").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // failed open is recorded and the run goes on.
    EXPECT_TRUE(in && out && err);
    ServedLines served;
    served.code = tool_server::serve_mcp_lines(state, in.get(), out.get(), err.get());
    served.out = testing::read_file(dir / "out");
    served.err = testing::read_file(dir / "err");
    return served;
}

TEST(McpLines, ALineOverTheLimitIsAParseErrorAndTheNextLineIsAnswered) {
    const tool_server::McpServerState state{lumenforge::mcp::McpRefused{"off"}};
    const std::string parse_error = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})";
    // Builds the reply to a ping; even the refusing state used here answers those, so no tools are
    // needed.
    const auto result = [](int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":{}})"; };
    // The second line ends within the read that takes it past the limit; the third goes
    // on for many reads after that, and none of its rest may count as a line.
    const std::string input = padded_ping(1, tool_server::kMcpLineLimit) + "\n" +
                              padded_ping(2, tool_server::kMcpLineLimit + 1) + "\n" +
                              padded_ping(3, tool_server::kMcpLineLimit + (std::size_t{1} << 20)) + "\n" +
                              R"({"id":4,"method":"ping"})" + "\n" + padded_ping(5, tool_server::kMcpLineLimit + 1);
    // The last line has no newline and is over the limit, yet it must still get its parse error
    // when the input ends. Five lines in, five replies out, in the same order.
    const ServedLines served = serve_lines_from_file(state, input);
    EXPECT_EQ(served.code, 0) << served.err;
    EXPECT_EQ(served.err, "");
    // A line of the limit exactly is still read, over thousands of reads.
    EXPECT_EQ(served.out,
              result(1) + "\n" + parse_error + "\n" + parse_error + "\n" + result(4) + "\n" + parse_error + "\n");
}

// The refusal text of a state, or "ready" for one that offers the tools.
std::string refusal(const tool_server::McpServerState& state) {
    if (const auto* refused = std::get_if<lumenforge::mcp::McpRefused>(&state)) return refused->text;
    return "ready";
}

TEST(McpState, RefusalFollowsTheSettingsThenAiToml) {
    TempDir dir;
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    // The texts are spelled out here and not taken from the catalog, so a change of wording there
    // has to be repeated here.
    const std::string no_ai = "Quillon AI is not on. Turn it on in Quillon Settings › AI.";
    const std::string off = "Quillon does not share knowledge with other apps. Turn it on in Quillon AI › Privacy.";
    const std::optional<stdfs::path> home = dir.path();
    // No settings path at all reads as sharing turned off, while a path to a file that is not
    // there reads as AI not being on.
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, std::nullopt, home)), off);
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, dir / "missing/settings.toml", home)), no_ai);

    write_file(dir / "off/settings.toml", "ai_enabled = false\n");
    // The AI switch is looked at first: mcp = true does not help while ai_enabled is false.
    write_file(dir / "off/ai.toml", "mcp = true\n");
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, dir / "off/settings.toml", home)), no_ai);

    write_file(dir / "on/settings.toml", "ai_enabled = true\n");
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, dir / "on/settings.toml", home)), off);  // no ai.toml
    // Listing a knowledge folder does not turn sharing on; only mcp does.
    write_file(dir / "on/ai.toml", "mcp = false\nknowledge = [\"/srv\"]\n");
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, dir / "on/settings.toml", home)), off);
    write_file(dir / "on/ai.toml", "mcp = true\n");
    EXPECT_EQ(refusal(tool_server::decide_mcp_state(catalog, dir / "on/settings.toml", home)), "ready");
}

TEST(McpState, ToolsOverTheKnowledgeFolders) {
    TempDir dir;
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const stdfs::path docs = stdfs::canonical(dir.path()) / "docs";  // one form per shared folder
    stdfs::create_directories(docs / "old");
    write_file(docs / "a.txt", "alpha");
    write_file(dir / "conf/settings.toml", "ai_enabled = true\n");
    // One listed folder does not exist. It is still reported among the shared folders below, so
    // the list mirrors ai.toml and not the disk.
    write_file(dir / "conf/ai.toml", "mcp = true\nknowledge = [\"" + docs.native() + "\", \"/nowhere/x\"]\n" +
                                         "knowledge_skip = [\"" + (docs / "old").native() + "\"]\n");

    tool_server::McpServerState state = tool_server::decide_mcp_state(catalog, dir / "conf/settings.toml", dir.path());
    // Checked before std::get, which throws when the variant holds the refusal.
    ASSERT_TRUE(std::holds_alternative<lumenforge::mcp::McpTools>(state));
    // The state holds the tools through a more general type; the cast reaches the concrete ToolSet
    // to inspect its folders, and gives null if it is something else.
    auto tools = std::dynamic_pointer_cast<lumenforge::agent::ToolSet>(std::get<lumenforge::mcp::McpTools>(state));
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->online());
    EXPECT_EQ(tools->shared_folders(), (std::vector<std::string>{docs.native(), "/nowhere/x"}));
    EXPECT_EQ(tools->removed_paths(), (std::vector<std::string>{(docs / "old").native()}));
    // Without a knowledge index there is nothing to search by meaning or keyword.
    EXPECT_FALSE(tools->has_knowledge_search());
    EXPECT_EQ(tools->definitions().size(), 4u);
    // The text reader stands behind read_file.
    const std::string read = R"({"id":1,"method":"tools/call","params":{"name":"read_file","arguments":{"path":")" +
                             (docs / "a.txt").native() + R"("}}})";
    const auto reply = tool_server::answer_mcp_line(state, read);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("alpha"), std::string::npos) << *reply;
    EXPECT_NE(reply->find(R"("isError":false)"), std::string::npos) << *reply;

    // An index beside the settings (even an empty one) brings the search tool.
    stdfs::create_directories(dir / "conf/ai/kb");
    // Creates an empty index on disk. The returned store is not kept; only the file matters to the
    // next decision.
    ASSERT_TRUE(lumenforge::kb::open_knowledge_store(dir / "conf/ai/kb/index.sqlite"));
    // The state has to be decided again, because the earlier one was built before the index
    // existed.
    state = tool_server::decide_mcp_state(catalog, dir / "conf/settings.toml", dir.path());
    tools = std::dynamic_pointer_cast<lumenforge::agent::ToolSet>(std::get<lumenforge::mcp::McpTools>(state));
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->has_knowledge_search());
    // Must hold before back() is used; the search tool joins the other four at the end.
    ASSERT_EQ(tools->definitions().size(), 5u);
    EXPECT_EQ(tools->definitions().back().name, "search_files");
}

TEST(McpState, APipeInAKnowledgeFolderIsNamedAsOneAndNotRead) {
    TempDir dir;
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const stdfs::path docs = stdfs::canonical(dir.path()) / "docs";
    stdfs::create_directories(docs);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((docs / "pipe").c_str(), 0600), 0);
    write_file(dir / "conf/settings.toml", "ai_enabled = true\n");
    write_file(dir / "conf/ai.toml", "mcp = true\nknowledge = [\"" + docs.native() + "\"]\n");
    const tool_server::McpServerState state =
        tool_server::decide_mcp_state(catalog, dir / "conf/settings.toml", dir.path());
    // No reply becomes an empty string, so the searches below fail with a message instead of
    // reading an empty optional.
    const auto call = [&](const std::string& tool) {
        return tool_server::answer_mcp_line(state, R"({"id":1,"method":"tools/call","params":{"name":")" + tool +
                                                       R"(","arguments":{"path":")" + (docs / "pipe").native() +
                                                       R"("}}})")
            .value_or("");
    };

    const std::string info = call("file_info");
    // The tool's own JSON travels as a string inside the reply, so its quotes appear escaped.
    // isError belongs to the outer JSON and is not.
    EXPECT_NE(info.find(R"(\"kind\":\"pipe\")"), std::string::npos) << info;
    EXPECT_NE(info.find(R"("isError":false)"), std::string::npos) << info;
    const std::string read = call("read_file");
    EXPECT_NE(read.find("that file could not be read"), std::string::npos) << read;
    // A failed read is still a normal reply that carries an error flag, not a protocol error.
    EXPECT_NE(read.find(R"("isError":true)"), std::string::npos) << read;
}

TEST(McpState, ADocumentInAKnowledgeFolderIsReadAsText) {
    TempDir dir;
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    const stdfs::path docs = stdfs::canonical(dir.path()) / "docs";
    auto document = tools::read_markup("Quarterly **figures** rose.\n", tools::MarkupKind::Markdown);
    ASSERT_TRUE(document);
    // The document is made on the spot from Markdown, so the test needs no binary sample.
    auto docx = tools::export_document(*document, tools::DocumentTarget::Docx);
    ASSERT_TRUE(docx);
    // Nothing has created docs yet, so this relies on write_file making the parent folder.
    write_file(docs / "report.docx", *docx);
    write_file(dir / "conf/settings.toml", "ai_enabled = true\n");
    write_file(dir / "conf/ai.toml", "mcp = true\nknowledge = [\"" + docs.native() + "\"]\n");
    const tool_server::McpServerState state =
        tool_server::decide_mcp_state(catalog, dir / "conf/settings.toml", dir.path());
    const auto reply =
        tool_server::answer_mcp_line(state, R"({"id":1,"method":"tools/call","params":{"name":"read_file",)"
                                            R"("arguments":{"path":")" +
                                                (docs / "report.docx").native() + R"("}}})");
    ASSERT_TRUE(reply);
    // The sentence comes back without the asterisks: bold is formatting in the docx, not text.
    // Finding it whole shows that the document was converted and not returned as raw bytes.
    EXPECT_NE(reply->find("Quarterly figures rose."), std::string::npos) << *reply;
    EXPECT_NE(reply->find(R"("isError":false)"), std::string::npos) << *reply;
}

TEST(McpState, KnowledgeSearchNeedsAnIndexThatOpens) {
    TempDir dir;
    const ::quillon::ai::AiSettings settings;
    EXPECT_FALSE(tool_server::open_tool_server_search(dir.path(), settings));
    // This also creates the ai/kb folder, so the check shows that neither the folder nor an index
    // kept aside is enough.
    write_file(dir / "ai/kb/index.sqlite.bad", "x");
    EXPECT_FALSE(tool_server::open_tool_server_search(dir.path(), settings));
    ASSERT_TRUE(lumenforge::kb::open_knowledge_store(dir / "ai/kb/index.sqlite"));
    const auto search = tool_server::open_tool_server_search(dir.path(), settings);
    ASSERT_TRUE(search);
    // An empty index gives a working search with no hits, which is a different answer from having
    // no search.
    EXPECT_TRUE((*search)("anything at all", 5).empty());
}

TEST(McpState, PlainTextReader) {
    TempDir dir;
    const std::string unreadable(tool_server::kToolServerUnreadable);
    write_file(dir / "plain.txt", "héllo wörld\n");
    write_file(dir / "empty.txt", "");
    // The length is given because a string built from the literal alone would stop at the zero
    // byte and hold just "ab".
    write_file(dir / "zero.bin", std::string("ab\0cd", 5));
    write_file(dir / "latin1.txt", "caf\xe9\n");
    stdfs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string name;
        std::uint64_t budget;
        std::expected<std::string, std::string> text;
    };
    // The budget counts bytes, and the text is 14 bytes long because é and ö take two each. A
    // budget of 14 returns everything; 2 would cut é in half, so only "h" comes back, and 3 gives
    // "hé". Only bytes within the budget are judged: latin1.txt fails at 100 but gives "caf" at 3.
    // An empty file is valid text, while folders, pipes and absent files give the same error as
    // binary content.
    const std::vector<Case> cases = {
        {"plain.txt", 1000, "héllo wörld\n"},
        {"plain.txt", 14, "héllo wörld\n"},
        {"plain.txt", 2, "h"},  // "é" does not fit whole
        {"plain.txt", 3, "hé"},
        {"plain.txt", 0, ""},
        {"empty.txt", 100, ""},
        {"zero.bin", 100, std::unexpected(unreadable)},
        {"latin1.txt", 100, std::unexpected(unreadable)},
        {"latin1.txt", 3, "caf"},  // the bad byte lies past the budget
        {"folder", 100, std::unexpected(unreadable)},
        {"fifo", 100, std::unexpected(unreadable)},
        {"missing.txt", 100, std::unexpected(unreadable)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool_server::read_plain_text((dir / c.name).native(), c.budget), c.text) << c.name;
}

}  // namespace
}  // namespace quillon::app::startup
