// The title bar of a main window on the test platform: its children by panes, settings
// page and decorations, the window drag and double press on X11 and Wayland, the window
// buttons, the toolbar's buttons and their settings, the view switch, the application
// menu and the group and sort menus, the search field and its scope menu, with
// settings.toml read back after saving clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/batch_rename.h"
#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_store.h"
#include "app/settings/theme.h"
#include "app/settings/view_texts.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/text_input.h"
#include "app/ui/title_bar/scope_menu.h"
#include "app/ui/title_bar/search_field.h"
#include "app/ui/title_bar/title_bar.h"
#include "app/ui/title_bar/toolbar.h"
#include "app/ui/title_bar/view_menus.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "listing_settled.h"
#include "title_bar_fixture.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/renderer.h"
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
namespace title_bar = ui::title_bar;
namespace stdfs = std::filesystem;

// The rule is called with plain times and points, so no window is started. The first case sits on
// both limits at once, 500 ms and 6 px on each axis, a straight-line distance of about 8.5 px. It
// still counts, so the limits are inclusive and the axes are measured separately. One more
// millisecond or pixel fails.
TEST(TitleBarDrag, ASecondPressCountsWithinHalfASecondAndSixPixels) {
    const TimePoint t0{std::chrono::seconds(100)};
    struct Case {
        const char* name;
        Duration after;
        Point<float> at;
        bool double_press;
    };
    // The last case puts the second press 50 ms before the first. A negative gap still counts as a
    // double press, so events stamped slightly out of order are not lost.
    const Case cases[] = {
        {"500 ms and 6 px", 500ms, {106, 14}, true},      {"501 ms", 501ms, {100, 20}, false},
        {"7 px across", 100ms, {107, 20}, false},         {"7 px down", 100ms, {100, 27}, false},
        {"stamped ahead of now", -50ms, {100, 20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(title_bar::is_double_press(window::TitlePress{t0, {100, 20}}, t0 + c.after, c.at), c.double_press);
    }
    // With no earlier press there is nothing to pair with, even at an identical time and place.
    EXPECT_FALSE(title_bar::is_double_press(std::nullopt, t0, {100, 20}));
}

// The empty subclass gives the tests below their suite name, while the helpers for starting,
// drawing, clicking and looking up elements come from the shared fixture.
class TitleBar : public TitleBarFixture {};

// ---- Children.

TEST_F(TitleBar, OnePaneShowsItsChildrenInOrderAndTheNewTabButtonWaitsForTheFolderTitle) {
    ASSERT_TRUE(start());
    const std::vector<const char*> in_order = {
        "title-spacer", "app-menu-holder", "back", "forward", "new-tab", "compact", "grid", "new-folder", "theme"};
    // Neighbours are compared by their left edges, and strictly, so two children drawn at the same
    // place fail as well as two in the wrong order. The message names the right-hand one of the
    // failing pair.
    for (std::size_t i = 1; i < in_order.size(); ++i)
        EXPECT_LT(found(in_order[i - 1]).bounds.origin.x, found(in_order[i]).bounds.origin.x) << in_order[i];
    // Swapping needs a second pane, and the three window buttons belong to a window that draws its
    // own frame, which this one does not.
    for (const char* absent : {"swap-panes", "minimize", "maximize", "close"})
        EXPECT_EQ(find(absent), nullptr) << absent;
    EXPECT_EQ(found("title-bar").bounds.size.height, 44);
    // Server-side decorations: the tools end 12 px (and their surface's 3 px) from the edge.
    EXPECT_EQ(right_of(found("theme").bounds), right_of(found("title-bar").bounds) - 15);

    // Invisible over the empty title, shown while the pointer is on it, clickable either way.
    const FoundElement& reveal = found("title-new-tab-reveal");
    const scene::PolychromeSprite* plus = sprite_in(found("new-tab").bounds);
    // The hidden button may be left out of the scene or painted with zero opacity, and both count
    // as invisible here. After the pointer moves onto the title, a sprite has to exist and be
    // fully opaque.
    EXPECT_TRUE(!plus || plus->opacity == 0);
    input(MouseMoveEvent{middle(reveal.bounds), std::nullopt, {}});
    plus = sprite_in(found("new-tab").bounds);
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->opacity, 1);
    // The pointer leaves the title before the click, so the hover state set up above is over. The
    // click then has to open a second tab.
    input(MouseMoveEvent{empty_bar(), std::nullopt, {}});
    click("new-tab");
    ASSERT_EQ(w().panes.front().tabs.size(), 2u);
    EXPECT_EQ(find("title-new-tab-reveal"), nullptr) << "always shown beside several tabs";
    EXPECT_NE(find("new-tab"), nullptr);

    // The settings page drops the tools that act on a folder's view, while the application menu
    // and the back button stay.
    act([](QuillonWindow& win, Window&, auto&) { win.settings_open = true; });
    for (const char* absent : {"compact", "grid", "new-folder", "theme"}) EXPECT_EQ(find(absent), nullptr) << absent;
    EXPECT_NE(find("app-menu"), nullptr);
    EXPECT_NE(find("back"), nullptr);
}

TEST_F(TitleBar, TwoPanesLeaveTheTabAreaEmptyAndSwapTheirPlaces) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window&, auto&) {
        browse::open_in_other_pane(app::window::hosts::browse_host(win).ref(), work() / "Documents" / "inner");
    });
    ASSERT_EQ(w().panes.size(), 2u);
    EXPECT_EQ(find("title-new-tab-reveal"), nullptr);
    // Tab ids tell the panes apart after the swap: the id noted at index 0 must turn up at index
    // 1. The pane count alone would look the same before and after.
    const std::uint64_t left = w().panes[0].tabs[0];
    EXPECT_EQ(found("swap-panes").accessible_name, "Swap panels");
    click("swap-panes");
    EXPECT_EQ(w().panes[1].tabs[0], left);
    EXPECT_EQ(w().echo(), "Swapped the panels");
    // A click on a bar button must not also count as a press on the bar, which would start a
    // window move.
    EXPECT_EQ(fake().moves, 0u);
}

