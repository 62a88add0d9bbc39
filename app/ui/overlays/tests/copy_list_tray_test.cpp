// The copy-list tray over a main window on the test platform: its rows and their ids, the
// gone entries, the folders shown, its buttons and when it is drawn at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/ui/overlays/copy_list_tray.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using files::CopyListEntryState;
using uikit::ElementId;
namespace stdfs = std::filesystem;

// The tests that draw the tray put paths straight into the window's copy list with `show`, then
// look up the drawn elements by id and ask the recording text system which strings it was given.
// Clicks aim at the bounds of the drawn elements, so the tray's listeners change the same list the
// next assertion reads. Row ids hold the row's present index and not the entry, so elements have
// to be looked up again after a removal.
class CopyListTray : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // The recorder is installed before `start()`, so text laid out while starting goes through
        // it as well.
        t.app().set_text_system(text);
        // Each file holds its own name as its text. `notes.txt` is deliberately not among them:
        // the test of gone entries needs a path in this folder with nothing behind it.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(work() / "Documents" / name, name);
        ASSERT_TRUE(start());
    }
    // Replaces the whole list and sets `open` in the same update. `open` becomes true even for an
    // empty list, which the last step of the button test relies on.
    void show(std::vector<stdfs::path> paths) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.files->copy_list.items = std::move(paths);
            win.files->copy_list.open = true;
        });
    }
    // The shown name of row `index`.
    std::string row_name(std::size_t index) { return found(ElementId("copy-list-item", index)).accessible_name; }
    // The fixture does not empty the record between frames, so a hit means the line was laid out
    // at some point, not that it is on screen now. Asking for absence is therefore only useful
    // before the line could have appeared.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }

    // The app is given this same object in `SetUp`; the test keeps its own share so that it can
    // read what was recorded.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

TEST_F(CopyListTray, RowsRenumberAfterTheMiddleOneIsTakenOff) {
    const stdfs::path docs = work() / "Documents";
    show({docs / "a.txt", docs / "b.txt", docs / "c.txt"});
    ASSERT_NE(find("copy-list-tray"), nullptr);
    EXPECT_TRUE(drawn("Copy list"));
    EXPECT_EQ(row_name(2), "c.txt");
    // This reference is used only up to the click. Afterwards index 1 belongs to `c.txt`, so later
    // lookups start afresh.
    const uikit::FoundElement& remove = found(ElementId("copy-list-remove", 1));
    EXPECT_EQ(remove.accessible_name, "Take off the list");
    EXPECT_EQ(remove.role, uikit::Role::Button);

    click(middle(remove.bounds));
    EXPECT_EQ(w().files->copy_list.items, (std::vector<stdfs::path>{docs / "a.txt", docs / "c.txt"}));
    EXPECT_EQ(row_name(1), "c.txt");
    EXPECT_EQ(find(ElementId("copy-list-item", 2)), nullptr);

    // Escape leaves the tray open; taking off the rest closes it.
    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(w().files->copy_list.open);
    // The higher index goes first: the list shrinks from a, c to a and then to nothing. Taking off
    // index 0 first would move `c.txt` to 0 and leave no row 1 to click.
    click(middle(found(ElementId("copy-list-remove", 1)).bounds));
    click(middle(found(ElementId("copy-list-remove", 0)).bounds));
    EXPECT_FALSE(w().files->copy_list.open);
    EXPECT_EQ(find("copy-list-tray"), nullptr);
}

TEST_F(CopyListTray, AGoneEntrySaysSoOnceCheckedAndTheOthersShowTheirFolder) {
    const stdfs::path docs = work() / "Documents";
    write_file(home() / "at-home.txt", "h");
    show({docs / "a.txt", docs / "notes.txt", home() / "at-home.txt"});
    EXPECT_TRUE(drawn("~")) << "an entry in the home folder";
    EXPECT_FALSE(drawn("No longer there")) << "not checked yet";

    // The check only starts here. Its results are stored per path and read back with
    // `entry_state`, where null means there is no result yet.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::check_copy_list(app::window::hosts::files_host(win).ref());
    });
    // Waits for a result of whatever kind; the text asserted below shows that it was `gone`. The
    // 30 seconds are a limit and not a delay.
    ASSERT_TRUE(t.run_until(
        [&] { return files::entry_state(app::window::hosts::files_host(w()).ref(), docs / "notes.txt") != nullptr; },
        std::chrono::seconds(30)));
    // The wait ends when the state is stored, which does not prove that a frame was drawn with it,
    // so one is requested before the text is read.
    window().request_frame();
    t.run_until_parked();
    EXPECT_TRUE(drawn("No longer there"));
    EXPECT_EQ(row_name(1), "notes.txt");
}

