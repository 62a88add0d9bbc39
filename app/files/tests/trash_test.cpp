// The trash as the window sees it, on real folders in a temporary data folder: whether it
// holds anything, the watch of the home trash, the Empty Trash command with its counts,
// and emptying with the fake gio on the fake clock.
#include "app/files/trash.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/files/files_events.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/tests/support/test_paths.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/trash.h"
#include "linux/network_places.h"
#include "window_fixture.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using window::EmptyTrash;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// ---- Reading folders.

TEST(DirHasEntries, OnlyAnEntryOtherThanTheFinderFileCounts) {
    // A folder that does not exist is a plain "no", not an error: `missing` goes through the same
    // has_value check as the others. A lone .DS_Store does not count, while a bare subfolder does,
    // even with nothing in it.
    testing::TempDir dir;
    stdfs::create_directories(dir / "empty");
    testing::write_file(dir / "finder/.DS_Store", "x");
    testing::write_file(dir / "one/a", "x");
    stdfs::create_directories(dir / "folder/sub");
    const std::map<std::string, bool> cases = {
        {"empty", false}, {"finder", false}, {"missing", false}, {"one", true}, {"folder", true}};
    for (const auto& [name, expected] : cases) {
        auto answer = dir_has_entries(dir / name);
        ASSERT_TRUE(answer.has_value()) << name;
        EXPECT_EQ(*answer, expected) << name;
    }
}

// Refusal has to stay apart from "no entries": a locked folder may hold items, so the answer is an
// error of kind PermissionDenied and not false.
TEST(DirHasEntries, AFolderThatCannotBeOpenedIsAnError) {
    testing::TempDir dir;
    testing::write_file(dir / "locked/a", "x");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((dir / "locked").c_str(), 0);
    // Root passes over mode bits, so the read is made through run_unprivileged. The callback gives
    // its verdict back as text, which is compared once the mode has been restored and the
    // temporary folder can be removed again.
    const std::string failure = fs::testing::run_unprivileged([&]() -> std::string {
        auto answer = dir_has_entries(dir / "locked");
        if (answer) return "answered " + std::to_string(*answer);
        return answer.error().kind == ErrorKind::PermissionDenied ? "" : answer.error().text;
    });
    ::chmod((dir / "locked").c_str(), 0755);
    EXPECT_EQ(failure, "");
}

TEST(ReadTrashState, ExtraFoldersCountAndEmptiedOnesAreLetGo) {
    testing::TempDir dir;
    testing::ScopedEnv env;
    // Without XDG_DATA_HOME the home trash is found under the home folder passed in, at
    // .local/share/Trash/files.
    env.unset("XDG_DATA_HOME");
    const stdfs::path home = dir / "home";
    stdfs::create_directories(home / ".local/share/Trash/files");
    testing::write_file(dir / "drive/.Trash-0/files/a", "x");
    stdfs::create_directories(dir / "other/files");
    const stdfs::path full = dir / "drive/.Trash-0/files";
    const stdfs::path empty = dir / "other/files";

    log::ScopedLogCapture logs(log::Level::Debug);
    // The home trash is empty, so the reading goes on through the extras in their order. `empty`
    // is tested and let go, `full` settles the answer, and `gone` is not reached, so it is not
    // reported as emptied although it does not exist.
    TrashReading reading = read_trash_state(home, {empty, full, dir / "gone"});
    EXPECT_EQ(reading.has_items, std::optional<bool>(true));
    EXPECT_TRUE(reading.home_exists);
    EXPECT_EQ(reading.emptied_extras, std::vector<stdfs::path>{empty}) << "the test stops at the full folder";
    // The log line shows the extras as they were passed in, including the one that was not tested.
    EXPECT_TRUE(logs.contains("refresh_trash_state: Some(true), extra [\"" + empty.string() + "\", \"" + full.string() +
                                  "\", \"" + (dir / "gone").string() + "\"]",
                              "quillon::trash"));

    // With its one file removed, `full` no longer stops the reading. Both it and the missing
    // `gone` are now let go, and the answer is a definite false rather than an unknown state.
    stdfs::remove(full / "a");
    reading = read_trash_state(home, {full, dir / "gone", home / ".local/share/Trash/files"});
    EXPECT_EQ(reading.has_items, std::optional<bool>(false));
    EXPECT_EQ(reading.emptied_extras, (std::vector<stdfs::path>{full, dir / "gone"}))
        << "the home folder listed again is tested once";
}

// Unknown is a third answer next to true and false: has_items stays unset when neither the home
// trash nor an extra could be read.
TEST(ReadTrashState, EveryFolderUnreadableLeavesTheStateUnknown) {
    testing::TempDir dir;
    testing::write_file(dir / "data/Trash/files/a", "x");
    testing::write_file(dir / "extra/b", "x");
    // The folders on the way down are opened to others, so that the refusal comes from the `files`
    // folder itself and not from one of its parents.
    for (const char* open : {"", "data", "data/Trash"}) ::chmod((dir.path() / open).c_str(), 0755);
    ::chmod((dir / "data/Trash/files").c_str(), 0);
    ::chmod((dir / "extra").c_str(), 0);
    // Failures are returned as text and turned into an expectation outside, after both folders
    // have their modes back.
    const std::string failure = fs::testing::run_unprivileged([&]() -> std::string {
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        log::ScopedLogCapture logs(log::Level::Debug);
        const TrashReading reading = read_trash_state(dir / "home", {dir / "extra"});
        if (reading.has_items) return "a state was read";
        // An extra folder that cannot be read must stay on the list. Letting it go would forget a
        // folder that may still hold items.
        if (!reading.emptied_extras.empty()) return "an unreadable folder was let go";
        if (!logs.contains("refresh_trash_state: None", "quillon::trash")) return "no log line";
        return "";
    });
    ::chmod((dir / "data/Trash/files").c_str(), 0755);
    ::chmod((dir / "extra").c_str(), 0755);
    EXPECT_EQ(failure, "");
}

