// Renaming one item in place in a main window on the test platform, over real files: the
// field F2 opens and what it selects, the checks of the typed name, and what comes back
// from the rename in the background.
#include "app/files/rename.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/browse/outline/outline.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/tests/item_window.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/search/search_field_record.h"
#include "app/settings/command_table.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/panes/outline_host.h"
#include "core/log.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using app::testing::read_file;
using app::testing::write_file;
using window::QuillonWindow;

// Compared whole with both the field's error and the window's echo, so a change of wording has to
// be made here too.
constexpr char kInvalid[] = "Enter a name that isn't empty and has no path separators";

// A test writes real files, opens a window that lists them, and then drives the rename through
// act(). The rename itself runs in the background, so a test of its result waits with run_until
// for the echo, the selection or the file before it checks the rest.
class InlineRename : public app::testing::ItemWindow {
protected:
    // Goes through the command table with a key as the origin, but sends no key event.
    // KeysPressedInTheFieldEditItAndEnterRenames covers real events for the field itself.
    void f2() {
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            window::commands::dispatch_command(win, settings::command_named("rename"), settings::CommandFrom::key, ui,
                                               cx);
        });
    }
    // Calls the commit directly, so it works wherever the focus is.
    void enter() {
        act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
            commit_rename(app::window::hosts::files_host(win).ref(), ui);
        });
    }
    // Opens the field on `name`, types `typed` and presses Enter; callers wrap it in
    // ASSERT_NO_FATAL_FAILURE, as a field that did not open leaves nothing to wait for.
    void rename(const std::string& name, std::string_view typed) {
        select({name});
        f2();
        ASSERT_TRUE(w().tab.rename_field);
        type_in_field(typed);
        enter();
    }
};

// ---- Opening the field.

TEST_F(InlineRename, F2SelectsTheStemOfAFileAndTheWholeNameOtherwise) {
    // The four names cover the ways a dot can count: two dots in a file name, a leading dot, no
    // dot, and a dot in a folder's name.
    write_file(folder() / "report.final.pdf", "x");
    write_file(folder() / ".bashrc", "x");
    write_file(folder() / "README", "x");
    stdfs::create_directories(folder() / "photos.2024");
    ASSERT_TRUE(open_window({"report.final.pdf", ".bashrc", "README", "photos.2024"}));
    struct Case {
        std::string name;
        std::size_t selected;
    };
    // "report.final.pdf" has 16 bytes and loses just the last suffix, the 4 bytes of ".pdf", which
    // leaves 12. The other three are selected whole: a folder has no suffix to spare, and a
    // leading dot does not start one.
    for (const Case& c :
         {Case{"report.final.pdf", 12}, Case{"photos.2024", 11}, Case{".bashrc", 7}, Case{"README", 6}}) {
        SCOPED_TRACE(c.name);
        // The field of the round before is still open here, so from the second round on F2 also
        // has to replace it.
        select({c.name});
        f2();
        ASSERT_TRUE(w().tab.rename_field);
        EXPECT_EQ(w().tab.rename_field->path, folder() / c.name);
        EXPECT_EQ(field_text(), c.name);
        // The range is in bytes with its end left out, so {0, 12} covers bytes 0 to 11.
        EXPECT_EQ(t.app().read(w().tab.rename_field->input).selected_range, (uikit::ByteRange{0, c.selected}));
        EXPECT_TRUE(field_focused());
    }
}

TEST_F(InlineRename, F2OnSeveralItemsOpensTheBatchRenameAndOnNoneDoesNothing) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(folder() / name, name);
    ASSERT_TRUE(open_window({"a.txt", "b.txt", "c.txt"}));
    // With an empty selection F2 opens neither the field nor a dialog.
    select({});
    f2();
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_TRUE(w().modal->empty());

    // More than one item goes to a dialog of the window, and the tab's own field stays closed.
    select({"a.txt", "b.txt", "c.txt"});
    f2();
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_EQ(w().modal->kind(), window::ModalKind::BatchRename);
}

TEST_F(InlineRename, ANameThatIsNotUtf8CannotBeEdited) {
    // In UTF-8 the byte e9 starts a sequence of three, and the dot after it cannot continue one.
    // The dot also ends the hex escape; a hex digit in its place would be read as part of it.
    const std::string name = "caf\xe9.txt";
    write_file(folder() / name, "x");
    ASSERT_TRUE(open_window({name}));
    select({name});
    f2();
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_EQ(w().echo(), "This name can't be edited here");
}

