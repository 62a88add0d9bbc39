// The workspace manager's editor page in a main window on the test platform: workspaces
// in state.toml under a temporary home holding files, folders, a removed path and a
// dangling link; the page clicked, typed into and dropped on by element id, and what it
// shows, says, keeps in state.toml and records for undo read back.
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/settings/desktop_animations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/ui/workspace_manager/manager_contents.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/entry.h"
#include "fs/icons.h"
#include "manager_fixture.h"

namespace quillon::app::ui::workspace_manager {
namespace {

namespace stdfs = std::filesystem;
using app::testing::middle;
using app::testing::P;
using app::window::QuillonWindow;
using uikit::ElementId;

// The paths here are plain strings and none is created first, so an answer that depended on the
// disk would not match.
TEST(ManagerContents, ItemsShowTheirNameFolderAndIconFromThePathAlone) {
    const stdfs::path home = "/home/ada";
    struct Case {
        stdfs::path item;
        bool missing;
        std::string name;
        std::string folder;
        fs::Icon icon;
    };
    const std::string deep = "/srv/a-rather-long-folder-name/with/many/levels/below/it";
    // The cases pin how a kind is told without looking: a name with no extension gets the folder
    // icon, the leading dot of .config does not count as an extension, and the same Projects gets
    // a file's icon once it is missing. Home shortens to ~ both alone and as a prefix, and the
    // root is its own name with an empty folder.
    for (const Case& c : {
             Case{"/home/ada/notes.md", false, "notes.md", "~", fs::icon_for_path("notes.md", EntryKind::file)},
             Case{"/home/ada/Projects", false, "Projects", "~", fs::Icon::Folder},
             Case{"/home/ada/.config", false, ".config", "~", fs::Icon::Folder},
             Case{"/home/ada/Projects", true, "Projects", "~", fs::icon_for_path("Projects", EntryKind::file)},
             Case{"/home/ada/docs/a.txt", false, "a.txt", "~/docs", fs::icon_for_path("a.txt", EntryKind::file)},
             Case{"/", false, "/", "", fs::Icon::Folder},
             Case{deep + "/x.pdf", false, "x.pdf", "/srv/a-rather-long-\u2026many/levels/below/it",
                  fs::icon_for_path("x.pdf", EntryKind::file)},
         }) {
        const ContentsItem shown = contents_item(c.item, home, c.missing);
        EXPECT_EQ(shown.name, c.name) << c.item;
        EXPECT_EQ(shown.folder, c.folder) << c.item;
        EXPECT_EQ(shown.icon, c.icon) << c.item;
    }
    // The size is in bytes while the cut is in characters. The folder has 56 characters; 19 are
    // kept from its start and 20 from its end, which makes 39, and the ellipsis makes 40. In UTF-8
    // the ellipsis takes three bytes, so the string is 42 bytes long.
    EXPECT_EQ(contents_item(deep + "/x.pdf", home, false).folder.size(), std::string("\u2026").size() + 39);
}

// Zero and one each have their own wording, and 1234 is the case that would show a separator if
// the number were grouped by thousands.
TEST(ManagerEditorText, TheCountLineSaysNothingOneOrTheUngroupedCount) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    EXPECT_EQ(manager_items_text(catalog, 0), "Nothing in it yet");
    EXPECT_EQ(manager_items_text(catalog, 1), "1 item");
    EXPECT_EQ(manager_items_text(catalog, 500), "500 items");
    EXPECT_EQ(manager_items_text(catalog, 1234), "1234 items");
}

// Each test starts from a home with one file, two folders and a link whose target is not there.
// The tests name home()/gone.txt as their missing item, so prepare must not create it.
class ManagerEditor : public app::testing::ManagerWindow {
protected:
    void prepare() override {
        app::testing::write_file(home() / "notes.md", "n");
        stdfs::create_directories(home() / "Projects");
        stdfs::create_directories(home() / ".config");
        // Making a link does not need its target, so this one dangles from the start. A check that
        // followed links would report it missing; one that looks at the link itself finds it.
        stdfs::create_symlink(home() / "nowhere", home() / "link");
    }
    ElementId item(std::size_t i) { return ElementId("manager-item", i); }
    ElementId remove(std::size_t i) { return ElementId("manager-item-remove", i); }
    // Gives count distinct paths, f0.txt onwards, and writes no files. That is enough for tests
    // that look at counts, rows and scrolling, but such items should not be relied on to exist.
    std::vector<stdfs::path> many(std::size_t count) {
        std::vector<stdfs::path> items;
        for (std::size_t i = 0; i < count; ++i) items.push_back(work() / ("f" + std::to_string(i) + ".txt"));
        return items;
    }
    // The contents sit below the look card: the page scrolled to its end shows them.
    void scroll_down() {
        // The distance is far more than the page can scroll, so it stops at the end whatever the
        // contents' height. The frame after it lays the page out at the new offset, which bounds
        // taken later depend on.
        send(uikit::ScrollWheelEvent{{uikit::ScrollDelta::Unit::Pixels, {0, -5000}},
                                     middle(bounds("manager-editor")),
                                     {},
                                     uikit::TouchPhase::Moved});
        frame();
    }
    // Waits for the background check of the chosen workspace to have answered.
    [[nodiscard]] ::testing::AssertionResult checked() {
        // The comma draws a frame and then yields false, so each failed try also moves the window
        // on. The wait ends on a non-empty missing set, so a caller needs at least one item that
        // is really gone; with none the helper runs its full 30 seconds and fails.
        if (!t.run_until([&] { return (m() && !m()->missing.empty()) || (frame(), false); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "checked: the wait did not end in 30 s";
        frame();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ManagerEditor, TheHeaderCountsAndALongNameNeverPushesTheBadgeOut) {
    const std::uint64_t none = make("Empty");
    const std::uint64_t one = make("One", {home() / "notes.md"});
    // Three hundred wide letters make a name far wider than the page, and the 500 items give the
    // header its longest count in this test.
    const std::uint64_t lots = make(std::string(300, 'W'), many(500));
    resize({1000, 700});
    open_manager(none);
    EXPECT_EQ(name_of("manager-count"), "Nothing in it yet");
    ASSERT_TRUE(find("manager-contents-empty"));
    EXPECT_FALSE(find(item(0)));
    click(row(1));
    EXPECT_EQ(m()->selected, one);
    EXPECT_EQ(name_of("manager-count"), "1 item");
    click(row(2));
    EXPECT_EQ(m()->selected, lots);
    EXPECT_EQ(name_of("manager-count"), "500 items");
    // If the name took the room it wants, the badge would be squeezed or pushed past the page's
    // left edge. So its full 72 px and its left edge are both checked, and the name has to end
    // within the page's right edge.
    const uikit::Bounds<float> badge = bounds("manager-badge");
    const uikit::Bounds<float> page = bounds("manager-page");
    EXPECT_EQ(badge.size, (uikit::Size<float>{72, 72}));
    EXPECT_GE(badge.origin.x, page.origin.x);
    const uikit::Bounds<float> name = bounds("manager-name");
    EXPECT_LE(name.origin.x + name.size.width, page.origin.x + page.size.width);
}

TEST_F(ManagerEditor, ContentsShowFiftyRowsThenHowManyMore) {
    struct Case {
        std::size_t items;
        std::string more;
    };
    // Fifty is the last count that fits whole, in rows 0 to 49, so it has no closing line. One
    // item more leaves 51 - 50 = 1 to announce, and 500 leaves 450. Row 50 must be absent in every
    // case.
    for (const Case& c : {Case{50, "<none>"}, Case{51, "and 1 more"}, Case{500, "and 450 more"}}) {
        const std::uint64_t id = make("W" + std::to_string(c.items), many(c.items));
        resize({1000, 700});
        open_manager(id);
        EXPECT_TRUE(find(item(49))) << c.items;
        EXPECT_FALSE(find(item(50))) << c.items;
        EXPECT_FALSE(find("manager-contents-empty"));
        EXPECT_EQ(name_of("manager-contents-more"), c.more) << c.items;
        // Closing the overlay lets the next turn of the loop open it afresh on the workspace it
        // has just made.
        key("escape");
    }
}

TEST_F(ManagerEditor, MissingItemsAreDimmedOnceCheckedAndADanglingLinkNeverIs) {
    // The order matters below: index 1 is the removed path, 2 the link and 3 the root, and the
    // later checks address the rows by these numbers.
    const std::uint64_t id = make(
        "Mixed", {home() / "notes.md", home() / "gone.txt", home() / "link", stdfs::path("/"), home() / "Projects"});
    resize({1000, 700});
    open_manager(id);
    ASSERT_TRUE(checked());
    scroll_down();
    EXPECT_EQ(m()->missing, (std::set<stdfs::path>{home() / "gone.txt"}));
    EXPECT_EQ(name_of(item(0)), "notes.md");
    EXPECT_EQ(name_of(item(3)), "/");
    // A missing item is drawn at 0.55 of the text colour's own alpha, so the expected value is a
    // product and not a plain 0.55. The link in the next row keeps the full alpha.
    EXPECT_NEAR(ink_alpha(item(1)), 0.55f * palette().text.a, 0.02f) << "the removed path";
    EXPECT_NEAR(ink_alpha(item(2)), palette().text.a, 0.02f) << "the dangling link is there";
    EXPECT_TRUE(text->weight_of.contains("Not found"));

    // The remove button shows only over its row, and its click only takes the item out.
    EXPECT_EQ(ink_alpha(remove(1)), 0);
    // The pointer has to be over the row before the button has any ink. The button is found by id
    // while hidden, and zero alpha is what tells the two states apart.
    move_to(middle(bounds(item(1))));
    EXPECT_GT(ink_alpha(remove(1)), 0);
    EXPECT_EQ(name_of(remove(1)), "Take out of workspace");
    click(remove(1));
    // The button lies on a row whose own click closes the manager and shows the item. The overlay
    // still being open is the proof that the press did not reach the row as well.
    ASSERT_TRUE(m()) << "taking out reveals nothing";
    // The other four items keep their order, so taking one out must close the gap and not swap the
    // last item into it.
    EXPECT_EQ(saved().find(id)->items,
              (std::vector<stdfs::path>{home() / "notes.md", home() / "link", stdfs::path("/"), home() / "Projects"}));
    EXPECT_EQ(w().echo(), "Took 1 out of Mixed. The files stay where they are");
    // The check runs again and finds nothing missing any more.
    ASSERT_TRUE(t.run_until([&] { return m()->missing.empty() || (frame(), false); }, std::chrono::seconds(30)));
}

TEST_F(ManagerEditor, ARowClickCommitsTheNameClosesAndShowsTheItemSelectedInItsFolder) {
    // The clicked item is second and lies in a different folder from the first, so opening the
    // wrong row would show in the folder as well as in the selection.
    const std::uint64_t id = make("Notes", {work() / "a.txt", home() / "notes.md"});
    resize({1000, 700});
    open_manager(id);
    // This sets the field's text without Enter, so the new name can reach state.toml only if the
    // row's click commits it before the manager closes.
    type_name("Reading");
    scroll_down();
    click(item(1));
    EXPECT_FALSE(m());
    EXPECT_EQ(saved().find(id)->name, "Reading");
    // The selection arrives some time after the click, so the test draws frames until it is there,
    // for up to 30 seconds, and looks at the folder after that.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.selection().contains("notes.md") || (frame(), false); },
                            std::chrono::seconds(30)));
    EXPECT_EQ(w().tab.folder, home());
}

TEST_F(ManagerEditor, FilesDroppedOnTheBoxOrItsHintJoinTheWorkspace) {
    const std::uint64_t id = make("Empty");
    resize({1000, 700});
    open_manager(id);
    EXPECT_EQ(name_of("manager-contents-empty"),
              "Drop files or folders here, press Add\u2026, or use Add to Workspace\u2026 in a row\u2019s menu");
    scroll_down();
    // The hint stands in for the rows while the list is empty and has to take a drop itself. Once
    // this file has joined, the hint is gone and the next drop goes to the box.
    send(uikit::FileDropEvent{middle(bounds("manager-contents-empty")), {home() / "notes.md"}, {}});
    EXPECT_EQ(saved().find(id)->items, (std::vector<stdfs::path>{home() / "notes.md"}));
    EXPECT_EQ(name_of("manager-count"), "1 item");
    // This path does not exist and is accepted all the same: membership does not depend on the
    // file being there. It also gives checked() the missing item it needs in order to end.
    send(uikit::FileDropEvent{middle(bounds("manager-contents")), {home() / "gone.txt"}, {}});
    EXPECT_EQ(saved().find(id)->items.size(), 2u);
    ASSERT_TRUE(checked());
    EXPECT_EQ(m()->missing, (std::set<stdfs::path>{home() / "gone.txt"})) << "checked again after the drop";
}

TEST_F(ManagerEditor, DeleteAsksInlineAndKeepOrAnotherChoiceClosesTheQuestion) {
    // A second workspace is needed so that another row can be chosen while the question is open.
    make("Work");
    const std::uint64_t reading = make("Reading list");
    resize({1000, 700});
    open_manager(reading);
    EXPECT_EQ(name_of("manager-delete"), "Delete Workspace");
    EXPECT_EQ(name_of("manager-export"), "Export\u2026");
    EXPECT_EQ(name_of("manager-open"), "Open Workspace");
    click("manager-delete");
    EXPECT_EQ(name_of("manager-delete-ask"), "Delete \u201CReading list\u201D?");
    // The question is drawn in the theme's danger colour, and the open button gives way to it
    // until the question is answered.
    EXPECT_TRUE(inked_in("manager-delete-ask", settings::extended_palette(w().theme).danger));
    EXPECT_FALSE(find("manager-open"));
    click("manager-delete-keep");
    EXPECT_FALSE(find("manager-delete-ask"));
    EXPECT_TRUE(find("manager-open"));

    // The question is left unanswered here. Going to the other row and back would bring it up
    // again if it were hidden with its page and not dropped.
    click("manager-delete");
    click(row(0));
    EXPECT_FALSE(find("manager-delete-ask"));
    click(row(1));
    EXPECT_FALSE(find("manager-delete-ask")) << "the question is not left open on its page";

    // Narrow: the right-hand group wraps under the left button.
    resize({460, 600});
    const uikit::Bounds<float> left = bounds("manager-delete");
    const uikit::Bounds<float> right = bounds("manager-footer-actions");
    EXPECT_GE(right.origin.y, left.origin.y + left.size.height);
}

TEST_F(ManagerEditor, ConfirmedDeleteChoosesTheNextThePreviousOrTheNewPage) {
    const std::uint64_t a = make("A");
    const std::uint64_t b = make("B");
    const std::uint64_t c = make("C");
    resize({1000, 700});
    const auto confirm = [&] {
        click("manager-delete");
        click("manager-delete-confirm");
    };
    // Starting in the middle of A, B, C walks through all three outcomes: deleting B moves on to
    // C, deleting C has no next and falls back to A, and deleting A leaves nothing to choose.
    open_manager(b);
    confirm();
    EXPECT_EQ(m()->selected, c);
    EXPECT_EQ(w().echo(), "Deleted the workspace B. Its files stay where they are");
    EXPECT_EQ(m()->deleted_name, "B");
    EXPECT_TRUE(find("manager-undo"));
    confirm();
    EXPECT_EQ(m()->selected, a);
    confirm();
    EXPECT_FALSE(m()->selected);
    // The comparison holds only if the optional has a value, so this tells a new page in the
    // default colour from no new page at all, where new_color is empty.
    EXPECT_EQ(m()->new_color, TagColor::none);
    EXPECT_FALSE(m()->new_icon);
    EXPECT_TRUE(find("manager-create"));
    EXPECT_TRUE(saved().list.empty());
    // Undo takes the deletion's step back.
    const std::size_t steps = undo_steps();
    click("manager-undo");
    EXPECT_EQ(undo_steps(), steps - 1);
    EXPECT_FALSE(m()->deleted_name);
}

TEST_F(ManagerEditor, ExportOfAnEmptyWorkspaceSaysSoAndOpenRenamesFirst) {
    const std::uint64_t id = make("Empty");
    resize({1000, 700});
    open_manager(id);
    click("manager-export");
    EXPECT_EQ(w().echo(), "Nothing to export yet. Add items to the workspace first");
    // The refusal is only a message in the window: the overlay stays up, so items can be added
    // straight away.
    EXPECT_TRUE(m()) << "no chooser takes its place";

    // The name is typed and not entered, so the opening click has to commit it before the overlay
    // and its field go away.
    type_name("Inbox");
    click("manager-open");
    EXPECT_FALSE(m());
    EXPECT_EQ(saved().find(id)->name, "Inbox");
    // The opened workspace is a virtual view filed under the current tab's id. It refers to the
    // workspace by id, so the rename just made cannot break the link.
    const auto view = w().browse->virtual_views.find(w().tab.id);
    ASSERT_NE(view, w().browse->virtual_views.end());
    EXPECT_EQ(view->second.kind, browse::VirtualView::Kind::workspace);
    EXPECT_EQ(view->second.workspace_id, id);
}

TEST_F(ManagerEditor, TheLookCardRestylesAsOneStepEachAndTheCurrentPickRecordsNothing) {
    const std::uint64_t id = make("Desk", {home() / "notes.md"});
    // The icon is stored directly, past the page, so the workspace starts with a pick other than
    // the default and the tray button is the current one when it is clicked.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        places::WorkspaceList next = places::workspace_list();
        next.find(id)->icon = fs::Icon::Tray;
        places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "styled");
    });
    resize({1400, 900});
    open_manager(id);
    // The message is cleared first, so an empty echo after the two clicks shows that neither of
    // them reported a change.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message.clear(); });
    const std::size_t steps = undo_steps();
    click("manager-colour-none");
    click("manager-icon-tray");
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(w().echo(), "");

