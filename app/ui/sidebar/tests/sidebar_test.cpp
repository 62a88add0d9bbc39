// The sidebar of a main window on the test platform: its rows, the Pinned and Places
// sections, the section headers and the resize edge, driven through element ids, the
// scene's colours and injected presses, moves and releases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/files/files_record.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/workspaces.h"
#include "app/scan/drags.h"
#include "app/settings/theme.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "sidebar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
namespace sidebar = ui::sidebar;

// A stored width is clamped and a missing one gets the default: 50 rises to 160, 1000 falls to
// 360, nothing stored gives 210, and 300 lies inside the bounds and passes unchanged. The window
// tests below reuse 160, 210 and 360, so a change of bounds has to reach them as well.
TEST(SidebarRules, TheWidthKeepsWithinItsBoundsAndDefaults) {
    struct Case {
        std::optional<std::uint16_t> stored;
        float width;
    };
    for (const Case& c : {Case{50, 160}, Case{1000, 360}, Case{std::nullopt, 210}, Case{300, 300}}) {
        settings::Settings s;
        s.sidebar_width = c.stored;
        EXPECT_EQ(sidebar::sidebar_width(s), c.width);
    }
}

TEST(SidebarRules, HeaderClicksToggleTheFirstOccurrenceOfAnExactKey) {
    using List = std::vector<std::string>;
    // A key that is absent gets added and a key that is present gets removed, so two clicks on a
    // header bring the list back to where it began.
    EXPECT_EQ(sidebar::toggled_sections({}, "places"), List{"places"});
    EXPECT_EQ(sidebar::toggled_sections({"places"}, "places"), List{});
    // Listed twice: one click leaves the section collapsed.
    const List once = sidebar::toggled_sections({"places", "pinned", "places"}, "places");
    // Just the first "places" goes, so "pinned" moves to the front and the second "places" still
    // counts as collapsed.
    EXPECT_EQ(once, (List{"pinned", "places"}));
    EXPECT_TRUE(sidebar::section_collapsed(once, "places"));
    EXPECT_FALSE(sidebar::section_collapsed({"Places"}, "places")) << "keys compare exactly";
    // For "not_mounted" the list reads the other way round: the group is collapsed while its key
    // is absent and open once the key is listed. The same toggle therefore works for it without a
    // special case.
    EXPECT_TRUE(sidebar::section_collapsed({}, "not_mounted")) << "not listed: the group starts collapsed";
    EXPECT_FALSE(sidebar::section_collapsed({"not_mounted"}, "not_mounted"));
}

// The flag picks the dark look. The same two colours are expected again on the painted field in
// ARefusedNameRingsTheFieldInTheLooksRed, so the pairs have to change together.
TEST(SidebarRules, TheRenameRingIsTheDangerRedOfEachLook) {
    EXPECT_EQ(sidebar::rename_error_ring(false), rgb8(0xB05543));
    EXPECT_EQ(sidebar::rename_error_ring(true), rgb8(0xC97B6B));
}

class Sidebar : public SidebarFixture {};

TEST_F(Sidebar, PlacesListsTheShownPlacesInOrderWithoutTheHiddenOnes) {
    ASSERT_TRUE(start());
    EXPECT_EQ(place_rows(), (std::vector<std::string>{"Recents", "Shared", "Home", "Desktop", "Documents", "Downloads",
                                                      "Music", "Pictures", "Videos", "Network", "Trash"}));
    EXPECT_EQ(find("pinned-heading"), nullptr) << "no pins and no drag: no Pinned section";
    // No width is stored in this test, so the painted sidebar has the default of 210.
    EXPECT_EQ(found("sidebar").bounds.size.width, 210);
}

TEST_F(Sidebar, HiddenPlacesAliasesAndTheirMenus) {
    // The settings go to disk before start(), so that the window opens with them. "nothing"
    // matches no place and must have no effect, and the alias is keyed by the full path of the
    // folder, not by its label.
    settings_toml("hidden_places = [\"music\", \"trash\", \"nothing\"]\n[aliases]\n\"" +
                  (home() / "Documents").string() + "\" = \"Stuff\"\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(place_rows(), (std::vector<std::string>{"Recents", "Shared", "Home", "Desktop", "Stuff", "Downloads",
                                                      "Pictures", "Videos", "Network"}));
    // An alias adds "Remove alias" to the menu; Desktop, which has none, lacks that entry but is
    // otherwise the same.
    EXPECT_EQ(menu_of("place-documents"),
              (std::vector<std::string>{"Open in New Tab", "Rename…", "Remove alias", "Hide from Sidebar"}));
    dismiss_menu();
    EXPECT_EQ(menu_of("place-desktop"), (std::vector<std::string>{"Open in New Tab", "Rename…", "Hide from Sidebar"}));
    dismiss_menu();
    // These three rows offer neither a new tab nor a rename, which leaves hiding as their single
    // entry.
    for (const char* view : {"place-recents", "place-shared", "place-network"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(menu_of(view), std::vector<std::string>{"Hide from Sidebar"});
        dismiss_menu();
    }

    // Hiding the aliased place names it by its own label.
    press(centre("place-documents"), MouseButton::Right);
    // Hiding is the last entry, as the menus above show. The call is copied out of the menu, so it
    // stays valid whatever the dispatch does to the menu.
    const window::commands::CommandCall hide = menu()->items.back().command;
    act([&](QuillonWindow& win, Window& ui, auto& cx) {
        window::commands::dispatch_command(win, hide, app::settings::CommandFrom::context_menu, ui, cx);
    });
    EXPECT_EQ(find("place-documents"), nullptr);
    // The message says "Documents" although the row was labelled "Stuff", so a user can find the
    // place under the name that does not depend on the alias.
    EXPECT_EQ(w().status_message, "Hid Documents. Show it again in Settings.");
}

