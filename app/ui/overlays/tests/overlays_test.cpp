// The layers above the panes of a main window on the test platform: the frame insets, the
// popup menu's layers, placement, pointer aim, dismissal and row clicks, the dialog layer
// with its two backdrops, the info card's wait on the fake clock, the overlays' per-frame
// upkeep, and the window's corners with client- and server-side decorations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/search/search_field_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/ui/menus/menu_layer.h"
#include "app/ui/overlays/overlays.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "overlay_window.h"
#include "uikit/element/layer.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using window::QuillonWindow;
using window::commands::OverlayMenu;
using Item = window::commands::OverlayMenuItem;
using window::commands::command_call;
namespace payload = window::commands::payload;
namespace stdfs = std::filesystem;

// `count` plain entries, "Entry 0" onwards.
std::vector<Item> entries(std::size_t count) {
    // None of these rows is ever clicked in the tests, so the command is only a filler. What
    // counts is how many there are: the placement tests below expect 30 px a row plus 10 px for
    // the box, so 2 entries give 70 px, 3 give 100 and 5 give 160.
    std::vector<Item> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(Item::entry("Entry " + std::to_string(i), window::commands::command_call("paste_items")));
    return out;
}

// The anchor is a point of the window, not of the content area. On a client frame, placement takes
// the left and top insets off it.
OverlayMenu menu_at(std::vector<Item> items, Point<float> anchor) {
    return window::commands::overlay_menu_of(std::move(items), anchor);
}

// `menu` with a submenu of `sub` opened on row `parent`.
OverlayMenu with_submenu(OverlayMenu menu, std::size_t parent, std::vector<Item> sub) {
    // The child gets an empty anchor because placement derives the submenu's position from the
    // parent row. The parent menu owns the child, so closing the menu also frees it.
    menu.submenu = OverlayMenu::Submenu{
        parent, std::make_unique<OverlayMenu>(window::commands::overlay_menu_of(std::move(sub), {}))};
    return menu;
}

// ---- Pure placements.

TEST(FrameInsets, ElevenPxOnEveryFreeSideOfAClientFrameAndNoneForTheServers) {
    // A default Decorations counts as server-side, where the window system draws the frame and the
    // window keeps no room for it.
    const Decorations server{};
    const Decorations free{Decorations::Kind::Client, {}};
    // Three sides are tiled here and only the right one is free. The edges are listed top, right,
    // bottom, left, so the expected value is {0, 11, 0, 0}.
    const Decorations left_half{Decorations::Kind::Client, {.top = true, .left = true, .bottom = true}};
    EXPECT_EQ(ui::components::frame_insets(server), Edges<float>::all(0));
    EXPECT_EQ(ui::components::frame_insets(free), Edges<float>::all(11));
    EXPECT_EQ(ui::components::frame_insets(left_half), (Edges<float>{0, 11, 0, 0}));
    // Both insets come off each dimension: 600 - 22 = 578 and 400 - 22 = 378. A window smaller
    // than its insets, as in the next check, ends at zero and not at a negative size.
    EXPECT_EQ(ui::components::content_size({600, 400}, Edges<float>::all(11)), (Size<float>{578, 378}));
    EXPECT_EQ(ui::components::content_size({10, 10}, Edges<float>::all(11)), (Size<float>{0, 0}));
}

// The boxes are in content coordinates. The largest height is the content height less 8 px above
// and below, so 600 gives 584. The menu keeps its anchor while it fits and otherwise moves back
// until it ends 8 px before the far edge.
TEST(MenuPlacement, TheMenuStaysInsideTheContentAndItsSubmenuBesideItsRow) {
    const float w = window::commands::kMenuMinWidth;  // short labels: the least width
    struct Case {
        const char* name;
        OverlayMenu menu;
        Size<float> content;
        Edges<float> insets;
        ui::menus::MenuPlacement::Box want;
        float max_height;
        std::optional<ui::menus::MenuPlacement::Box> want_sub;
    };
    // Three cases traced: 30 rows want 910 px, are cut to 300 - 16 = 284, and move from y 200 up
    // to 300 - 284 - 8 = 8. A content height of 40 would leave 24 px, so the 30 px floor applies.
    // A submenu of 5 rows beside row 2 of a menu at y 490 would start at 550 and end at 710, so it
    // moves up to 600 - 160 - 8 = 432.
    const Case cases[] = {
        {"fits at its anchor", menu_at(entries(3), {40, 50}), {800, 600}, {}, {40, 50, w, 100}, 584, std::nullopt},
        {"bottom right moves up and left to 8 px inside",
         menu_at(entries(3), {790, 590}),
         {800, 600},
         {},
         {800 - w - 8, 600 - 100 - 8, w, 100},
         584,
         std::nullopt},
        {"taller than the content: cut to 16 px less and at the top",
         menu_at(entries(30), {100, 200}),
         {800, 300},
         {},
         {100, 8, w, 284},
         284,
         std::nullopt},
        {"never cut below 30 px", menu_at(entries(3), {0, 0}), {800, 40}, {}, {0, 0, w, 30}, 30, std::nullopt},
        {"the anchor loses the left and top insets",
         menu_at(entries(3), {111, 61}),
         {578, 378},
         Edges<float>::all(11),
         {100, 50, w, 100},
         362,
         std::nullopt},
        {"a submenu opens right, level with its row",
         with_submenu(menu_at(entries(3), {20, 50}), 2, entries(2)),
         {800, 600},
         {},
         {20, 50, w, 100},
         584,
         ui::menus::MenuPlacement::Box{20 + w - 4, 50 + 60, w, 70}},
        {"near the right edge it opens left",
         with_submenu(menu_at(entries(3), {600, 50}), 0, entries(2)),
         {800, 600},
         {},
         {800 - w - 8, 50, w, 100},
         584,
         ui::menus::MenuPlacement::Box{800 - w - 8 - w + 4, 50, w, 70}},
        {"a submenu near the bottom moves up",
         with_submenu(menu_at(entries(3), {20, 490}), 2, entries(5)),
         {800, 600},
         {},
         {20, 490, w, 100},
         584,
         ui::menus::MenuPlacement::Box{20 + w - 4, 600 - 160 - 8, w, 160}},
    };
    // A submenu overlaps its parent by 4 px on whichever side it opens, which is where the "- 4"
    // and "+ 4" in the wanted boxes come from. The overlap leaves no gap for the pointer to cross
    // between the two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::menus::MenuPlacement place = ui::menus::place_menu(c.menu, c.content, c.insets);
        EXPECT_EQ(place.menu, c.want);
        EXPECT_EQ(place.max_height, c.max_height);
        EXPECT_EQ(place.submenu, c.want_sub);
    }
}