TEST_F(TitleBar, SideBySideSplitsSeveralTabsAndMergesTwoPanes) {
    ASSERT_TRUE(start());
    EXPECT_EQ(find("side-by-side"), nullptr) << "one pane, one tab";
    // An empty optional means that the button is not offered at all, as opposed to a record with
    // its state off. One pane with one tab has nothing to split or merge.
    EXPECT_FALSE(title_bar::side_by_side_record(w()));

    act([&](QuillonWindow& win, Window&, auto&) {
        browse::open_tab_in_pane(app::window::hosts::browse_host(win).ref(), 0, work() / "Documents" / "inner");
    });
    ASSERT_EQ(w().panes.front().tabs.size(), 2u);
    std::optional<title_bar::ToolbarButton> off = title_bar::side_by_side_record(w());
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->on);
    EXPECT_EQ(off->tooltip, "Side by side — split the tabs");
    EXPECT_EQ(off->fallback, "Split");
    EXPECT_EQ(found("side-by-side").accessible_name, "Side by side");
    // Both ids are read before the click because splitting rearranges the panes. The tab on screen
    // goes to the new right pane and the other one stays on the left, so {first, shown} becomes
    // {first} and {shown}.
    const std::uint64_t first = w().panes[0].tabs[0];
    const std::uint64_t shown = w().tab.id;
    click("side-by-side");
    ASSERT_EQ(w().panes.size(), 2u);
    EXPECT_EQ(w().panes[0].tabs, std::vector<std::uint64_t>{first});
    EXPECT_EQ(w().panes[1].tabs, std::vector<std::uint64_t>{shown});
    EXPECT_EQ(fake().moves, 0u);

    std::optional<title_bar::ToolbarButton> on = title_bar::side_by_side_record(w());
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->on);
    EXPECT_EQ(on->tooltip, "One panel — merge the tabs");
    // The right pane gets a second tab, so the merge has an order to keep. The result must be the
    // left pane's tab followed by the right pane's two in their own order, three tabs altogether.
    act([&](QuillonWindow& win, Window&, auto&) {
        browse::open_tab_in_pane(app::window::hosts::browse_host(win).ref(), 1, work() / "Documents");
    });
    // This is a copy, since the click below removes the second pane and the list has to outlive
    // it.
    const std::vector<std::uint64_t> right = w().panes[1].tabs;
    click("side-by-side");
    ASSERT_EQ(w().panes.size(), 1u);
    std::vector<std::uint64_t> joined{first};
    joined.insert(joined.end(), right.begin(), right.end());
    EXPECT_EQ(w().panes[0].tabs, joined);
}

// ---- Search field.

