// The workspace manager overlay in a main window on the test platform: workspaces kept in
// state.toml under a temporary home, the window sized per case, the overlay opened by its
// key and clicked, typed into, dragged over and dropped on by element id; what it shows
// read back from the frame's elements, fills and recorded text, and what it keeps from
// the manager's state and state.toml.
#include "app/ui/workspace_manager/manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/ui/workspace_manager/look_pickers.h"
#include "app/ui/workspace_manager/manager_list.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/places_host.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "manager_fixture.h"

namespace quillon::app::ui::workspace_manager {
namespace {

namespace stdfs = std::filesystem;
using app::testing::middle;
using app::testing::P;
using app::window::QuillonWindow;
using places::WorkspaceManagerState;
using uikit::ElementId;
using uikit::MouseButton;

TEST(ManagerCard, SizeAndLayoutFollowTheWindow) {
    struct Case {
        uikit::Size<float> window;
        uikit::Size<float> card;
        bool narrow;
    };
    // The expected sizes fit the window less 48 px across and 72 px down, held between 420 by 360
    // and 880 by 560. For 760 by 500 that gives 712 by 428, while 1000 by 700 would give 952 by
    // 628 and is held to the maximum. The narrow layout is due at 712 and no longer at 720.
    for (const Case& c : {Case{{1000, 700}, {880, 560}, false}, Case{{760, 500}, {712, 428}, true},
                          Case{{400, 300}, {420, 360}, true}, Case{{768, 800}, {720, 560}, false}}) {
        EXPECT_EQ(manager_card_size(c.window), c.card) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(manager_is_narrow(manager_card_size(c.window).width), c.narrow) << c.window.width;
    }
    // The list takes three tenths of the card: 240 of 800 and 264 of 880. At 720 that would be
    // 216, so the 220 px minimum applies.
    EXPECT_EQ(manager_list_width(800), 240);
    EXPECT_EQ(manager_list_width(720), 220);
    EXPECT_EQ(manager_list_width(880), 264);
}

class ManagerOverlay : public app::testing::ManagerWindow {
protected:
    void prepare() override { app::testing::write_file(home() / "notes.md", "n"); }
};

// The asset names are lower case with dashes, such as book-open. The label turns the dashes into
// spaces and raises just the first letter of the whole, not of each word.
TEST(ManagerPickers, IconLabelsComeFromTheirAssetNames) {
    EXPECT_EQ(workspace_icon_label(fs::Icon::BookOpen), "Book open");
    EXPECT_EQ(workspace_icon_label(fs::Icon::Stack), "Stack");
    EXPECT_EQ(workspace_icon_label(fs::Icon::EnvelopeSimple), "Envelope simple");
}

TEST_F(ManagerOverlay, TheKeyOpensTheCardSizedByTheWindowWideWithTheListNarrowWithTheStrip) {
    make("Work");
    resize({1000, 700});
    key("w", {.ctrl = true, .alt = true, .shift = true});
    ASSERT_TRUE(m());
    // The card is still on its way in when the key has been handled, so the entrance is run out
    // before anything is measured.
    t.advance(std::chrono::milliseconds(200));
    frame();
    const uikit::FoundElement* card = find("workspace-manager");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->bounds.size, (uikit::Size<float>{880, 560}));
    EXPECT_EQ(card->role, uikit::Role::Dialog);
    EXPECT_EQ(card->accessible_name, "Workspaces");
    EXPECT_EQ(bounds("manager-list-column").size.width, 264);
    EXPECT_TRUE(find(row(0)));
    EXPECT_FALSE(find("manager-strip"));
    EXPECT_EQ(bounds("workspace-manager-dim").size, (uikit::Size<float>{1000, 700}));
    EXPECT_EQ(name_of("manager-new"), "New workspace");
    EXPECT_EQ(name_of("manager-close"), "Close");

    // The same open overlay changes layout with the window: 712 px is narrow, so the chips replace
    // the list column and the two are not shown together.
    resize({760, 500});
    EXPECT_EQ(bounds("workspace-manager").size, (uikit::Size<float>{712, 428}));
    EXPECT_TRUE(find(ElementId("manager-chip", std::size_t{0})));
    EXPECT_FALSE(find("manager-list-column"));