TEST(MenuPlacement, AfterScrollingTheSubmenuStaysLevelWithItsRowAndAimsInWindowCoordinates) {
    // Rows: an entry, a separator, a heading, then the submenu's row at 65 px.
    std::vector<Item> rows = {Item::entry("One", window::commands::command_call("paste_items")), Item::separator(),
                              Item::heading("Group"),
                              Item::entry("More", window::commands::command_call("paste_items"))};
    OverlayMenu menu = with_submenu(menu_at(std::move(rows), {111, 111}), 3, entries(2));
    const Edges<float> insets = Edges<float>::all(11);
    // The anchor at 111 loses the 11 px inset and becomes 100. The first entry takes 30 px and the
    // separator and heading take the other 35, so a row's offset can't be found by multiplying its
    // index by 30.
    EXPECT_EQ(ui::menus::place_menu(menu, {1000, 700}, insets).submenu->y, 100 + 65);
    // Scrolling by 20 px lifts the row from 65 to 45, and the submenu has to follow it. The offset
    // is set directly on the handle, so no frame is needed for this check.
    menu.scroll_handle.state().offset = 20;
    const ui::menus::MenuPlacement place = ui::menus::place_menu(menu, {1000, 700}, insets);
    EXPECT_EQ(place.submenu->y, 100 + 45);
    // The placement is relative to the content, while pointer events are in window coordinates.
    // The aim rectangle therefore has the insets added back; its height of 70 is that of the two
    // entries.
    EXPECT_EQ(ui::menus::submenu_aim_rect(place, insets),
              (Bounds<float>{{place.submenu->x + 11, place.submenu->y + 11}, {place.submenu->width, 70}}));
    // A menu with no open submenu has nothing to aim at, and the result is empty rather than a
    // zero rectangle.
    EXPECT_FALSE(
        ui::menus::submenu_aim_rect(ui::menus::place_menu(menu_at(entries(1), {}), {1000, 700}, insets), insets));
}

TEST(AnchoredDialog, PlacedAtItsAnchorInsideTheContentAnd8PxFromItsTopLeft) {
    struct Case {
        Point<float> anchor;
        Size<float> content;
        Edges<float> insets;
        Point<float> want;
    };
    // The first case gives away the room the dialog is granted: 1000 - 8 - 552 = 440 px wide and
    // 600 - 8 - 362 = 230 px high. Content smaller than that puts it at 0. With a width of 452,
    // 452 - 440 - 8 leaves x at 4: the margin on the far side is kept and the near one shrinks
    // below 8.
    const Case cases[] = {
        {{1000, 600}, {1000, 600}, {}, {552, 362}},
        {{400, 200}, {400, 200}, {}, {0, 0}},
        {{2, 3}, {1000, 600}, {}, {8, 8}},
        {{300, 200}, {1000, 600}, {}, {300, 200}},
        {{111, 111}, {978, 578}, Edges<float>::all(11), {100, 100}},
        {{452, 300}, {452, 600}, {}, {4, 300}},  // 4 px of room: the margin gives way
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::dialogs::anchored_dialog_origin(c.anchor, c.content, c.insets), c.want)
            << c.anchor.x << "," << c.anchor.y << " in " << c.content.width << "x" << c.content.height;
}