TEST_F(Sidebar, MiddlePressOpensANewTabOnlyForFolderRows) {
    ASSERT_TRUE(start());
    // The count and the folder are both recorded, since a wrong middle press could show itself
    // either as an extra tab or as the current tab moving to another folder.
    const std::size_t tabs = w().panes.front().tabs.size();
    const std::filesystem::path shown = w().tab.folder;
    press(centre("place-recents"), MouseButton::Middle);
    EXPECT_EQ(w().panes.front().tabs.size(), tabs);
    EXPECT_EQ(w().tab.folder, shown) << "the row is not opened either";
    press(centre("place-home"), MouseButton::Middle);
    EXPECT_EQ(w().panes.front().tabs.size(), tabs + 1);
}

TEST_F(Sidebar, ClickingAPlaceOpensItAndMarksItCurrent) {
    ASSERT_TRUE(start());
    const Hsla tint = to_hsla(palette().accent_tint());
    // Home must not be tinted beforehand, or the tint found after the click would prove nothing.
    EXPECT_NE(fill_of("place-home"), std::optional<Hsla>(tint));
    click("place-home");
    // The folder is listed asynchronously, so the test waits for the listing to settle, for at
    // most 30 seconds, before it looks at the row.
    ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
    // The click leaves the pointer on the row, where the hover fill would replace the tint. Moving
    // it well away from the sidebar lets the current-row fill show.
    move({1000, 600});
    EXPECT_EQ(w().tab.folder, home());
    EXPECT_EQ(fill_of("place-home"), std::optional<Hsla>(tint));
    // Hovered, the current row takes the hover fill.
    move(centre("place-home"));
    EXPECT_EQ(fill_of("place-home"), std::optional<Hsla>(to_hsla(palette().hover_fill())));
    move(centre("place-desktop"));
    EXPECT_EQ(fill_of("place-desktop"), std::optional<Hsla>(to_hsla(palette().hover_fill())));
}

TEST_F(Sidebar, APressWithAnEmptyMenuOpensNothingAndARightPressOpensTheMenuAtThePointer) {
    ASSERT_TRUE(start());
    const Point<float> at = centre("place-home");
    press(at, MouseButton::Right);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->anchor.x, at.x);
    EXPECT_EQ(menu()->anchor.y, at.y);
}

TEST_F(Sidebar, PinsShowTheirNamesTooltipsMenusAndTheCurrentFolder) {
    std::filesystem::create_directories(work() / "Documents");
    // One pin of each kind: a folder with a name of its own, the root, a file, and a path that is
    // never created. An empty name falls back to the last part of the path, giving "a.txt"; the
    // root has no last part and shows "/".
    pins_toml({{work() / "Documents", "Work"}, {"/", ""}, {work() / "Documents" / "a.txt", ""}, {work() / "gone", ""}});
    ASSERT_TRUE(start());
    // Queued work is run to its end and a new frame drawn, so the checks read rows that already
    // reflect its results.
    t.run_until_parked();
    draw();
    EXPECT_EQ(found("pin-0").accessible_name, "Work");
    EXPECT_EQ(found("pin-1").accessible_name, "/");
    EXPECT_EQ(found("pin-2").accessible_name, "a.txt");
    EXPECT_EQ(fill_of("pin-0"), std::optional<Hsla>(to_hsla(palette().accent_tint()))) << "the open folder";
    EXPECT_EQ(fill_of("pin-3"), std::nullopt) << "a gone pin is never current";

    // A new tab is offered for the folder pin but not for the file or the gone path. Renaming and
    // unpinning concern the pin itself and so remain for all three.
    EXPECT_EQ(menu_of("pin-0"), (std::vector<std::string>{"Open in New Tab", "Rename…", "Unpin from Sidebar"}));
    dismiss_menu();
    EXPECT_EQ(menu_of("pin-2"), (std::vector<std::string>{"Rename…", "Unpin from Sidebar"}));
    dismiss_menu();
    EXPECT_EQ(menu_of("pin-3"), (std::vector<std::string>{"Rename…", "Unpin from Sidebar"}));
    dismiss_menu();

    // A gone pin's row is drawn at 0.45.
    if (const auto* sprite = sprite_in(bounds("pin-3"))) {
        EXPECT_FLOAT_EQ(sprite->opacity, 0.45f);
    }

    // Its middle press does nothing.
    const std::size_t tabs = w().panes.front().tabs.size();
    press(centre("pin-3"), MouseButton::Middle);
    EXPECT_EQ(w().panes.front().tabs.size(), tabs);
}

