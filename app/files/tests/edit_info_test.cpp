// Edit Info on a headless main window over real files: the dialog's rows and texts, the
// merge of the values read, the two-step Apply through clicks and keys, and the job's
// ending on the status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/jobs.h"
#include "app/files/metadata_dialog.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "listing_settled.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using testing::write_file;
using tools::InfoField;
using uikit::ElementId;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// Each test starts with a main window open on a folder of five small files. `main_window`
// addresses the platform window, for updates and input events, while `main` is its root entity,
// for reading state. The helpers that change something run the loop until it parks, so a test can
// check the result on its next line.
class EditInfo : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The text system and the state file are put in place before `open`, so the window never
        // exists without them.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        write_file(state_file(), "tour = \"done\"\n");
        // Names the dialog goes by; their contents are nothing any reader could edit.
        for (const char* name : {"photo.jpg", "song.mp3", "tune.mp3", "notes.txt", "report.docx"})
            write_file(work() / name, "not really");
        main_window = open(work());
        main = *uikit::AnyWindowHandle(main_window.id()).root<QuillonWindow>(t.app());
        // The folder is listed in the background. Tests that select names in the tab's model need
        // the entries to be there first.
        ASSERT_TRUE(t.run_until([this] { return app::testing::listing_settled(w().tab); }, std::chrono::seconds(30)));
    }

    // `read` gives a const reference, and the cast lets tests reach members that aren't const. A
    // change that should be drawn goes through `change`, which also notifies.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(main_window.id()); }
    stdfs::path at(const char* name) { return work() / name; }

    // Runs `fn` inside an update of the window. The notify marks the entity as changed, and
    // running until parked lets the work queued by the update finish before the caller looks.
    template <typename F>
    void change(F&& fn) {
        main_window.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    // Opens the dialog on the paths and waits for its reading.
    [[nodiscard]] ::testing::AssertionResult open_dialog(std::vector<stdfs::path> paths) {
        change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            open_edit_info_dialog(app::window::hosts::files_host(win).ref(), paths);
        });
        // A dialog that didn't open ends the wait too, so success means only that nothing is still
        // being read. Tests that need the dialog must assert `dialog()` afterwards.
        if (!t.run_until([this] { return !dialog() || !dialog()->reading; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_dialog: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // Null when no modal is open or the open one is of another type. The pointer belongs to the
    // modal's state, so call this again after any step that may close or replace the dialog
    // instead of keeping the result.
    window::EditInfoDialog* dialog() {
        window::EditInfo* edit = w().modal->get<window::EditInfo>();
        return edit ? edit->state.get() : nullptr;
    }
    std::vector<InfoField> row_fields() {
        std::vector<InfoField> out;
        for (const window::InfoRow& row : dialog()->rows) out.push_back(row.field);
        return out;
    }
    // `at` throws for a row that isn't there, so a wrong index fails the test instead of reading
    // past the rows.
    std::string text_of(std::size_t row) { return t.app().read(dialog()->rows.at(row).input).text; }
    // Replaces the field's whole text without key events, so the field needs no focus and can also
    // be set to the empty text.
    void type(std::size_t row, std::string text) {
        t.app().update(
            dialog()->rows.at(row).input,
            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) { input.set_text(text, icx); });
        t.run_until_parked();
    }

    void frame() {
        window().request_frame();
        t.run_until_parked();
    }
    // Draws a new frame before looking, because the lookup knows only the elements of the last
    // frame. The result points into that frame, so use it before another one is drawn.
    const uikit::FoundElement* find(const ElementId& id) {
        frame();
        return window().frame().find(id);
    }
    // A missing element gives "(none)" rather than an empty string, so a failed comparison shows
    // whether the element was absent or merely had no name.
    std::string name_of(const ElementId& id) {
        const uikit::FoundElement* found = find(id);
        return found ? found->accessible_name : "(none)";
    }
    void click(const ElementId& id) {
        const uikit::FoundElement* found = find(id);
        ASSERT_TRUE(found) << id.name;
        const uikit::Bounds<float> b = found->bounds;
        // The click goes to the element's centre: bounds starting at x 10 with a width of 40 give
        // x 30.
        const uikit::Point<float> p{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        // Both halves are sent at the same point before the loop runs, so they make one click on
        // the same element.
        t.platform().input(main_window.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, p, {}, 1});
        t.platform().input(main_window.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, p, {}, 1});
        t.run_until_parked();
    }
    // `super` sets the platform modifier. Plain enter and super+enter differ in the second step of
    // Apply, so tests must say which one they mean.
    void press(std::string key, bool super = false) {
        uikit::Modifiers modifiers;
        modifiers.platform = super;
        t.platform().input(main_window.id(), uikit::KeyDownEvent{std::move(key), modifiers, std::nullopt, false});
        t.run_until_parked();
    }
    // Covers jobs that run or wait, not ended ones. Those are found in `outcomes`, so a test that
    // expects no job at all has to check both.
    bool job_listed() { return !w().jobs->lists.running.empty() || !w().jobs->lists.waiting.empty(); }

    window::MainWindowHandle main_window;
    uikit::Handle<QuillonWindow> main;
    // Captures from Debug up for the fixture's whole life, so the job lines are found without each
    // test starting its own capture.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// Case doesn't matter, but the extension must be a real one with a kind. `.jpg` is a bare name
// without an extension, `photo.jpg.` ends in a lone dot, and `.gif` is an extension that has no
// kind. Nothing creates these paths, so the answer comes from the name alone.
TEST(EditInfoKinds, KindsComeFromTheExtension) {
    const struct {
        const char* path;
        std::optional<tools::InfoKind> kind;
    } cases[] = {
        {"/p/IMG_0001.JPG", tools::InfoKind::Picture},
        {"/p/song.Flac", tools::InfoKind::Audio},
        {"/p/plan.docx", tools::InfoKind::Office},
        {"/p/notes.txt", std::nullopt},
        {"/p/.jpg", std::nullopt},
        {"/p/photo.jpg.", std::nullopt},
        {"/p/anim.gif", std::nullopt},
        {"/p/..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(metadata_kind_of(c.path), c.kind) << c.path;
}

// A field that an earlier kind already gave isn't listed again. A picture has 4 rows; audio has 7
// but shares the artist, so both together make 10, and Office brings 3 new ones for 13.
TEST(EditInfoKinds, RowsFollowTheKindsWithoutRepeats) {
    using enum InfoField;
    EXPECT_EQ(edit_info_fields({tools::InfoKind::Picture}),
              (std::vector<InfoField>{date_taken, artist, copyright, description}));
    EXPECT_EQ(edit_info_fields({tools::InfoKind::Picture, tools::InfoKind::Audio}),
              (std::vector<InfoField>{date_taken, artist, copyright, description, title, album, album_artist, year,
                                      genre, track}));
    EXPECT_EQ(edit_info_fields({tools::InfoKind::Picture, tools::InfoKind::Audio, tools::InfoKind::Office}),
              (std::vector<InfoField>{date_taken, artist, copyright, description, title, album, album_artist, year,
                                      genre, track, creator, subject, keywords}));
}

// Apply takes two steps. The first enter only asks for confirmation, and a second plain enter does
// nothing, so pressing enter twice can't rewrite a file by accident. Super+enter then goes
// through.
TEST_F(EditInfo, OnePictureAsksOnceMoreAndEnterAloneNeverRewrites) {
    ASSERT_TRUE(open_dialog({at("photo.jpg")}));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(name_of("edit-info-dialog"), "Info for photo.jpg");
    EXPECT_EQ(dialog()->rows.size(), 4u);
    // Row ids count from 0, so four rows end at 3 and there must be no row 4.
    EXPECT_TRUE(find(ElementId("edit-info-row", 3)));
    EXPECT_FALSE(find(ElementId("edit-info-row", 4)));
    EXPECT_EQ(name_of("edit-info-location"), "Remove location");
    EXPECT_FALSE(find("edit-info-reading"));
    // The first row's field has the keyboard.
    EXPECT_TRUE(t.app().read(dialog()->rows.front().input).focus_handle.is_focused(window()));

    // Row 1 of a picture is the artist. This edit matters: without a change the confirmed Apply
    // would start no job.
    type(1, "Ann");
    EXPECT_EQ(name_of("dialog-confirm"), "Apply");
    press("enter");
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->confirming);
    EXPECT_EQ(name_of("edit-info-confirm"), "This rewrites the file and can't be undone.");
    EXPECT_EQ(name_of("dialog-confirm"), "Rewrite Files");

    press("enter");
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->confirming);
    EXPECT_FALSE(job_listed());

    press("enter", true);
    EXPECT_FALSE(dialog());
    // Closing the dialog must hand the keyboard back to the window, or the next key would go to a
    // field that is gone.
    EXPECT_TRUE(w().focus.is_focused(window()));
    ASSERT_TRUE(t.run_until([this] { return !w().jobs->lists.outcomes.empty(); }, std::chrono::seconds(30)));
    // The starting line counts the files asked for and the ending counts those updated, so the
    // same job says 1 here and 0 below.
    EXPECT_TRUE(logs.contains("Editing the info of 1 file", "quillon::jobs"));
    EXPECT_EQ(w().jobs->lists.outcomes.back().label, w().echo());
    // This picture holds nothing a reader can rewrite.
    EXPECT_EQ(w().echo(), "Updated the info of 0 files");
    EXPECT_FALSE(job_listed());
}

TEST_F(EditInfo, TitlesAndRowsFollowTheFilesKinds) {
    ASSERT_TRUE(open_dialog({at("photo.jpg"), at("song.mp3"), at("notes.txt")}));
    // The title counts every path given, including notes.txt, which has no kind and adds no rows.
    EXPECT_EQ(name_of("edit-info-dialog"), "Info for 3 files");
    using enum InfoField;
    EXPECT_EQ(row_fields(), (std::vector<InfoField>{date_taken, artist, copyright, description, title, album,
                                                    album_artist, year, genre, track}));
    EXPECT_TRUE(find("edit-info-location"));

    // This opens over the dialog that is still there and replaces it. Without a picture among the
    // files, the location tick is gone.
    ASSERT_TRUE(open_dialog({at("song.mp3"), at("report.docx")}));
    EXPECT_EQ(row_fields(), (std::vector<InfoField>{title, artist, album, album_artist, year, genre, track, creator,
                                                    subject, keywords}));
    EXPECT_FALSE(find("edit-info-location"));

    // No file with a kind: nothing opens and nothing is said.
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    // The status line may already hold some text, so the test compares it with what stood there
    // before instead of expecting it to be empty.
    const std::string echo = w().echo();
    ASSERT_TRUE(open_dialog({at("notes.txt")}));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), echo);
}