TEST(InfoCard, WaitsA150MsOnTheClockAndNeverShowsBesideADialogASearchADragOrAnInput) {
    TestApp t;
    // The test owns the clock, so time passes only through advance() and the boundary can be
    // checked to the millisecond: 149 ms is too early and 150 ms is enough.
    const TimePoint asked = t.now();
    ui::overlays::InfoCardConditions c{.wanted_since = asked};
    t.advance(149ms);
    EXPECT_FALSE(ui::overlays::info_card_may_show(c, t.now()));
    t.advance(1ms);
    EXPECT_TRUE(ui::overlays::info_card_may_show(c, t.now()));
    // A start time later than now must count as not waited long enough. A difference taken without
    // its sign would let the card through at once.
    EXPECT_FALSE(ui::overlays::info_card_may_show({.wanted_since = t.now() + 1s}, t.now()))
        << "an instant in the future";
    EXPECT_FALSE(ui::overlays::info_card_may_show({}, t.now())) << "no card wanted";

    const std::vector<std::pair<const char*, std::function<void(ui::overlays::InfoCardConditions&)>>> blockers = {
        {"dialog", [](auto& b) { b.dialog_open = true; }},
        {"search", [](auto& b) { b.searching = true; }},
        {"drag", [](auto& b) { b.dragging = true; }},
        {"text input", [](auto& b) { b.text_input_focus = true; }},
    };
    for (const auto& [name, block] : blockers) {
        // Each flag is set on a fresh copy of conditions that were just shown to allow the card,
        // so a refusal can only come from that one flag.
        ui::overlays::InfoCardConditions blocked = c;
        block(blocked);
        EXPECT_FALSE(ui::overlays::info_card_may_show(blocked, t.now())) << name;
    }
}

// ---- A main window.

class Overlays : public OverlayWindow {
protected:
    // Menus are opened through the command's own function, not by writing to the modal. That also
    // resets what belongs to the previous menu, such as its hovered state, which a later test
    // relies on.
    void show_menu(OverlayMenu menu) {
        act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
            window::commands::open_overlay_menu(win, menu, cx);
        });
    }
    // The root's corners and place, the frame's panel and the client inset.
    void expect_frame(float radius, bool client) {
        const FoundElement& root = found("quillon-window");
        ASSERT_FALSE(root.quads.empty());
        EXPECT_EQ(root.quads[0].corner_radii, scene::Corners::all(radius));
        const Edges<float> insets = ui::components::frame_insets(window().decorations());
        EXPECT_EQ(root.bounds.origin, (Point<float>{insets.left, insets.top}));
        EXPECT_EQ(find("window-panel") != nullptr, client);
        // The client inset isn't the layout inset: it stays 10 for every client frame, even a
        // tiled one whose left and top layout insets are 0.
        EXPECT_EQ(window().client_inset(), client ? 10 : 0);
    }

    std::uint32_t first_quad_order(const ElementId& id) {
        const FoundElement& f = found(id);
        // A missing quad throws instead of returning 0, since an order of 0 would slip through
        // comparisons such as "above the root".
        if (f.quads.empty()) throw std::runtime_error("nothing painted for " + id.name);
        return f.quads.front().order;
    }
};

// ---- The popup menu.

TEST_F(Overlays, TheMenuAndItsDismissLayerLieAboveThePanesAndBlockWhatIsBelow) {
    ASSERT_TRUE(start());
    std::vector<Item> rows = entries(3);
    // The anchor is 10 px from the bottom right corner of the 1100 by 720 window, so the menu is
    // pushed back on both axes. Its top lands at 720 - 100 - 8 = 612.
    show_menu(menu_at(rows, {1090, 710}));
    const float width = window::commands::context_menu_width(rows);
    const FoundElement& box = found("context-menu");
    EXPECT_EQ(box.bounds, (Bounds<float>{{1100 - width - 8, 720 - 100 - 8}, {width, 100}}));
    EXPECT_EQ(found("menu-dismiss").bounds, (Bounds<float>{{0, 0}, {1100, 720}}));

    // Over the menu its row is hit first and nothing below the menu is; beside it the
    // dismiss layer takes the press and keeps it from the panes.
    EXPECT_EQ(topmost_owner(middle(found(ElementId("menu-row", 1)).bounds)), found(ElementId("menu-row", 1)).global_id);
    EXPECT_TRUE(hits_stop_at(middle(box.bounds), "context-menu"));
    EXPECT_TRUE(hits_stop_at({100, 100}, "menu-dismiss"));
    EXPECT_EQ(topmost_owner({100, 100}), found("menu-dismiss").global_id);
    // Being on top isn't enough for the dismiss layer: it also has to stop the hit test, otherwise
    // the root below would still react to the same press.
    EXPECT_FALSE(hits_reach({100, 100}, "quillon-window"));
    EXPECT_GT(first_quad_order("context-menu"), first_quad_order("quillon-window"));

    // The palette takes the slot: the menu's layers go with the menu.
    act([](QuillonWindow& win, Window&, auto&) { *win.modal = window::CommandPalette{}; });
    EXPECT_EQ(find("menu-dismiss"), nullptr);
    EXPECT_EQ(find("context-menu"), nullptr);
    EXPECT_EQ(find("dialog-dim"), nullptr);
}