TEST(MeasureTrash, CountsTheFilesOfTheWholeTreeAndTheirBytes) {
    testing::TempDir dir;
    testing::write_file(dir / "files/a", "12345");
    testing::write_file(dir / "files/b", "1");
    testing::write_file(dir / "files/.DS_Store", "left out");
    // Five bytes of `a` and one of `b`. The eight bytes of .DS_Store must not show up in the
    // total.
    std::uint64_t bytes = 6;
    // The sizes run 0, 10, 20 up to 90, which adds 450 and makes 456. The first file is empty and
    // still counts as a file.
    for (int i = 0; i < 10; ++i) {
        testing::write_file(dir / "files/folder" / ("f" + std::to_string(i)), std::string(i * 10, 'x'));
        bytes += i * 10;
    }
    stdfs::create_directories(dir / "files/folder/empty");
    // The link points nowhere, so following it would fail. It counts as one file with the size of
    // the link itself, which is the length of its target: 8 bytes, for a total of 464.
    stdfs::create_symlink("/nowhere", dir / "files/link");
    bytes += std::string_view("/nowhere").size();

    const auto facts = measure_trash(dir / "files");
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->files, 13u) << "twelve files and the link; no folder counts";
    EXPECT_EQ(facts->bytes, bytes);
    // A folder that cannot be measured gives no facts at all, while the count of its top level
    // below is simply 0. A caller that must tell "missing" from "empty" cannot use that count.
    EXPECT_FALSE(measure_trash(dir / "missing").has_value());
    EXPECT_EQ(count_trash_top(dir / "files"), 4u) << "a, b, folder, link; not .DS_Store";
    EXPECT_EQ(count_trash_top(dir / "missing"), 0u);
}

// ---- In the window.

class TrashWindow : public testing::WindowFixture {
protected:
    // The environment and the fake gio are in place before a test opens its window, because
    // opening already reads the home trash. The variables are handed to env.keep before they are
    // changed.
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"XDG_DATA_HOME", "FAKE_GIO_SCENARIO", "FAKE_GIO_LOG"}) env.keep(name);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("FAKE_GIO_SCENARIO", (dir.path() / "gio.json").c_str(), 1);
        ::setenv("FAKE_GIO_LOG", (dir.path() / "gio.log").c_str(), 1);
        stdfs::create_directories(dir.path() / "bin");
        stdfs::copy_file(QUILLON_FAKE_GIO, gio());
        stdfs::permissions(gio(), stdfs::perms::owner_all);
        // The default answer really removes what is in the home trash. Tests that need a delay, a
        // failure or a gio that removes nothing write their own answer over it.
        gio_answers(empties());
        // An earlier lookup is dropped and a new one made with the fake's path, so that emptyings
        // which name no program run the fake as well.
        quillon_linux::forget_gio();
        ASSERT_EQ(quillon_linux::find_gio({{gio()}, std::nullopt}), gio());
        // No tour card over the window.
        testing::write_file(state_file(), "tour = \"done\"\n");
    }
    // The found path points into this test's temporary folder, so it is forgotten before the next
    // test. Background work is stopped before the base fixture takes down what that work may still
    // report to.
    void TearDown() override {
        quillon_linux::forget_gio();
        stop_background_work();
        WindowFixture::TearDown();
    }

    std::string gio() const { return (dir.path() / "bin/gio").string(); }
    stdfs::path trash_files() const { return dir.path() / "data/Trash/files"; }
    // A `gio trash --empty` that empties the home trash and succeeds, as gio does with a
    // trash service.
    std::string empties() const { return R"({"steps": [{"empty": ")" + trash_files().string() + R"("}], "exit": 0})"; }
    // What `gio trash --empty` does, run by run.
    void gio_answers(const std::string& behaviour) {
        // The behaviour is raw JSON: one object, or a list with an object for each run in turn.
        // The file can be written again between runs, as TheResultLineForEachOutcome does for its
        // cases.
        testing::write_file(dir.path() / "gio.json", "{\"trash --empty\": " + behaviour + "}");
    }

    // Without a folder the window opens on work(). It settles before returning, so that the trash
    // reading made at opening has had time to arrive and does not land in the middle of a test.
    void open_window(std::optional<stdfs::path> folder = std::nullopt) {
        handle = open(folder ? folder : std::optional<stdfs::path>(work()));
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        settle();
    }
    // Direct access to the live window, outside an update. Changes belong in act, which also
    // passes on the redraw. Pointers taken from here, such as a dialog in the modal, must be
    // fetched again once the modal has changed.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    template <typename Fn>
    void act(Fn fn) {
        // Checks made inside `fn` see the state before the loop runs on, and checks after act see
        // what the loop has handed back. An ASSERT inside `fn` leaves only the lambda, not the
        // test.
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win, cx);
            if (win.take_redraw()) cx.notify();
        });
        t.run_until_parked();
    }
    // Lets background work come in without moving the clock.
    void settle() {
        // Forty rounds of 2 ms give at least 80 ms of real time. This is a grace period and no
        // proof that the work has ended; where a result must arrive, wait_for is the better
        // choice.
        for (int round = 0; round < 40; ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
    }
    // Runs the loop without moving the clock until `done` holds.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done, const char* what) {
        // At least 5 seconds of real time (2500 rounds of 2 ms) before giving up. The condition is
        // asked before the first sleep, so one that already holds costs nothing.
        for (int round = 0; round < 2500 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        // Asked once more, so that a result which came in during the last round still counts.
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain: " << what;
    }
    // The reading is made in the background, so the flag is looked at only after settling.
    void refresh() {
        act([](QuillonWindow& win, WindowCx&) { refresh_trash_status(app::window::hosts::files_host(win).ref()); });
        settle();
    }

    window::MainWindowHandle handle;
    // w() and act both go through this handle, so neither can be used after a test has cleared it.
    uikit::Handle<QuillonWindow> main;
};