TEST_F(InlineRename, ASecondRenameDropsTheFirstAndEscapeGivesTheListTheKeyboard) {
    write_file(folder() / "a.txt", "a");
    write_file(folder() / "b.txt", "b");
    ASSERT_TRUE(open_window({"a.txt", "b.txt"}));
    select({"a.txt"});
    f2();
    // Typed but not committed: the F2 on b.txt below has to throw this text away, not save it.
    type_in_field("changed.txt");
    select({"b.txt"});
    f2();
    ASSERT_TRUE(w().tab.rename_field);
    EXPECT_EQ(w().tab.rename_field->path, folder() / "b.txt");
    EXPECT_EQ(field_text(), "b.txt");

    // Stands in for Escape by calling the cancel directly.
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
        cancel_rename(app::window::hosts::files_host(win).ref(), ui);
    });
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_TRUE(list_focused());
    // Gives queued work its turn first, so that a rename started by mistake would show in the
    // checks on disk.
    t.run_until_parked();
    EXPECT_EQ(read_file(folder() / "a.txt"), "a") << "the first field was dropped unrenamed";
    EXPECT_FALSE(stdfs::exists(folder() / "changed.txt"));
}

TEST_F(InlineRename, KeysPressedInTheFieldEditItAndEnterRenames) {
    write_file(folder() / "report.txt", "r");
    ASSERT_TRUE(open_window({"report.txt"}));
    select({"report.txt"});
    f2();
    // Sends one key press through the platform to the window, as real input arrives. Keys that
    // insert something carry their text in `typed`; backspace and enter go without.
    const auto key = [&](std::string name, std::optional<std::string> typed = std::nullopt) {
        t.platform().input(handle.id(), uikit::KeyDownEvent{std::move(name), {}, std::move(typed), false});
        t.run_until_parked();
    };
    // F2 selected the six bytes of "report", so a single backspace removes them all and leaves the
    // cursor in front of ".txt", where the three letters then go in.
    key("backspace");
    EXPECT_EQ(field_text(), ".txt") << "the selected stem went";
    for (const char* letter : {"n", "e", "w"}) key(letter, letter);
    EXPECT_EQ(field_text(), "new.txt");
    // The window has a second text field, and keys routed to the wrong one would turn up there.
    EXPECT_EQ(t.app().read(w().search_field->input).text, "") << "the title bar's field is left alone";
    key("enter");
    // The field closes on Enter without waiting for the disk, which is why the new name is waited
    // for next.
    EXPECT_FALSE(w().tab.rename_field);
    ASSERT_TRUE(t.run_until([&] { return stdfs::exists(folder() / "new.txt"); }, std::chrono::seconds(30)));
    EXPECT_FALSE(stdfs::exists(folder() / "report.txt"));
}

// ---- Committing.

TEST_F(InlineRename, InvalidNamesKeepTheFieldWithItsTextAndTheReason) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    // Blanks alone leave nothing once trimmed. The backslash is refused as well, though Linux
    // would take it in a file name.
    for (const char* typed : {"   ", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(typed);
        ASSERT_NO_FATAL_FAILURE(rename("a.txt", typed));
        // A refused name is caught in the commit itself: the field is still there with no wait in
        // between, and the typed text is not lost.
        ASSERT_TRUE(w().tab.rename_field);
        EXPECT_EQ(w().tab.rename_field->error, kInvalid);
        EXPECT_EQ(w().echo(), kInvalid);
        EXPECT_EQ(field_text(), typed);
        EXPECT_TRUE(field_focused());
    }
    EXPECT_EQ(read_file(folder() / "a.txt"), "a");
}

TEST_F(InlineRename, AnUnchangedNameClosesTheFieldWithNoMessageAndNoStep) {
    // The name starts with a blank on purpose. Trimmed before the comparison, the typed text would
    // be "notes.txt", differ from the item's name and cause a rename.
    write_file(folder() / " notes.txt", "x");
    ASSERT_TRUE(open_window({" notes.txt"}));
    // Emptied first, so that the empty echo below shows that the commit said nothing.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message.clear(); });
    // Enter on the name as it stands never renames, not even the blank in front of it away.
    ASSERT_NO_FATAL_FAILURE(rename(" notes.txt", " notes.txt"));
    EXPECT_FALSE(w().tab.rename_field);
    EXPECT_TRUE(list_focused());
    EXPECT_EQ(w().echo(), "");
    // No undo step either, as nothing was changed that could be taken back.
    EXPECT_FALSE(w().files->undo_history.undo_top);
    t.run_until_parked();
    EXPECT_TRUE(stdfs::exists(folder() / " notes.txt"));
}