// Reaches the dialog by command dispatch. The paths come from the command's payload and keep its
// order, with tune.mp3 ahead of song.mp3, though nothing is selected in the list.
TEST_F(EditInfo, TheCommandOpensTheDialogOnItsItems) {
    change([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        window::commands::dispatch_command(
            win,
            window::commands::command_call("edit_info",
                                           window::commands::payload::Items{{at("tune.mp3"), at("song.mp3")}}),
            app::settings::CommandFrom::context_menu, ui, cx);
    });
    // Unlike `open_dialog`, this wait also needs the dialog to exist, so a command that opens
    // nothing fails here.
    ASSERT_TRUE(t.run_until([this] { return dialog() && !dialog()->reading; }, std::chrono::seconds(30)));
    EXPECT_EQ(dialog()->paths, (std::vector<stdfs::path>{at("tune.mp3"), at("song.mp3")}));
    // Two songs share one set of seven audio rows.
    EXPECT_EQ(dialog()->rows.size(), 7u);
}

TEST_F(EditInfo, TheMenuOffersItOnlyWhenEveryItemHasAKind) {
    // Selects the names, builds the context menu on photo.jpg and returns the command behind its
    // Edit Info row, or nothing when the menu has no such row.
    const auto offered = [&](const std::vector<std::string>& names) -> std::optional<window::commands::CommandCall> {
        std::optional<window::commands::CommandCall> out;
        change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
            for (const auto& row : window::commands::file_context_menu(win, at("photo.jpg"), names.size(), false))
                if (row.label == "Edit Info…") out = row.command;
        });
        return out;
    };
    // The command carries the whole selection, not just the item the menu was opened on.
    EXPECT_EQ(offered({"photo.jpg", "song.mp3"}),
              window::commands::CommandCall(window::commands::command_call(
                  "edit_info", window::commands::payload::Items{{at("photo.jpg"), at("song.mp3")}})));
    // One item without a kind removes the row, although the dialog itself would open on the same
    // three files.
    EXPECT_FALSE(offered({"photo.jpg", "song.mp3", "notes.txt"}));
}