    // The window is now smaller than the card's minimum. The card keeps 420 by 360 and reaches
    // past the window, while the dim layer still matches the window.
    resize({400, 300});
    EXPECT_EQ(bounds("workspace-manager").size, (uikit::Size<float>{420, 360}));
    EXPECT_EQ(bounds("workspace-manager-dim").size, (uikit::Size<float>{400, 300}));
}

TEST_F(ManagerOverlay, TheCardRisesIntoPlaceOnTheClockEachTimeItOpens) {
    make("Work");
    resize({1000, 700});
    // Opened by hand, because open_manager runs the clock to the end of the entrance and the
    // starting position could no longer be read.
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), {}, ui);
    });
    const float start = bounds("workspace-manager").origin.y;
    t.advance(std::chrono::milliseconds(200));
    frame();
    const float rest = bounds("workspace-manager").origin.y;
    // An 8 px top margin on a card centred in the dim layer moves it down by half of it.
    EXPECT_NEAR(start - rest, 4, 0.5f);
    // At rest the card is centred: 700 - 560 leaves 140, so its top is at 70, and it started at
    // about 74.
    EXPECT_EQ(rest, (700 - 560) / 2.0f);

    key("escape");
    EXPECT_FALSE(m());
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
        places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), {}, ui);
    });
    EXPECT_NEAR(bounds("workspace-manager").origin.y - rest, 4, 0.5f) << "a new opening plays it again";
}

TEST_F(ManagerOverlay, APressOnTheDimCommitsTheTypedNameAndClosesButAPressInTheCardNeverDoes) {
    const std::uint64_t id = make("Work");
    resize({1000, 700});
    open_manager();
    // The text is typed and not entered, so the stored name tells whether a later press committed
    // it.
    type_name("Work notes");
    // Empty space in the header and on the page.
    press_at({bounds("workspace-manager").origin.x + 300, bounds("workspace-manager").origin.y + 20});
    // Four pixels in from the corner is still the look card's padding, so the press lands on no
    // swatch or icon and tests the bare surface.
    press_at({bounds("manager-look").origin.x + 4, bounds("manager-look").origin.y + 4});
    ASSERT_TRUE(m());
    EXPECT_EQ(places::workspace_list().find(id)->name, "Work");

    // The card covers 60 to 940 across and 70 to 630 down, so this point is on the dim layer.
    press_at({10, 10});
    EXPECT_FALSE(m());
    EXPECT_FALSE(find("workspace-manager"));
    EXPECT_EQ(saved().find(id)->name, "Work notes");
}

TEST_F(ManagerOverlay, WithNoWorkspacesTheWelcomeShowsOnlyCreateAndTheFieldHasTheKeyboard) {
    resize({1000, 700});
    open_manager();
    EXPECT_EQ(name_of("manager-welcome-title"), "Name your first workspace");
    EXPECT_TRUE(find("manager-create"));
    // With no workspace to go back to, the page offers no Cancel.
    EXPECT_FALSE(find("manager-cancel-new"));
    EXPECT_TRUE(find("manager-suggestions"));
    EXPECT_TRUE(field_focused());
    // The placeholder is lighter in weight and muted in colour, and the typed name below is 600 in
    // the full text colour, so the two cannot be taken for each other.
    EXPECT_EQ(text->weight_of["Name this workspace"], 400);
    EXPECT_TRUE(inked_in("manager-name", palette().text_muted)) << "the placeholder";

    // The underline follows the focus and not the caret's blink.
    EXPECT_EQ(border_of("manager-name"), hsla(palette().accent_text()));
    // The caret is hidden by hand, as half of a blink would do. An underline tied to the caret
    // instead of to the focus would change colour here.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.chrome->caret.visible = false; });
    EXPECT_EQ(border_of("manager-name"), hsla(palette().accent_text()));
    // Focus goes to the window's own handle and leaves the field, which is the one thing that
    // should turn the underline back to the border colour.
    act([](QuillonWindow& win, uikit::Window& ui, WindowCx&) { ui.focus(win.focus); });
    EXPECT_EQ(border_of("manager-name"), hsla(palette().border));

    type_name("Reading list");
    EXPECT_EQ(text->weight_of["Reading list"], 600);
    EXPECT_TRUE(inked_in("manager-name", palette().text));
}