// The Trash's items live in a folder named "files": its tab is titled as the place.
TEST_F(TrashWindow, TheTrashsTabIsTitledTrash) {
    stdfs::create_directories(trash_files());
    open_window(trash_files());
    // The title means something only if the tab's folder is the one the window itself takes for
    // the home trash, which it derives from XDG_DATA_HOME.
    ASSERT_TRUE(same_path(w().tab.folder, w().trash_files_dir()));
    EXPECT_EQ(window::tab_title(w(), w().tab.id), "Trash");
}

TEST_F(TrashWindow, ExtraFoldersSetTheFlagUntilTheyAreEmptied) {
    stdfs::create_directories(trash_files());
    open_window();
    EXPECT_FALSE(w().files->trash.has_items);
    testing::write_file(dir.path() / "drive/files/a", "x");
    // The extra folder is put on the list by hand. The home trash is empty, so the flag can turn
    // true only through this folder.
    act([&](QuillonWindow& win, WindowCx&) { win.files->trash.extra_folders = {dir.path() / "drive/files"}; });
    refresh();
    EXPECT_TRUE(w().files->trash.has_items);
    EXPECT_EQ(w().files->trash.extra_folders.size(), 1u);

    // Reading the state again without a change must not cost a redraw, since such readings can
    // come often.
    const std::uint64_t redraws = w().redraw_count;
    refresh();
    EXPECT_EQ(w().redraw_count, redraws) << "no redraw while the flag stays";

    stdfs::remove(dir.path() / "drive/files/a");
    refresh();
    // The folder still exists but is empty, so read_trash_state returns it among the emptied
    // extras and the window takes it off its list.
    EXPECT_FALSE(w().files->trash.has_items);
    EXPECT_TRUE(w().files->trash.extra_folders.empty());
}

TEST_F(TrashWindow, TheWatchFollowsTheHomeTrashWithoutAWindowAction) {
    stdfs::create_directories(trash_files());
    open_window();
    ASSERT_FALSE(w().files->trash.has_items);
    // Only the disk changes from here on: no act and no refresh. The flag can therefore follow
    // only through the watch, first to true and then back to false.
    testing::write_file(trash_files() / "dropped", "x");
    ASSERT_TRUE(wait_for([&] { return w().files->trash.has_items; }, "the watch never saw the item"));
    stdfs::remove(trash_files() / "dropped");
    ASSERT_TRUE(wait_for([&] { return !w().files->trash.has_items; }, "the watch never saw the item go"));
}

TEST_F(TrashWindow, AHomeTrashMadeLaterIsWatchedOnceARefreshFindsIt) {
    open_window();
    // There is no home trash at opening, hence nothing to watch. Creating the folder does not
    // start a watch by itself; the next refresh sees that the folder exists and sets it up.
    EXPECT_FALSE(w().files->trash.watch.is_valid());
    stdfs::create_directories(trash_files());
    refresh();
    EXPECT_TRUE(w().files->trash.watch.is_valid());
    testing::write_file(trash_files() / "dropped", "x");
    ASSERT_TRUE(wait_for([&] { return w().files->trash.has_items; }, "the watch never saw the item"));
}

// The hand-backs of the trash's background work go through the window's file operations'
// record: an event of the record reaches the window, and once the window is gone an
// update through the link runs nothing.
TEST_F(TrashWindow, HandBacksReachTheWindowThroughItsRecordWhileItLives) {
    stdfs::create_directories(trash_files());
    open_window();
    // The link is declared outside the update because it has to outlive the window for the second
    // half of the test.
    FilesLink link;
    act([&](QuillonWindow& win, WindowCx&) {
        link = app::window::hosts::files_host(win).ref().link();
        win.status_message.clear();
    });
    // Sent by hand in place of a background count. This recount found a readable trash with
    // nothing in it, which ends in a status line and opens no dialog.
    EXPECT_TRUE(emit_to_window(link, FilesEvent{files_event::TrashRecounted{TrashCount{true, 0}}}));
    t.run_until_parked();
    EXPECT_EQ(w().echo(), "The Trash is already empty");

    // The fixture's own handle is given up first, so that the test does not keep the window's
    // state alive after the window has closed.
    main = {};
    t.platform().close_from_system(handle.id());
    t.run_until_parked();
    ASSERT_EQ(t.app().window(handle.id()), nullptr);
    bool ran = false;
    // The refusal shows in both ways a caller can notice it: update returns false, and the closure
    // has not been run.
    EXPECT_FALSE(link.update([&](FilesRecord&, uikit::Ctx<FilesRecord>&) { ran = true; }));
    EXPECT_FALSE(ran);
}

// ---- The command.