// A checked state of `file` or `folder` decides by itself, whatever the name looks like:
// `notes.txt` found as a folder is one. With `gone` or no state, the name decides.
TEST_F(CopyListTray, UncheckedOrGoneEntriesAreFoldersWhenTheirNameHasNoExtension) {
    const CopyListEntryState gone = CopyListEntryState::gone;
    const CopyListEntryState folder = CopyListEntryState::folder;
    const CopyListEntryState file = CopyListEntryState::file;
    struct Case {
        const char* path;
        const CopyListEntryState* found;
        bool is_folder;
    };
    // A leading dot does not start an extension, so `.config` and `..` count as folders, while
    // `archive.tar.gz` has `.gz` and counts as a file.
    for (const Case& c :
         {Case{"/h/notes.txt", &gone, false}, Case{"/h/Projects", &gone, true}, Case{"/h/.config", nullptr, true},
          Case{"/h/..", nullptr, true}, Case{"/h/archive.tar.gz", nullptr, false}, Case{"/h/notes.txt", &folder, true},
          Case{"/h/Projects", &file, false}}) {
        EXPECT_EQ(ui::overlays::tray_entry_is_folder(c.path, c.found), c.is_folder) << c.path;
    }
    EXPECT_NE(fs::icon_for_path("notes.txt", EntryKind::file), fs::Icon::Folder);
}

TEST_F(CopyListTray, TheButtonsClearAndPaste) {
    const stdfs::path docs = work() / "Documents";
    show({docs / "a.txt"});
    EXPECT_EQ(found("copy-list-copy").accessible_name, "Copy Here");
    EXPECT_EQ(found("copy-list-move").accessible_name, "Move Here");
    // The hand-measured text is wider than the tray's font: Clear starts left of the tray.
    const uikit::Bounds<float> clear = found("copy-list-clear").bounds;
    // Aims 4 px inside the button's right edge, since the middle of the wide button may lie
    // outside the tray.
    click({clear.origin.x + clear.size.width - 4, clear.origin.y + clear.size.height / 2});
    EXPECT_TRUE(w().files->copy_list.items.empty());
    EXPECT_EQ(w().echo(), "Cleared the copy list");
    EXPECT_EQ(find("copy-list-tray"), nullptr);

    // Copy Here into a special view is refused and leaves the tray open.
    show({docs / "a.txt"});
    // An entry in `virtual_views` under the current tab's id is enough to make the tab a special
    // view; its contents do not matter here.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
    });
    click(middle(found("copy-list-copy").bounds));
    EXPECT_EQ(w().echo(), "Open a folder to paste into. Search results and Recents are not folders");
    EXPECT_NE(find("copy-list-tray"), nullptr);

    // With the list open but empty, nothing is drawn.
    show({});
    EXPECT_EQ(find("copy-list-tray"), nullptr);
}

TEST_F(CopyListTray, RowsPastTheTraysHeightScrollIntoView) {
    std::vector<stdfs::path> many;
    for (int i = 0; i < 30; ++i) many.push_back(work() / "Documents" / ("file-" + std::to_string(i) + ".txt"));
    // Passed as a copy, because `many` is compared with the list again after a row is removed.
    show(many);
    const uikit::Bounds<float> tray = found("copy-list-tray").bounds;
    EXPECT_EQ(tray.size.height, ui::overlays::kCopyListTrayMaxHeight);
    EXPECT_GT(w().files->copy_list.scroll.max_offset(), 0);

    // The last row starts out below the tray; the wheel brings it in, buttons staying put.
    const uikit::Bounds<float> copy_button = found("copy-list-copy").bounds;
    const uikit::Bounds<float> rows = found("copy-list-rows").bounds;
    EXPECT_GT(found(ElementId("copy-list-item", 29)).bounds.origin.y, tray.origin.y + tray.size.height);
    // 10000 px is far more than 30 rows need, so the offset has to stop exactly at its maximum.
    input(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -10000}}, middle(rows), {}});
    EXPECT_EQ(w().files->copy_list.scroll.offset(), w().files->copy_list.scroll.max_offset());
    const uikit::Bounds<float> last = found(ElementId("copy-list-item", 29)).bounds;
    EXPECT_GE(last.origin.y, rows.origin.y);
    EXPECT_LE(last.origin.y + last.size.height, rows.origin.y + rows.size.height);
    EXPECT_EQ(found("copy-list-copy").bounds, copy_button);

    // The scrolled-in row's remove button takes it off the list.
    click(middle(found(ElementId("copy-list-remove", 29)).bounds));
    // Removing index 29 of 30 leaves 29 entries, the last being the former index 28.
    EXPECT_EQ(w().files->copy_list.items.size(), 29u);
    EXPECT_EQ(w().files->copy_list.items.back(), many[28]);

    // A short list fits without scrolling.
    show({many[0]});
    // The list was scrolled to its end before, so this also shows that the scroll range shrinks
    // with the content.
    EXPECT_LT(found("copy-list-tray").bounds.size.height, ui::overlays::kCopyListTrayMaxHeight);
    EXPECT_EQ(w().files->copy_list.scroll.max_offset(), 0);
}

}  // namespace
}  // namespace quillon::app::testing