void expect_fold_rule(QuillonWindow& win, TestPlatform& platform, WindowId id, bool wayland,
                      const std::function<void()>& draw,
                      const std::function<const FoundElement*(const ElementId&)>& find) {
    struct Case {
        const char* name;
        Tiling tiling;
        float viewport;
        bool narrow;
    };
    // The limit is a counted width of 900 px, which is itself still wide. With its own frame a
    // window loses 22 px to the untiled left and right edges, so 922 counts 900 and 921 counts
    // 899. Tiled on both sides, 905 stays 905 and the field stays open; taking off 22 px would
    // give 883 and fold it.
    const std::vector<Case> cases =
        wayland ? std::vector<Case>{{"922 counts 900", {}, 922, false},
                                    {"921 counts 899", {}, 921, true},
                                    {"tiled both sides", Tiling{.left = true, .right = true}, 905, false}}
                : std::vector<Case>{{"899", {}, 899, true}, {"900", {}, 900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tiling and size are both in place before the draw, because the fold is decided from the
        // two together and a frame drawn in between would mix one case with the next.
        platform.set_tiling(id, c.tiling);
        platform.resize(id, {c.viewport, 700}, 1);
        draw();
        // The recorded flag and the drawn elements must agree: a narrow bar has the folded button
        // and its holder and lacks the full field, and a wide bar is the reverse.
        EXPECT_EQ(win.chrome->title_bar.narrow, c.narrow);
        EXPECT_EQ(find("search-folded") != nullptr, c.narrow);
        EXPECT_EQ(find("search-folded-holder") != nullptr, c.narrow);
        // The field's id carries the count of width changes so far, so it has to be built from the
        // current count. An id with an old count would find nothing and look like a folded field.
        EXPECT_EQ(find(ElementId("search-width", win.chrome->title_bar.search_width_toggles)) == nullptr, c.narrow);
    }
}

TEST_F(TitleBar, TheSearchFieldFoldsBelowNineHundredPixelsWhileEmptyAndIdle) {
    ASSERT_TRUE(start());
    expect_fold_rule(
        w(), t.platform(), id(), false, [&] { draw(); }, [&](const ElementId& el) { return find(el); });
    // Text left in the input keeps it open while idle.
    t.platform().resize(id(), {800, 700}, 1);
    // The text is put straight into the input, leaving the field inactive and the tab's query
    // alone. At 800 px an empty idle field would fold, so the text by itself must be what keeps it
    // open.
    act([&](QuillonWindow& win, Window&, auto& cx) {
        cx.app().update(win.search_field->input, [](ui::components::TextInput& in, auto&) { in.text = "a"; });
    });
    EXPECT_EQ(find("search-folded"), nullptr);
    EXPECT_FALSE(w().search_field->active);
}

TEST_F(TitleBar, WithItsOwnFrameTheFoldRuleCountsTheUntiledEdges) {
    ASSERT_TRUE(start(true));
    expect_fold_rule(
        w(), t.platform(), id(), true, [&] { draw(); }, [&](const ElementId& el) { return find(el); });
}

TEST_F(TitleBar, TheSearchBoxTextsFollowTheFolderAndTheFoldedTooltipTheBinding) {
    ASSERT_TRUE(start());
    EXPECT_EQ(title_bar::search_placeholder(w()), "Search in Documents");
    EXPECT_EQ(found("search-hint").bounds.size.width > 0, true);
    EXPECT_EQ(title_bar::folded_search_tooltip(w()), "Search Ctrl+F");
    // The folder is assigned directly, with no navigation, since the placeholder is worked out
    // from the tab's current folder. The root has no last path component to show, so the whole
    // path "/" stands in for it.
    act([](QuillonWindow& win, Window&, auto&) { win.tab.folder = "/"; });
    EXPECT_EQ(title_bar::search_placeholder(w()), "Search in /");
    // The expected text is built with the same label function that turns a binding into readable
    // keys, so the test follows the binding instead of a fixed spelling.
    act([](QuillonWindow& win, Window&, auto&) { win.bindings.action_map["search"] = {"ctrl-k"}; });
    EXPECT_EQ(title_bar::folded_search_tooltip(w()), "Search " + settings::keystroke_label("ctrl-k"));
    // With no key bound the tooltip is still given, and it keeps the space after the word.
    act([](QuillonWindow& win, Window&, auto&) { win.bindings.action_map["search"].clear(); });
    EXPECT_EQ(title_bar::folded_search_tooltip(w()), "Search ");
}

TEST_F(TitleBar, AnArabicPlaceholderIsDrawnInVazirmatn) {
    ASSERT_TRUE(start());
    // The test text system notes the font family for each string it is given, keyed by the whole
    // string. Looking up the placeholder therefore checks both that this exact text was laid out
    // and which family was chosen for it.
    EXPECT_EQ(text->family_of["Search in Documents"], "Inter");
    const stdfs::path arabic = work() / "مستندات";
    // The Latin words "Search in" share the string with the Arabic folder name, and the whole
    // string must be set in the Arabic family.
    act([&](QuillonWindow& win, Window&, auto&) { win.tab.folder = arabic; });
    EXPECT_EQ(title_bar::search_placeholder(w()), "Search in مستندات");
    EXPECT_EQ(text->family_of["Search in مستندات"], "Vazirmatn");
}

TEST_F(TitleBar, TheFoldedButtonOpensTheFieldAsItsKeyDoesAndReadsSearchWithoutItsIcon) {
    ASSERT_TRUE(start());
    t.platform().resize(id(), {800, 700}, 1);
    draw();
    ASSERT_NE(find("search-folded"), nullptr);
    EXPECT_EQ(found("search-folded").accessible_name, "Search");
    // Keys are whole strings, so the placeholder "Search in Documents" from the wider first frame
    // does not match "Search". The bare word must be absent until the icons are cleared and the
    // button falls back to text.
    EXPECT_FALSE(text->family_of.contains("Search")) << "the icon is drawn";
    act([](QuillonWindow& win, Window&, auto&) { win.chrome->icons.clear(); });
    EXPECT_TRUE(text->family_of.contains("Search"));

    // The window is still 800 px wide, below the fold limit. The full field and its scope chip
    // must appear because the field is now active, not because there is room.
    click("search-folded");
    EXPECT_TRUE(w().search_field->active);
    // Being active is not enough: the input must hold the keyboard focus as well, or typing after
    // the click would go elsewhere.
    EXPECT_TRUE(t.app().read(w().search_field->input).focus_handle.is_focused(window()));
    EXPECT_EQ(find("search-folded"), nullptr);
    EXPECT_NE(find(ElementId("search-width", w().chrome->title_bar.search_width_toggles)), nullptr);
    EXPECT_NE(find("search-scope"), nullptr);
    EXPECT_EQ(fake().moves, 0u);
}

TEST_F(TitleBar, OpeningTheSearchBoxGrowsItAndAPressOutsideClosesIt) {
    ASSERT_TRUE(start());
    // Wide enough that the open box and its chip leave some of the bar empty.
    t.platform().resize(id(), {1400, 700}, 1);
    draw();
    EXPECT_EQ(box_width(), 240) << "no movement before any change";
    // The id is built afresh from the toggle count, which goes up when the box changes width.
    // Opening and closing bring it to the 2 checked at the end.
    click(ElementId("search-width", w().chrome->title_bar.search_width_toggles));
    EXPECT_TRUE(w().search_field->active);
    EXPECT_EQ(fake().moves, 0u);
    EXPECT_EQ(find("search-hint"), nullptr);
    // Right after the click the box is still on its way to 320 px, so a smaller width shows that
    // it grows instead of jumping. Once the test clock moves on by 200 ms the final width must be
    // exact.
    EXPECT_LT(box_width(), 320);
    t.advance(200ms);
    draw();
    EXPECT_EQ(box_width(), 320);

    press(empty_bar());
    release(empty_bar());
    EXPECT_FALSE(w().search_field->active);
    // Closing is animated too: the field is already inactive while the box is still wider than its
    // resting 240 px.
    EXPECT_GT(box_width(), 240);
    t.advance(200ms);
    draw();
    EXPECT_EQ(box_width(), 240);
    EXPECT_EQ(w().chrome->title_bar.search_width_toggles, 2u);
}

// ---- Scope chip and menu.

TEST_F(TitleBar, TheScopeChipShowsWhileTheFieldIsOpenOrHoldsAQueryNotTypedIntoTheList) {
    ASSERT_TRUE(start());
    EXPECT_EQ(find("search-scope"), nullptr) << "idle and empty";
    click(ElementId("search-width", w().chrome->title_bar.search_width_toggles));
    ASSERT_NE(find("search-scope"), nullptr) << "open, nothing typed yet";
    EXPECT_EQ(found("search-scope").accessible_name, "Where to search: This folder and subfolders");

    // The field is made inactive and given a query at the same time, which separates the two
    // reasons for showing the chip. It was open and empty before, and now it is idle with a query.
    act([](QuillonWindow& win, Window&, auto&) {
        win.search_field->active = false;
        win.tab.query = "a";
    });
    EXPECT_NE(find("search-scope"), nullptr) << "a query of the field";
    act([](QuillonWindow& win, Window&, auto&) { win.tab.query_typed_in_list = true; });
    EXPECT_EQ(find("search-scope"), nullptr) << "typed into the list";
}

TEST_F(TitleBar, TheScopeMenuAndChipFollowTheScopeSearchesReallyUse) {
    ASSERT_TRUE(start());
    const stdfs::path documents = work() / "Documents";
    struct Case {
        const char* name;
        settings::SearchScope setting;
        std::vector<places::storage::ConnectedStorage> storage;
        bool typed_in_list;
        std::vector<bool> checked;  // the three scopes
        std::vector<bool> enabled;  // the three scopes and the refresh
        const char* chip;           // its label; none while it is hidden
        const char* chip_name;
    };
    // A folder inside connected storage narrows the search to that folder, whatever the setting
    // says. Storage lying below the current folder does not, and neither does "Docu" beside
    // "Documents": the name is a prefix of the text but not a parent path. Typing into the list
    // also narrows the search, yet leaves the wider scopes selectable and disables just the
    // refresh.
    const Case cases[] = {
        {"subfolders outside storage",
         settings::SearchScope::subfolders,
         {},
         false,
         {false, true, false},
         {true, true, true, true},
         "+ subfolders",
         "Where to search: This folder and subfolders"},
        {"home inside storage",
         settings::SearchScope::home,
         {{"phone", documents}},
         false,
         {true, false, false},
         {true, false, false, false},
         "This folder",
         "Where to search: This folder"},
        {"home above a storage folder",
         settings::SearchScope::home,
         {{"phone", documents / "inner"}},
         false,
         {false, false, true},
         {true, true, true, true},
         "Home",
         "Where to search: Home"},
        {"home, storage named alike",
         settings::SearchScope::home,
         {{"phone", work() / "Docu"}},
         false,
         {false, false, true},
         {true, true, true, true},
         "Home",
         "Where to search: Home"},
        {"home while typing into the list",
         settings::SearchScope::home,
         {},
         true,
         {true, false, false},
         {true, true, true, false},
         nullptr,
         nullptr},
    };
    // Positions matter below: row 0 is a heading, rows 1 to 3 are the scopes, row 4 is the
    // separator and row 5 is the refresh.
    const std::vector<std::string> six = {"# Search in", "This folder", "This folder and subfolders",
                                          "Home",        "-",           "Refresh index"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field that affects the scope is set again for each case, so nothing carries over.
        // The field is active unless the query was typed into the list, matching the two ways a
        // query can arise.
        act([&](QuillonWindow& win, Window&, auto&) {
            win.settings.search_scope = c.setting;
            win.places->storage.connected = c.storage;
            win.tab.query = "a";
            win.tab.query_typed_in_list = c.typed_in_list;
            win.search_field->active = !c.typed_in_list;
        });
        const std::vector<Item> rows = title_bar::search_scope_items(w());
        std::vector<std::string> expected = six;
        // The note about storage belongs to the case where this folder is checked and the
        // subfolders row is disabled. Typing into the list checks this folder too but leaves the
        // subfolders row enabled, so it gets no note.
        if (c.checked[0] && !c.enabled[1]) expected.push_back("# Connected storage is searched in this folder only");
        EXPECT_EQ(labels(rows), expected);
        EXPECT_EQ((std::vector<bool>{rows[1].checked, rows[2].checked, rows[3].checked}), c.checked);
        EXPECT_EQ((std::vector<bool>{rows[1].enabled, rows[2].enabled, rows[3].enabled, rows[5].enabled}), c.enabled);
        EXPECT_FALSE(rows[5].checked);
        // The payload is the scope's number, one less than its row because of the heading: row 2
        // sends 1, for the folder and its subfolders.
        for (std::uint8_t scope = 0; scope < 3; ++scope)
            EXPECT_TRUE(rows[1 + scope].command == window::commands::CommandCall(window::commands::command_call(
                                                       "set_search_scope", window::commands::payload::Choice{scope})));
        EXPECT_TRUE(rows[5].command == window::commands::CommandCall(window::commands::command_call("rerun_search")));

        // With no chip expected the case ends here, so the comparison with the effective scope
        // further down does not run for a query typed into the list.
        if (!c.chip) {
            EXPECT_EQ(find("search-scope"), nullptr);
            continue;
        }
        ASSERT_NE(find("search-scope"), nullptr);
        EXPECT_EQ(found("search-scope").accessible_name, c.chip_name);
        EXPECT_TRUE(text->family_of.contains(c.chip));
        // The position of the checked entry is turned back into a scope: {false, false, true}
        // gives 2, which is home. The menu's check mark and the scope used for searching must
        // therefore agree.
        EXPECT_EQ(title_bar::effective_search_scope(w()),
                  static_cast<settings::SearchScope>(std::ranges::find(c.checked, true) - c.checked.begin()));
    }
}

TEST_F(TitleBar, ChoosingTheCurrentScopeAgainSavesItEchoesItAndSearchesAgain) {
    ASSERT_TRUE(start());
    // The query goes in through the search host, as an edit of the field would, instead of being
    // written to the tab. That gives the later choice a search to run again.
    act([](QuillonWindow& win, Window&, auto&) {
        app::window::hosts::WindowSearchHost host(win);
        search::search_field_changed(host, "a");
    });
    ASSERT_EQ(w().settings.search_scope, settings::SearchScope::subfolders);

    // The menu takes the place of another popup, and opens where the chip was clicked.
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        // A sort menu is open at another point first, so the rows and the anchor checked below can
        // come only from the scope menu that replaced it.
        title_bar::open_view_menu(win, title_bar::sort_by_items(win), {500, 30}, cx);
    });
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) { title_bar::search_scope_menu(win, {600, 40}, cx); });
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(labels(menu()->items), labels(title_bar::search_scope_items(w())));
    EXPECT_EQ(menu()->anchor, (Point<float>{600, 40}));
    // The open menu is cleared so that the next menu found is the one opened by the click on the
    // chip.
    act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });

    const Point<float> chip = centre("search-scope");
    click(chip);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->anchor, chip);
    EXPECT_EQ(menu()->items.size(), 6u);
    // The chosen scope equals the current one, so the old file would already hold the expected
    // value. Removing it means that the value read back comes from a new save.
    stdfs::remove(settings_file());
    // The generation number rises when a search is started again. It is compared as greater, not
    // as exactly one more, so the test does not depend on how many steps a restart takes.
    const std::uint64_t searches = w().tab.search.generation->load();
    click(ElementId("menu-row", 2));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(saved().search_scope, settings::SearchScope::subfolders);
    EXPECT_EQ(w().echo(), "Searching this folder and everything inside it");
    EXPECT_GT(w().tab.search.generation->load(), searches);
}