TEST_F(TrashWindow, AnEmptyTrashIsOnlyReported) {
    stdfs::create_directories(trash_files());
    open_window();
    act([](QuillonWindow& win, WindowCx&) {
        // The old line is wiped, so that the wait below cannot be satisfied by text from before
        // the command.
        win.status_message.clear();
        empty_trash(app::window::hosts::files_host(win).ref());
    });
    // The line comes from a recount in the background, which is why it is waited for and not
    // checked straight after the command.
    ASSERT_TRUE(wait_for([&] { return w().echo() == "The Trash is already empty"; }, "no result line"));
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(TrashWindow, TheRecountOpensTheDialogForAFinderFileOrAnUnreadableTrash) {
    // dir_has_entries and count_trash_top both pass over .DS_Store, so by their measure this trash
    // is empty. The recount takes the file as 1 item, and the question is asked after all.
    testing::write_file(trash_files() / ".DS_Store", "x");
    open_window();
    act([](QuillonWindow& win, WindowCx&) { empty_trash(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(wait_for([&] { return !w().modal->empty(); }, "no dialog"));
    const EmptyTrash* dialog = w().modal->get<EmptyTrash>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->item_count, std::optional<std::uint64_t>(1));
    EXPECT_FALSE(dialog->counting);
    EXPECT_FALSE(dialog->facts.has_value());

    // Closing the first dialog makes the next wait one for a new dialog.
    act([](QuillonWindow& win, WindowCx&) { win.modal->clear(); });
    stdfs::remove_all(trash_files());
    act([](QuillonWindow& win, WindowCx&) { empty_trash(app::window::hosts::files_host(win).ref()); });
    ASSERT_TRUE(wait_for([&] { return !w().modal->empty(); }, "no dialog for a missing trash"));
    // Fetched again, because the earlier pointer led into the modal that has been cleared since.
    dialog = w().modal->get<EmptyTrash>();
    ASSERT_NE(dialog, nullptr);
    // An unreadable trash has an unknown count, not a count of 0. Zero would have ended in
    // "already empty" without asking.
    EXPECT_FALSE(dialog->item_count.has_value());
    EXPECT_NE(w().echo(), "The Trash is already empty");
}

TEST_F(TrashWindow, TheDialogCountsItemsAtOnceAndFilesInTheBackground) {
    testing::write_file(trash_files() / "a", "12345");
    testing::write_file(trash_files() / "b", "1");
    std::uint64_t bytes = 6;
    // The sizes 1 to 10 add 55 bytes to the first 6, so the background count must come to 61 bytes
    // in 2 + 10 = 12 files.
    for (int i = 1; i <= 10; ++i) {
        testing::write_file(trash_files() / "folder" / ("f" + std::to_string(i)), std::string(i, 'x'));
        bytes += i;
    }
    open_window();
    act([](QuillonWindow& win, WindowCx&) {
        empty_trash(app::window::hosts::files_host(win).ref());
        // Checked inside the update, before background work can report. The dialog already stands
        // with its 3 top-level items (`a`, `b` and `folder`) while the files below are still being
        // counted.
        const EmptyTrash* dialog = win.modal->get<EmptyTrash>();
        ASSERT_NE(dialog, nullptr) << "opened on the first count";
        EXPECT_EQ(dialog->item_count, std::optional<std::uint64_t>(3));
        EXPECT_TRUE(dialog->counting);
        EXPECT_TRUE(win.chrome->focus_dialog_once);
    });
    ASSERT_TRUE(wait_for([&] { return !w().modal->get<EmptyTrash>()->counting; }, "the count never came"));
    // The counts of the dialog differ by design: item_count takes `folder` as one item, and
    // facts->files counts the ten files within it and not the folder.
    const EmptyTrash* dialog = w().modal->get<EmptyTrash>();
    ASSERT_TRUE(dialog->facts.has_value());
    EXPECT_EQ(dialog->facts->files, 12u);
    EXPECT_EQ(dialog->facts->bytes, bytes);
}

TEST_F(TrashWindow, ACountArrivingAfterTheDialogClosedChangesNothing) {
    testing::write_file(trash_files() / "a", "x");
    open_window();
    // The dialog opens and closes within one update, so the file count is bound to come back to a
    // modal that no longer holds it. It must neither open the dialog again nor touch another one.
    act([](QuillonWindow& win, WindowCx&) {
        empty_trash(app::window::hosts::files_host(win).ref());
        win.modal->clear();
    });
    settle();
    EXPECT_TRUE(w().modal->empty());
}

// ---- Emptying.

TEST_F(TrashWindow, ConfirmingEmptiesWithGioAndTheCanShowsTheCheckMark) {
    // The fifth of a second keeps gio running long enough for the emptying state to be seen. This
    // answer removes nothing, which is fine as the trash is empty.
    gio_answers(R"({"steps": [{"sleep": 0.2}], "exit": 0})");
    stdfs::create_directories(trash_files());
    open_window();
    act([](QuillonWindow& win, WindowCx&) {
        *win.modal = EmptyTrash{5, std::nullopt, false};
        // Set by hand although the folder is empty: the flag going back to false later proves that
        // the status was read again after the emptying.
        win.files->trash.has_items = true;
    });
    (void)handle.update(t.app(), [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        // Confirming needs the window's ui object, which act does not pass on. The loop is not run
        // here either, so the checks below see the state right after the confirmation.
        window::dialogs::confirm_modal(win, ui, cx);
    });
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Emptying the Trash…");
    // The line is held for as long as gio runs, and the hold is released together with the result.
    EXPECT_TRUE(w().chrome->footer.echo_keep);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::emptying);

    ASSERT_TRUE(wait_for([&] { return w().files->trash.can_phase != CanPhase::emptying; }, "gio never ended"));
    // The 5 comes from the dialog that was confirmed. The disk held nothing that could have been
    // counted.
    EXPECT_EQ(w().echo(), "Emptied the Trash. 5 items");
    EXPECT_FALSE(w().chrome->footer.echo_keep);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::check_in);
    ASSERT_TRUE(wait_for([&] { return !w().files->trash.has_items; }, "the status was not read again"));

    // The check mark stays for 1800 ms and leaves within another 360 ms, so the can is idle 2160
    // ms after the result. Waiting for gio did not move the fake clock, which lets both edges be
    // tested to the millisecond.
    t.advance(1799ms);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::check_in);
    t.advance(1ms);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::check_out);
    t.advance(359ms);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::check_out);
    t.advance(1ms);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::idle);
}