// A value that both files share fills the row, while differing values, or a value in only one
// file, make it mixed. The readings are handed in with the same paths as the open dialog, since a
// reading for other paths would be dropped.
TEST_F(EditInfo, ReadValuesFillSharedFieldsAndMarkTheOthersMixed) {
    const std::vector<stdfs::path> songs = {at("song.mp3"), at("tune.mp3")};
    ASSERT_TRUE(open_dialog(songs));
    // Rows: title 0, artist 1, album 2, album artist 3, year 4, genre 5, track 6.
    type(0, "typed early");
    // Typed before the merge to show what survives it. The shared title replaces "typed early",
    // but a mixed row has no single value to put in, so "kept" stays.
    type(1, "kept");
    const std::vector<InfoReading> readings = {
        InfoValues{{InfoField::title, "Song"}, {InfoField::artist, "Ann"}, {InfoField::genre, "Folk"}},
        InfoValues{{InfoField::title, "Song"}, {InfoField::artist, "Bob"}},
    };
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        apply_info_reading(app::window::hosts::files_host(win).ref(), songs, readings);
    });
    const window::EditInfoDialog& d = *dialog();
    EXPECT_EQ(text_of(0), "Song");
    EXPECT_EQ(d.rows[0].read_value, "Song");
    EXPECT_TRUE(d.rows[1].mixed);
    // A mixed row has no read value at all, unlike row 2, whose value is the empty text. The edits
    // depend on this difference.
    EXPECT_FALSE(d.rows[1].read_value);
    EXPECT_EQ(text_of(1), "kept");
    EXPECT_TRUE(d.rows[5].mixed);  // one file has no genre
    EXPECT_FALSE(d.rows[2].mixed);
    // Neither file has an album, so they agree on having none: the row isn't mixed and its read
    // value is the empty text.
    EXPECT_EQ(d.rows[2].read_value, "");
    // "Mixed" shows in an empty mixed field only.
    EXPECT_FALSE(find(ElementId("edit-info-mixed", 1)));
    EXPECT_EQ(name_of(ElementId("edit-info-mixed", 5)), "Mixed");
    // The row is still mixed, so clearing its text brings the mark back.
    type(1, "");
    EXPECT_EQ(name_of(ElementId("edit-info-mixed", 1)), "Mixed");

    // An unreadable file counts as one holding nothing.
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Row 2 was not mixed while both songs lacked an album. Now "A" stands against nothing, so
        // it becomes mixed.
        apply_info_reading(app::window::hosts::files_host(win).ref(), songs,
                           {InfoValues{{InfoField::album, "A"}}, std::nullopt});
    });
    EXPECT_TRUE(dialog()->rows[2].mixed);
}