    // Stack is the look of a workspace without an icon, so picking it stores no value, not Stack
    // itself.
    click("manager-icon-stack");
    EXPECT_EQ(saved().find(id)->icon, std::nullopt);
    click("manager-colour-red");
    click("manager-colour-blue");
    // Stack, red and blue make three steps. Two colours picked in a row are not merged, so each
    // can be undone alone.
    EXPECT_EQ(undo_steps(), steps + 3);
    EXPECT_EQ(w().echo(), "Changed how Desk looks");
    EXPECT_EQ(saved().find(id)->color, TagColor::blue);
    EXPECT_EQ(fill_of("manager-icon-stack"),
              hsla(settings::mix(palette().surface, uikit::rgb8(tag_display_rgb(TagColor::blue)), 0.2f)))
        << "the grid is highlighted with the workspace's colour";

    // The grid wraps at the card's inner edge (16 px padding and a 1 px border a side):
    // the first row is as full as that width allows, and the swatches fit one row.
    const uikit::Bounds<float> card = bounds("manager-look");
    const float inner_right = card.origin.x + card.size.width - 17;
    std::vector<uikit::Bounds<float>> icons;
    for (const fs::Icon icon : fs::kWorkspaceIcons)
        icons.push_back(bounds(ElementId("manager-icon-" + std::string(fs::icon_asset_name(icon)))));
    // The icons are gathered in grid order, so those that share the first one's top edge are the
    // first row, and the count less one is the index of that row's last icon.
    const auto first_row = static_cast<std::size_t>(std::ranges::count_if(
        icons, [&](const uikit::Bounds<float>& b) { return b.origin.y == icons.front().origin.y; }));
    // The grid has to wrap for the next checks to mean anything: if all icons sat in one row,
    // nothing would show where the edge forces a break.
    ASSERT_LT(first_row, icons.size());
    const uikit::Bounds<float> last = icons[first_row - 1];
    // The step is one icon's width plus the gap after it. The last icon of the row must end inside
    // the edge, and one more, placed a step further on, must pass it; together they rule out
    // wrapping too late and too early.
    const float step = icons[1].origin.x - icons[0].origin.x;
    EXPECT_LE(last.origin.x + last.size.width, inner_right);
    EXPECT_GT(last.origin.x + step + last.size.width, inner_right);
    EXPECT_EQ(bounds("manager-colour-none").origin.y, bounds("manager-colour-gray").origin.y);
}