TEST_F(TrashWindow, EnterAloneClosesTheQuestionWithoutEmptyingAndSuperEnterEmpties) {
    stdfs::create_directories(trash_files());
    testing::write_file(trash_files() / "old.txt", "x");
    open_window();
    // Opens the question anew and presses Enter, with or without the platform key. The key goes
    // through the platform's input, so the window's real key handling is tested and not just the
    // confirm function.
    const auto ask_and_press = [&](bool super) {
        act([](QuillonWindow& win, WindowCx&) { *win.modal = EmptyTrash{1, std::nullopt, false}; });
        uikit::Modifiers held;
        held.platform = super;
        t.platform().input(handle.id(), uikit::KeyDownEvent{"enter", held, std::nullopt, false});
        t.run_until_parked();
    };
    // A plain Enter must not destroy anything: the question closes, the can stays idle and no
    // emptying is announced.
    ask_and_press(false);
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::idle) << "nothing is being emptied";
    EXPECT_NE(w().echo(), "Emptying the Trash…");

    ask_and_press(true);
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Emptying the Trash…");
    ASSERT_TRUE(wait_for([&] { return w().files->trash.can_phase != CanPhase::emptying; }, "gio never ended"));
    // The check mark stands for a trash that was found empty afterwards. With old.txt left in
    // place the can would have gone back to idle instead, as the next test shows.
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::check_in) << "emptied";
}

TEST_F(TrashWindow, TheResultLineForEachOutcome) {
    stdfs::create_directories(trash_files());
    open_window();
    // `limit` is the time allowed for gio in seconds. With `reason_follows`, `line` is just the
    // beginning of the expected text; otherwise it is the whole of it.
    struct Case {
        std::string behaviour;
        unsigned limit;
        std::string line;
        bool reason_follows;
        bool item_in_trash = false;
    };
    const Case cases[] = {
        {R"({"exit": 0})", 15, "Emptied the Trash", false},
        // Without a trash service gio answers success and removes nothing.
        {R"({"exit": 0})", 15, "The Trash was not emptied: 1 item was left in it", false, true},
        {R"({"exit": 1, "stderr": "gio: Operation not supported\n"})", 15, "The Trash was not emptied: ", true},
        {R"({"steps": [{"sleep": 3}], "exit": 0})", 1, "The Trash was not emptied: no answer in time", false},
    };
    for (const Case& c : cases) {
        gio_answers(c.behaviour);
        // The second case leaves old.txt behind, as its gio removes nothing. Without this step the
        // item would still lie there in the cases after it.
        for (const stdfs::directory_entry& entry : stdfs::directory_iterator(trash_files())) stdfs::remove_all(entry);
        if (c.item_in_trash) testing::write_file(trash_files() / "old.txt", "x");
        act([&](QuillonWindow& win, WindowCx&) {
            // With false and 0 the success line names no number, whereas a call with true and 2
            // ends in "2 items". The path and the limit are passed for this run, so the fourth
            // case gives up after 1 second on a gio that sleeps for 3.
            start_empty_trash(app::window::hosts::files_host(win).ref(), false, 0, {gio(), c.limit});
        });
        ASSERT_TRUE(wait_for([&] { return w().files->trash.can_phase != CanPhase::emptying; }, "gio never ended"));
        const bool failed = c.line.starts_with("The Trash was not");
        // A failure skips the check mark and puts the can back to idle at once.
        EXPECT_EQ(w().files->trash.can_phase, failed ? CanPhase::idle : CanPhase::check_in) << c.line;
        if (c.reason_follows) {
            // The reason comes from gio's own error output, so the test asks for some text after
            // the prefix and does not fix its wording.
            EXPECT_TRUE(w().echo().starts_with(c.line) && w().echo().size() > c.line.size()) << w().echo();
        } else {
            EXPECT_EQ(w().echo(), c.line);
        }
        // Three seconds are more than the 2160 ms of the check mark, so the next case starts from
        // an idle can.
        t.advance(3s);
        EXPECT_EQ(w().files->trash.can_phase, CanPhase::idle);
    }
}

TEST_F(TrashWindow, ASecondEmptyingIsNotDisturbedByTheFirstOnesTimers) {
    // The first run ends at once, and the second takes 0.3 seconds of real time, during which the
    // first one's timers come due.
    gio_answers(R"([{"exit": 0}, {"steps": [{"sleep": 0.3}], "exit": 0}])");
    stdfs::create_directories(trash_files());
    open_window();
    act([&](QuillonWindow& win, WindowCx&) { start_empty_trash(app::window::hosts::files_host(win).ref(), true, 1); });
    ASSERT_TRUE(
        wait_for([&] { return w().files->trash.can_phase == CanPhase::check_in; }, "the first emptying never ended"));
    act([&](QuillonWindow& win, WindowCx&) { start_empty_trash(app::window::hosts::files_host(win).ref(), true, 2); });
    // Moves only the fake clock, past both timers of the first emptying (1800 ms and 2160 ms),
    // while the second gio is still running in real time. A timer that did not check whose it is
    // would set the can to check_out or idle here.
    t.advance(2200ms);
    EXPECT_EQ(w().files->trash.can_phase, CanPhase::emptying) << "the first one's timers leave the breathing can alone";
    EXPECT_EQ(w().echo(), "Emptying the Trash…");
    ASSERT_TRUE(
        wait_for([&] { return w().files->trash.can_phase == CanPhase::check_in; }, "the second emptying never ended"));
    EXPECT_EQ(w().echo(), "Emptied the Trash. 2 items");
}