TEST_F(TitleBar, OwnDecorationsGiveTheWindowButtonsWhichFollowMaximizeAndTiling) {
    ASSERT_TRUE(start(true));
    const Bounds<float> bar = found("title-bar").bounds;
    EXPECT_EQ(right_of(found("close").bounds), right_of(bar)) << "no right padding";
    EXPECT_EQ(found("close").bounds.size, (Size<float>{46, 44}));
    EXPECT_NE(find("maximize-glyph"), nullptr);

    // The close button's top-right corner follows the window's own corner.
    auto close_radius = [&] {
        // The pointer has to rest on the button for its background to be drawn, and the corner is
        // read from that background. Without one the helper returns -1, which equals neither 10
        // nor 0, so a missing fill fails instead of passing as a square corner.
        input(MouseMoveEvent{centre("close"), std::nullopt, {}});
        const FoundElement& close = found("close");
        return close.quads.empty() ? -1.0f : close.quads.front().corner_radii.top_right;
    };
    EXPECT_EQ(close_radius(), 10);
    // Each value replaces the previous tiling, so the right edge and the top edge are tried on
    // their own. Either one touching the screen's edge or another window is enough to square the
    // corner.
    for (const Tiling tiling : {Tiling{.right = true}, Tiling{.top = true}}) {
        t.platform().set_tiling(id(), tiling);
        draw();
        EXPECT_EQ(close_radius(), 0);
    }

    // The glyph and the window state must change together, and the same button undoes its own
    // action. The element id stays "maximize" while the window is maximized.
    click("maximize");
    EXPECT_TRUE(fake().maximized);
    EXPECT_NE(find("restore-glyph"), nullptr);
    EXPECT_EQ(find("maximize-glyph"), nullptr);
    click("maximize");
    EXPECT_FALSE(fake().maximized);
    click("minimize");
    EXPECT_TRUE(fake().minimized);
}

TEST_F(TitleBar, TheCloseButtonSavesTheSessionAndClosesTheWindow) {
    ASSERT_TRUE(start(true));
    // Any session file written earlier is removed, so its presence afterwards proves that closing
    // wrote it.
    stdfs::remove(session_file());
    const Point<float> at = centre("close");
    // The events go straight to the platform. The window is gone once the release has been
    // handled, so nothing after this point draws it or looks up its elements, and the check counts
    // the main windows instead.
    t.platform().input(id(), MouseDownEvent{MouseButton::Left, at, {}, 1});
    t.platform().input(id(), MouseUpEvent{MouseButton::Left, at, {}, 1});
    t.run_until_parked();
    EXPECT_TRUE(stdfs::exists(session_file()));
    EXPECT_EQ(main_window_count(), 0u);
}