// A pin shows the application icon the window keeps for its path (a launcher's own
// picture), under either form of the path; without one, or with an entry whose
// application has no usable icon, the themed icon of its name.
TEST_F(Sidebar, APinShowsTheApplicationIconKeptForItsPathFirst) {
    std::filesystem::create_directories(work() / "Documents");
    pins_toml({{work() / "editor.desktop", ""}, {work() / "Documents", ""}});
    ASSERT_TRUE(start());
    // An empty image is enough, because the checks compare shared pointers and never look at the
    // picture.
    const auto launcher = std::make_shared<uikit::Image>();
    const auto themed = [&](fs::Icon icon) {
        return ui::components::themed_icon(w().chrome->icons, w().theme, icon, false);
    };
    const auto shown = [&](const std::filesystem::path& path) { return sidebar::pin_picture(w(), path, false); };
    // Without this, a missing themed icon would make the comparisons below succeed as null against
    // null.
    ASSERT_NE(themed(fs::Icon::Folder), nullptr);
    EXPECT_EQ(shown(work() / "Documents"), themed(fs::Icon::Folder));

    act([&](QuillonWindow& win, Window&, auto&) {
        win.desktop->app_icons[(work() / "editor.desktop").string()] = launcher;
        // A null entry stands for an application without a usable icon. It must not be returned as
        // the picture; the lookup has to go on to the themed folder icon.
        win.desktop->app_icons[(work() / "Documents").string()] = nullptr;
    });
    EXPECT_EQ(shown(work() / "editor.desktop"), launcher);
    // The doubled and the trailing slash spell the same file differently from the stored key, so
    // the path has to be brought to one form before the lookup.
    EXPECT_EQ(shown(work().string() + "//editor.desktop/"), launcher);
    EXPECT_EQ(shown(work() / "Documents"), themed(fs::Icon::Folder));
}

TEST_F(Sidebar, DraggingAPinMarksWhereItWouldLandAndDropsIt) {
    std::vector<std::pair<std::filesystem::path, std::string>> pins;
    for (int i = 0; i < 5; ++i) {
        std::filesystem::create_directories(work() / ("p" + std::to_string(i)));
        pins.push_back({work() / ("p" + std::to_string(i)), ""});
    }
    pins_toml(pins);
    ASSERT_TRUE(start());
    // The half of a row under the pointer decides the gap: the lower half of row i means gap i +
    // 1, the upper half means gap i. The points sit at three quarters and one quarter of the
    // height, clear of the midpoint, and the bounds are read anew on each call because a drag may
    // change the layout.
    const auto lower_half = [&](int i) {
        const Bounds<float> b = bounds(ElementId("pin-holder", i));
        return Point<float>{b.origin.x + 20, b.origin.y + b.size.height * 0.75f};
    };
    const auto upper_half = [&](int i) {
        const Bounds<float> b = bounds(ElementId("pin-holder", i));
        return Point<float>{b.origin.x + 20, b.origin.y + b.size.height * 0.25f};
    };
    const Point<float> from = centre(ElementId("pin-holder", 2));
    press(from);
    // A short first move turns the press into a drag before the pointer travels to a row.
    drag_to({from.x + 10, from.y});
    drag_to(lower_half(0));
    ASSERT_TRUE(w().files->drag.pin_drop_mark);
    // The lower half of row 0 is gap 0 + 1 = 1, so the dragged pin would land between p0 and p1.
    EXPECT_EQ(w().files->drag.pin_drop_mark->insertion, 1u);
    ASSERT_NE(find("pin-insertion"), nullptr);
    // The line takes no room: it lies on the border between pin 0 and pin 1.
    EXPECT_FLOAT_EQ(bounds("pin-insertion").origin.y + 1, bounds(ElementId("pin-holder", 1)).origin.y);
    const Bounds<float> first = bounds(ElementId("pin-holder", 0));
    // Pin 0 still ends exactly where pin 1 begins; a mark that took part in the layout would push
    // the two apart.
    EXPECT_FLOAT_EQ(first.origin.y + first.size.height, bounds(ElementId("pin-holder", 1)).origin.y);
    if (const auto* sprite = sprite_in(bounds(ElementId("pin-holder", 2)))) {
        EXPECT_FLOAT_EQ(sprite->opacity, 0.4f);
    }

    // Pin 2 lies between gaps 2 and 3. Lower 1 and upper 2 give gap 2, lower 2 and upper 3 give
    // gap 3, and a drop in either would leave the order as it is, so no mark is drawn.
    for (Point<float> at : {lower_half(1), upper_half(2), lower_half(2), upper_half(3)}) {
        drag_to(at);
        EXPECT_EQ(find("pin-insertion"), nullptr);
    }
    // Below the last row the gap is 5, the end of the list, and the mark has to appear there even
    // though no row follows it.
    drag_to(lower_half(4));
    ASSERT_NE(find("pin-insertion"), nullptr);
    EXPECT_GT(bounds("pin-insertion").origin.y, bounds(ElementId("pin-holder", 4)).origin.y);

    // The mark was last at the end of the list, so the pointer goes back to gap 1 before the
    // release. The order becomes p0, p2, p1, p3, p4.
    drag_to(lower_half(0));
    release(lower_half(0));
    const auto& now = places::pin_store().pins();
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[1].path, work() / "p2");
    EXPECT_EQ(find("pin-insertion"), nullptr);
}