TEST_F(InlineRename, BlanksAroundTheTypedNameAreTrimmed) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    ASSERT_NO_FATAL_FAILURE(rename("a.txt", "  notes.txt  "));
    EXPECT_FALSE(w().tab.rename_field);
    // The message carries the trimmed name, the one that was given to the file.
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Renamed notes.txt"; }, std::chrono::seconds(30)));
    EXPECT_EQ(read_file(folder() / "notes.txt"), "a");
}

// ---- Results.

TEST_F(InlineRename, ATakenNameReopensTheFieldWithTheTypedTextAndLeavesBothFiles) {
    write_file(folder() / "a.txt", "a");
    write_file(folder() / "b.txt", "b");
    ASSERT_TRUE(open_window({"a.txt", "b.txt"}));
    ASSERT_NO_FATAL_FAILURE(rename("a.txt", "b.txt"));
    // The clash is reported from the background, so the test waits for a field. The error checked
    // next tells the reopened field from one that had merely stayed open.
    ASSERT_TRUE(t.run_until([&] { return w().tab.rename_field.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.rename_field->error, "A file with this name already exists");
    EXPECT_EQ(w().echo(), "A file with this name already exists");
    EXPECT_EQ(field_text(), "b.txt");
    EXPECT_TRUE(field_focused());
    // Different contents show that neither file was written over the other.
    EXPECT_EQ(read_file(folder() / "a.txt"), "a");
    EXPECT_EQ(read_file(folder() / "b.txt"), "b");
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(InlineRename, AFailedRenameNamesTheItemByItsOldNameAndSaysWhy) {
    struct Case {
        const char* label;
        std::string typed;
        bool gone;
        std::string line;
    };
    // The first name has 304 bytes, above the 255 that Linux file systems commonly allow. The
    // error texts and numbers are those of Linux. The case that removes a.txt has to come last,
    // since the other one needs the file.
    const Case cases[] = {
        {"a name too long", std::string(300, 'n') + ".txt", false,
         "Could not rename a.txt: File name too long (os error 36)"},
        {"gone meanwhile", "b.txt", true, "Could not rename a.txt: No such file or directory (os error 2)"},
    };
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew in each round, so that a line from the round before cannot satisfy the check.
        log::ScopedLogCapture logs(log::Level::Debug);
        // The failure before may have left a field open with its error, and its message would
        // otherwise still stand in the echo.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.rename_field.reset();
            win.status_message.clear();
        });
        select({"a.txt"});
        f2();
        type_in_field(c.typed);
        // Removed between F2 and Enter: the field opens on an item that exists, and the rename
        // then finds it gone.
        if (c.gone) stdfs::remove(folder() / "a.txt");
        enter();
        ASSERT_TRUE(t.run_until([&] { return w().echo() == c.line; }, std::chrono::seconds(30)));
        // Allows both outcomes: with no field the line is compared with itself and passes, while
        // an open field has to show the same text as the echo.
        EXPECT_EQ(w().tab.rename_field ? w().tab.rename_field->error : c.line, c.line);
        EXPECT_TRUE(logs.contains("rename " + folder().string() + ": ", std::string(kRenameLog)));
        EXPECT_FALSE(stdfs::exists(folder() / "b.txt"));
    }
}

TEST_F(InlineRename, ARenamedItemIsSelectedUnderItsNewNameAndUndoNamesItBack) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    ASSERT_NO_FATAL_FAILURE(rename("a.txt", "b.txt"));
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Renamed b.txt"; }, std::chrono::seconds(30)));
    ASSERT_TRUE(w().files->undo_history.undo_top);
    EXPECT_EQ(w().files->undo_history.undo_top_label, "Renamed b.txt");
    // The selection follows the message separately, so it gets its own wait.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.selection().contains("b.txt"); }, std::chrono::seconds(30)));
    // Exactly one, so the old name is not left selected beside the new one.
    EXPECT_EQ(w().tab.model.selection().size(), 1u);
    EXPECT_EQ(read_file(folder() / "b.txt"), "a");

    // The undo runs in the background too, hence the wait for the old name.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        history::undo_last(app::window::hosts::files_host(win).ref());
    });
    ASSERT_TRUE(t.run_until([&] { return stdfs::exists(folder() / "a.txt"); }, std::chrono::seconds(30)));
    EXPECT_FALSE(stdfs::exists(folder() / "b.txt"));
}

