// Confirmed dialogs on a headless main window, and deleting items for good on real
// folders: the slot, the actions by kind, the background deletion and its result line.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/conflicts.h"
#include "app/scan/navigation.h"
#include "app/ui/components/text_input.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/rename.h"
#include "fs/tests/support/fs_test_support.h"
#include "window_fixture.h"

namespace quillon::app::window {
namespace {

namespace stdfs = std::filesystem;
using WindowCx = uikit::Ctx<QuillonWindow>;
using app::testing::write_file;

// Drives the window's dialog slot through confirm_modal and compares the window's state with real
// folders on disk afterwards. The window opens on folder a, with folder b beside it. act() runs
// one step inside a window update and lets the queued work settle; confirm() stores a dialog in
// one step and confirms it in the next. confirm_deletion() also clears the status line and waits
// for a new result, because the erasing goes on after the step has returned. Some tests pass by
// the slot and call the deletion functions directly, to choose the results or paths themselves.
class DialogActions : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The state has to be on disk before open() below; a window opened earlier would have
        // started without it.
        write_file(state_file(), "tour = \"done\"\n");
        stdfs::create_directories(work() / "a");
        stdfs::create_directories(work() / "b");
        main = open(work() / "a");
    }

    // Used here for reading. Changes go through act(), so that they happen inside an update and
    // are followed by a notify.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(window(main)); }

    template <typename F>
    void act(F&& fn) {
        main.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            cx.notify();
        });
        // Runs after the update has ended and settles the tasks it queued. Work on background
        // threads may still be going on then, which is why the tests also wait with run_until.
        t.run_until_parked();
    }
    // Stores the dialog and confirms it as its confirm button does.
    template <typename T>
    void confirm(T dialog) {
        // Storing and confirming are separate steps, so the dialog is settled in the slot before
        // confirm_modal looks at it.
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = std::move(dialog); });
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::confirm_modal(win, ui, cx); });
    }
    // The same for a deletion, until its result line shows.
    template <typename T>
    [[nodiscard]] ::testing::AssertionResult confirm_deletion(T dialog) {
        // A result left by an earlier deletion would end the wait at once. In the trash test the
        // second deletion would meet the first one's "Deleted notes.txt" and be judged before it
        // had run.
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.status_message.clear();
            *win.modal = std::move(dialog);
        });
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::confirm_modal(win, ui, cx); });
        return wait_for_result_line();
    }
    // Until the status line shows a deletion's result: the deletion runs in the background,
    // and the line is empty until it says what is going on.
    [[nodiscard]] ::testing::AssertionResult wait_for_result_line() {
        // An empty line and the progress text both mean "not finished"; any other text ends the
        // wait, a failure included, so callers still compare the wording. If the progress text
        // changes, it must change here too, or the wait ends on it.
        if (t.run_until([this] { return !w().echo().empty() && w().echo() != "Deleting items"; },
                        std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the deletion never showed its result; the status line reads \"" << w().echo() << "\"";
    }

    window::MainWindowHandle main;
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- The dispatch.

TEST_F(DialogActions, EmptySlotRunsNothingAndClosingKindsOnlyClose) {
    // The slot is still empty here, so confirm_modal has to return before its log line. The
    // CommandPalette check further down shows that the line is otherwise written and captured.
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::confirm_modal(win, ui, cx); });
    EXPECT_FALSE(logs.contains("confirm_modal"));

    confirm(Checksum{});
    EXPECT_TRUE(w().modal->empty());
    confirm(TagPicker{});
    EXPECT_TRUE(w().modal->empty());
    confirm(CommandPalette{});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(logs.contains("confirm_modal CommandPalette", "quillon::dialog_actions"));
    // The run question runs the program, allowing it first as the dialog says; a program
    // that is not there says so.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message.clear(); });
    // tool.sh is never written, so the run cannot succeed. The log line shows that the command was
    // reached, and the status line, which may come later, tells how it ended.
    confirm(RunProgram{work() / "a" / "tool.sh", true});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(logs.contains("open run " + (work() / "a" / "tool.sh").string(), "quillon::commands"));
    ASSERT_TRUE(t.run_until([this] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Could not run tool.sh");
}

TEST_F(DialogActions, ConflictIsAnsweredKeepBothWithItsTickAndTheNextQuestionOpens) {
    // Each channel has room for one reply, so the answer can be left there during act() and picked
    // up by the test afterwards.
    auto [first_reply, first_answers] = quillon::make_channel<files::ConflictReply>(1);
    auto [second_reply, second_answers] = quillon::make_channel<files::ConflictReply>(1);
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        *win.modal = ConflictPrompt{files::ConflictRequest{std::move(first_reply), "/s/x", "/d/x"}, "a", "b", true};
        // Queued after the prompt is stored, so this request finds the slot taken and has to wait
        // its turn.
        files::queue_conflict(app::window::hosts::files_host(win).ref(),
                              files::ConflictRequest{std::move(second_reply), "/s/y", "/d/y"});
    });
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::confirm_modal(win, ui, cx); });
    const auto answer = first_answers.receive();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->choice, fs::ConflictChoice::KeepBoth);
    EXPECT_TRUE(answer->for_all);
    // The tick went out with the first answer only. The second request has its own reply channel,
    // so it is still asked, and its prompt starts without the tick.
    const ConflictPrompt* next = w().modal->get<ConflictPrompt>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->request.arriving, "/s/y");
    EXPECT_FALSE(next->for_all);
}