TEST_F(TrashWindow, AFocusedTabShowingTheTrashIsReadAgain) {
    stdfs::create_directories(trash_files());
    open_window(trash_files());
    // The generation rises when the tab's folder is scanned anew. The test asks for a greater
    // number and not for exactly one more, since it does not fix how many scans follow.
    const std::uint64_t generation = w().tab.scan_generation;
    act([&](QuillonWindow& win, WindowCx&) { start_empty_trash(app::window::hosts::files_host(win).ref(), true, 1); });
    ASSERT_TRUE(wait_for([&] { return w().files->trash.can_phase == CanPhase::check_in; }, "gio never ended"));
    EXPECT_GT(w().tab.scan_generation, generation);
}

// ---- The window's activation.

TEST_F(TrashWindow, BecomingActiveRereadsInOrderAndInactiveForgetsTheHeldKey) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP"}) env.keep(name);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "xdg").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    testing::write_file(dir.path() / "data/Trash/files/a", "x");
    open_window();
    // Made wrong on purpose, with `a` lying in the trash: the flag turning true again shows that
    // activation had the status read.
    act([](QuillonWindow& win, WindowCx&) { win.files->trash.has_items = false; });
    // Read once at opening with animations allowed; turned off on the desktop since.
    testing::write_file(dir.path() / "xdg/kdeglobals", "[KDE]\nAnimationDurationFactor=0\n");
    settings::animations_off = false;

    {
        log::ScopedLogCapture logs(log::Level::Debug);
        t.platform().set_active(handle.id(), true);
        settle();
        EXPECT_TRUE(logs.contains("refresh_trash_state", "quillon::trash"));
    }
    ASSERT_TRUE(
        wait_for([] { return settings::animations_off.load(); }, "the desktop's animation setting was not read again"));
    EXPECT_TRUE(w().files->trash.has_items) << "the trash status was read again";

    // A held key whose release goes to another window would leave the card open, so the test sets
    // up the most stubborn state: key held, card shown and pinned.
    act([](QuillonWindow& win, WindowCx&) {
        win.browse->info_card.key_held = true;
        win.browse->info_card.card = browse::InfoCard{};
        win.browse->info_card.pinned = true;
    });
    t.platform().set_active(handle.id(), false);
    t.run_until_parked();
    EXPECT_FALSE(w().browse->info_card.key_held);
    EXPECT_FALSE(w().browse->info_card.card) << "the info card closes, pinned or not";
    EXPECT_FALSE(w().browse->info_card.pinned);

    // This setting belongs to the process and not to the window, so it is put back for the tests
    // that follow.
    settings::animations_off = false;
}

// ---- Moving to the trash.

// The user's trash with a gate in front: each call of a batch waits until the test opens
// the gate, so that a job can be stopped while its first batch is under way.
class GatedTrash final : public fs::TrashFacility {
public:
    // Takes the trash folder itself (the one that holds `files` and `info`), not the user's home
    // folder.
    explicit GatedTrash(const stdfs::path& home_trash) : trash_(home_trash) {}

    // Runs on the job's worker and has no time limit of its own, so a test that uses this gate
    // must call open().
    Moved move_all(const std::vector<stdfs::path>& paths) override {
        std::unique_lock lock(mutex_);
        ++batches_;
        // Wakes wait_for_batch, which lets the test know that a batch is under way before anything
        // has been moved.
        changed_.notify_all();
        // Waiting releases the mutex, so open() can take it. The gate stays open once opened, and
        // later batches pass without a stop.
        changed_.wait(lock, [&] { return open_; });
        return trash_.move_all(paths);
    }
    std::expected<fs::TrashRecord, fs::TrashFailure> move_one(const stdfs::path& path) override {
        return trash_.move_one(path);
    }