TEST_F(ManagerOverlay, RowsShowTheirCountAndOpeningAndTheChosenOneCarriesTheBar) {
    // The opening time is kept in whole seconds since the epoch. Taking it from the system clock
    // just before the overlay opens is what makes the row say "just now".
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    make("Empty");
    const std::uint64_t one = make("One", {home() / "notes.md"}, TagColor::green, static_cast<std::uint64_t>(now));
    // Two to the power 63 is one more than the largest signed 64-bit number, so a plain conversion
    // to signed time would turn it negative. The row must still be drawn with its name.
    make("Far", {}, TagColor::none, std::uint64_t{1} << 63);
    resize({1000, 700});
    open_manager(one);

    // The line is checked where it is built, with the window's own catalogue and UTC offset, and
    // again below in the text that was drawn.
    EXPECT_EQ(manager_subtitle(w().catalog, w().platform->utc_offset, *places::workspace_list().find(one),
                               settings::wall_clock_now()),
              "1 item \u00B7 opened just now");
    EXPECT_TRUE(text->weight_of.contains("Nothing in it yet"));
    EXPECT_TRUE(text->weight_of.contains("1 item \u00B7 opened just now"));
    EXPECT_EQ(name_of(row(2)), "Far");
    EXPECT_TRUE(text->weight_of.contains("Drag to reorder \u00B7 \u2191\u2193 to choose"));

    // The chosen row: filled, its name heavier, its 3 px bar in its workspace's green.
    EXPECT_EQ(fill_of(row(1)), hsla(palette().selection));
    EXPECT_EQ(text->weight_of["One"], 600);
    EXPECT_EQ(text->weight_of["Empty"], 400);
    const uikit::FoundElement* bar = find("manager-row-bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->bounds.size.width, 3);
    EXPECT_EQ(bar->bounds.size.height, 56 - 24);
    EXPECT_EQ(fill_of("manager-row-bar"), hsla(uikit::rgb8(tag_display_rgb(TagColor::green))));
    EXPECT_FALSE(fill_of(row(0)));

    // New mode marks no row, though the choice is remembered.
    click("manager-new");
    // The bar and the fill both follow the page being shown, so a mark left on the row would say
    // that One is still being edited.
    EXPECT_FALSE(find("manager-row-bar"));
    EXPECT_FALSE(fill_of(row(1)));
    EXPECT_EQ(name_of("manager-welcome-title"), "A new workspace");
}

TEST_F(ManagerOverlay, DraggingARowOntoAnotherTakesItsPlaceAndOntoItselfChangesNothing) {
    const std::uint64_t a = make("A");
    const std::uint64_t b = make("B");
    const std::uint64_t c = make("C");
    resize({1000, 700});
    open_manager();
    const auto drag = [&](std::size_t from, std::size_t to) {
        const P start = middle(bounds(row(from)));
        const P end = middle(bounds(row(to)));
        send(uikit::MouseDownEvent{MouseButton::Left, start, {}, 1});
        // The small move with the button held comes first, so a drag is already under way when the
        // pointer reaches the target row. The target is measured before the press, while the rows
        // are at rest.
        send(uikit::MouseMoveEvent{{start.x, start.y + 10}, MouseButton::Left, {}});
        send(uikit::MouseMoveEvent{end, MouseButton::Left, {}});
        send(uikit::MouseUpEvent{MouseButton::Left, end, {}, 1});
    };
    const auto order = [&] {
        std::vector<std::uint64_t> ids;
        for (const places::Workspace& ws : saved().list) ids.push_back(ws.id);
        return ids;
    };
    // The dragged row ends at the target's index and the rows between move up by one: A from 0 to
    // 2 gives B, C, A. Dragging it from 2 to 0 is the exact reverse.
    drag(0, 2);
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{b, c, a}));
    EXPECT_EQ(w().echo(), "Moved the workspace");
    drag(2, 0);
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{a, b, c}));
    const std::size_t steps = undo_steps();
    // The pointer moves 10 px and comes back within the same row. The drop leaves the order as it
    // was, so there is no step to undo.
    drag(1, 1);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(order(), (std::vector<std::uint64_t>{a, b, c}));
}

TEST_F(ManagerOverlay, FilesDroppedOnARowJoinItsWorkspaceAndLeaveTheChoice) {
    const std::uint64_t first = make("First");
    const std::uint64_t second = make("Second");
    resize({1000, 700});
    open_manager(first);
    // The drop goes to the second row while the first is chosen, so adding to the chosen workspace
    // by mistake would show in both checks that follow.
    send(uikit::FileDropEvent{middle(bounds(row(1))), {home() / "notes.md"}, {}});
    EXPECT_EQ(saved().find(second)->items, (std::vector<stdfs::path>{home() / "notes.md"}));
    EXPECT_EQ(m()->selected, first);
    EXPECT_EQ(w().echo(), "Added 1 to Second");
}