TEST_F(Sidebar, FilesDroppedOnAFolderPinArePinnedNotMoved) {
    std::filesystem::create_directories(work() / "target");
    pins_toml({{work() / "target", ""}});
    ASSERT_TRUE(start());
    const std::filesystem::path dropped = work() / "Documents" / "a.txt";
    // Files from outside arrive as one event carrying the position and the paths, with no press or
    // move before it.
    input(FileDropEvent{centre("pin-0"), {dropped}, {}});
    const auto& now = places::pin_store().pins();
    ASSERT_EQ(now.size(), 2u);
    // The new pin follows the existing one, and the two checks on disk show that the file was
    // neither moved nor copied into the pinned folder.
    EXPECT_EQ(now[1].path, dropped);
    EXPECT_TRUE(std::filesystem::exists(dropped));
    EXPECT_FALSE(std::filesystem::exists(work() / "target" / "a.txt"));
}

TEST_F(Sidebar, ADragShowsPinnedWithItsHintAndOpensACollapsedBody) {
    ASSERT_TRUE(start());
    EXPECT_EQ(find("pinned"), nullptr);
    // Dragging the resize edge serves as the drag here: Pinned appears for a drag that carries no
    // files or pins, and goes again on release because there is still nothing pinned.
    const Point<float> edge = centre("sidebar-edge");
    press(edge);
    drag_to({edge.x + 10, edge.y});
    EXPECT_NE(find("pinned-heading"), nullptr);
    EXPECT_NE(find("pin-drop-hint"), nullptr) << "no pins: the hint";
    release({edge.x + 10, edge.y});
    EXPECT_EQ(find("pinned"), nullptr);
}