// A row makes an edit when its text differs from `read_value`, with a missing value taken as
// empty. So "Album" cleared to "" is an edit, while an unread row left empty is not.
TEST_F(EditInfo, ChangesFollowTheRowsRules) {
    ASSERT_TRUE(open_dialog({at("song.mp3"), at("tune.mp3")}));
    // The row states are set directly instead of through a reading, so that each row stands for
    // one case of the rule.
    window::EditInfoDialog& d = *dialog();
    // title: read "Song"; artist: mixed; album: read "Album"; album artist, year: not read.
    d.rows[0].read_value = "Song";
    d.rows[1].read_value.reset();
    d.rows[1].mixed = true;
    d.rows[2].read_value = "Album";
    d.rows[3].read_value.reset();
    d.rows[4].read_value.reset();
    d.rows[5].read_value = "";
    d.rows[6].read_value = "";
    type(0, "Song");  // as read: no change
    type(1, "");      // mixed and empty: each file keeps its own
    type(2, "");      // read value cleared: an edit with the empty text
    type(3, "");      // not read and empty: no change
    type(4, "1999");  // not read and typed: an edit
    type(5, "");      // as read
    type(6, "7");     // typed
    // The typed texts live in the rows' input entities, not in the dialog's state, so the app is
    // needed to read them.
    const tools::FileInfo edits = edit_info_edits(*dialog(), t.app());
    // Three of the seven rows come through: one cleared, one typed without a read value and one
    // typed over an empty value.
    EXPECT_EQ(edits.fields, (InfoValues{{InfoField::album, ""}, {InfoField::year, "1999"}, {InfoField::track, "7"}}));
    EXPECT_FALSE(edits.remove_location);

    // Typing turns the mixed row into an edit. The edits hold one value per field, so this artist
    // is meant for both songs.
    type(1, "Cy");
    EXPECT_EQ(edit_info_edits(*dialog(), t.app()).fields.at(InfoField::artist), "Cy");
}