TEST_F(DialogActions, AFieldsTextComesBackAsTypedAndAnEmptyOneAsNothing) {
    std::optional<std::string> empty;
    std::optional<std::string> typed;
    act([&](QuillonWindow&, uikit::Window&, WindowCx& cx) {
        uikit::Handle<ui::components::TextInput> field = ui::components::new_text_input(cx.app());
        empty = read_input_text(cx.app(), field);
        cx.app().update(field, [](ui::components::TextInput& input, uikit::Ctx<ui::components::TextInput>&) {
            input.text = "  x ";
        });
        // The same field is read twice: without text it gives nullopt rather than an empty string,
        // and with "  x " it gives all four characters. Nothing is trimmed, so a caller that minds
        // blanks has to trim them itself.
        typed = read_input_text(cx.app(), field);
    });
    EXPECT_EQ(empty, std::nullopt);
    EXPECT_EQ(typed, "  x ");
}

// ---- Deleting for good.

TEST_F(DialogActions, DeletesFilesFoldersAndLinksButNeverALinksTarget) {
    const stdfs::path a = work() / "a";
    write_file(a / "one.txt", "1");
    write_file(a / "tree" / "deep" / "x.txt", "x");
    write_file(work() / "target" / "kept.txt", "k");
    // The link leads to a folder outside a. A deletion that followed it would empty that folder,
    // and kept.txt would show it.
    stdfs::create_directory_symlink(work() / "target", a / "link");
    ASSERT_TRUE(confirm_deletion(DeleteImmediately{{a / "one.txt", a / "tree", a / "link"}}));
    EXPECT_TRUE(w().modal->empty());
    // The count is of the items asked for, not of the files below them: tree holds deep/x.txt but
    // counts as one.
    EXPECT_EQ(w().echo(), "Deleted 3 items");
    // symlink_status looks at the link itself; a plain exists() would follow it and answer for the
    // target.
    for (const char* name : {"one.txt", "tree", "link"}) EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(a / name)));
    EXPECT_TRUE(stdfs::exists(work() / "target" / "kept.txt"));
}

TEST_F(DialogActions, OneFailureOfThreeIsCountedAndLogged) {
    const stdfs::path a = work() / "a";
    write_file(a / "one.txt", "1");
    write_file(a / "two.txt", "2");
    // The missing item stands in the middle, so the removal of two.txt shows that a failure does
    // not stop the items after it.
    ASSERT_TRUE(confirm_deletion(DeleteImmediately{{a / "one.txt", a / "missing.txt", a / "two.txt"}}));
    EXPECT_EQ(w().echo(), "Deleted 2 items, 1 failed");
    EXPECT_TRUE(logs.contains("erase " + (a / "missing.txt").string() + ": No such file", "quillon::dialog_actions"));
    EXPECT_FALSE(stdfs::exists(a / "one.txt"));
    EXPECT_FALSE(stdfs::exists(a / "two.txt"));
}

TEST_F(DialogActions, ItemsOfTwoFoldersGoEachFromItsOwnFolderWithOneResultLine) {
    write_file(work() / "a" / "same.txt", "a");
    write_file(work() / "b" / "same.txt", "b");
    write_file(work() / "b" / "other.txt", "b");
    // Both folders have a same.txt, but only the one in a is listed. Joining the names to a single
    // folder, say b, would remove the wrong same.txt and leave the right one.
    ASSERT_TRUE(confirm_deletion(TrashRefused{{work() / "a" / "same.txt", work() / "b" / "other.txt"}, "Cloud"}));
    EXPECT_EQ(w().echo(), "Deleted 2 items");
    EXPECT_FALSE(stdfs::exists(work() / "a" / "same.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "b" / "other.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "b" / "same.txt"));
}