TEST_F(Overlays, ALeftOrRightPressBesideTheMenuClosesItWithoutMovingTheFocusAndAMiddlePressDoesNot) {
    ASSERT_TRUE(start());
    struct Case {
        MouseButton button;
        bool closes;
    };
    for (const Case& c :
         {Case{MouseButton::Left, true}, Case{MouseButton::Right, true}, Case{MouseButton::Middle, false}}) {
        SCOPED_TRACE(static_cast<int>(c.button));
        show_menu(menu_at(entries(3), {40, 50}));
        // The focus is put on the search input first, so that a press which wrongly moved it to
        // the window would show up in the comparison below.
        ui::components::focus_search_input(window(), w().search_field->input);
        t.run_until_parked();
        const std::optional<FocusId> focused = window().focused();
        // The checks come between press and release because the press alone has to close the menu.
        press({600, 500}, c.button);
        EXPECT_EQ(w().modal->holds_menu(), !c.closes);
        EXPECT_EQ(window().focused(), focused);
        release({600, 500}, c.button);
        // The middle press leaves its menu open, so the slot is emptied before the next case opens
        // another.
        act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    }
}

TEST_F(Overlays, ARowClickOpensItsSubmenuOnceOrRunsItsEntryAndRedrawsEitherWay) {
    ASSERT_TRUE(start());
    show_menu(
        menu_at({Item::entry("File", window::commands::command_call("app_menu", window::commands::payload::Choice{0})),
                 Item::entry("Size", window::commands::command_call("sort_by", window::commands::payload::Choice{1}))},
                {40, 50}));
    const Point<float> file = middle(found(ElementId("menu-row", 0)).bounds);
    EXPECT_TRUE(click(file));
    ASSERT_NE(w().modal->get<OverlayMenu>(), nullptr);
    // The address of the child is kept to show that a second click on the same row leaves this
    // very submenu in place and doesn't build a new one.
    const OverlayMenu* submenu = w().modal->get<OverlayMenu>()->child();
    ASSERT_NE(submenu, nullptr);
    ASSERT_NE(find("context-submenu"), nullptr);
    EXPECT_TRUE(click(file));
    EXPECT_EQ(w().modal->get<OverlayMenu>()->child(), submenu) << "an open submenu stays as it is";

    // A row without a submenu runs its command, here sorting with choice 1, and the menu goes
    // first or along with it: the slot is empty and the dismiss layer is no longer drawn
    // afterwards.
    EXPECT_TRUE(click(middle(found(ElementId("menu-row", 1)).bounds)));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().view_options.sort_key, static_cast<SortKey>(1));
    EXPECT_EQ(find("menu-dismiss"), nullptr);
}

TEST_F(Overlays, TheMenuCountsAsHoveredFromItsBoxIntoItsSubmenuAndANewMenuStartsUnhovered) {
    ASSERT_TRUE(start());
    show_menu(with_submenu(menu_at(entries(3), {40, 50}), 0, entries(3)));
    t.run_until_parked();
    // Both points are read before any move, while the submenu is open. Hovering rows can change
    // which submenu is open, so reading them in the loop could look for a box that is gone.
    const Point<float> in_menu = middle(found(ElementId("menu-row", 2)).bounds);
    const Point<float> in_submenu = middle(found("context-submenu").bounds);
    struct Step {
        const char* name;
        Point<float> at;
        bool hovered;
    };
    // The order matters, as each step starts where the last one ended. Going from the menu into
    // its submenu must not count as leaving, and the last step enters the submenu without touching
    // the menu first.
    for (const Step& step : {Step{"into the menu", in_menu, true}, Step{"on into its submenu", in_submenu, true},
                             Step{"back into the menu", in_menu, true}, Step{"out of both", {700, 500}, false},
                             Step{"straight into the submenu", in_submenu, true}}) {
        SCOPED_TRACE(step.name);
        move(step.at);
        t.run_until_parked();
        EXPECT_EQ(w().chrome->menu.hovered, step.hovered);
    }
    // The pointer is still at the middle of the old submenu, y 100, which is above the new menu
    // starting at y 300. A hovered flag left over from the old menu would therefore be wrong.
    show_menu(menu_at(entries(3), {400, 300}));
    EXPECT_FALSE(w().chrome->menu.hovered);
}

TEST_F(Overlays, TheSubmenusTopRowIsLevelWithItsRowAndOpensLeftNearTheRightEdge) {
    ASSERT_TRUE(start(false, {800, 600}));
    // Thirty rows want 910 px in a 600 px window, so the menu can scroll. Row 12 lies 360 px down,
    // or 330 px after scrolling one row. A submenu of 100 px fits below either place, so the
    // bottom edge never shifts it and the tops must match exactly.
    for (const float offset : {0.0f, 30.0f}) {
        SCOPED_TRACE(offset);
        OverlayMenu menu = with_submenu(menu_at(entries(30), {700, 0}), 12, entries(3));
        menu.scroll_handle.state().offset = offset;
        show_menu(std::move(menu));
        const FoundElement& main_box = found("context-menu");
        const FoundElement& sub_box = found("context-submenu");
        EXPECT_LT(sub_box.bounds.origin.x, main_box.bounds.origin.x) << "opened on the left";
        // The submenu's right edge runs 4 px into the menu, the mirror image of the overlap when
        // it opens on the right.
        EXPECT_EQ(sub_box.bounds.origin.x + sub_box.bounds.size.width - 4, main_box.bounds.origin.x);
        // This compares rows as drawn, not the computed boxes. It also covers the padding above
        // the first row, which both boxes must share for the tops to agree.
        EXPECT_EQ(found(ElementId("submenu-row", 0)).bounds.origin.y, found(ElementId("menu-row", 12)).bounds.origin.y);
    }
}