TEST_F(ManagerEditor, TheNameFieldTrimsRestoresABlankAndCommitsOnClose) {
    const std::uint64_t id = make("Draft");
    resize({1000, 700});
    open_manager(id);
    const std::size_t steps = undo_steps();
    // A blank name is not an error: Enter puts the stored name back in the field and records no
    // step.
    type_name("");
    key("enter");
    EXPECT_EQ(field(), "Draft");
    EXPECT_EQ(undo_steps(), steps);
    type_name("  Notes  ");
    key("enter");
    EXPECT_EQ(saved().find(id)->name, "Notes");
    EXPECT_EQ(w().echo(), "Renamed the workspace to Notes");
    // From here no Enter is sent. Escape and the close button both leave the page, and each has to
    // save what was typed on its way out.
    type_name("Letters");
    key("escape");
    EXPECT_FALSE(m());
    EXPECT_EQ(saved().find(id)->name, "Letters");
    open_manager(id);
    type_name("Papers");
    click("manager-close");
    EXPECT_EQ(saved().find(id)->name, "Papers");
}

TEST_F(ManagerEditor, AWorkspaceMadeHereSettlesInOnTheClockAndOthersShowStill) {
    const std::uint64_t old = make("Old");
    resize({1000, 700});
    open_manager(old);
    // The wrapper's id carries the number of workspaces made in this opening, and at zero there is
    // no wrapper, so a page that was merely opened does not animate.
    EXPECT_FALSE(find(ElementId("manager-settle", std::uint64_t{0})));
    click("manager-new");
    type_name("Fresh");
    click("manager-create");
    // The id is built after the creation because the count is part of it. A new count means a new
    // element, so the animation starts from its beginning for each workspace made.
    const ElementId settle("manager-settle", m()->created_count);
    ASSERT_TRUE(find(settle));
    // The badge starts at 0.88 of its 72 px, about 63.4 px, and is read before the clock moves.
    // After 200 ms it must be exactly 72.
    EXPECT_NEAR(bounds(settle).size.width, 0.88f * 72, 0.5f);
    t.advance(std::chrono::milliseconds(200));
    frame();
    EXPECT_EQ(bounds(settle).size.width, 72);

    app::settings::animations_off = true;
    click("manager-new");
    type_name("Still");
    click("manager-create");
    // The flag outlives this test, so it is put back before the expectations, and the tests that
    // run later still get their animations.
    app::settings::animations_off = false;
    EXPECT_FALSE(find(ElementId("manager-settle", m()->created_count)));
    EXPECT_EQ(bounds("manager-badge").size.width, 72);
}

TEST_F(ManagerEditor, ChoosingAnotherWorkspaceStartsItsPageAtTheTop) {
    // Fifty items make the page taller than the card, so it has somewhere to scroll to.
    const std::uint64_t a = make("A", many(50));
    make("B", many(50));
    resize({1000, 700});
    open_manager(a);
    send(uikit::ScrollWheelEvent{
        {uikit::ScrollDelta::Unit::Pixels, {0, -400}}, middle(bounds("manager-editor")), {}, uikit::TouchPhase::Moved});
    frame();
    // Without a real offset here, the zero after the row click would prove nothing.
    EXPECT_NE(m()->page_scroll.offset(), 0);
    click(row(1));
    EXPECT_EQ(m()->page_scroll.offset(), 0);
}

}  // namespace
}  // namespace quillon::app::ui::workspace_manager