TEST_F(DialogActions, ATooLongDialogOpenedForOneFolderNeverDeletesInTheFolderShownAtConfirmation) {
    write_file(work() / "a" / "report.txt", "A");
    write_file(work() / "b" / "report.txt", "B");
    const std::vector<stdfs::path> stayed{work() / "a" / "report.txt"};
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The new tab becomes the active one while the dialog still holds a's path. Both folders
        // have a report.txt, so a deletion that joined the name to the folder on show would take
        // b's file.
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "b");
        win.status_message.clear();
        *win.modal = TrashTooLong{stayed};
    });
    ASSERT_EQ(w().tab.folder, work() / "b");
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::confirm_modal(win, ui, cx); });
    ASSERT_TRUE(wait_for_result_line());
    EXPECT_FALSE(stdfs::exists(work() / "a" / "report.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "b" / "report.txt"));
    EXPECT_EQ(w().echo(), "Deleted 1 item");
}

TEST_F(DialogActions, TheConfirmingTabIsRescannedWhenSomethingWentAlsoWhenAnotherTabIsActive) {
    // The id is kept rather than a reference, because opening the second tab moves this one into
    // other_tabs.
    const std::uint64_t first = w().tab.id;
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "b");
    });
    // Looks the tab up by id on every call, since the list can change between steps. A changed
    // scan_generation is the sign that a rescan was started.
    auto first_generation = [&] {
        for (const scan::TabState& tab : w().other_tabs)
            if (tab.id == first) return tab.scan_generation;
        ADD_FAILURE() << "the first tab is gone";
        return std::uint64_t{0};
    };
    const std::uint64_t before = first_generation();
    const std::uint64_t active_before = w().tab.scan_generation;
    const stdfs::path gone = work() / "a" / "gone.txt";
    const stdfs::path kept = work() / "a" / "kept.txt";

    // The results are made by hand and given straight to the completion step, so no file is
    // touched and neither path has to exist.
    dialogs::DeleteResults failed;
    failed.push_back({kept, std::unexpected(SystemError::make(ErrorKind::Other, "refused"))});
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        delete_immediately_done(win, failed, first, work() / "a", cx);
    });
    EXPECT_EQ(first_generation(), before) << "nothing deleted, nothing rescanned";
    EXPECT_EQ(w().echo(), "Deleted 0 items, 1 failed");

    dialogs::DeleteResults deleted;
    // The empty braces make an outcome that holds no error, which counts as a success.
    deleted.push_back({gone, {}});
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        delete_immediately_done(win, deleted, first, work() / "a", cx);
    });
    EXPECT_NE(first_generation(), before);
    EXPECT_EQ(w().tab.scan_generation, active_before) << "the active tab shows another folder";

    // A tab that left the folder meanwhile is not rescanned.
    const std::uint64_t after = first_generation();
    // The tab still shows a; naming b as the folder of the deletion gives the same mismatch as a
    // tab that has moved on.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        delete_immediately_done(win, deleted, first, work() / "b", cx);
    });
    EXPECT_EQ(first_generation(), after);
}

TEST_F(DialogActions, AskingToDeleteImmediatelyHoldsTheSelectionAsFullPaths) {
    // The tag picker serves as a marker: if asking with no selection stored or cleared anything,
    // the kind in the slot would change.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        *win.modal = TagPicker{};
        dialogs::ask_delete_immediately(win);
    });
    EXPECT_EQ(w().modal->kind(), ModalKind::TagPicker) << "nothing selected, nothing asked";
    write_file(work() / "a" / "x.txt", "x");
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { scan::rescan_folder(win); });
    // x.txt was written after the window opened, so the model learns of it from the rescan.
    // Selecting by name has to wait until the entry is there.
    ASSERT_TRUE(t.run_until([this] { return w().tab.model.entries().size() == 1; }, std::chrono::seconds(30)));
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.tab.model.select_only("x.txt");
        dialogs::ask_delete_immediately(win);
    });
    const DeleteImmediately* asked = w().modal->get<DeleteImmediately>();
    ASSERT_NE(asked, nullptr);
    // Full paths keep the question tied to these items, whatever folder is on show when it is
    // confirmed.
    EXPECT_EQ(asked->items, std::vector<stdfs::path>{work() / "a" / "x.txt"});
}