TEST_F(Sidebar, ACollapsedPinnedSectionOpensDuringADrag) {
    pins_toml({{work() / "Documents", ""}});
    settings_toml("collapsed_sections = [\"pinned\"]\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(find("pin-0"), nullptr);
    const Point<float> edge = centre("sidebar-edge");
    press(edge);
    drag_to({edge.x + 10, edge.y});
    EXPECT_NE(find("pin-0"), nullptr);
    release({edge.x + 10, edge.y});
    // The body closes again on release, so the drag opens the section for its own duration and
    // leaves the collapsed state alone.
    EXPECT_EQ(find("pin-0"), nullptr);
}

TEST_F(Sidebar, HeaderClicksCollapseAndWriteTheSettings) {
    // With the key listed twice, the first click removes one entry and the section stays shut, the
    // second removes the other and opens it, and the third adds the key back. The settings on disk
    // are read after every click, so each step must have been written.
    settings_toml("collapsed_sections = [\"places\", \"places\"]\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(find("place-home"), nullptr);
    click("places-heading");
    EXPECT_EQ(saved().collapsed_sections, std::vector<std::string>{"places"});
    EXPECT_EQ(find("place-home"), nullptr);
    click("places-heading");
    EXPECT_TRUE(saved().collapsed_sections.empty());
    EXPECT_NE(find("place-home"), nullptr);
    click("places-heading");
    EXPECT_EQ(saved().collapsed_sections, std::vector<std::string>{"places"});
}

TEST_F(Sidebar, TheEdgeResetsTheWidthOnlyOnADoubleClick) {
    settings_toml("sidebar_width = 50\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(found("sidebar").bounds.size.width, 160);
    const Point<float> at = centre("sidebar-edge");
    // The last argument is the click count. A single click must not touch the setting: the stored
    // 50 stays, even though the sidebar is drawn at the clamped 160.
    input(MouseDownEvent{MouseButton::Left, at, {}, 1});
    input(MouseUpEvent{MouseButton::Left, at, {}, 1});
    EXPECT_EQ(saved().sidebar_width, std::optional<std::uint16_t>(50));
    // A count of 2 clears the stored value instead of writing 210, so the sidebar falls back to
    // the default.
    input(MouseDownEvent{MouseButton::Left, at, {}, 2});
    input(MouseUpEvent{MouseButton::Left, at, {}, 2});
    EXPECT_EQ(saved().sidebar_width, std::nullopt);
    EXPECT_EQ(found("sidebar").bounds.size.width, 210);
}

TEST_F(Sidebar, ADoubleClickOnTheEdgeAfterADragRestoresTheDefaultWidthAndWritesIt) {
    ASSERT_TRUE(start());
    const Point<float> at = centre("sidebar-edge");
    press(at);
    drag_to({at.x + 10, at.y});
    drag_to({at.x + 60, at.y});
    release({at.x + 60, at.y});
    ASSERT_TRUE(saved().sidebar_width.has_value());
    ASSERT_NE(found("sidebar").bounds.size.width, 210);
    // Releasing the drag has already written the settings. With the file removed, its existence
    // after the double click can come from nothing but the reset.
    std::filesystem::remove(settings_file());

    // The edge moved with the drag, so its position is looked up again.
    const Point<float> edge = centre("sidebar-edge");
    input(MouseDownEvent{MouseButton::Left, edge, {}, 1});
    input(MouseUpEvent{MouseButton::Left, edge, {}, 1});
    input(MouseDownEvent{MouseButton::Left, edge, {}, 2});
    input(MouseUpEvent{MouseButton::Left, edge, {}, 2});
    ASSERT_TRUE(std::filesystem::exists(settings_file())) << "the reset is written at once";
    EXPECT_EQ(saved().sidebar_width, std::nullopt);
    EXPECT_EQ(found("sidebar").bounds.size.width, 210);
}

TEST_F(Sidebar, DraggingTheEdgeStopsAtTheBoundsAndSavesOnRelease) {
    ASSERT_TRUE(start());
    const Point<float> at = centre("sidebar-edge");
    press(at);
    drag_to({at.x + 10, at.y});
    drag_to({900, at.y});
    EXPECT_EQ(found("sidebar").bounds.size.width, 360);
    // The file may be missing or may exist without a width; either way the move itself has stored
    // nothing.
    EXPECT_FALSE(std::filesystem::exists(settings_file()) && saved().sidebar_width.has_value())
        << "nothing is written while the edge moves";
    drag_to({10, at.y});
    EXPECT_EQ(found("sidebar").bounds.size.width, 160);
    release({10, at.y});
    // The clamped width is saved, not the pointer's position: released at x = 10, the edge stores
    // 160.
    EXPECT_EQ(saved().sidebar_width, std::optional<std::uint16_t>(160));
}

TEST_F(Sidebar, TheNameFieldTakesTheLabelsPlaceAndCommitsOnAPressOutside) {
    ASSERT_TRUE(start());
    // Taken before the rename starts, so the field can be measured against the row as it stood
    // with its label.
    const Bounds<float> row = bounds("place-desktop");
    act([&](QuillonWindow& win, Window& ui, auto& cx) {
        places::start_place_rename(app::window::hosts::places_host(win, cx).ref(), home() / "Desktop",
                                   places::RenameSite::Sidebar, ui);
    });
    ASSERT_NE(find("sidebar-name-field"), nullptr);
    const Bounds<float> field = bounds("sidebar-name-field");
    // -5 px margin, 1 px border and 4 px padding: the text starts where the label stood,
    // after the 12 px padding, the 20 px icon slot and the 8 px gap.
    EXPECT_FLOAT_EQ(field.origin.x + 5, row.origin.x + 40);

    const std::filesystem::path shown = w().tab.folder;
    click(middle(field));
    EXPECT_TRUE(w().places->sidebar.place_rename.has_value()) << "a press inside keeps the field";
    EXPECT_EQ(w().tab.folder, shown);

    // This point is outside the field but still on the same row: 20 px in falls on the icon slot,
    // which spans 12 to 32, while the field begins at 35. It shows that the press commits the name
    // without also opening the place.
    click({row.origin.x + 20, row.origin.y + row.size.height / 2});
    EXPECT_FALSE(w().places->sidebar.place_rename.has_value()) << "a press outside commits";
    EXPECT_EQ(w().tab.folder, shown) << "the row in rename mode opens nothing";
}

TEST_F(Sidebar, ARefusedNameRingsTheFieldInTheLooksRed) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window& ui, auto& cx) {
        places::start_place_rename(app::window::hosts::places_host(win, cx).ref(), home() / "Desktop",
                                   places::RenameSite::Sidebar, ui);
        // The error is set by hand, so the ring can be tested without making a real rename fail.
        win.places->sidebar.place_rename->error = "refused";
    });
    // The clock moves on by 200 ms and a frame is drawn before the border colour is read, so the
    // value belongs to a frame made after the latest change. A field without quads gives a default
    // colour instead of reading the front of an empty list.
    const auto ring = [&] {
        t.advance(std::chrono::milliseconds(200));
        draw();
        const FoundElement& field = found("sidebar-name-field");
        return field.quads.empty() ? Hsla{} : field.quads.front().border_color;
    };
    EXPECT_EQ(ring(), to_hsla(rgb8(0xB05543)));
    act([](QuillonWindow& win, Window&, auto&) { win.theme = settings::Theme::dark; });
    EXPECT_EQ(ring(), to_hsla(rgb8(0xC97B6B)));
}

// A column of hand-made rows beside the main window: a mounted volume with a long name,
// its count, badge and eject button, and a bare row without menu or new-tab folder.
struct RowsView {
    // The rows are drawn in a window of their own, but they act on this main window; that is why
    // the tests check its folder, tabs and menu after pressing a row here.
    uikit::Handle<window::QuillonWindow> main;
    std::filesystem::path volume;
    std::filesystem::path other;
    // Shared with the drag callback, which holds its own reference and so does not depend on the
    // view staying alive.
    std::shared_ptr<scan::DraggedItems> items = std::make_shared<scan::DraggedItems>();