// ---- Moving the window.

TEST_F(TitleBar, OnX11TheEmptyBarMovesTheWindowPastFourPixelsAndNeverFromAButton) {
    ASSERT_TRUE(start());
    const Point<float> at = empty_bar();
    press(at);
    // Three pixels are too few to start a move. The next point is 3 across and 4 down, a
    // straight-line distance of 5 px, and hands the window over exactly once.
    drag_to({at.x + 3, at.y});
    EXPECT_EQ(fake().moves, 0u);
    drag_to({at.x + 3, at.y + 4});
    EXPECT_EQ(fake().moves, 1u);
    release({at.x + 3, at.y + 4});

    // A move seen without the button held (it came up elsewhere) ends the press.
    press(at);
    // This move reports no pressed button, so the press is dropped. The later drag of 10 px would
    // otherwise be far enough, and the count must stay at 1.
    input(MouseMoveEvent{{at.x + 1, at.y}, std::nullopt, {}});
    drag_to({at.x + 10, at.y});
    EXPECT_EQ(fake().moves, 1u);
    release({at.x + 10, at.y});

    for (const char* button : {"app-menu", "back", "theme", "grid"}) {
        SCOPED_TRACE(button);
        const Point<float> p = centre(button);
        press(p);
        drag_to({p.x + 10, p.y + 10});
        release({p.x + 10, p.y + 10});
        // A popup that one of the releases may have opened is cleared, so that it cannot take the
        // press meant for the next button.
        act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    }
    EXPECT_EQ(fake().moves, 1u);
}

TEST_F(TitleBar, OnX11APressOnTheBarEndsAtAReleasePastTheWindowsEdgeAndMovesOnceItLeftTheBar) {
    ASSERT_TRUE(start());
    const Point<float> at = empty_bar();
    press(at);
    // The release lands 50 px above the window, outside the bar's own area. If the bar missed it,
    // the press would stay armed and the following move would drag the window.
    release({at.x, -50});
    drag_to({at.x + 10, at.y});
    EXPECT_EQ(fake().moves, 0u) << "the release outside the window disarmed the press";
    release({at.x + 10, at.y});

    press(at);
    // The pointer jumps 300 px down, well below the 44 px bar, with no step in between. Moves have
    // to be followed outside the bar for the drag to start.
    drag_to({at.x, at.y + 300});
    EXPECT_EQ(fake().moves, 1u) << "a fast move off the bar still moves the window";
    release({at.x, at.y + 300});
}