TEST_F(Overlays, MovingTowardAHoverOpenedSubmenuKeepsItAndMovingStraightDownClosesIt) {
    ASSERT_TRUE(start());
    const std::vector<Item> rows = {
        Item::entry("File", window::commands::command_call("app_menu", window::commands::payload::Choice{0})),
        Item::entry("Copy", window::commands::command_call("paste_items")),
        Item::entry("Cut", window::commands::command_call("paste_items")),
        Item::entry("Size", window::commands::command_call("sort_by", window::commands::payload::Choice{1}))};
    auto open_by_hover = [&]() -> Bounds<float> {
        // The pointer's trace and the submenu's rectangle are kept in the window's chrome, not in
        // the menu. Clearing the modal alone would leave the trace of the first round to steer the
        // second.
        act([](QuillonWindow& win, Window&, auto&) {
            win.modal->clear();
            win.chrome->menu.last_pointer.reset();
            win.chrome->menu.submenu_bounds.reset();
        });
        show_menu(menu_at(rows, {40, 50}));
        const Bounds<float> file = found(ElementId("menu-row", 0)).bounds;
        // The two moves are 1 px apart and both stay inside the "File" row, at half of its 30 px
        // height. The submenu has to open from hovering alone, with no click.
        move({file.origin.x + 20, file.origin.y + 15});
        move({file.origin.x + 21, file.origin.y + 15});
        EXPECT_NE(find("context-submenu"), nullptr);
        return file;
    };

    // Diagonally down toward the submenu, across the two rows below.
    const Bounds<float> file = open_by_hover();
    const float sub_left = found("context-submenu").bounds.origin.x;
    const Point<float> start_at{file.origin.x + 21, file.origin.y + 15};
    // The three points cover 30, 60 and 90 % of the way to the submenu's left edge and go down 20
    // px each. Starting 15 px into row 0, that is 35, 55 and 75 px: twice over row 1, once over
    // row 2. Neither row may take the submenu away, and the pointer never quite arrives.
    for (int step = 1; step <= 3; ++step)
        move({start_at.x + (sub_left - start_at.x) * 0.3f * step, start_at.y + 20.0f * step});
    EXPECT_NE(find("context-submenu"), nullptr) << "kept while heading for it";

    // Straight down onto the next row.
    open_by_hover();
    // The second opening uses the same anchor, so start_at from the first round still fits. Going
    // down by exactly one row height without moving sideways isn't aiming at the submenu.
    move({start_at.x, start_at.y + 30});
    EXPECT_EQ(find("context-submenu"), nullptr);
    EXPECT_EQ(w().modal->get<OverlayMenu>()->child(), nullptr);
}

TEST_F(Overlays, TheAimKeepsTheSubmenuInsideItsRectangleAndItsTriangle) {
    ASSERT_TRUE(start());
    // The numbers are chosen for the aim alone and have nothing to do with where the submenu is
    // drawn. The pointer starts 100 px left of the rectangle, level with its middle.
    const Bounds<float> sub{{300, 100}, {260, 100}};
    const Point<float> from{200, 150};
    struct Case {
        const char* name;
        Point<float> to;
        bool kept;
    };
    // The rectangle includes its left and top edges but not its right and bottom ones. Lines from
    // (200, 150) to its left corners would pass x 299 at y 100.5 and 199.5. Points 14 px outside
    // them are kept and one 20.5 px outside isn't, so the triangle reaches somewhat past the
    // corners.
    const Case cases[] = {
        {"left edge", {300, 180}, true},
        {"top edge", {400, 100}, true},
        {"right edge", {560, 150}, false},
        {"bottom edge", {400, 200}, false},
        {"in the triangle 14 px above", {299, 86.5f}, true},
        {"above the triangle", {299, 80}, false},
        {"in the triangle 14 px below", {299, 213.5f}, true},
        {"straight down", {200, 180}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show_menu(with_submenu(menu_at(entries(3), {40, 50}), 0, entries(3)));
        // The hover state is written by hand and menu_aim is called directly, which makes each
        // case independent of real pointer moves and of the width of the labels.
        act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
            win.chrome->menu.submenu_grace = true;
            win.chrome->menu.pointer_in_submenu = false;
            win.chrome->menu.last_pointer = from;
            ui::menus::menu_aim(win, c.to, sub, cx);
        });
        EXPECT_EQ(w().modal->get<OverlayMenu>()->child() != nullptr, c.kept);
        // The trace and the rectangle are stored whether or not the submenu was kept, so the next
        // move is always judged from the latest point.
        EXPECT_EQ(w().chrome->menu.last_pointer, c.to);
        EXPECT_EQ(w().chrome->menu.submenu_bounds, sub);
    }
    // Without the grace of a hover-opened submenu the pointer only leaves its trace.
    show_menu(with_submenu(menu_at(entries(3), {40, 50}), 0, entries(3)));
    // This is the move that closed the submenu in the "straight down" case. Only the grace flag
    // differs, so a submenu opened by other means, such as a click, isn't lost by moving the
    // pointer.
    act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        win.chrome->menu.submenu_grace = false;
        win.chrome->menu.last_pointer = from;
        ui::menus::menu_aim(win, {200, 180}, sub, cx);
    });
    EXPECT_NE(w().modal->get<OverlayMenu>()->child(), nullptr);
}