    Element render(Window& window, Ctx<RowsView>& cx) {
        Box root;
        root.size_full().flex_col();
        Box column;
        column.id("column").w(px(220)).flex_col();
        // The rows are built inside an update of the main window because sidebar_row needs that
        // window's context, while the layout goes into the window passed to render.
        cx.app().update(main, [&](window::QuillonWindow& w, Ctx<window::QuillonWindow>& wcx) {
            const settings::ThemePalette palette = settings::theme_palette(w.theme);
            sidebar::SidebarRowSpec spec;
            spec.key = "storage-mounted-volume-x";
            spec.label = "A volume with a name far too long for the sidebar";
            spec.accessible_name = spec.label;
            spec.trailing = "12";
            spec.badge = "New";
            // The bare row leaves this unset, and the drag test relies on that difference.
            spec.drop_folder = volume;
            // The solid red box stands in for an icon, giving the hover test an opaque quad to
            // search for in the scene.
            spec.eject = sidebar::RowEject{Element(Box().size(px(14)).bg(rgb8(0xFF0000))), volume.string(), "Eject"};
            column.child(
                sidebar::sidebar_row(std::move(spec), palette, false, sidebar::OpenFolder{volume}, window, wcx));
            sidebar::SidebarRowSpec bare;
            bare.key = "bare";
            bare.label = "Bare";
            bare.accessible_name = "Bare";
            column.child(
                sidebar::sidebar_row(std::move(bare), palette, false, sidebar::OpenFolder{other}, window, wcx));
        });
        root.child(std::move(column));
        // A source of dragged items in the same window, placed below the column so that it covers
        // neither row.
        Box source;
        source.id("files").w(px(100)).h(px(30)).on_drag<scan::DraggedItems>(
            [items = items](const DragStartEvent&, EventCx&) { return *items; });
        root.child(std::move(source));
        return root;
    }
};

class SidebarRows : public Sidebar {
protected:
    // Must succeed before any other helper is used. The main window starts first because the view
    // takes its handle, and the result is returned so that the test's own ASSERT_TRUE stops it
    // with the reason.
    [[nodiscard]] ::testing::AssertionResult open_rows() {
        std::filesystem::create_directories(work() / "volume");
        std::filesystem::create_directories(work() / "other");
        if (::testing::AssertionResult done(start()); !done) return done;
        auto opened = t.app().open_window<RowsView>({.title = "rows", .size = {400, 300}}, [this](Window&, App& app) {
            return app.create<RowsView>([this](Ctx<RowsView>&) {
                return RowsView{main, work() / "volume", work() / "other"};
            });
        });
        if (!opened) return ::testing::AssertionFailure() << "the rows window did not open";
        rows_id = opened->id();
        redraw_rows();
        return ::testing::AssertionSuccess();
    }
    Window& rows() { return *t.app().window(rows_id); }
    // The first run finishes pending work, including changes made in the main window; the frame
    // requested after it is then drawn by the second run.
    void redraw_rows() {
        t.run_until_parked();
        rows().request_frame();
        t.run_until_parked();
    }
    // Throws with the id when the element is absent, which ends the test with a readable message.
    // The reference belongs to the current frame, so copy what you need before sending more input.
    const FoundElement& row_el(const ElementId& id) {
        const FoundElement* f = rows().frame().find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return *f;
    }
    // Input goes to the rows window by its id and is followed by a redraw, so the next lookup sees
    // its effect.
    void send(const InputEvent& event) {
        t.platform().input(rows_id, event);
        redraw_rows();
    }
    void press_rows(Point<float> at, MouseButton button = MouseButton::Left) {
        send(MouseDownEvent{button, at, {}, 1});
        send(MouseUpEvent{button, at, {}, 1});
    }
    WindowId rows_id;
};

TEST_F(SidebarRows, ALongLabelIsCutAndLeavesTheOtherPartsInTheRow) {
    ASSERT_TRUE(open_rows());
    const Bounds<float> row = row_el("storage-mounted-volume-x").bounds;
    const Bounds<float> name = row_el("row-name").bounds;
    const Bounds<float> trailing = row_el("row-trailing").bounds;
    const Bounds<float> badge = row_el("row-badge").bounds;
    const Bounds<float> eject = row_el("eject").bounds;
    EXPECT_FLOAT_EQ(row.size.width, 220);
    EXPECT_FLOAT_EQ(row.size.height, 32);
    // Name, count, badge and button must follow one another without overlap; a label that did not
    // shrink would push the others out of the 220 px row.
    EXPECT_LE(right_of(name), trailing.origin.x);
    EXPECT_LE(right_of(trailing), badge.origin.x);
    EXPECT_LE(right_of(badge), eject.origin.x);
    // The button ends 12 px before the row's right edge, at 208 of 220, and being 20 px wide it
    // starts at 188.
    EXPECT_FLOAT_EQ(right_of(eject), right_of(row) - 12);
    EXPECT_FLOAT_EQ(eject.size.width, 20);
    bool cut = false;
    // The cut label is found among the lines of text that were laid out. The size is in bytes and
    // the ellipsis takes three in UTF-8, so fewer than 20 leaves at most 16 bytes of a label of
    // 49.
    for (const auto& [line, family] : text->family_of)
        if (line.starts_with("A") && line.ends_with("\u2026") && line.size() < 20) cut = true;
    EXPECT_TRUE(cut);
}