TEST_F(TitleBar, OnX11TwoPressesWithinHalfASecondAndSixPixelsZoomOnTheSecondRelease) {
    ASSERT_TRUE(start());
    const Point<float> at = empty_bar();
    struct Case {
        const char* name;
        Duration gap;
        Point<float> offset;
        bool zooms;
    };
    const Case cases[] = {
        {"500 ms, 6 px", 500ms, {6, -6}, true},
        {"501 ms", 501ms, {0, 0}, false},
        {"7 px", 100ms, {7, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two seconds pass before each case, so its first press cannot pair with the last press of
        // the case before. The gap is then the only time between the two presses being tested.
        t.advance(2s);
        click(at);
        t.advance(c.gap);
        const Point<float> second{at.x + c.offset.x, at.y + c.offset.y};
        press(second);
        EXPECT_FALSE(fake().maximized) << "zooms on the release";
        release(second);
        EXPECT_EQ(fake().maximized, c.zooms);
        // A zoomed window is put back, because the next case expects to start unmaximized and the
        // bar has to be drawn again at its normal size.
        if (fake().maximized) t.platform().set_state(id(), WindowOptions::State::Windowed);
        draw();
    }

    // Three quick presses zoom once.
    t.advance(2s);
    // The presses fall at 0, 100 and 200 ms. The second pairs with the first and zooms. If the
    // third paired with the second it would zoom again and restore the window, so a used pair must
    // not start another.
    for (int i = 0; i < 3; ++i) {
        click(at);
        t.advance(100ms);
    }
    EXPECT_TRUE(fake().maximized);
    t.platform().set_state(id(), WindowOptions::State::Windowed);
    draw();

    // Presses on a button never count, nor leave a double press for its click.
    t.advance(2s);
    // The two clicks are close enough in time and place to count on the bar itself, but they land
    // on a button.
    click("theme");
    t.advance(100ms);
    click("theme");
    EXPECT_FALSE(fake().maximized);
    click(at);
    t.advance(100ms);
    // This second press completes a double press that is waiting for its release. The drag gives
    // the pointer away and no release arrives, so the release of the click on the back button must
    // not be taken for it.
    press(at);
    drag_to({at.x + 20, at.y});  // the window manager takes the pointer: no click follows
    click("back");
    EXPECT_FALSE(fake().maximized);
}

TEST_F(TitleBar, OnWaylandTheBarIsTheWindowSystemsDragFieldAndItsDoublePressZooms) {
    ASSERT_TRUE(start(true));
    EXPECT_EQ(t.platform().hit_test(id(), empty_bar()), WindowHit::Draggable);
    // The controls must be cut out of the drag area. If one answered as draggable, the window
    // system would take its press for moving the window and the button would get no click.
    for (const char* control : {"app-menu", "back", "new-tab", "details", "sort", "theme", "minimize", "close"})
        EXPECT_EQ(t.platform().hit_test(id(), centre(control)), WindowHit::Normal) << control;
    // The click goes in through the platform's own path for a drag area, since the window does not
    // get ordinary button events there. A single one leaves the window as it is, and the second,
    // 200 ms later, zooms it.
    t.platform().system_click(id(), empty_bar());
    t.run_until_parked();
    EXPECT_FALSE(fake().maximized);
    t.advance(200ms);
    t.platform().system_click(id(), empty_bar());
    t.run_until_parked();
    EXPECT_TRUE(fake().maximized);
}

// ---- The toolbar.

TEST_F(TitleBar, TheStateButtonsShowTheViewOptions) {
    ASSERT_TRUE(start());
    struct Case {
        const char* name;
        settings::ViewOptions options;
        std::string group;
        bool group_on;
        std::string sort;
        bool sort_on;
    };
    // Each variation starts from the default view and departs from it in the sorting, the grouping
    // or the folder order, so a changed button can be traced to that one departure.
    settings::ViewOptions size_down = settings::kDefaultView;
    size_down.sort_key = SortKey::size;
    size_down.descending = true;
    settings::ViewOptions ungrouped = settings::kDefaultView;
    ungrouped.group_mode = GroupMode::none;
    settings::ViewOptions mixed = settings::kDefaultView;
    mixed.folders_first = false;
    // The two buttons use different rules. Group is on while there is any grouping, the default
    // included. Sort is on when the sorting departs from the default, which also covers folders
    // mixed among files, although its text still reads "Name, A to Z".
    const Case cases[] = {
        {"default", settings::kDefaultView, "Group: Category", true, "Sort: Name, A to Z", false},
        {"size, largest first", size_down, "Group: Category", true, "Sort: Size, largest first", true},
        {"no groups", ungrouped, "Group: None", false, "Sort: Name, A to Z", false},
        {"folders among files", mixed, "Group: Category", true, "Sort: Name, A to Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        act([&](QuillonWindow& win, Window&, auto&) { win.view_options = c.options; });
        // Records are read by position: back, forward, new folder, group, sort, hidden items and
        // theme, from 0 to 6. A button added in between shifts the indices used in these tests.
        const auto records = title_bar::toolbar_buttons(w());
        EXPECT_EQ(records[3].tooltip, c.group);
        EXPECT_EQ(records[3].label, c.group);
        EXPECT_EQ(records[3].on, c.group_on);
        EXPECT_EQ(records[4].tooltip, c.sort);
        EXPECT_EQ(records[4].on, c.sort_on);
        EXPECT_EQ(records[4].icon,
                  ui::components::themed_icon(w().chrome->icons, w().theme, fs::Icon::SortAscending, c.sort_on));
        EXPECT_EQ(found("sort").accessible_name, c.sort);
    }
    const auto records = title_bar::toolbar_buttons(w());
    EXPECT_EQ(records[5].tooltip, "Hidden items: hidden");
    EXPECT_FALSE(records[5].on);
    EXPECT_EQ(records[5].icon, ui::components::themed_icon(w().chrome->icons, w().theme, fs::Icon::EyeSlash, false));
    EXPECT_EQ(records[6].icon, ui::components::themed_icon(w().chrome->icons, w().theme, fs::Icon::Moon, false));
    // Two missing icons would compare equal above, so this confirms that there is a real picture
    // behind the comparison.
    ASSERT_NE(records[6].icon, nullptr);
}

TEST_F(TitleBar, WithoutPreparedIconsEveryButtonShowsItsFallback) {
    ASSERT_TRUE(start());
    // Clearing the prepared icons leaves the buttons without pictures, and each record must then
    // carry a text to show in its place.
    act([](QuillonWindow& win, Window&, auto&) { win.chrome->icons.clear(); });
    std::vector<std::string> fallbacks;
    for (const auto& record : title_bar::toolbar_buttons(w())) {
        EXPECT_EQ(record.icon, nullptr);
        fallbacks.push_back(record.fallback);
    }
    EXPECT_EQ(fallbacks, (std::vector<std::string>{"←", "→", "+", "G", "S", "•", "Change theme"}));
    fallbacks.clear();
    for (const auto& record : title_bar::view_mode_buttons(w())) fallbacks.push_back(record.fallback);
    EXPECT_EQ(fallbacks, (std::vector<std::string>{"C", "D", "P", "G"}));
    EXPECT_EQ(found("app-menu").accessible_name, "Menu");
}

TEST_F(TitleBar, HiddenItemsCycleOnClicksEachSavedAndARightPressOpensTheirMenu) {
    ASSERT_TRUE(start());
    struct Step {
        settings::HiddenMode mode;
        fs::Icon icon;
        bool on;
    };
    // The window starts with hidden items hidden, so three clicks go through show and only and
    // return to hide. The button counts as on in the two modes that differ from plain hiding.
    const Step steps[] = {{settings::HiddenMode::show, fs::Icon::Eye, true},
                          {settings::HiddenMode::only, fs::Icon::EyeClosed, true},
                          {settings::HiddenMode::hide, fs::Icon::EyeSlash, false}};
    for (const Step& s : steps) {
        click("hidden-files");
        EXPECT_EQ(w().hidden, s.mode);
        // The mode is read back from the file after each click, so a save that happened only at
        // the end of the cycle would be noticed.
        EXPECT_EQ(saved().hidden, s.mode);
        const auto records = title_bar::toolbar_buttons(w());
        EXPECT_EQ(records[5].icon, ui::components::themed_icon(w().chrome->icons, w().theme, s.icon, s.on));
        EXPECT_EQ(records[5].on, s.on);
    }
    const Point<float> at = centre("hidden-files");
    press(at, MouseButton::Right);
    input(MouseUpEvent{MouseButton::Right, at, {}, 1});
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->items.size(), 3u);
    // The cycle ended on hide, which is the first entry of the menu. The right press must open the
    // menu without moving the mode on as a left click does.
    EXPECT_TRUE(menu()->items[0].checked);
    EXPECT_EQ(w().hidden, settings::HiddenMode::hide);
}

TEST_F(TitleBar, ThePointersBackButtonActsOnReleaseAndNotWhileADialogFieldHoldsTheKeys) {
    ASSERT_TRUE(start());
    const stdfs::path documents = w().tab.folder;
    // Going into the inner folder gives the tab a history entry, without which the back button
    // would have nowhere to go and the checks below would prove nothing.
    act([&](QuillonWindow& win, Window&, auto&) { scan::navigate_to(win, documents / "inner"); });
    ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
    draw();
    const Point<float> at = centre("quillon-window");
    // The helper waits for the listing after the press as well as after the release. A navigation
    // started by either one has therefore settled before the folder is compared, and the half of
    // the click that caused it can be told apart.
    const auto back_button = [&](bool down) {
        if (down)
            input(MouseDownEvent{MouseButton::Back, at, {}, 1});
        else
            input(MouseUpEvent{MouseButton::Back, at, {}, 1});
        return t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30));
    };

    // A dialog's text field is the focus target: the button takes nothing from it.
    act([&](QuillonWindow& win, Window& ui, auto&) {
        files::new_batch_rename(app::window::hosts::files_host(win).ref(), {documents / "a.txt"}, ui);
    });
    // The dialog must really have taken a text field as focus target, or the unchanged folder
    // below would not show that the focus blocks the button.
    ASSERT_TRUE(window::commands::focus_target(w()).has_value());
    ASSERT_TRUE(back_button(true));
    ASSERT_TRUE(back_button(false));
    EXPECT_EQ(w().tab.folder, documents / "inner");
    EXPECT_TRUE(w().modal->holds_dialog());

    act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    ASSERT_TRUE(back_button(true));
    EXPECT_EQ(w().tab.folder, documents / "inner") << "nothing moves on the press";
    ASSERT_TRUE(back_button(false));
    EXPECT_EQ(w().tab.folder, documents);
}

TEST_F(TitleBar, TheHiddenItemsMenuReplacesAnOpenDialog) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window& ui, auto&) {
        files::new_batch_rename(app::window::hosts::files_host(win).ref(), {work() / "Documents" / "a.txt"}, ui);
    });
    draw();
    ASSERT_TRUE(w().modal->holds_dialog());
    // The dialog's dim layer takes presses meant for the bar; the button's body is called
    // as its right press calls it.
    const Point<float> at = centre("hidden-files");
    act([&](QuillonWindow& win, Window&, auto& cx) { window::panes::hidden_items_menu(win, at, cx); });
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->items.size(), 3u);
    EXPECT_FALSE(w().modal->holds_dialog());
}