// The first click asks for confirmation even though nothing was edited. The second finds no change
// to make, closes the dialog and says so on the status line.
TEST_F(EditInfo, NothingChangedStartsNoJob) {
    ASSERT_TRUE(open_dialog({at("photo.jpg")}));
    click("dialog-confirm");
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->confirming);
    click("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Nothing was changed");
    EXPECT_FALSE(job_listed());
    // A job that had already ended would be missing from the lists checked above, so the outcomes
    // are checked too.
    EXPECT_TRUE(w().jobs->lists.outcomes.empty());
}

// Changing the tick while the confirmation shows takes it back, so what gets confirmed is the
// dialog as it now stands. The tick also counts as a change by itself, with no text typed.
TEST_F(EditInfo, TheTickWithdrawsTheConfirmationAndAloneMakesAJob) {
    ASSERT_TRUE(open_dialog({at("photo.jpg"), at("song.mp3")}));
    click("dialog-confirm");
    EXPECT_EQ(name_of("edit-info-confirm"), "This rewrites 2 files and can't be undone.");
    click("edit-info-location");
    ASSERT_TRUE(dialog());
    EXPECT_TRUE(dialog()->remove_location);
    EXPECT_FALSE(dialog()->confirming);
    EXPECT_FALSE(find("edit-info-confirm"));

    // The two steps begin again after the withdrawal, this time with keys instead of clicks.
    press("enter");
    EXPECT_TRUE(dialog()->confirming);
    press("enter", true);
    EXPECT_TRUE(w().modal->empty());
    ASSERT_TRUE(t.run_until([this] { return !w().jobs->lists.outcomes.empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().jobs->lists.outcomes.back().label, "Updated the info of 0 files");
    EXPECT_TRUE(logs.contains("Editing the info of 2 files", "quillon::jobs"));
}

// A reading comes back with the paths it was made for, and it must not fill a dialog opened on
// others. Otherwise a slow reading could put one file's values into another file's rows.
TEST_F(EditInfo, AReadingForAnEarlierDialogIsDropped) {
    const std::vector<stdfs::path> first = {at("song.mp3")};
    const std::vector<stdfs::path> later = {at("tune.mp3")};
    ASSERT_TRUE(open_dialog(first));
    press("escape");
    EXPECT_TRUE(w().modal->empty());
    const std::vector<InfoReading> readings = {InfoValues{{InfoField::title, "Old"}}};
    // Arriving while nothing is open changes nothing.
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        apply_info_reading(app::window::hosts::files_host(win).ref(), first, readings);
    });
    EXPECT_TRUE(w().modal->empty());

    // Both calls share one update, so the stale reading arrives right after the later dialog
    // opens, before the loop runs again.
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        open_edit_info_dialog(app::window::hosts::files_host(win).ref(), later);
        apply_info_reading(app::window::hosts::files_host(win).ref(), first, readings);
    });
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(t.run_until([this] { return !dialog()->reading; }, std::chrono::seconds(30)));
    // Had the stale reading been taken, this row would show "Old".
    EXPECT_EQ(text_of(0), "");
    EXPECT_FALSE(dialog()->rows[0].mixed);
}

// Calls the ending directly with a report made by hand, so no job has to run. One updated file
// gives the singular text, and an empty report gives the plural with 0.
TEST_F(EditInfo, EndingsCountTheUpdatedFilesAndLogTheProblems) {
    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        edit_info_done(app::window::hosts::files_host(win).ref(), 41,
                       tools::EditInfoReport{1, 1, {{at("photo.jpg"), std::string(tools::kLocationElsewhereNote)}}});
    });
    EXPECT_EQ(w().echo(), "Updated the info of 1 file");
    ASSERT_FALSE(w().jobs->lists.outcomes.empty());
    EXPECT_EQ(w().jobs->lists.outcomes.back().problems.size(), 1u);
    // The note's text is kept word for word as the reason shown with the outcome.
    EXPECT_EQ(w().jobs->lists.outcomes.back().problems[0].reason, tools::kLocationElsewhereNote);

    change([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        edit_info_done(app::window::hosts::files_host(win).ref(), 42, {});
    });
    EXPECT_EQ(w().echo(), "Updated the info of 0 files");
}

}  // namespace
}  // namespace quillon::app::files