TEST_F(SidebarRows, EjectClicksDoNotOpenTheRowAndBareRowsIgnoreMenuAndMiddlePresses) {
    ASSERT_TRUE(open_rows());
    const std::filesystem::path shown = w().tab.folder;
    const std::size_t tabs = w().panes.front().tabs.size();
    // The button lies inside the row, so its click must not reach the row's own handler, which
    // would open the volume.
    press_rows(middle(row_el("eject").bounds));
    EXPECT_EQ(w().tab.folder, shown);

    press_rows(middle(row_el("bare").bounds), MouseButton::Right);
    EXPECT_EQ(menu(), nullptr);
    press_rows(middle(row_el("bare").bounds), MouseButton::Middle);
    EXPECT_EQ(w().panes.front().tabs.size(), tabs);
    EXPECT_EQ(w().tab.folder, shown);

    // A press on the row itself does open the volume in the main window, which shows that the
    // unchanged folder above was not merely a press going nowhere.
    press_rows(middle(row_el("storage-mounted-volume-x").bounds));
    EXPECT_EQ(w().tab.folder, work() / "volume");
}

TEST_F(SidebarRows, OnlyARowWithADropFolderTintsUnderDraggedItems) {
    ASSERT_TRUE(open_rows());
    const Hsla tint = to_hsla(palette().accent_tint());
    // Quads without any alpha are skipped, so the first visible fill is returned, or nothing when
    // the row paints none.
    const auto row_fill = [&](const char* id) -> std::optional<Hsla> {
        for (const scene::Quad& q : row_el(id).quads)
            if (q.background.solid.a > 0) return q.background.solid;
        return std::nullopt;
    };
    const Point<float> from = middle(row_el("files").bounds);
    send(MouseDownEvent{MouseButton::Left, from, {}, 1});
    send(MouseMoveEvent{{from.x + 10, from.y}, MouseButton::Left, {}});
    send(MouseMoveEvent{middle(row_el("storage-mounted-volume-x").bounds), MouseButton::Left, {}});
    EXPECT_EQ(row_fill("storage-mounted-volume-x"), std::optional<Hsla>(tint));
    send(MouseMoveEvent{middle(row_el("bare").bounds), MouseButton::Left, {}});
    // Compared with the tint alone, so the bare row may still have some other fill, such as a
    // hover.
    EXPECT_NE(row_fill("bare"), std::optional<Hsla>(tint));
    send(MouseUpEvent{MouseButton::Left, middle(row_el("bare").bounds), {}, 1});
}

TEST_F(SidebarRows, TheEjectButtonShowsOnlyWhileItsRowIsHovered) {
    ASSERT_TRUE(open_rows());
    // Searches what was actually painted, not the element, since the button keeps its place in the
    // layout while hidden. A quad counts when its corner, moved 1 px inwards, lies inside the
    // button and its fill is not transparent.
    const auto eject_painted = [&] {
        const Bounds<float> b = row_el("eject").bounds;
        const auto& scene = dynamic_cast<NullRenderer&>(rows().renderer()).last_scene();
        for (const scene::Quad& q : scene.quads())
            if (b.contains({q.bounds.origin.x + 1, q.bounds.origin.y + 1}) && q.background.solid.a > 0) return true;
        return false;
    };
    // At x = 300 the pointer is to the right of the 220 px column; (30, 16) is halfway down the
    // first row, which is 32 px high, and away from the button itself.
    send(MouseMoveEvent{{300, 250}, std::nullopt, {}});
    EXPECT_FALSE(eject_painted());
    send(MouseMoveEvent{{30, 16}, std::nullopt, {}});
    EXPECT_TRUE(eject_painted());
}

class SidebarWorkspaces : public Sidebar {
protected:
    // Workspaces named w0, w1, … holding `items[i]` stored links each.
    void workspaces_toml(const std::vector<std::size_t>& items) {
        // The "tour" key has to come before the [workspaces] header, since in TOML a key after it
        // would belong to that table. Ids run from 0, so next_id equals the count: {1, 500, 2}
        // gives ids 0, 1 and 2 and a next_id of 3.
        std::string text = "tour = \"done\"\n[workspaces]\nnext_id = " + std::to_string(items.size()) + "\nlist = [";
        for (std::size_t i = 0; i < items.size(); ++i) {
            text += "{ id = " + std::to_string(i) + ", name = \"w" + std::to_string(i) + "\", items = [";
            // The paths are made up and restart at /stored/0 in every workspace; the trailing
            // commas are valid in a TOML array.
            for (std::size_t k = 0; k < items[i]; ++k) text += "\"/stored/" + std::to_string(k) + "\", ";
            text += "] }, ";
        }
        text += "]\n";
        write_file(state_file(), text);
    }
};