TEST_F(ManagerOverlay, AfterADeleteTheFooterOffersUndoWhichBringsTheWorkspaceAndTheHintBack) {
    make("Work");
    const std::uint64_t reading = make("Reading list");
    resize({1000, 700});
    open_manager(reading);
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        places::delete_workspace(app::window::hosts::places_host(win, cx).ref(), reading);
        // The deletion is made below the page's own button, so the name the footer shows has to be
        // set here by hand.
        places::manager_state(app::window::hosts::places_host(win).ref())->deleted_name = "Reading list";
    });
    EXPECT_EQ(name_of("manager-deleted"), "Deleted \u201CReading list\u201D");
    EXPECT_EQ(name_of("manager-undo"), "Undo");
    // The hint and the undo offer take turns in the footer; the hint returns once deleted_name is
    // cleared.
    EXPECT_FALSE(find("manager-hint"));
    EXPECT_FALSE(saved().find(reading));

    // Undo takes the deletion's step back at once; the list comes back when the undo's
    // own work has run.
    const std::size_t steps = undo_steps();
    click("manager-undo");
    EXPECT_EQ(undo_steps(), steps - 1);
    EXPECT_FALSE(m()->deleted_name);
    EXPECT_EQ(name_of("manager-hint"), "Drag to reorder \u00B7 \u2191\u2193 to choose");
    EXPECT_FALSE(find("manager-undo"));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The wait is on the real clock, in 2 ms pauses each followed by whatever work is ready. After
    // 30 seconds it gives up, so an undo that does not arrive fails at the assertion below and
    // does not hang the run.
    while (!saved().find(reading) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        t.run_until_parked();
    }
    ASSERT_TRUE(saved().find(reading)) << "the undone deletion is saved";
    EXPECT_EQ(saved().find(reading)->name, "Reading list");
    EXPECT_TRUE(places::workspace_list().find(reading));
}

TEST_F(ManagerOverlay, TheNarrowStripCutsLongNamesAndItsWheelBlocksTheSwipe) {
    make("A workspace with a name far too long to show whole in one chip");
    make("Short");
    resize({760, 500});
    open_manager();
    // A chip's name stops at 160 px, so one long name cannot fill the strip and hide the other
    // chips.
    EXPECT_EQ(bounds(ElementId("manager-chip-name", std::size_t{0})).size.width, 160);
    EXPECT_EQ(fill_of(ElementId("manager-chip", std::size_t{0})), hsla(palette().selection));
    EXPECT_EQ(bounds(ElementId("manager-chip", std::size_t{0})).size.height, 36);

    click(ElementId("manager-chip", std::size_t{1}));
    EXPECT_EQ(m()->selected, places::workspace_list().list[1].id);
    EXPECT_FALSE(fill_of(ElementId("manager-chip", std::size_t{0})));

    // More chips than the strip holds: the wheel moves them sideways and never swipes.
    for (int i = 0; i < 6; ++i) make("Another workspace " + std::to_string(i));
    const float first = bounds(ElementId("manager-chip", std::size_t{0})).origin.x;
    // The flag is cleared first, so finding it set afterwards can be put down to the wheel event
    // over the strip.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.platform->swipe_blocked = false; });
    send(uikit::ScrollWheelEvent{
        {uikit::ScrollDelta::Unit::Pixels, {-30, 0}}, middle(bounds("manager-strip")), {}, uikit::TouchPhase::Moved});
    frame();
    EXPECT_TRUE(w().platform->swipe_blocked);
    // The offset follows the wheel one to one: 30 px of turn moves the first chip 30 px to the
    // left.
    EXPECT_EQ(bounds(ElementId("manager-chip", std::size_t{0})).origin.x, first - 30);
    const uikit::Bounds<float> strip = bounds("manager-strip");
    // A long turn stops with the last chip at the strip's end.
    send(uikit::ScrollWheelEvent{
        {uikit::ScrollDelta::Unit::Pixels, {-5000, 0}}, middle(strip), {}, uikit::TouchPhase::Moved});
    frame();
    const uikit::Bounds<float> last = bounds(ElementId("manager-chip", std::size_t{7}));
    // The right edges must match exactly: scrolling too far would leave a gap after the last chip,
    // and stopping short would cut it off.
    EXPECT_EQ(last.origin.x + last.size.width, strip.origin.x + strip.size.width);
}

