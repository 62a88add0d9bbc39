/*
 * Drives git status through a real window on the test platform: the active folder's state, the
 * markers on inactive tabs and the repository marks of listed folders. Opening or navigating
 * starts reads in the background, so the tests wait with run_until and then look at the window's
 * places record. Other steps hand answers straight to the apply functions and compare
 * record_notices before and after, to show which answers cause a redraw. The reader program has to
 * be set before a window opens.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/places/git_status.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/tests/support/test_paths.h"
#include "git_repo.h"
#include "places_window.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;

class GitWindow : public testing::PlacesWindow {
protected:
    void SetUp() override {
        PlacesWindow::SetUp();
        // The reader is set outside any window and would outlast the test, so TearDown resets it
        // before the base class cleans up.
        set_git_reader_program(stdfs::path(QUILLON_GIT_READER));
    }
    void TearDown() override {
        set_git_reader_program(std::nullopt);
        PlacesWindow::TearDown();
    }
};

TEST_F(GitWindow, TheActiveFolderIsReadAndOnlyChangesRedraw) {
    const stdfs::path repo = testing::make_repo(work() / "repo");
    stdfs::create_directories(repo / "inner");
    main = open(repo / "inner");
    // The read runs in the background; the wait ends once the root appears, and 30 seconds is only
    // the upper limit.
    ASSERT_TRUE(t.run_until([&] { return w().places->git.state.root.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().places->git.state.root, repo);
    EXPECT_EQ(w().places->git.state.head, GitHead::branch("main"));
    EXPECT_EQ(w().places->git.state.dirty, false);

    // The same answer again draws nothing.
    const std::uint64_t before = record_notices();
    update_record([](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_git_status(record, cx, record.git.generation, GitState(record.git.state));
    });
    EXPECT_EQ(record_notices(), before);

    // A read started first but finishing last is dropped.
    update_record([](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        // Raising the number by two makes room for an older read that is still newer than the
        // first one. From 5 it becomes 7: the answer numbered 7 is taken, and the one numbered 6
        // is dropped although its head differs.
        record.git.generation += 2;
        GitState newest = record.git.state;
        newest.dirty = true;
        apply_git_status(record, cx, record.git.generation, newest);
        GitState older = record.git.state;
        older.head = GitHead::branch("old");
        apply_git_status(record, cx, record.git.generation - 1, older);
        EXPECT_EQ(record.git.state, newest);
    });
    // One notice for two answers: only the newest one changed the state.
    EXPECT_EQ(record_notices(), before + 1);

    act([](window::QuillonWindow& win, auto&, auto&) {
        // Turning git status off clears the state with one redraw.
        const std::uint64_t drawn = win.redraw_count;
        win.settings.git_status = false;
        refresh_git_status(app::window::hosts::places_host(win).ref());
        // The second call finds the state already empty and must not redraw again.
        refresh_git_status(app::window::hosts::places_host(win).ref());
        EXPECT_EQ(win.places->git.state, GitState{});
        EXPECT_EQ(win.redraw_count, drawn + 1);
    });

    // A folder outside any working copy reads as the empty state.
    stdfs::create_directories(work() / "plain");
    act([&](window::QuillonWindow& win, auto&, auto&) {
        win.settings.git_status = true;
        // The state is empty after the switch-off, so without this stale head the wait below would
        // succeed before any read had finished.
        win.places->git.state.head = GitHead::branch("stale");
        scan::navigate_to(win, work() / "plain");
    });
    ASSERT_TRUE(t.run_until([&] { return w().places->git.state == GitState{}; }, std::chrono::seconds(30)));
}

TEST_F(GitWindow, InactiveTabsGetTheirMarkerAfterOneCheck) {
    const stdfs::path repo = testing::make_repo(work() / "repo");
    stdfs::create_directories(work() / "plain");
    main = open(repo);
    std::uint64_t repo_tab = 0;
    std::uint64_t plain_tab = 0;
    act([&](window::QuillonWindow& win, auto&, auto&) {
        repo_tab = win.tab.id;
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "plain");
        plain_tab = win.tab.id;
        // A new tab becomes the active one. This third tab leaves the two noted ones inactive, and
        // only inactive tabs use the cache.
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work());
    });
    // Lets the checks started by drawing finish first; a late answer could otherwise land in the
    // cache after it is cleared.
    t.run_until_parked();

    // The chips asked already while drawing; ask afresh.
    act([&](window::QuillonWindow& win, auto&, auto&) {
        win.places->git.pill_cache.clear();
        // The first question answers false at once and starts a check. The result is stored by
        // folder, so a later question can answer true.
        EXPECT_FALSE(request_git_pill(app::window::hosts::places_host(win).ref(), repo_tab));
        EXPECT_FALSE(request_git_pill(app::window::hosts::places_host(win).ref(), plain_tab));
    });
    ASSERT_TRUE(t.run_until([&] { return w().places->git.pill_cache.at(repo); }, std::chrono::seconds(30)));
    EXPECT_FALSE(w().places->git.pill_cache.at(work() / "plain"));

    // Only an answer that shows a marker redraws.
    const std::uint64_t before = record_notices();
    update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        apply_git_pill_result(record, cx, work() / "plain", false);
    });
    EXPECT_EQ(record_notices(), before);
    // The cache already holds true for this folder, yet a positive answer still gives one notice,
    // while the negative one above gave none.
    update_record(
        [&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) { apply_git_pill_result(record, cx, repo, true); });
    EXPECT_EQ(record_notices(), before + 1);
    act([&](window::QuillonWindow& win, auto&, auto&) {
        EXPECT_TRUE(request_git_pill(app::window::hosts::places_host(win).ref(), repo_tab));
        EXPECT_FALSE(request_git_pill(app::window::hosts::places_host(win).ref(), plain_tab));
        // The active tab answers from its own state.
        EXPECT_EQ(request_git_pill(app::window::hosts::places_host(win).ref(), win.tab.id),
                  win.places->git.state.root.has_value());
        // The setting outranks the cache: the same tab answered true a moment ago.
        win.settings.git_status = false;
        EXPECT_FALSE(request_git_pill(app::window::hosts::places_host(win).ref(), repo_tab));
    });
}

TEST_F(GitWindow, AFolderSwitchForgetsTheRepositoryMarks) {
    stdfs::create_directories(work() / "a/.git");
    main = open(work());
    update_record([&](PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx) {
        // The answers are handed in directly, so folder b need not exist.
        apply_repository_markers(record, cx, {{work() / "a", true}, {work() / "b", false}});
    });
    act([&](window::QuillonWindow& win, auto&, auto&) {
        // Negative answers are kept too, which makes two entries.
        EXPECT_EQ(win.places->git.repository_folders.size(), 2u);
        scan::navigate_to(win, work() / "a");
        // Checked within the same step as the navigation, so the marks must go at once and not
        // when the new folder has been read.
        EXPECT_TRUE(win.places->git.repository_folders.empty());
    });
}

}  // namespace
}  // namespace quillon::app::places