// ---- Dialogs.

TEST_F(Overlays, TheOverlaysThatDrawThemselvesGetNoBackdrop) {
    ASSERT_TRUE(start());
    const std::vector<std::pair<const char*, std::function<void(QuillonWindow&, Window&, Ctx<QuillonWindow>&)>>> kinds =
        {
            {"palette", [](QuillonWindow& win, Window&, auto&) { *win.modal = window::CommandPalette{}; }},
            {"shortcut map", [](QuillonWindow& win, Window&, auto&) { *win.modal = window::ShortcutMap{}; }},
            {"tag picker", [](QuillonWindow& win, Window&, auto&) { *win.modal = window::TagPicker{}; }},
            {"workspace manager",
             [](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) {
                 // The manager is opened through its own function, because it needs a state of its
                 // own that a plain assignment to the modal wouldn't set up.
                 places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), std::nullopt, ui);
             }},
        };
    // Each kind replaces the one before it in the single modal slot, so nothing has to be closed
    // between the rounds.
    for (const auto& [name, open_kind] : kinds) {
        SCOPED_TRACE(name);
        act(open_kind);
        EXPECT_TRUE(w().modal->holds_dialog());
        EXPECT_EQ(find("dialog-dim"), nullptr);
    }
    // The counterpart: an ordinary dialog does get the backdrop. Without it, the null checks above
    // would also pass if the id were simply never drawn.
    act([&](QuillonWindow& win, Window&, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    EXPECT_NE(find("dialog-dim"), nullptr);
}

TEST_F(Overlays, ACentredDialogsDimTakesPressesWithoutClosingAndItsReleaseRefocusesTheWindow) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window&, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    const FoundElement& dim = found("dialog-dim");
    EXPECT_EQ(dim.bounds, (Bounds<float>{{0, 0}, {1100, 720}}));
    ASSERT_EQ(dim.quads.size(), 1u);
    // The dim is compared with a tolerance because a third has no exact floating-point value.
    EXPECT_NEAR(dim.quads[0].background.solid.a, 1.0f / 3, 1e-6);
    EXPECT_EQ(dim.quads[0].corner_radii, scene::Corners{}) << "server-side decorations round nothing";
    EXPECT_EQ(middle(found("dialog-card").bounds), middle(dim.bounds));
    EXPECT_GT(first_quad_order("dialog-dim"), first_quad_order("quillon-window"));
    EXPECT_TRUE(hits_stop_at({20, 20}, "dialog-dim"));

    // With the focus taken away first, the test can tell the two halves of the click apart: the
    // press leaves the window unfocused and the release gives the focus back. Neither closes the
    // dialog.
    window().blur();
    press({20, 20});
    EXPECT_NE(w().modal->get<window::DeleteImmediately>(), nullptr);
    EXPECT_FALSE(w().focus.is_focused(window()));
    release({20, 20});
    EXPECT_TRUE(w().focus.is_focused(window()));
    EXPECT_NE(w().modal->get<window::DeleteImmediately>(), nullptr);
}

TEST_F(Overlays, TheAnchoredNewWorkspaceDialogSitsAtItsPointAndAPressBesideItClosesIt) {
    ASSERT_TRUE(start(false, {1000, 600}));
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        *win.modal =
            window::NewWorkspace{{}, ui::components::new_text_input(cx.app()), std::nullopt, Point<float>{990, 590}};
    });
    // The anchor is 10 px from the corner, so the dialog moves back to 1000 - 440 - 8 = 552 and
    // 600 - 230 - 8 = 362, the same result as the first case of the pure placement test.
    EXPECT_EQ(found("anchored-dialog").bounds.origin, (Point<float>{552, 362}));
    const FoundElement& dim = found("dialog-dim");
    EXPECT_EQ(dim.bounds, (Bounds<float>{{0, 0}, {1000, 600}}));
    EXPECT_TRUE(dim.quads.empty()) << "transparent";

    // The search input holds the focus beforehand, so finding it on the window later proves that
    // the press moved it. Unlike the centred dialog, this one closes and refocuses on the press,
    // not on the release.
    ui::components::focus_search_input(window(), w().search_field->input);
    t.run_until_parked();
    press({100, 100});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().focus.is_focused(window()));
    release({100, 100});
    EXPECT_EQ(find("dialog-dim"), nullptr);
}