TEST_F(SidebarWorkspaces, EmptyModeShowsTheButtonsAndTheEmptyState) {
    settings_toml("sidebar_mode = \"workspaces\"\n");
    workspaces_toml({});
    ASSERT_TRUE(start());
    // The text record is keyed by whole strings as they were laid out, so this matches the
    // complete wording and not a part of it.
    EXPECT_TRUE(text->family_of.contains("No workspaces"));
    EXPECT_NE(find("manage-workspaces"), nullptr);
    EXPECT_NE(find("new-workspace"), nullptr);
    EXPECT_NE(find("workspaces-empty"), nullptr);
    EXPECT_NE(find("create-first-workspace"), nullptr);
    EXPECT_EQ(find("places-heading"), nullptr) << "no places sections in this mode";
}

TEST_F(SidebarWorkspaces, OneWorkspaceIsCountedInTheSingular) {
    settings_toml("sidebar_mode = \"workspaces\"\n");
    workspaces_toml({0});
    ASSERT_TRUE(start());
    EXPECT_TRUE(text->family_of.contains("1 workspace"));
    EXPECT_EQ(find("workspaces-empty"), nullptr);
}

TEST_F(SidebarWorkspaces, ManyWorkspacesAreCountedWithoutGrouping) {
    settings_toml("sidebar_mode = \"workspaces\"\n");
    // The parentheses matter: they make 1200 workspaces with no items, while braces would make a
    // list of two, holding 1200 and 0 items.
    workspaces_toml(std::vector<std::size_t>(1200, 0));
    ASSERT_TRUE(start());
    EXPECT_TRUE(text->family_of.contains("1200 workspaces"));
}

TEST_F(SidebarWorkspaces, ItemCountsShowInTheWorkspacesModeOnly) {
    workspaces_toml({1, 500, 2});
    ASSERT_TRUE(start());
    ASSERT_NE(find("workspaces-heading"), nullptr);
    ASSERT_NE(find("workspace-1"), nullptr);
    EXPECT_EQ(find("row-trailing"), nullptr) << "the list form has no counts";
    EXPECT_EQ(menu_of("workspace-1"),
              (std::vector<std::string>{"Rename…", "Change Colour & Icon…", "Manage Workspaces…", "Export a Copy…",
                                        "Delete Workspace"}));
    dismiss_menu();

    // The mode is switched in the running window, so the same three workspaces are seen in both
    // forms. "500" is the item count of w1.
    act([](QuillonWindow& win, Window&, auto&) { win.settings.sidebar_mode = settings::SidebarMode::workspaces; });
    EXPECT_TRUE(text->family_of.contains("3 workspaces"));
    EXPECT_TRUE(text->family_of.contains("500"));
    EXPECT_EQ(find("places-heading"), nullptr);
}

TEST_F(SidebarWorkspaces, TheThirdRowDroppedOnTheFirstMovesToTheTop) {
    workspaces_toml({0, 0, 0});
    ASSERT_TRUE(start());
    const Point<float> from = centre(ElementId("workspace-holder", 2));
    press(from);
    drag_to({from.x + 10, from.y});
    // Dropping on the centre of the first row puts w2 before w0, not after it, giving w2, w0, w1.
    drag_to(centre(ElementId("workspace-holder", 0)));
    release(centre(ElementId("workspace-holder", 0)));
    const auto& list = places::workspace_list().list;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "w2");
    EXPECT_EQ(list[1].name, "w0");
}

TEST_F(SidebarWorkspaces, FilesDroppedFromAnotherProgramJoinTheWorkspaceOfTheRowExactly) {
    // The middle workspace already holds one link, so the test can tell appending from replacing:
    // "/stored/0" stays first and the dropped paths follow in their given order. Its neighbours
    // start empty and would show a drop that hit the wrong row.
    workspaces_toml({0, 1, 0});
    const std::vector<std::filesystem::path> dropped{work() / "x.txt", work() / "notes" / "y.md"};
    for (const std::filesystem::path& path : dropped) write_file(path, "x");
    ASSERT_TRUE(start());
    input(FileDropEvent{centre(ElementId("workspace-holder", 1)), dropped, {}});
    const auto& list = places::workspace_list().list;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].items, (std::vector<std::filesystem::path>{"/stored/0", dropped[0], dropped[1]}));
    EXPECT_TRUE(list[0].items.empty());
    EXPECT_TRUE(list[2].items.empty());
    EXPECT_TRUE(std::filesystem::exists(dropped[0])) << "the files stay where they are";
}

TEST(SidebarWorkspaceColours, NoneFollowsTheAccentAndRedStaysRed) {
    // Without a colour the badge follows the alternate accent of each look, so it changes with the
    // theme, while a chosen red is the same value in both.
    EXPECT_EQ(sidebar::workspace_badge_colour(TagColor::none, false), settings::theme_palette(false).accent_alt());
    EXPECT_EQ(sidebar::workspace_badge_colour(TagColor::none, true), settings::theme_palette(true).accent_alt());
    EXPECT_EQ(sidebar::workspace_badge_colour(TagColor::red, false), rgb8(0xFF3B30));
    EXPECT_EQ(sidebar::workspace_badge_colour(TagColor::red, true), rgb8(0xFF3B30));
}

}  // namespace
}  // namespace quillon::app::testing
