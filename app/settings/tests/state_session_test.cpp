/*
 * Checks the two TOML files that live beside the settings file: state.toml, which is updated one
 * key at a time, and session.toml, which is written and read whole. The tests put real files in a
 * temporary folder, call the function, then compare the file's text or the captured log. Content
 * that does not parse is moved to a .bad name before anything replaces it, and much of the file is
 * about when that happens and what follows if it cannot. Reads of state.toml can also be answered
 * by a cache that belongs to the calling thread, so some tests fill or clear it first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "app/settings/session.h"
#include "app/settings/state_file.h"
#include "app/settings/tour/first_use.h"
#include "app/tests/test_support.h"
#include "core/log.h"

namespace quillon::app::settings {
namespace {

namespace stdfs = std::filesystem;
using fs::TomlArray;
using fs::TomlTable;
using fs::TomlValue;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Stands in for the step that keeps a damaged file. An empty result means no copy was made, so the
// caller must not overwrite the original.
const settings::SetAsideFile kFailingSetAside = [](const stdfs::path&, std::string_view) -> std::optional<stdfs::path> {
    return std::nullopt;
};

// Parses the file straight from disk, past the state cache. On a parse failure it records the
// file's text and returns an empty table, so the caller's comparison still runs.
TomlTable parsed(const stdfs::path& path) {
    auto table = fs::parse_toml(read_file(path));
    EXPECT_TRUE(table.has_value()) << read_file(path);
    return table ? *table : TomlTable{};
}

TEST(StateFile, PathsNeedASettingsFileWithAParentFolder) {
    EXPECT_EQ(settings::state_path_for(stdfs::path("/home/u/.config/quillon/settings.toml")),
              stdfs::path("/home/u/.config/quillon/state.toml"));
    EXPECT_EQ(settings::session_path_for(stdfs::path("/settings.toml")), stdfs::path("/session.toml"));
    // An unset or empty path, the root, which has no file name, and a bare relative name, which
    // has no parent folder, all yield no path.
    for (const auto& settings : {std::optional<stdfs::path>{}, std::optional<stdfs::path>{""},
                                 std::optional<stdfs::path>{"/"}, std::optional<stdfs::path>{"settings.toml"}}) {
        EXPECT_EQ(settings::state_path_for(settings), std::nullopt);
        EXPECT_EQ(settings::session_path_for(settings), std::nullopt);
    }
}

TEST(StateFile, WritingOneKeyKeepsEveryOtherKey) {
    TempDir dir;
    const stdfs::path state = dir / "config/quillon/state.toml";
    EXPECT_EQ(settings::state_value(state, "pins"), std::nullopt);

    const TomlValue pins = TomlArray{TomlTable{{"path", "/home/u/Music"}}};
    // The config/quillon folders do not exist yet, so the write has to create them as well as the
    // file.
    ASSERT_TRUE(settings::write_state_key(state, "pins", pins));
    EXPECT_EQ(parsed(state), (TomlTable{{"pins", pins}}));

    write_file(state, "# a comment\nzeta = 1979-05-27T07:32:00Z\nfuture = { a = 1 }\ncopy_list = [\"/old\"]\n");
    ASSERT_TRUE(settings::write_state_key(state, "copy_list", TomlArray{"/a", "/b"}));
    const std::string text = read_file(state);
    // The file is written again from its parsed table, so comments are lost and keys come out
    // sorted: copy_list now stands before zeta, though it came last in the input.
    EXPECT_EQ(text.find("comment"), std::string::npos);
    EXPECT_LT(text.find("copy_list"), text.find("zeta"));
    const TomlTable table = parsed(state);
    EXPECT_EQ(table.at("copy_list"), TomlValue(TomlArray{"/a", "/b"}));
    EXPECT_EQ(table.at("future"), TomlValue(TomlTable{{"a", 1}}));
    // The date-time keeps its type and its zero offset (Z) through the rewrite instead of turning
    // into a string.
    EXPECT_EQ(table.at("zeta"), TomlValue(fs::TomlDateTime{{1979, 5, 27}, {7, 32, 0, 0}, 0}));
    EXPECT_EQ(settings::state_value(state, "copy_list"), TomlValue(TomlArray{"/a", "/b"}));
}

// Bytes that are not TOML, and a file that is not UTF-8 text at all.
constexpr const char* kDamagedStates[] = {"pins = [", "tour = \"caf\xE9\""};

TEST(StateFile, AFileThatIsNotUtf8TomlIsSetAsideOnTheFirstWrite) {
    for (const char* damaged : kDamagedStates) {
        TempDir dir;
        const stdfs::path state = dir / "state.toml";
        write_file(state, damaged);
        // The plain .bad name is taken, so the damaged bytes must go to the next free one, .bad-1,
        // and the older copy must survive.
        write_file(dir / "state.toml.bad", "older");
        // Reading a damaged file gives no value; it is the write below that sets the file aside.
        EXPECT_EQ(settings::state_value(state, "tour"), std::nullopt);

        log::ScopedLogCapture capture;
        ASSERT_TRUE(settings::write_state_key(state, "tour", "done")) << damaged;
        EXPECT_EQ(read_file(dir / "state.toml.bad-1"), damaged);
        EXPECT_EQ(read_file(dir / "state.toml.bad"), "older");
        EXPECT_EQ(parsed(state), (TomlTable{{"tour", "done"}}));
        EXPECT_TRUE(
            capture.contains("quillon: state.toml did not parse; kept it as " + (dir / "state.toml.bad-1").string(),
                             "quillon::state_file"));
    }
}

TEST(StateFile, AWriteFailsWhenTheFileCannotBeReadOrKept) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    for (const char* damaged : kDamagedStates) {
        write_file(state, damaged);
        // With no kept copy the write has to fail and leave the damaged bytes as they were, since
        // replacing them would lose the user's data.
        const auto refused = settings::write_state_key(state, "tour", "done", kFailingSetAside);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().text, "state.toml does not parse and could not be set aside");
        EXPECT_EQ(read_file(state), damaged);
    }

    // A folder at the file's path makes the read fail with EISDIR. Unlike a missing file, that
    // must not count as an empty table, so the write stops and passes the system error on.
    const stdfs::path folder = dir / "blocked/state.toml";
    stdfs::create_directories(folder);
    const auto unreadable = settings::write_state_key(folder, "tour", "done");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().os_error, EISDIR);
    EXPECT_TRUE(stdfs::is_directory(folder));
}

// Every write reads the whole table, changes one key and writes it all back. Unless that sequence
// is exclusive, a thread could write back an older table and drop another thread's key. The loops
// end at i = 49, so 49 is the value both writers must leave.
TEST(StateFile, ConcurrentWritersAndRecordersLoseNoKey) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    const auto writer = [&](std::string key) {
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(settings::write_state_key(state, key, i));
    };
    std::thread a(writer, "alpha"), b(writer, "beta");
    std::thread c([&] { settings::tour::first_use_state(state, {"queued"}); });
    std::thread d([&] { settings::tour::first_use_state(state, {"split"}); });
    a.join(), b.join(), c.join(), d.join();
    const TomlTable table = parsed(state);
    EXPECT_EQ(table.at("alpha"), TomlValue(49));
    EXPECT_EQ(table.at("beta"), TomlValue(49));
    auto names = settings::string_elements(&table.at("first_use"));
    // Either recorder may run first, so the names are sorted before they are compared.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"queued", "split"}));
}

TEST(StateFile, TheThreadCacheAnswersWhileItHoldsThePath) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml", other = dir / "other/state.toml";
    // Caches "no table" for this path. The file written next bypasses the cache, so this thread
    // goes on seeing no value.
    settings::fill_state_cache(state, std::nullopt);
    write_file(state, "tour = \"done\"");
    // The extra "./" must still match the cached path; a miss would read the file and return
    // "done".
    EXPECT_EQ(settings::state_value(dir / "./state.toml", "tour"), std::nullopt);

    // A new thread starts without this thread's cached entry, so it reads the disk and finds
    // "done".
    std::optional<TomlValue> seen_elsewhere;
    std::thread([&] { seen_elsewhere = settings::state_value(state, "tour"); }).join();
    EXPECT_EQ(seen_elsewhere, TomlValue("done"));

    // The cache holds one path at a time: filling it for the other path drops the entry for state,
    // whose next read goes to disk.
    settings::fill_state_cache(other, TomlTable{{"tour", "skipped"}});
    EXPECT_EQ(settings::state_value(state, "tour"), TomlValue("done"));
    // The read of state just above must not have taken over the cache, because the other file does
    // not exist and its value can come from the cache alone.
    EXPECT_EQ(settings::state_value(other, "tour"), TomlValue("skipped"));
    settings::clear_state_cache();
    EXPECT_EQ(settings::state_value(other, "tour"), std::nullopt);
}

TEST(FirstUse, MergesTheSeenTipsIntoTheFile) {
    struct Case {
        std::string file;
        std::set<std::string> seen;
        std::vector<std::string> expected;
    };
    // In turn: a name already stored is not added twice; a plain string is dropped, not taken as a
    // name; the number 1 is dropped while "a" stays; a file that does not parse starts afresh with
    // the seen names.
    const Case cases[] = {
        {"first_use = [\"queued\"]\npins = []\n", {"split", "queued"}, {"queued", "split"}},
        {"first_use = \"split\"\n", {"workspace", "copy_list"}, {"copy_list", "workspace"}},
        {"first_use = [1, \"a\"]\n", {"split"}, {"a", "split"}},
        {"first_use = [\n", {"queued"}, {"queued"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const stdfs::path state = dir / "state.toml";
        write_file(state, c.file);
        settings::tour::first_use_state(state, c.seen);
        const TomlTable table = parsed(state);
        EXPECT_EQ(settings::string_elements(&table.at("first_use")), c.expected) << c.file;
        // Counts the raw array elements, so a leftover such as the 1 in the third case would show
        // even if string_elements passed over it.
        EXPECT_EQ(table.at("first_use").get_if<TomlArray>()->size(), c.expected.size()) << c.file;
    }
}

TEST(FirstUse, LogsAFailureAndWritesNothing) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    write_file(state, "first_use = [");
    log::ScopedLogCapture capture;
    // The failure is reported through the log, and the file keeps its unparsable text.
    settings::tour::first_use_state(state, {"split"}, kFailingSetAside);
    EXPECT_TRUE(
        capture.contains("first-use tips: state.toml does not parse and could not be set aside", "quillon::first_use"));
    EXPECT_EQ(read_file(state), "first_use = [");
}

TEST(TourState, WritesEachKeyOnItsOwn) {
    TempDir dir;
    const stdfs::path state = dir / "state.toml";
    // The flags choose which keys are written, and skipped chooses the value of tour: "skipped"
    // here, "done" in the next call. ai_tour gets "seen" either way.
    settings::tour::save_tour_state(state, {.write_tour = true, .skipped = true, .write_ai_tour = true});
    EXPECT_EQ(parsed(state), (TomlTable{{"ai_tour", "seen"}, {"tour", "skipped"}}));
    settings::tour::save_tour_state(state, {.write_tour = true, .skipped = false, .write_ai_tour = false});
    EXPECT_EQ(parsed(state).at("tour"), TomlValue("done"));

    const stdfs::path blocked = dir / "blocked/state.toml";
    stdfs::create_directories(blocked);
    log::ScopedLogCapture capture;
    // Both keys are due, and two records are expected: a failure on the first key must not stop
    // the attempt on the second.
    settings::tour::save_tour_state(blocked, {.write_tour = true, .skipped = false, .write_ai_tour = true});
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.target, "quillon::tour");
        EXPECT_TRUE(record.message.starts_with("tour: ")) << record.message;
    }
}

// The result is a yes or no. The text after the last dot of the final name decides, whatever its
// case. "..png" has the extension png, while ".png" is a hidden file with none; a trailing slash
// is ignored, so "x.TIFF/" counts, but "dir.png/.." ends in ".." and does not.
TEST(StateFile, FileExtensionNamesThumbnailPictures) {
    const std::pair<const char*, bool> cases[] = {
        {"Photo.JPG", true},   {"/a/a.b.webp", true}, {"..png", true},    {"x.TIFF/", true},
        {".png", false},       {"png", false},        {"file.", false},   {"file.svg", false},
        {"file.heic", false},  {"/a/..", false},      {"/", false},       {"x.jp\xFF", false},
        {"dir.png/..", false}, {"a.ico", true},       {"a.jpeg.", false}, {"", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(settings::file_extension(path), expected) << path;
}

// Gives each test four real folders, a plain file and one link to each kind, so that session tabs
// can name both usable and unusable paths.
class SessionFile : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d"}) stdfs::create_directories(dir / name);
        write_file(dir / "file", "x");
        stdfs::create_directory_symlink(dir / "a", dir / "link-to-folder");
        stdfs::create_symlink(dir / "file", dir / "link-to-file");
    }

    std::string folder(const char* name) const { return (dir / name).string(); }

    // Rewrites session.toml on each call, because restore_session may empty a damaged file and the
    // next case must not depend on that.
    std::optional<settings::Session> restored(const std::string& text) {
        write_file(dir / "session.toml", text);
        return settings::restore_session(dir / "session.toml");
    }

    TempDir dir;
};

TEST_F(SessionFile, ReadsWhatItCanAndDropsTheRest) {
    const std::string a = folder("a"), b = folder("b"), c = folder("c");
    // Keys that follow a [[panes]] header belong to that pane in TOML, so focused and share have
    // to be placed before the first call's text, while active goes in rest.
    const auto pane = [](const std::string& tabs, const std::string& rest = "") {
        return "[[panes]]\ntabs = [" + tabs + "]\n" + rest;
    };
    // Three valid panes give two; focused and share as written.
    auto session =
        restored("focused = 1\nshare = 0.95\n" + pane('"' + a + '"') + pane('"' + b + '"') + pane('"' + c + '"'));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->panes, (std::vector<settings::SessionPane>{{{a}, 0}, {{b}, 0}}));
    EXPECT_EQ(session->focused, 1u);
    EXPECT_EQ(session->share, 0.95f);

    // A first pane without a tabs array is skipped.
    session = restored("[[panes]]\ntabs = \"" + a + "\"\n" + pane('"' + b + '"') + pane('"' + c + '"'));
    ASSERT_TRUE(session);
    // The skipped pane does not use up one of the two places, so the second and third panes both
    // get in.
    EXPECT_EQ(session->panes.size(), 2u);
    EXPECT_EQ(session->panes[0].tabs, std::vector<stdfs::path>{b});

    // Indexes are clamped; a share that is not a float is the middle.
    const std::string three = '"' + a + "\", \"" + b + "\", \"" + c + '"';
    // With three tabs, active 7 becomes 2; with one pane, focused 5 becomes 0. In TOML 1 is an
    // integer, so share falls back to 0.5.
    session = restored("focused = 5\nshare = 1\n" + pane(three, "active = 7\n"));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->panes[0].active, 2u);
    EXPECT_EQ(session->focused, 0u);
    EXPECT_EQ(session->share, 0.5f);
    // Both fall back to the first tab. Converting -1 to an unsigned index before clamping would
    // wrongly give the last one, 2.
    for (const char* active : {"-1", "\"2\""}) {
        session = restored(pane(three, std::string("active = ") + active + "\n"));
        ASSERT_TRUE(session);
        EXPECT_EQ(session->panes[0].active, 0u) << active;
    }

    // Tabs keep folders and links to folders only.
    session = restored(pane('"' + folder("link-to-folder") + "\", \"" + folder("link-to-file") + "\", \"" +
                            folder("file") + "\", \"" + folder("gone") + "\", 7"));
    ASSERT_TRUE(session);
    // The tab keeps the link's own path, not the folder it points to.
    EXPECT_EQ(session->panes[0].tabs, std::vector<stdfs::path>{folder("link-to-folder")});

    // Nothing usable: no session.
    EXPECT_EQ(restored(pane('"' + folder("gone") + '"')), std::nullopt);
    // This is valid TOML with panes of the wrong type, so it yields no session just as broken
    // syntax does.
    EXPECT_EQ(restored("panes = 3\n"), std::nullopt);
    EXPECT_EQ(restored("panes = [ ["), std::nullopt);
    EXPECT_EQ(settings::restore_session(dir / "missing.toml"), std::nullopt);
}

// A damaged session is kept aside, not lost at the next save: the reader keeps its bytes
// and empties the file, so that a second read neither keeps nor tells it again.
TEST_F(SessionFile, ADamagedFileIsKeptAsideAndEmptied) {
    const std::string pane = "[[panes]]\ntabs = [\"" + folder("a") + "\"]\n";
    // The second text has a valid pane, and its one bad byte sits in a comment; the file is still
    // refused as a whole.
    for (const std::string& damaged : {std::string("panes = [ ["), pane + "# caf\xE9\n"}) {
        log::ScopedLogCapture capture;
        EXPECT_EQ(restored(damaged), std::nullopt);
        EXPECT_EQ(read_file(dir / "session.toml.bad"), damaged);
        EXPECT_EQ(read_file(dir / "session.toml"), "");
        EXPECT_TRUE(capture.contains("session parse " + (dir / "session.toml").string() +
                                         ": invalid UTF-8 or TOML; kept it as " + (dir / "session.toml.bad").string(),
                                     "quillon::session"));
        EXPECT_EQ(settings::restore_session(dir / "session.toml"), std::nullopt);
        EXPECT_FALSE(stdfs::exists(dir / "session.toml.bad-1"));
        // Frees the .bad name, or the next round's copy would go to .bad-1.
        stdfs::remove(dir / "session.toml.bad");
    }
}

TEST_F(SessionFile, TabPathFollowsTheReopenSetting) {
    // The second pane is focused and its second tab is active. With the setting on, the first
    // pane's first tab, a, is returned; with it off, the focused pane's active tab, d.
    const settings::Session session{{{{folder("a"), folder("b")}, 1}, {{folder("c"), folder("d")}, 1}}, 1, 0.5f};
    EXPECT_EQ(settings::session_tab_path(session, true), stdfs::path(folder("a")));
    EXPECT_EQ(settings::session_tab_path(session, false), stdfs::path(folder("d")));
    EXPECT_EQ(settings::session_tab_path(settings::Session{}, true), std::nullopt);
    // A pane without tabs has no path to give, even though the focused index is valid.
    EXPECT_EQ(settings::session_tab_path(settings::Session{{{{}, 0}}, 0, 0.5f}, false), std::nullopt);
}

TEST_F(SessionFile, AWrittenSessionReadsBackEqual) {
    // A folder whose name is not UTF-8 must come back under its own bytes.
    const stdfs::path odd = dir / "caf\xE9";
    stdfs::create_directory(odd);
    // 0.3f has no exact binary form, so the final comparison also needs the share to be written
    // with enough digits to give the same float.
    const settings::Session session{{{{folder("a"), odd}, 1}, {{folder("b")}, 0}}, 1, 0.3f};
    settings::write_session(dir / "s/session.toml", session);
    const std::string text = read_file(dir / "s/session.toml");
    // The byte that is not UTF-8 is stored as %E9, which keeps the file valid text; the ordinary
    // path stays readable inside a single-quoted TOML string.
    EXPECT_NE(text.find("caf%E9"), std::string::npos) << text;
    EXPECT_NE(text.find(folder("a") + "'"), std::string::npos) << text;
    EXPECT_EQ(settings::restore_session(dir / "s/session.toml"), session);
}

TEST_F(SessionFile, AFailedWriteIsLogged) {
    const stdfs::path blocked = dir / "a/session.toml";
    // A folder with something in it occupies the session file's path, so the file cannot be put
    // there.
    stdfs::create_directories(blocked / "inside");
    log::ScopedLogCapture capture;
    settings::write_session(blocked, settings::Session{{{{folder("a")}, 0}}, 0, 0.5f});
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log::Level::Warn);
    EXPECT_EQ(records[0].target, "quillon::session");
    EXPECT_TRUE(records[0].message.starts_with("session save " + blocked.string() + ": ")) << records[0].message;
}

}  // namespace
}  // namespace quillon::app::settings