TEST_F(Overlays, DismissingADialogFocusesTheWindowAndAMenuOnlyGoes) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>&) {
        *win.modal = window::AiSheet{};
        // The dialog is dismissed while something other than the window has the focus; otherwise
        // the focus check below would hold without any work being done.
        ui::components::focus_search_input(ui, win.search_field->input);
    });
    act([](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) { ui::dialogs::dismiss_dialog(win, ui, cx); });
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().focus.is_focused(window()));

    // Escape closes a sheet the same way.
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>&) { *win.modal = window::AiSheet{}; });
    input(uikit::KeyDownEvent{"escape", {}, std::nullopt, false});
    EXPECT_TRUE(w().modal->empty());

    show_menu(menu_at(entries(2), {40, 50}));
    ui::components::focus_search_input(window(), w().search_field->input);
    t.run_until_parked();
    const std::optional<FocusId> focused = window().focused();
    // The same call on a menu empties the slot but leaves the focus on the search input, since a
    // menu doesn't take the focus in the first place.
    act([](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) { ui::dialogs::dismiss_dialog(win, ui, cx); });
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(window().focused(), focused);
}

// ---- Upkeep.

TEST_F(Overlays, InADialogOfManyInputsOnlyTheFocusedOneLooksFocusedAndALoneInputIsLeftAlone) {
    ASSERT_TRUE(start());
    std::vector<Handle<ui::components::TextInput>> inputs;
    act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        // The record is filled through a plain unique_ptr and then released into one with the
        // deleter type the modal uses. Ownership passes in that one expression, so the record is
        // freed exactly once.
        auto record = std::make_unique<files::BatchRenameState>(files::make_batch_rename_state({"/w/a", "/w/b"}, 1));
        for (std::size_t i = 0; i < files::kFieldCount; ++i) {
            inputs.push_back(ui::components::new_text_input(cx.app()));
            // The test keeps its own handles to the inputs, because the record itself belongs to
            // the modal from here on.
            record->inputs[i] = inputs.back();
        }
        *win.modal = window::BatchRename{
            std::unique_ptr<files::BatchRenameState, window::BatchRenameStateDeleter>(record.release())};
    });
    auto looks = [&] {
        std::vector<bool> out;
        for (const auto& input : inputs) out.push_back(t.app().read(input).has_focus);
        return out;
    };
    // Two rounds are needed to see the look leave one input as it reaches another. The indexes
    // require at least six fields.
    for (const std::size_t focused : {std::size_t{2}, std::size_t{5}}) {
        ui::components::focus_search_input(window(), inputs[focused]);
        t.run_until_parked();
        std::vector<bool> want(inputs.size(), false);
        want[focused] = true;
        EXPECT_EQ(looks(), want) << focused;
    }

    // One input: its look is its own business.
    Handle<ui::components::TextInput> name;
    act([&](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) {
        name = ui::components::new_text_input(cx.app());
        // The look is switched off by hand although the input gets the real focus just below. With
        // several inputs the upkeep would correct this mismatch; with one it has to leave it.
        cx.app().update(name, [](ui::components::TextInput& s, ui::components::TextInput::Cx& icx) {
            s.set_has_focus(false, icx);
        });
        *win.modal = window::NewWorkspace{{}, name, std::nullopt, std::nullopt};
        ui.focus(cx.app().read(name).focus_handle);
    });
    // An update that changes nothing, to give the upkeep another chance to interfere before the
    // look is read.
    act([](QuillonWindow&, Window&, auto&) {});
    EXPECT_FALSE(t.app().read(name).has_focus);
}

TEST_F(Overlays, AWorkspaceDeletedWhileTheManagerShowsItGivesWayToTheFirstOneLeft) {
    ASSERT_TRUE(start());
    write_file(work() / "kept.txt", "x");
    std::vector<std::uint64_t> ids;
    act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        places::WorkspaceList next;
        // Pushing returns an optional id, dereferenced here because these short, distinct names
        // are expected to be accepted. The ids are kept in list order: ids[0] is the one shown and
        // later deleted.
        for (const char* name : {"Shown", "Next", "Last"}) ids.push_back(*places::push_workspace(next, name));
        // Only kept.txt was written to disk. The other item has no file behind it, so it is the
        // one the manager must report as missing.
        next.find(ids[1])->items = {work() / "kept.txt", work() / "gone.txt"};
        places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "");
    });
    act([&](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) {
        places::open_workspace_manager(app::window::hosts::places_host(win, cx).ref(), ids[0], ui);
    });
    const places::WorkspaceManagerState* m = places::manager_state(app::window::hosts::places_host(w()).ref());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->selected, ids[0]);

    act([&](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        // The change goes through a copy of the list that is stored again, the way any other part
        // of the program would delete a workspace while the manager is open.
        places::WorkspaceList next = places::workspace_list();
        next.list.erase(next.list.begin());
        places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "");
    });
    // The state is fetched again after the update and not reused, as the old pointer may no longer
    // be the current one.
    m = places::manager_state(app::window::hosts::places_host(w()).ref());
    EXPECT_EQ(m->selected, ids[1]);
    EXPECT_EQ(t.app().read(m->name_field).text, "Next");
    // The id the check was made for changes together with the selection, while the list of missing
    // items may come later. The test therefore waits for it, for up to 30 seconds, and asks for
    // the state anew each time.
    EXPECT_EQ(m->missing_checked_for, ids[1]);
    ASSERT_TRUE(
        t.run_until([&] { return !places::manager_state(app::window::hosts::places_host(w()).ref())->missing.empty(); },
                    std::chrono::seconds(30)));
    EXPECT_EQ(places::manager_state(app::window::hosts::places_host(w()).ref())->missing,
              (std::set<stdfs::path>{work() / "gone.txt"}));

    // workspace_list() takes no window, so the list isn't tied to this one. Storing an empty list
    // keeps these workspaces from showing up in later tests.
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        places::store_workspaces(app::window::hosts::places_host(win, cx).ref(), {}, "");
    });
}