// The window's record of the item's tags follows the rename to the new name.
TEST_F(InlineRename, ARenamedItemKeepsItsTagsUnderItsNewName) {
    write_file(folder() / "a.txt", "a");
    ASSERT_TRUE(open_window({"a.txt"}));
    // The rows' own read of the tags is over, so that nothing stores the file's empty list later.
    ASSERT_TRUE(t.run_until([&] { return w().places->tag_cache.pending.empty(); }, std::chrono::seconds(30)));
    // The tag is put into the window's cache and not on the file, so finding it later under b.txt
    // shows that the rename moved the cached record.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        places::set_cached_tags(win.places->tag_cache, folder() / "a.txt",
                                std::vector<places::ItemTag>{{"red", TagColor::none}});
    });
    ASSERT_NO_FATAL_FAILURE(rename("a.txt", "b.txt"));
    ASSERT_TRUE(t.run_until([&] { return w().echo() == "Renamed b.txt"; }, std::chrono::seconds(30)));
    const places::TagCache& cache = w().places->tag_cache;
    ASSERT_EQ(places::cached_tags(cache, folder() / "b.txt").size(), 1u);
    EXPECT_EQ(places::cached_tags(cache, folder() / "b.txt").front().name, "red");
    EXPECT_TRUE(places::cached_tags(cache, folder() / "a.txt").empty());
    // by_tag leads from a tag to its paths. Comparing the whole set also catches an old path left
    // behind in it.
    EXPECT_EQ(cache.by_tag.at("red"), std::set<stdfs::path>{places::tag_cache_key(folder() / "b.txt")});
}

TEST_F(InlineRename, AnItemInAnOpenOutlineFolderIsSelectedByItsNewPathOnceItsFolderIsReadAgain) {
    write_file(folder() / "sub/x.txt", "x");
    ASSERT_TRUE(open_window({"sub"}));
    // The folder is expanded in the details view, so that the tab also holds the entries inside
    // "sub".
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        window::panes::WindowOutlineHost host(win);
        win.view_mode = settings::ViewMode::details;
        browse::outline::expand_outline_folder(host, "sub");
    });
    // Entries in an expanded folder are named by their path from the tab's folder, here
    // "sub/x.txt".
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.has_entry("sub/x.txt"); }, std::chrono::seconds(30)));
    act([&](QuillonWindow& win, uikit::Window& ui, WindowCx&) {
        // Starts from a full path rather than from the selection. The field still holds just the
        // item's own name: the stem selected below is the one byte "x".
        start_rename(app::window::hosts::files_host(win).ref(), {folder() / "sub/x.txt", false}, ui);
    });
    ASSERT_TRUE(w().tab.rename_field);
    EXPECT_EQ(t.app().read(w().tab.rename_field->input).selected_range, (uikit::ByteRange{0, 1}));
    type_in_field("y.txt");
    enter();
    // The new entry exists in the model after "sub" has been read again, and the selection then
    // uses the relative path.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.selection().contains("sub/y.txt"); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.model.selection().size(), 1u);
    EXPECT_EQ(read_file(folder() / "sub/y.txt"), "x");
}

// On such a volume "A.txt" already resolves to a.txt itself, so a plain check for a taken name
// would refuse this rename.
TEST(RenameWorker, ChangesOnlyTheLetterCaseOnACaseInsensitiveVolume) {
    app::testing::TempDir dir;
    // The inner function answers an empty string for success or the reason for a failure. An empty
    // result from the call as a whole means that there was no mount to test on, and the test is
    // skipped.
    const auto result = fs::testing::with_case_insensitive_mount(dir.path(), [](const stdfs::path& mnt) -> std::string {
        write_file(mnt / "a.txt", "a");
        if (auto renamed = rename_worker(mnt, "a.txt", "A.txt"); !renamed) return renamed.error().text;
        // The folder is listed because an existence check would answer yes for either spelling.
        // Comparing the full list also catches a leftover under a third name.
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(mnt)) names.push_back(entry.path().filename().string());
        return names == std::vector<std::string>{"A.txt"} ? "" : "the name kept its letter case";
    });
    if (!result) GTEST_SKIP() << "no loop-mounted vfat here";
    EXPECT_EQ(*result, "");
}

}  // namespace
}  // namespace quillon::app::files