    [[nodiscard]] bool wait_for_batch() {
        std::unique_lock lock(mutex_);
        // Checks the counter and not merely the signal, so a batch that began before this call is
        // seen too.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return batches_ > 0; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    fs::FreedesktopTrash trash_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Like open_, read and written under mutex_ alone, since the worker and the test thread both
    // use it.
    int batches_ = 0;
    bool open_ = false;
};

class TrashJobs : public TrashWindow {
protected:
    // Selects by the names of the listing shown, so the listing must have arrived first;
    // open_listing takes care of that.
    void select_all() {
        act([](QuillonWindow& win, WindowCx&) {
            std::vector<std::string> names;
            for (const FileEntry& entry : *win.tab.shown_listing.entries) names.emplace_back(entry.name);
            win.tab.model.select_names(names);
        });
    }
    [[nodiscard]] ::testing::AssertionResult open_listing(const stdfs::path& folder, std::size_t count) {
        open_window(folder);
        // Both conditions are needed: a finished scan alone could still show too few entries, and
        // the count alone could be met in the middle of a scan.
        if (!t.run_until([&] { return !w().tab.scanning && w().tab.shown_listing.entry_count() == count; },
                         std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_listing: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // The job of the waiting or running list with this label.
    const JobEntry* job_labelled(std::string_view label) {
        // The pointer leads into the window's own lists, and a job leaves the waiting list when it
        // starts. Callers copy the id right away and keep no pointer across a run of the loop. A
        // job that has ended gives null.
        for (const auto* list : {&w().jobs->lists.waiting, &w().jobs->lists.running})
            for (const JobEntry& entry : *list)
                if (entry.label == label) return &entry;
        return nullptr;
    }
};

TEST_F(TrashJobs, InsideTheTrashItAsksToDeleteForGoodAndStartsNoJob) {
    testing::write_file(trash_files() / "old.txt", "x");
    ASSERT_TRUE(open_listing(trash_files(), 1));
    select_all();
    act([](QuillonWindow& win, WindowCx&) { trash_selection(app::window::hosts::files_host(win).ref()); });
    // What lies in the trash already cannot be moved there, so the command asks about deleting it,
    // with the full path of the item and before any job exists.
    const auto* dialog = w().modal->get<window::DeleteImmediately>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->items, std::vector<stdfs::path>{trash_files() / "old.txt"});
    EXPECT_TRUE(w().jobs->lists.waiting.empty() && w().jobs->lists.running.empty());
}

TEST_F(TrashJobs, NothingSelectedIsNothingToDo) {
    testing::write_file(work() / "a.txt", "a");
    ASSERT_TRUE(open_listing(work(), 1));
    act([](QuillonWindow& win, WindowCx&) {
        win.status_message.clear();
        win.tab.model.clear_selection();
        trash_selection(app::window::hosts::files_host(win).ref());
    });
    EXPECT_EQ(w().echo(), "");
    EXPECT_TRUE(w().jobs->lists.waiting.empty() && w().jobs->lists.running.empty());
}

TEST_F(TrashJobs, TheJobNamesItsItemsAndWaitsForTheDriveOfTheFolderShown) {
    testing::write_file(work() / "report.pdf", "x");
    ASSERT_TRUE(open_listing(work(), 1));
    // A job that never ends holds the folder's drive.
    JobEntry holder = new_job_entry(w(), JobKind::compress, "holder");
    const std::uint64_t holder_id = holder.id;
    act([&](QuillonWindow& win, WindowCx&) {
        register_job(win, std::move(holder), std::vector<stdfs::path>{work()}, [](files::JobHost&) {});
    });
    ASSERT_TRUE(
        t.run_until([&] { return find_running(w().jobs->lists, holder_id) != nullptr; }, std::chrono::seconds(30)));

    select_all();
    act([](QuillonWindow& win, WindowCx&) {
        trash_selection(app::window::hosts::files_host(win).ref());
        // Until the tip of a job that waits for a drive takes the line.
        EXPECT_EQ(win.echo(), "Moving items to Trash");
    });
    const JobEntry* one = job_labelled("Moving report.pdf to Trash");
    ASSERT_TRUE(one);
    const std::uint64_t one_id = one->id;

    // Items elsewhere (another drive where there is one) do not change the drive waited for.
    act([](QuillonWindow& win, WindowCx&) {
        // These files need not exist: the job waits behind the holder and is cancelled before it
        // could touch them.
        start_trash_job(app::window::hosts::files_host(win).ref(), {"/dev/shm/a", "/dev/shm/b"});
    });
    const JobEntry* two = job_labelled("Moving 2 items to Trash");
    ASSERT_TRUE(two);
    const std::uint64_t two_id = two->id;
    ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.queue.size() == 2; }, std::chrono::seconds(30)));
    const std::vector<std::string> folder_keys = drive_keys_for_paths({work()});
    // Both claims carry the keys of the folder shown, even the one whose items lie under /dev/shm.
    for (const DriveClaim& claim : w().jobs->lists.queue) EXPECT_EQ(claim.keys, folder_keys) << claim.id;

    // The two waiting jobs go first. Ending the holder before them would free the drive, and the
    // first job could then move report.pdf, which must still be there at the end.
    act([&](QuillonWindow& win, WindowCx&) {
        cancel_job(win, one_id);
        cancel_job(win, two_id);
        finish_job(win, holder_id);
    });
    EXPECT_TRUE(stdfs::exists(work() / "report.pdf"));
}

TEST_F(TrashJobs, AStopDuringTheFirstBatchLetsItFinishAndSaysHowManyMoved) {
    for (int i = 0; i < 70; ++i) testing::write_file(work() / fmt::format("f{:02}", i), "x");
    ASSERT_TRUE(open_listing(work(), 70));
    auto gate = std::make_shared<GatedTrash>(dir.path() / "data/Trash");
    // The gate has to be in place before the command, so that the job started below takes its
    // first batch to it.
    act([&](QuillonWindow& win, WindowCx&) { win.files->trash.facility = gate; });
    select_all();
    act([](QuillonWindow& win, WindowCx&) { trash_selection(app::window::hosts::files_host(win).ref()); });
    const JobEntry* job = job_labelled("Moving 70 items to Trash");
    ASSERT_TRUE(job);
    const std::uint64_t id = job->id;
    ASSERT_TRUE(t.run_until([&] { return find_running(w().jobs->lists, id) != nullptr; }, std::chrono::seconds(30)));
    ASSERT_TRUE(gate->wait_for_batch()) << "the first batch never started";
    // At this point the worker stands inside move_all. The stop comes first and the gate opens
    // after it, so the running batch completes and the job finds the stop before a second one.
    act([&](QuillonWindow& win, WindowCx&) { cancel_job(win, id); });
    gate->open();
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Stopped"); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Stopped. Moved 32 items to Trash");
    std::size_t left = 0;
    for (const auto& entry : stdfs::directory_iterator(work())) left += entry.is_regular_file();
    // The first batch takes 32 of the 70 files, which leaves 38 in the folder.
    EXPECT_EQ(left, 38u);
    ASSERT_TRUE(w().files->undo_history.undo_top);
    // A stopped job can still be undone, but only for the 32 items that did move.
    EXPECT_EQ(std::get<undo::MovedItems>(w().files->undo_history.undo_top->kind).pairs.size(), 32u);
}