// ---- Layer order.

TEST_F(Overlays, TheTourCardRisesAboveTheShortcutMapAndOtherwiseStaysBelowTheOverlays) {
    ASSERT_TRUE(start());
    // The priorities asserted here give the order tour, menu, tour_top, info card. The tour's
    // layer changes place with the modal, so it has to be worked out for each frame rather than
    // set once when the tour starts.
    act([](QuillonWindow& win, Window&, auto&) { win.tour->guide->start(false); });
    EXPECT_EQ(ui::overlays::tour_layer_priority(w()), layer_priority::tour);
    EXPECT_LT(ui::overlays::tour_layer_priority(w()), layer_priority::menu);
    act([](QuillonWindow& win, Window&, auto&) { *win.modal = window::ShortcutMap{}; });
    EXPECT_EQ(ui::overlays::tour_layer_priority(w()), layer_priority::tour_top);
    EXPECT_GT(ui::overlays::tour_layer_priority(w()), layer_priority::menu);
    EXPECT_LT(ui::overlays::tour_layer_priority(w()), layer_priority::info_card);
    EXPECT_NE(find("tour-layer"), nullptr);
}

// ---- Corners, frame and insets.

TEST_F(Overlays, AFreeClientFrameRoundsEveryCorner) {
    ASSERT_TRUE(start(true, {600, 400}));
    expect_frame(10, true);
}

TEST_F(Overlays, AWindowSnappedToTheLeftHalfRoundsNoCorner) {
    ASSERT_TRUE(start(true, {600, 400}));
    // Tiling changes without a resize, so a frame is requested explicitly to have the new insets
    // and corners drawn. Only the right side stays free, which gives 600 - 11 = 589 px of width
    // and the full height of 400.
    t.platform().set_tiling(main_window.id(), Tiling{.top = true, .left = true, .bottom = true});
    window().request_frame();
    t.run_until_parked();
    expect_frame(0, true);
    EXPECT_EQ(found("quillon-window").bounds.size, (Size<float>{589, 400}));
}

TEST_F(Overlays, ServerSideDecorationsRoundNothingAndAddNoFrameOrInset) {
    // With no insets the root covers the whole window, and a window point and a content point are
    // the same.
    ASSERT_TRUE(start(false, {600, 400}));
    expect_frame(0, false);
    EXPECT_EQ(found("quillon-window").bounds, (Bounds<float>{{0, 0}, {600, 400}}));
}

TEST_F(Overlays, OnAClientFrameTheMenuAndTheDialogArePlacedInTheContentArea) {
    ASSERT_TRUE(start(true, {600, 400}));
    // The anchor is a window point: where it fits, the menu opens right there.
    show_menu(menu_at(entries(3), {111, 61}));
    EXPECT_EQ(found("context-menu").bounds.origin, (Point<float>{111, 61}));
    EXPECT_EQ(found("menu-dismiss").bounds, (Bounds<float>{{11, 11}, {578, 378}}));
    show_menu(menu_at(entries(3), {590, 390}));
    const float width = window::commands::context_menu_width(entries(3));
    // The 8 px margin is measured from the edge of the content, not of the window: vertically 11 +
    // 378 - 100 - 8 = 281.
    EXPECT_EQ(found("context-menu").bounds.origin, (Point<float>{11 + 578 - width - 8, 11 + 378 - 100 - 8}));

    act([&](QuillonWindow& win, Window&, auto&) { *win.modal = window::DeleteImmediately{{work() / "a.txt"}}; });
    const FoundElement& dim = found("dialog-dim");
    EXPECT_EQ(dim.bounds, (Bounds<float>{{11, 11}, {578, 378}}));
    // The dim takes on the 10 px corners of the free client frame; square ones would stick out
    // past the rounded window.
    EXPECT_EQ(dim.quads[0].corner_radii, scene::Corners::all(10));
}

}  // namespace
}  // namespace quillon::app::testing
