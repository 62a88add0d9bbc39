// The copy list in a main window on the test platform over real files: its state.toml
// key, additions with their messages and pulse, the existence check and its pruning,
// pasting the list and showing or hiding its tray.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/state_file.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "listing_settled.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using files::CopyListEntryState;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
namespace stdfs = std::filesystem;

// Cleaning is not the reader's job: it skips what is not a string, as the integer 1 between "a"
// and "b", but keeps the order, the empty text and the second "/x". A missing key or a value of
// another type gives an empty list, not an error.
TEST(CopyListStorage, TheKeyReadsStringElementsOnly) {
    struct Case {
        const char* name;
        std::optional<fs::TomlValue> value;
        std::vector<stdfs::path> paths;
    };
    const Case cases[] = {
        {"missing", std::nullopt, {}},
        {"a string", fs::TomlValue(std::string("/a")), {}},
        {"mixed", fs::TomlValue(fs::TomlArray{std::string("a"), std::int64_t{1}, std::string("b")}), {"a", "b"}},
        {"empty and duplicate",
         fs::TomlValue(fs::TomlArray{std::string(""), std::string("/x"), std::string("/x")}),
         {"", "/x", "/x"}},
    };
    // The reader takes a pointer, so the missing key is passed as null while the other cases pass
    // the address of their value.
    for (const Case& c : cases) EXPECT_EQ(files::read_copy_list(c.value ? &*c.value : nullptr), c.paths) << c.name;
}

TEST(CopyListStorage, APathThatIsNotUtf8SurvivesTheFileByteForByte) {
    TempDir tmp;
    const stdfs::path state = tmp / "state.toml";
    const std::vector<stdfs::path> paths = {"/home/u/caf\xc3\xa9", "/home/u/caf\xe9 100%", "/home/u/file:x"};
    ASSERT_TRUE(settings::write_state_key(state, "copy_list", files::copy_list_value(paths)));
    const std::optional<fs::TomlValue> value = settings::state_value(state, "copy_list");
    ASSERT_TRUE(value.has_value());
    const std::vector<std::string> texts = settings::string_elements(&*value);
    // An assertion that stops the test, because the next lines index into the vector.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "/home/u/caf\xc3\xa9") << "UTF-8 stays a plain string";
    EXPECT_TRUE(texts[1].starts_with("file://")) << texts[1];
    EXPECT_EQ(files::read_copy_list(&*value), paths);
}

class CopyListWindow : public WindowFixture {
protected:
    // The order counts: the preference, the state file and the whole tree are in place before
    // open_at, so the window finds them when it opens and lists the folder.
    void SetUp() override {
        WindowFixture::SetUp();
        set_desktop_animations_off(false);  // before the window reads the preference
        write_file(state_file(), "tour = \"skipped\"\n");
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(work() / name, name);
        stdfs::create_directories(work() / "sub");
        // The target "nowhere" is not created here. A check that follows links would call this
        // entry gone, one that looks at the link itself finds it.
        stdfs::create_symlink(work() / "nowhere", work() / "dangling");
        ASSERT_TRUE(open_at(work()));
    }
    void TearDown() override {
        // The flag is not part of the window and outlives it, so it is put back for the next test
        // in the same process.
        settings::animations_off = false;
        WindowFixture::TearDown();
    }

    // May be called again within a test: it points handle and main at the new window, and w(),
    // act() and the helpers built on them then work on that one. It returns once the tab's listing
    // has settled.
    [[nodiscard]] ::testing::AssertionResult open_at(const stdfs::path& folder) {
        handle = open(folder);
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_at: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }

    // The const is cast away so that tests can set fields directly, as with open or
    // status_message. Such a write bypasses update(), so it serves to arrange a state, not to
    // exercise an action. Call it afresh after open_at, since it reads whichever window main
    // names.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    template <typename Fn>
    void act(Fn fn) {
        // Running until parked finishes the work that is ready, but the result of an existence
        // check or a paste can come later. Tests wait for those with run_until.
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    void add(const std::vector<stdfs::path>& paths) {
        act([&](QuillonWindow& win, WindowCx&) {
            files::add_to_copy_list(app::window::hosts::files_host(win).ref(), paths);
        });
    }
    // The list state.toml holds; none without the key.
    std::optional<std::vector<stdfs::path>> stored() {
        // An absent file and an absent key both give nullopt, while a key holding an empty list
        // gives an empty vector. Tests rely on this difference to tell "not written" from "written
        // as empty".
        const std::optional<fs::TomlTable> table = settings::read_toml_file(state_file());
        if (!table) return std::nullopt;
        const auto found = table->find("copy_list");
        if (found == table->end()) return std::nullopt;
        return files::read_copy_list(&found->second);
    }
    // Waits for the check to have found every entry.
    [[nodiscard]] ::testing::AssertionResult checked() {
        // An entry without a state has not been checked yet. Entries that already have one satisfy
        // the wait at once, even if the file has changed since, so a test that checks again must
        // wait for the particular state it expects.
        if (!t.run_until(
                [&] {
                    for (const stdfs::path& path : w().files->copy_list.items)
                        if (!files::entry_state(app::window::hosts::files_host(w()).ref(), path)) return false;
                    return true;
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "checked: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    std::optional<CopyListEntryState> state_of(const stdfs::path& path) {
        const CopyListEntryState* found = files::entry_state(app::window::hosts::files_host(w()).ref(), path);
        // Copies the state out of the window's record, so the caller holds no pointer into it;
        // nullopt means not checked yet.
        return found ? std::optional(*found) : std::nullopt;
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Adding.

TEST_F(CopyListWindow, AddingTellsHowManyJoinedAndWritesTheList) {
    add({work() / "a.txt", work() / "b.txt", work() / "c.txt"});
    EXPECT_EQ(w().echo(), "On the copy list. Open the tray in the footer to paste them all.")
        << "the first addition to an empty list shows the tip in place of the count";
    EXPECT_EQ(stored(), (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt", work() / "c.txt"}));

    // c.txt is already listed and d.txt is given twice, so one of the three paths joins: 3 + 1 =
    // 4.
    add({work() / "c.txt", work() / "d.txt", work() / "d.txt"});
    EXPECT_EQ(w().echo(), "Added 1 to the copy list. 4 on it now");

    // Three spellings of one folder count as a single entry, 4 + 1 = 5, kept in the form without
    // the trailing slash or the "./".
    add({work() / "sub", work() / "sub/", work() / "./sub"});
    EXPECT_EQ(w().echo(), "Added 1 to the copy list. 5 on it now");
    EXPECT_EQ(w().files->copy_list.items.back(), work() / "sub");

    // Only known ones: nothing joins, and the list is still written.
    stdfs::remove(state_file());
    // With the state file just removed, the five entries read back below can come only from a
    // write made by this call.
    add({work() / "a.txt", work() / "sub//"});
    EXPECT_EQ(w().echo(), "Already on the copy list");
    EXPECT_EQ(stored()->size(), 5u);

    // Nothing given: no message and no write.
    stdfs::remove(state_file());
    // A marker text: if it is still there after the empty addition, no message was set.
    w().status_message = "before";
    add({});
    EXPECT_EQ(w().echo(), "before");
    EXPECT_FALSE(stdfs::exists(state_file()));
}

// With animations on, additions at 0 and 200 ms have their ends at 700 and 900 ms: the pulse must
// still hold at 899 and be over at 900. With them off, the length is 300 ms and the same checks
// fall at 499 and 500 ms. In both passes the first timer has run out before the first check.
TEST_F(CopyListWindow, ThePulseEndsAfterTheNewestAddition) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off);
        set_desktop_animations_off(off);
        const auto length = std::chrono::milliseconds(off ? 300 : 700);
        // Each pass uses two files not yet listed, so every call really adds an entry.
        add({work() / (off ? "a.txt" : "b.txt")});
        EXPECT_TRUE(w().files->copy_list.pulse);
        t.advance(std::chrono::milliseconds(200));
        add({work() / (off ? "c.txt" : "d.txt")});
        t.advance(length - std::chrono::milliseconds(1));
        EXPECT_TRUE(w().files->copy_list.pulse) << "the first timer does not end the second pulse";
        t.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(w().files->copy_list.pulse);
    }
}

// ---- The check.

TEST_F(CopyListWindow, TheCheckTellsFilesFoldersAndGoneEntriesAndPrunesOnlyWhenAsked) {
    // "missing" was never created: adding does not ask whether a path exists, that is left to the
    // check.
    add({work() / "a.txt", work() / "sub", work() / "dangling", work() / "missing", work() / "b.txt"});
    ASSERT_TRUE(checked());
    EXPECT_EQ(state_of(work() / "a.txt"), CopyListEntryState::file);
    // The lookup ignores a trailing slash, as adding does.
    EXPECT_EQ(state_of(work() / "sub/"), CopyListEntryState::folder);
    EXPECT_EQ(state_of(work() / "dangling"), CopyListEntryState::file) << "a dangling link still exists";
    EXPECT_EQ(state_of(work() / "missing"), CopyListEntryState::gone);

    // A check that finds the same needs no redraw.
    EXPECT_FALSE(
        files::copy_list_checked(app::window::hosts::files_host(w()).ref(), w().files->copy_list.states, false));

    stdfs::remove(work() / "b.txt");
    // The argument true asks for pruning. "missing" was found gone earlier and b.txt has just been
    // removed, so the five entries become three.
    act([](QuillonWindow& win, WindowCx&) { files::check_copy_list(app::window::hosts::files_host(win).ref(), true); });
    ASSERT_TRUE(t.run_until([&] { return w().files->copy_list.items.size() == 3; }, std::chrono::seconds(30)));
    const std::vector<stdfs::path> kept = {work() / "a.txt", work() / "sub", work() / "dangling"};
    EXPECT_EQ(w().files->copy_list.items, kept);
    // Pruning also rewrites the stored list, or the gone entries would return with the next
    // window.
    EXPECT_EQ(stored(), kept);
}

TEST_F(CopyListWindow, ANonUtf8EntrySurvivesARestart) {
    const stdfs::path odd = work() / "caf\xe9.txt";
    write_file(odd, "x");
    add({odd, work() / "a.txt"});
    const window::MainWindowHandle first = handle;
    ASSERT_TRUE(open_at(work()));
    // Proves that a second window was opened. Otherwise the list below could be the first window's
    // own memory and not what state.toml gave back.
    ASSERT_NE(handle.id(), first.id());
    EXPECT_EQ(w().files->copy_list.items, (std::vector<stdfs::path>{odd, work() / "a.txt"}));
    ASSERT_TRUE(checked());
    EXPECT_EQ(state_of(odd), CopyListEntryState::file);
}

// ---- Pasting.

TEST_F(CopyListWindow, PasteLeavesOutGoneEntriesAndRefusesWhatIsNoFolder) {
    const stdfs::path other = dir.path() / "else";
    write_file(other / "one.txt", "1");
    write_file(other / "two.txt", "2");
    add({other / "one.txt", other / "two.txt"});
    ASSERT_TRUE(checked());
    stdfs::remove(other / "one.txt");
    // Without the second argument the check only marks one.txt as gone and leaves it on the list.
    // checked() would not do as the wait here, because one.txt still has its earlier state.
    act([](QuillonWindow& win, WindowCx&) { files::check_copy_list(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(
        t.run_until([&] { return state_of(other / "one.txt") == CopyListEntryState::gone; }, std::chrono::seconds(30)));

    // Search results or a special view are not folders; the tray stays.
    w().files->copy_list.open = true;
    // An entry for the tab in this map is enough to make it count as no folder, which is why the
    // map is cleared before the paste that should work.
    w().browse->virtual_views[w().tab.id] = browse::VirtualView{};
    act([](QuillonWindow& win, WindowCx&) {
        files::paste_copy_list(app::window::hosts::files_host(win).ref(), false);
    });
    EXPECT_EQ(w().echo(), "Open a folder to paste into. Search results and Recents are not folders");
    EXPECT_TRUE(w().files->copy_list.open);
    w().browse->virtual_views.clear();

    // Entries not checked yet are pasted too.
    write_file(other / "three.txt", "3");
    // Pushed straight onto the list instead of through add(), so that no check is started and the
    // entry has no state when the paste reads it.
    w().files->copy_list.items.push_back(other / "three.txt");
    // Counted before the paste, so that the wait ends with this job and not with an earlier one.
    const std::size_t ended = w().jobs->lists.outcomes.size();
    act([](QuillonWindow& win, WindowCx&) {
        files::paste_copy_list(app::window::hosts::files_host(win).ref(), false);
    });
    // The tray closes as the paste starts, before the job has been waited for.
    EXPECT_FALSE(w().files->copy_list.open);
    ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.outcomes.size() > ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::exists(work() / "two.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "three.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "one.txt"));
    EXPECT_TRUE(stdfs::exists(other / "two.txt")) << "Copy Here copies";
    EXPECT_EQ(w().files->copy_list.items.size(), 3u) << "the list stays as it is";

    // Every entry gone: nothing starts.
    stdfs::remove(other / "two.txt");
    stdfs::remove(other / "three.txt");
    act([](QuillonWindow& win, WindowCx&) { files::check_copy_list(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(t.run_until([&] { return state_of(other / "three.txt") == CopyListEntryState::gone; },
                            std::chrono::seconds(30)));
    // The earlier paste may have logged its transfer, so the capture is emptied before looking for
    // the absence of a new one.
    logs.clear();
    act([](QuillonWindow& win, WindowCx&) { files::paste_copy_list(app::window::hosts::files_host(win).ref(), true); });
    EXPECT_EQ(w().echo(), "Nothing on the list is still there to paste");
    // Gives a job started by mistake the chance to log before the capture is searched.
    t.run_until_parked();
    EXPECT_FALSE(logs.contains("transfer"));
}

// ---- The tray's flag.

TEST_F(CopyListWindow, TheTrayOpensOnlyWithEntriesAndClosesWithTheLastOne) {
    // Two ways to switch the tray: toggle_copy_list refuses to open it for an empty list,
    // toggle_copy_list_tray flips the flag without looking at the entries.
    act([](QuillonWindow& win, WindowCx&) { files::toggle_copy_list(app::window::hosts::files_host(win).ref()); });
    EXPECT_FALSE(w().files->copy_list.open) << "an empty list never opens the tray";
    act([](QuillonWindow& win, WindowCx&) { files::toggle_copy_list_tray(app::window::hosts::files_host(win).ref()); });
    EXPECT_TRUE(w().files->copy_list.open) << "the pill flips it whatever the list holds";
    act([](QuillonWindow& win, WindowCx&) { files::toggle_copy_list_tray(app::window::hosts::files_host(win).ref()); });
    EXPECT_FALSE(w().files->copy_list.open);

    add({work() / "a.txt", work() / "b.txt"});
    act([](QuillonWindow& win, WindowCx&) { files::toggle_copy_list(app::window::hosts::files_host(win).ref()); });
    EXPECT_TRUE(w().files->copy_list.open);
    act([&](QuillonWindow& win, WindowCx&) {
        // The trailing slash still matches the entry a.txt. One entry remains, so the tray stays
        // open.
        files::remove_from_copy_list(app::window::hosts::files_host(win).ref(), work() / "a.txt/");
    });
    EXPECT_EQ(w().files->copy_list.items, std::vector<stdfs::path>{work() / "b.txt"});
    EXPECT_TRUE(w().files->copy_list.open);
    act([&](QuillonWindow& win, WindowCx&) {
        files::remove_from_copy_list(app::window::hosts::files_host(win).ref(), work() / "b.txt");
    });
    EXPECT_FALSE(w().files->copy_list.open);
    // An empty vector, not nullopt: the emptied list is written under its key, so the old entries
    // do not come back.
    EXPECT_EQ(stored(), std::vector<stdfs::path>{});

    add({work() / "a.txt"});
    // Opened by hand so that the closing checked below is the work of clear_copy_list.
    w().files->copy_list.open = true;
    act([](QuillonWindow& win, WindowCx&) { files::clear_copy_list(app::window::hosts::files_host(win).ref()); });
    EXPECT_TRUE(w().files->copy_list.items.empty());
    EXPECT_FALSE(w().files->copy_list.open);
    EXPECT_EQ(w().echo(), "Cleared the copy list");
    EXPECT_EQ(stored(), std::vector<stdfs::path>{});
}

}  // namespace
}  // namespace quillon::app::testing