TEST_F(ManagerOverlay, PickersOnTheNewPageChangeOnlyThePageAndWriteNothing) {
    make("Work");
    resize({1000, 700});
    open_manager();
    click("manager-new");
    // The default swatch shows the look's accent and carries the ring.
    EXPECT_TRUE(selected("manager-colour-none"));
    EXPECT_EQ(find("manager-colours")->role, uikit::Role::RadioGroup);
    EXPECT_EQ(find("manager-colour-none")->role, uikit::Role::RadioButton);
    EXPECT_EQ(name_of("manager-colour-none"), "Default");
    EXPECT_EQ(border_of("manager-colour-none"), hsla(palette().text));
    EXPECT_TRUE(selected("manager-icon-stack"));
    EXPECT_EQ(name_of("manager-icon-book-open"), "Book open");
    EXPECT_EQ(find("manager-icons")->role, uikit::Role::RadioGroup);

    // The file is compared as text, so any write that changed it would show, even one that left
    // the list of workspaces equal.
    const std::string before = app::testing::read_file(state_file());
    const std::size_t steps = undo_steps();
    click("manager-colour-red");
    click("manager-icon-calendar");
    // The picks live in the manager's state until Create, and the swatches, the icon grid and its
    // highlight are all drawn from there.
    EXPECT_EQ(m()->new_color, TagColor::red);
    EXPECT_EQ(m()->new_icon, fs::Icon::Calendar);
    EXPECT_TRUE(selected("manager-colour-red"));
    EXPECT_FALSE(selected("manager-colour-none"));
    EXPECT_TRUE(selected("manager-icon-calendar"));
    EXPECT_EQ(fill_of("manager-icon-calendar"),
              hsla(settings::mix(palette().surface, uikit::rgb8(tag_display_rgb(TagColor::red)), 0.2f)));
    EXPECT_EQ(app::testing::read_file(state_file()), before);
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(places::workspace_list().list.size(), 1u);
}

TEST_F(ManagerOverlay, TheNewPageCancelsBlanksSuggestsAndCreates) {
    const std::uint64_t work = make("Work");
    resize({1000, 700});
    open_manager();
    click("manager-new");
    ASSERT_TRUE(find("manager-cancel-new"));
    click("manager-cancel-new");
    // The earlier choice was kept through the new page, so Cancel returns to it. Clearing
    // new_color is what ends new mode.
    EXPECT_EQ(m()->selected, work);
    EXPECT_FALSE(m()->new_color);

    // A name of spaces is blank: the suggestions stay, Create asks for a name, and the
    // line stays while typing.
    click("manager-new");
    type_name("   ");
    click("manager-create");
    EXPECT_TRUE(find("manager-suggestions"));
    EXPECT_EQ(name_of("manager-name-missing"), "Give the workspace a name");
    // Any real text hides the suggestions, yet the line asking for a name stays until a suggestion
    // or a creation settles it. Clearing the field again must not remove it either.
    type_name("Re");
    EXPECT_TRUE(find("manager-name-missing"));
    EXPECT_FALSE(find("manager-suggestions"));
    type_name("");
    EXPECT_TRUE(find("manager-name-missing"));

    // One click on the second suggestion fills in the name, the colour and the icon together and
    // answers the missing name.
    click(ElementId("manager-suggestion", std::size_t{1}));
    EXPECT_EQ(field(), "Reading list");
    EXPECT_FALSE(find("manager-name-missing"));
    EXPECT_FALSE(find("manager-suggestions"));
    EXPECT_TRUE(selected("manager-colour-purple"));
    EXPECT_TRUE(selected("manager-icon-book-open"));
    EXPECT_TRUE(inked_in("manager-welcome-badge", uikit::rgb8(tag_display_rgb(TagColor::purple))));
    click("manager-create");
    const places::WorkspaceList list = saved();
    ASSERT_EQ(list.list.size(), 2u);
    EXPECT_EQ(list.list[1].name, "Reading list");
    EXPECT_EQ(list.list[1].color, TagColor::purple);
    EXPECT_EQ(list.list[1].icon, fs::Icon::BookOpen);
    // The workspace just made becomes the chosen one, and the empty new_color shows that the page
    // has left new mode.
    EXPECT_EQ(m()->selected, list.list[1].id);
    EXPECT_FALSE(m()->new_color);

    // Stack and the default colour are no icon and the default colour; names may repeat.
    click("manager-new");
    type_name("Work");
    click("manager-icon-code");
    // The page holds Stack as a value of its own while the choice is open. It becomes an empty
    // icon only when the workspace is made, as the saved list shows below.
    EXPECT_EQ(m()->new_icon, fs::Icon::Code);
    click("manager-icon-stack");
    EXPECT_EQ(m()->new_icon, fs::Icon::Stack);
    click("manager-colour-none");
    // Enter in the field creates the workspace just as the button does, and the second Work is
    // added beside the first and does not replace it.
    key("enter");
    const places::WorkspaceList after = saved();
    ASSERT_EQ(after.list.size(), 3u);
    EXPECT_EQ(after.list[2].name, "Work");
    EXPECT_EQ(after.list[2].color, TagColor::none);
    EXPECT_EQ(after.list[2].icon, std::nullopt);
}

}  // namespace
}  // namespace quillon::app::ui::workspace_manager