TEST_F(TitleBar, NewFolderFlashThemeAndBack) {
    ASSERT_TRUE(start());
    // The folder fades into the check mark when the flash starts and back in its second
    // phase; another control's flash leaves it alone.
    // The picture drawn in full once the fade is over; a picture met for the first time
    // is decoded off the main thread and drawn a frame or two later.
    auto shown_tile = [&]() -> std::optional<std::uint32_t> {
        // Moving the clock on by 300 ms ends the fade. Decoding runs on another thread in real
        // time, which the test clock does not control, so up to 200 frames are drawn with a yield
        // after each until the picture turns up.
        t.advance(300ms);
        for (int frame = 0; frame < 200; ++frame) {
            draw();
            const Bounds<float> b = found("new-folder").bounds;
            const auto& scene = dynamic_cast<NullRenderer&>(window().renderer()).last_scene();
            // While fading, the button can hold two pictures, so only one that is almost opaque is
            // accepted. The point tested lies 1 px inside the sprite's corner, which keeps it off
            // the button's very edge.
            for (const scene::PolychromeSprite& sprite : scene.polychrome_sprites())
                if (b.contains({sprite.bounds.origin.x + 1, sprite.bounds.origin.y + 1}) && sprite.opacity > 0.99f)
                    return sprite.tile.tile_id;
            std::this_thread::yield();
        }
        return std::nullopt;
    };
    const std::optional<std::uint32_t> folder_tile = shown_tile();
    ASSERT_TRUE(folder_tile);
    // With 1 as the last value the button settles on the check mark, and with 0 it settles on the
    // folder again. The tile ids are compared because they identify the picture that was drawn.
    act([](QuillonWindow& win, Window&, auto&) { win.chrome->flash = {"new-folder", 7, 1}; });
    const std::optional<std::uint32_t> check = shown_tile();
    ASSERT_TRUE(check);
    EXPECT_NE(*check, *folder_tile);
    act([](QuillonWindow& win, Window&, auto&) { win.chrome->flash = {"new-folder", 8, 0}; });
    EXPECT_EQ(shown_tile(), folder_tile);
    // This flash has the same last value that brought up the check mark, but it names another
    // control, so the button must compare the name too.
    act([](QuillonWindow& win, Window&, auto&) { win.chrome->flash = {"copy-path", 9, 1}; });
    EXPECT_EQ(shown_tile(), folder_tile);

    click("theme");
    EXPECT_EQ(w().theme, settings::Theme::dark);
    EXPECT_EQ(saved().theme, settings::Theme::dark);
    const Hsla fill = found("quillon-window").quads.front().background.solid;
    const Hsla dark = to_hsla(settings::theme_palette(settings::Theme::dark).background);
    // The colour passes through a conversion in floating point, so lightness and hue are compared
    // with a small tolerance.
    EXPECT_NEAR(fill.l, dark.l, 1e-4);
    EXPECT_NEAR(fill.h, dark.h, 1e-4);

    const stdfs::path folder = w().tab.folder;
    const std::string echo = w().echo();
    // Nothing was visited before this folder, so going back has no target. The click must leave
    // the folder as it is and must not replace the last message.
    click("back");
    EXPECT_EQ(w().tab.folder, folder);
    EXPECT_EQ(w().echo(), echo);
}

TEST_F(TitleBar, TheViewSwitchRunsTheViewBindingsAndSavesTheMode) {
    ASSERT_TRUE(start());
    // The records run compact, details, preview and grid, from 0 to 3, and the window starts in
    // details.
    auto records = title_bar::view_mode_buttons(w());
    EXPECT_TRUE(records[1].on);
    EXPECT_EQ(records[1].icon, ui::components::themed_icon(w().chrome->icons, w().theme, fs::Icon::List, true));
    EXPECT_EQ(records[0].icon, ui::components::themed_icon(w().chrome->icons, w().theme, fs::Icon::Rows, false));
    EXPECT_EQ(found("grid").accessible_name, "Grid view");

    click("grid");
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
    EXPECT_EQ(saved().view, settings::ViewMode::grid);
    EXPECT_TRUE(title_bar::view_mode_buttons(w())[3].on);
    // The current mode's button still saves.
    stdfs::remove(settings_file());
    // The mode does not change here, so the file was removed first. Reading the grid view back
    // shows that the click saved it again.
    click("grid");
    EXPECT_EQ(saved().view, settings::ViewMode::grid);

    KeyDownEvent key{"3", {}, std::nullopt, false};
    key.modifiers.ctrl = true;
    key.modifiers.alt = true;
    input(key);
    EXPECT_EQ(w().view_mode, settings::ViewMode::preview);
    // The key press has already selected the preview. Going through details first makes the click
    // on preview a real change, so that it tests the button and not the key binding.
    click("details");
    click("preview");
    EXPECT_EQ(w().view_mode, settings::ViewMode::preview);
    EXPECT_EQ(saved().view, settings::ViewMode::preview);
}

// ---- Menus.