TEST_F(DialogActions, NamesThatAreNotOnePlainComponentTouchNothing) {
    write_file(work() / "a" / "b" / "keep.txt", "k");
    // ".." leads to the parent, "b/keep.txt" has two components and reaches a real file, and ""
    // and "." would mean the folder itself. Each gets its own refusal, so four names give four
    // results.
    const dialogs::DeleteResults results = dialogs::delete_group_items(work() / "a", {"..", "b/keep.txt", "", "."});
    ASSERT_EQ(results.size(), 4u);
    for (const dialogs::DeleteResult& result : results) {
        ASSERT_FALSE(result.outcome.has_value()) << result.path;
        EXPECT_EQ(result.outcome.error().text, fs::kNotOneNameText);
    }
    EXPECT_TRUE(stdfs::exists(work() / "a" / "b" / "keep.txt"));
    // A path given without its folder is refused rather than resolved against anything.
    const dialogs::DeleteResults relative = dialogs::delete_immediately_worker({"b"});
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_FALSE(relative.front().outcome.has_value());
    EXPECT_TRUE(stdfs::exists(work() / "a" / "b"));
}

TEST_F(DialogActions, AFolderWithADriveMountedInsideIsEmptiedAndKept) {
    const stdfs::path folder = work() / "a" / "holder";
    const stdfs::path mnt = folder / "mnt";
    write_file(folder / "own.txt", "o");
    stdfs::create_directories(mnt);
    // Findings come back as text instead of gtest checks, because the body may end its own process
    // with _exit.
    auto result = fs::testing::run_in_mount_namespace([&]() -> std::string {
        // _exit skips destructors and exit handlers, so nothing of the fixture is torn down from
        // in here.
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        // Written after the mount, so the file lies on the drive and not in the directory beneath
        // it.
        write_file(mnt / "on_drive.txt", "d");
        const dialogs::DeleteResults results = dialogs::delete_immediately_worker({folder});
        std::string problem;
        // The outcome is tested before error() is read in the next branch; reading the error of a
        // successful std::expected is undefined.
        if (results.size() != 1 || results.front().outcome)
            problem = "the folder was not refused";
        else if (results.front().outcome.error().text !=
                 "a drive mounted inside was not touched, so the folder was kept")
            problem = results.front().outcome.error().text;
        else if (stdfs::exists(folder / "own.txt"))
            problem = "the folder's own file stayed";
        else if (!stdfs::exists(mnt / "on_drive.txt"))
            problem = "the drive was entered";
        ::umount2(mnt.c_str(), MNT_DETACH);
        // The checks set the text instead of returning early, so the drive has been detached by
        // now whichever of them failed.
        return problem;
    });
    if (!result) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*result, "");
    EXPECT_TRUE(stdfs::exists(mnt));
}

// ---- The trash.

TEST_F(DialogActions, DeletingInsideTheTrashTakesItsRecordAlong) {
    // The desktop trash layout: files/NAME holds the item and info/NAME.trashinfo its record.
    const stdfs::path trash = home() / ".local" / "share" / "Trash";
    write_file(trash / "files" / "notes.txt", "n");
    write_file(trash / "info" / "notes.txt.trashinfo", "[Trash Info]\n");
    write_file(trash / "files" / "old.txt", "o");
    write_file(trash / "info" / "old.txt.trashinfo", "[Trash Info]\n");

    ASSERT_TRUE(confirm_deletion(DeleteFromTrash{trash / "files" / "notes.txt"}));
    EXPECT_EQ(w().echo(), "Deleted notes.txt");
    EXPECT_FALSE(stdfs::exists(trash / "files" / "notes.txt"));
    EXPECT_FALSE(stdfs::exists(trash / "info" / "notes.txt.trashinfo"));

    // The same path again, now missing. Only the start of the line is compared, as the rest of the
    // system's message may differ.
    ASSERT_TRUE(confirm_deletion(DeleteFromTrash{trash / "files" / "notes.txt"}));
    EXPECT_TRUE(w().echo().starts_with("notes.txt was not deleted: No such file")) << w().echo();

    // Goes through the general deletion dialog this time: the record goes because of where the
    // item lies, not because of the kind of dialog.
    ASSERT_TRUE(confirm_deletion(DeleteImmediately{{trash / "files" / "old.txt"}}));
    EXPECT_FALSE(stdfs::exists(trash / "info" / "old.txt.trashinfo"));
}

}  // namespace
}  // namespace quillon::app::window