TEST_F(TrashJobs, ItemsOfThreeParentPartsEachLeaveFromTheirOwnFolder) {
    testing::write_file(work() / "one/x.txt", "1");
    testing::write_file(work() / "two/y.txt", "2");
    testing::write_file(work() / "z.txt", "3");
    ASSERT_TRUE(open_listing(work(), 3));
    act([](QuillonWindow& win, WindowCx&) {
        // The items are named relative to the folder shown and have the parents `one`, `two` and
        // none. The listing counts 3 entries as well: two folders and z.txt.
        start_trash_job(app::window::hosts::files_host(win).ref(), {"one/x.txt", "two/y.txt", "z.txt"});
    });
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Moved 3 items to Trash"; }, std::chrono::seconds(30)));
    for (const char* item : {"one/x.txt", "two/y.txt", "z.txt"}) {
        SCOPED_TRACE(item);
        const stdfs::path original = work() / item;
        EXPECT_FALSE(stdfs::exists(original));
        const std::string name = original.filename().string();
        EXPECT_TRUE(stdfs::exists(trash_files() / name));
        // The record must hold the full original path, with its subfolder. Just the name would not
        // be enough to put the item back where it was.
        EXPECT_NE(testing::read_file(dir.path() / "data/Trash/info" / (name + ".trashinfo"))
                      .find("Path=" + original.string()),
                  std::string::npos);
    }
}

// ---- Putting back.

TEST_F(TrashJobs, PutBackSaysForEachItemWhetherItWentBackAndTheShownTrashLosesIt) {
    testing::write_file(work() / "docs/a.txt", "a");
    const auto trashed = fs::move_to_trash(work() / "docs", {"a.txt"});
    ASSERT_TRUE(trashed[0].result) << trashed[0].result.error().text;
    // The original folder is gone, so putting a.txt back has to create `docs` again.
    stdfs::remove(work() / "docs");
    // Lies in `files` without a matching .trashinfo, so there is no place to which it could be
    // returned.
    testing::write_file(trash_files() / "stray", "no record");
    ASSERT_TRUE(open_listing(trash_files(), 2));
    // Goes through the command dispatcher as the context menu does, so that the payload and its
    // path handling are tested too.
    const auto put_back = [&](std::vector<stdfs::path> items) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(
                win, window::commands::command_call("put_back", window::commands::payload::Items{std::move(items)}),
                app::settings::CommandFrom::context_menu, *t.app().window(handle.id()), cx);
        });
    };

    // One item named relative to the trash shown, one absolute; each gets its own line.
    log::ScopedLogCapture logs(log::Level::Warn);
    put_back({"stray", trashed[0].result->trashed});
    // The status line shows one item at a time. `stray` comes first and its line gives way to that
    // of a.txt, so its failure is looked for in the log.
    ASSERT_TRUE(wait_for([&] { return w().echo() == "Put back a.txt"; }, "no line for the item put back"));
    EXPECT_TRUE(logs.contains(
        "put back " + (trash_files() / "stray").string() + ": the trash has no record of where it came from",
        "quillon::trash"));
    EXPECT_EQ(testing::read_file(work() / "docs/a.txt"), "a");
    // The record goes together with the item; a leftover .trashinfo would describe a file that is
    // no longer in the trash.
    EXPECT_FALSE(stdfs::exists(trashed[0].result->info));
    ASSERT_TRUE(wait_for([&] { return w().tab.shown_listing.entry_count() == 1; }, "the trash shown kept the item"));

    // Asked for alone, so that no later item replaces the line with the reason.
    put_back({trash_files() / "stray"});
    ASSERT_TRUE(
        wait_for([&] { return w().echo() == "stray was not put back: the trash has no record of where it came from"; },
                 "no line for the item left in the trash"));
    EXPECT_EQ(testing::read_file(trash_files() / "stray"), "no record");
}

TEST_F(TrashJobs, TheTrashsItemMenuLeadsWithPutBackWhichPutsTheSelectionBack) {
    testing::write_file(work() / "docs/a.txt", "a");
    testing::write_file(work() / "docs/b.txt", "b");
    ASSERT_TRUE(open_listing(work() / "docs", 2));
    // Checked in the ordinary folder first, before the same window goes to the trash.
    for (const window::commands::OverlayMenuItem& row :
         window::commands::file_context_menu(w(), work() / "docs/a.txt", 1, false))
        EXPECT_NE(row.label, "Put Back") << "only the Trash offers it";

    // Moved with the file function and not with a job, so the window has no undo step from the
    // trashing, and the last check can tell whether putting back records one.
    const auto trashed = fs::move_to_trash(work() / "docs", {"a.txt", "b.txt"});
    ASSERT_TRUE(trashed[0].result && trashed[1].result);
    const auto run = [&](window::commands::CommandCall command) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(command), app::settings::CommandFrom::context_menu,
                                               *t.app().window(handle.id()), cx);
        });
    };
    run(window::commands::command_call("go_to_folder", window::commands::payload::Entry{trash_files()}));
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && w().tab.shown_listing.entry_count() == 2; },
                            std::chrono::seconds(30)));
    select_all();
    const stdfs::path a = trashed[0].result->trashed;
    const std::vector<window::commands::OverlayMenuItem> rows = window::commands::file_context_menu(w(), a, 2, false);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Put Back");
    // The menu was opened on `a` alone, but with two items selected the command carries both, in
    // the order of the listing.
    EXPECT_EQ(rows[0].command, window::commands::CommandCall(window::commands::command_call(
                                   "put_back", window::commands::payload::Items{{a, trashed[1].result->trashed}})))
        << "the whole selection goes back";
    EXPECT_EQ(rows[1].kind, window::commands::OverlayMenuItem::Kind::Separator);

    // Runs the very command the row carries, so the menu and the action behind it are tested as
    // one. The items go back in order, which makes b.txt the last to report.
    run(rows[0].command);
    ASSERT_TRUE(wait_for([&] { return w().echo() == "Put back b.txt"; }, "no line for the last item put back"));
    EXPECT_EQ(testing::read_file(work() / "docs/a.txt"), "a");
    EXPECT_EQ(testing::read_file(work() / "docs/b.txt"), "b");
    EXPECT_FALSE(w().files->undo_history.undo_top) << "putting back records no undo step";
}

}  // namespace
}  // namespace quillon::app::files