TEST_F(TitleBar, TheMenuButtonListsTheSevenMenusAndOpensTheChosenOneInItsPlace) {
    ASSERT_TRUE(start());
    const Point<float> button = centre("app-menu");
    // The press starts on the button but is released 30 px to its right. It must count neither as
    // a click that opens the menu nor as a drag that moves the window.
    press(button);
    drag_to({button.x + 30, button.y + 10});
    release({button.x + 30, button.y + 10});
    EXPECT_EQ(fake().moves, 0u);
    EXPECT_EQ(menu(), nullptr);

    // It takes the place of another popup, as a click reaching it would.
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) {
        title_bar::open_view_menu(win, title_bar::sort_by_items(win), {500, 30}, cx);
    });
    ASSERT_NE(menu(), nullptr);
    act([](QuillonWindow& win, Window&, Ctx<QuillonWindow>& cx) { title_bar::open_app_menu(win, cx); });
    ASSERT_NE(menu(), nullptr);
    act([](QuillonWindow& win, Window&, auto&) { win.modal->clear(); });
    click("app-menu");
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(labels(menu()->items),
              (std::vector<std::string>{"Quillon", "File", "Edit", "View", "Go", "Window", "Help"}));
    // The anchor is fixed at the bottom of the 44 px bar, whatever point of the button was
    // clicked.
    EXPECT_EQ(menu()->anchor, (Point<float>{8, 44}));
    for (std::size_t i = 0; i < menu()->items.size(); ++i) {
        const Item& row = menu()->items[i];
        EXPECT_FALSE(row.checked);
        EXPECT_TRUE(row.enabled);
        EXPECT_FALSE(row.shortcut);
        // Each row sends its own position, so the order of the labels and the numbering of the
        // menus must stay in step: View is row 3 and sends 3.
        EXPECT_TRUE(row.command == window::commands::CommandCall(window::commands::command_call(
                                       "app_menu", window::commands::payload::Choice{static_cast<std::uint8_t>(i)})));
    }
    // Resting on a menu opens nothing beside it.
    input(MouseMoveEvent{centre(ElementId("menu-row", 3)), std::nullopt, {}});
    EXPECT_EQ(menu()->child(), nullptr);

    click(ElementId("menu-row", 3));
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->anchor, (Point<float>{8, 44}));
    // The chosen menu takes over the same anchor and is not hung beside the list as a child, so
    // there is one level of menu at a time.
    EXPECT_EQ(menu()->child(), nullptr);
    std::vector<std::string> keys;
    std::optional<std::size_t> grid_row;
    for (std::size_t i = 0; i < menu()->items.size(); ++i) {
        const Item& row = menu()->items[i];
        if (!row.shortcut) continue;
        keys.push_back(*row.shortcut);
        // The grid entry is found by its shortcut and not by a fixed row, so adding or moving
        // entries in the View menu does not break the test. Rows without a shortcut are skipped.
        if (*row.shortcut == settings::keystroke_label("cmd-alt-4")) grid_row = i;
    }
    for (const char* key : {"cmd-alt-1", "cmd-alt-2", "cmd-alt-3", "cmd-alt-4"})
        EXPECT_NE(std::ranges::find(keys, settings::keystroke_label(key)), keys.end()) << key;

    // Its entry runs the window's command as the menu bar would.
    ASSERT_TRUE(grid_row);
    click(ElementId("menu-row", *grid_row));
    // The entry's command may finish after the click has been handled, so the remaining work is
    // run before the view is checked.
    t.run_until_parked();
    draw();
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
}

TEST_F(TitleBar, TheGroupAndSortMenusCheckTheViewAndOfferResetAwayFromTheDefault) {
    ASSERT_TRUE(start());
    EXPECT_EQ(labels(title_bar::group_by_items(w())),
              (std::vector<std::string>{"# Group by", "None", "Kind", "Category", "Date modified", "Size", "Name"}));
    EXPECT_TRUE(title_bar::group_by_items(w())[3].checked);
    const std::vector<Item> sort = title_bar::sort_by_items(w());
    EXPECT_EQ(labels(sort),
              (std::vector<std::string>{"# Sort by", "Name", "Date modified", "Date created", "Size", "Kind", "-",
                                        "# Order", "A to Z", "Z to A", "-", "Folders on top"}));
    // Three independent choices are checked at once: the sort key in row 1, the direction in row 8
    // and the folder order in row 11. Headings and separators count as rows too.
    for (const std::size_t checked : {1u, 8u, 11u}) EXPECT_TRUE(sort[checked].checked) << checked;
    EXPECT_FALSE(sort[9].checked);

    // Chosen from the open menu: a date sorts newest first.
    click("sort");
    ASSERT_NE(menu(), nullptr);
    click(ElementId("menu-row", 2));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().view_options.sort_key, SortKey::modified);
    // The view was ascending by name. Picking a date brings its own starting direction, newest
    // first, instead of keeping the old one.
    EXPECT_TRUE(w().view_options.descending);
    EXPECT_EQ(w().echo(), "Sorted by Date modified, newest first. Applies to every folder.");
    EXPECT_EQ(saved().sort, SortKey::modified);
    const std::vector<Item> dated = title_bar::sort_by_items(w());
    // The two direction rows keep their places, ascending first, while their labels follow the
    // sort key. Row 9 is therefore the checked one now.
    EXPECT_EQ(dated[8].label, "Oldest first");
    EXPECT_EQ(dated[9].label, "Newest first");
    EXPECT_TRUE(dated[9].checked);
    EXPECT_EQ(labels(dated).back(), "Reset view");

    // Commands are dispatched as if they came from a context menu, which spares opening a menu for
    // each step.
    auto choose = [&](window::commands::CommandCall c) {
        act([&](QuillonWindow& win, Window& ui, Ctx<QuillonWindow>& cx) {
            window::commands::dispatch_command(win, c, app::settings::CommandFrom::context_menu, ui, cx);
        });
    };
    // Payload 0 sets ascending. Then key 1, the date already in use, is chosen again and must not
    // fall back to newest first.
    choose(window::commands::command_call("sort_direction", window::commands::payload::Choice{0}));
    choose(window::commands::command_call("sort_by", window::commands::payload::Choice{1}));
    EXPECT_FALSE(w().view_options.descending) << "the same key keeps its direction";
    // Size is set to descending, and then kind is chosen. Kind comes out ascending, so a new key
    // starts in its own direction and does not take over the one left by the key before it.
    choose(window::commands::command_call("sort_by", window::commands::payload::Choice{3}));
    choose(window::commands::command_call("sort_direction", window::commands::payload::Choice{1}));
    choose(window::commands::command_call("sort_by", window::commands::payload::Choice{4}));
    EXPECT_EQ(w().view_options.sort_key, SortKey::kind);
    EXPECT_FALSE(w().view_options.descending);

    // Grouping none: the group button opens a menu with Reset view.
    choose(window::commands::command_call("reset_view"));
    // The view was reset just before, so the grouping is the one thing that differs from the
    // default from here on.
    click("group");
    click(ElementId("menu-row", 1));
    EXPECT_EQ(w().view_options.group_mode, GroupMode::none);
    EXPECT_EQ(w().echo(), "Grouping off. Applies to every folder.");
    // Resetting covers the whole view, so the sort menu offers it too although only the grouping
    // was changed. The size check comes first because the row before the last is read by position.
    for (const auto& rows : {title_bar::group_by_items(w()), title_bar::sort_by_items(w())}) {
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[rows.size() - 2].kind, Item::Kind::Separator);
        EXPECT_EQ(rows.back().label, "Reset view");
    }
    choose(window::commands::command_call("reset_view"));
    EXPECT_EQ(w().view_options, settings::kDefaultView);
    EXPECT_EQ(w().echo(), "Back to the default view.");

    // Natural names off elsewhere: both menus offer the reset though their entries look default.
    act([](QuillonWindow& win, Window&, auto&) { win.view_options.natural_names = false; });
    // The offer depends on comparing the whole set of view options, not on which rows are checked.
    // Natural name order has no row in either menu, and yet turning it off must bring up the
    // reset.
    EXPECT_EQ(title_bar::group_by_items(w()).back().label, "Reset view");
    EXPECT_EQ(title_bar::sort_by_items(w()).back().label, "Reset view");
}

}  // namespace
}  // namespace quillon::app::testing
