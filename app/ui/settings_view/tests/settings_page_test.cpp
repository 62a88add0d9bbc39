// The settings page in a main window on the test platform: opened with Ctrl+comma,
// driven by element id, with text typed into its search field; what it shows, what its
// controls change in the window and in settings.toml, and its switch's slide on the fake
// clock. The desktop's defaults come from mimeapps.list in temporary XDG folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/ui/settings_view/settings_page.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "settings_page_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using desktop::AppKind;
using uikit::ElementId;

// The rows of the three sections built here, by label.
const std::vector<std::string> kAppearance = {"Theme", "Icon style", "Striped rows", "Time"};
// These labels double as element ids: shown_of() looks each one up as a "settings-row". A row that
// is renamed or added on the page has to change here too, or the query table compares against the
// wrong set.
const std::vector<std::string> kBrowsing = {"View",
                                            "Sort by",
                                            "Order",
                                            "Folders on top",
                                            "Hidden items",
                                            "Git projects",
                                            "Folder sizes",
                                            "Info card",
                                            "Pressing Enter on an item",
                                            "Swipe to go back/forward",
                                            "Reopen the last folder",
                                            "Keep open tabs"};
const std::vector<std::string> kSearch = {"Search in"};

TEST_F(SettingsPage, OpeningClearsTheQueryFocusesThePageAndReadsTheDesktopDefaults) {
    write_file(dir.path() / "xdg-config" / "mimeapps.list",
               "[Default Applications]\ntext/plain=pad.desktop\nimage/png=viewer.desktop\n"
               "application/zip=missing.desktop\n");
    // Only two of the three entries named above get a file. The archive default points at the
    // third, so it has to come out as no default at all.
    for (const char* entry : {"pad.desktop", "viewer.desktop"})
        write_file(dir.path() / "xdg-data" / "applications" / entry, "[Desktop Entry]\nType=Application\n");
    ASSERT_TRUE(start());
    // Typed while the page is still closed, so the empty query checked below can only come from
    // opening it.
    query("left over");
    ctrl_comma();
    ASSERT_TRUE(w().settings_open);
    EXPECT_NE(find("settings-page"), nullptr);
    EXPECT_EQ(query_text(), "");
    EXPECT_TRUE(w().settings_page->focus.is_focused(window())) << "the page, not its field";
    EXPECT_FALSE(search_focused());

    const std::filesystem::path apps = dir.path() / "xdg-data" / "applications";
    // Each kind has a key even when nothing is set for it, so at() gives nullopt for pdf. The one
    // text/plain line serves both the code editor and the text kind.
    EXPECT_EQ(w().desktop->system_default_apps.size(), 8u);
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::code_editor), apps / "pad.desktop");
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::text), apps / "pad.desktop");
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::image), apps / "viewer.desktop");
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::archive), std::nullopt) << "no such entry";
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::pdf), std::nullopt);

    // The same keys close the page again, and the focus has to go back to the window's own handle,
    // or later keys would not reach the files.
    ctrl_comma();
    EXPECT_FALSE(w().settings_open);
    EXPECT_TRUE(w().focus.is_focused(window()));
}

TEST_F(SettingsPage, OpenedByAClickTabStartsAtItsFieldAndEveryStopItReachesShowsWithItsRing) {
    // Low enough that the browsing switches and the icon size card start below the body's
    // visible part.
    ASSERT_TRUE(start());
    t.platform().resize(id(), {1280, 700}, 1);
    t.run_until_parked();
    draw();
    click("open-settings");
    ASSERT_TRUE(w().settings_open);
    const uikit::ScrollHandle& scroll = w().settings_page->scroll;
    // No focus at all reads as an empty name, so a lost focus fails the comparison with a clear
    // message.
    const auto focused = [&] { return window().focused_element().value_or(ElementId("")).name; };
    // Checks the stop against the scrolled viewport, with half a pixel of slack for rounding, and
    // takes the ring to be the accent border on the element's first quad.
    const auto shows_with_ring = [&](const std::string& stop) {
        const Bounds<float> b = found(ElementId(stop)).bounds;
        const Bounds<float> view = scroll.viewport();
        EXPECT_GE(b.origin.y, view.origin.y - 0.5f) << stop << " below the body's top";
        EXPECT_LE(b.origin.y + b.size.height, view.origin.y + view.size.height + 0.5f) << stop << " above its bottom";
        EXPECT_EQ(found(ElementId(stop)).quads.front().border_color, uikit::to_hsla(palette().accent)) << stop;
    };
    // From the page, and again after a click on an empty part of it, the first Tab takes
    // the field and the next the page's first stop, its first switch.
    const auto from_the_top = [&] {
        press_key("tab");
        EXPECT_TRUE(search_focused());
        EXPECT_TRUE(window().is_focus_visible());
        press_key("tab");
        // An ASSERT inside a lambda leaves only the lambda. The test itself goes on, so a failure
        // here is followed by those of the stops after it.
        ASSERT_EQ(focused(), "ai-enabled");
        shows_with_ring("ai-enabled");
    };
    // Makes sure the window is low enough: if the last switch were visible from the start, the
    // checks on the later stops would pass without any scrolling.
    const Bounds<float> last_switch = found("reopen-tabs").bounds;
    ASSERT_GT(last_switch.origin.y, scroll.viewport().origin.y + scroll.viewport().size.height)
        << "the last switch starts below the body's visible part";
    {
        SCOPED_TRACE("opened by a click");
        from_the_top();
    }
    // Buttons, switches and the size groups, in page order.
    for (const char* stop :
         {"ai-add-provider", "ai-knowledge-default", "ai-privacy-mode", "striped-rows", "folders-first", "git-status",
          "folder-sizes", "swipe-nav", "reopen-last", "reopen-tabs", "icon-size-compact", "icon-size-details"}) {
        // One Tab per entry, so a new focusable control on the page needs its entry at the right
        // place in the list. The ASSERT ends the test at the first mismatch, since all later stops
        // would be shifted as well.
        press_key("tab");
        ASSERT_EQ(focused(), stop);
        shows_with_ring(stop);
    }
    ASSERT_GT(scroll.offset(), 0) << "the body scrolled to the card";

    const Bounds<float> page = found("settings-page").bounds;
    // Eight pixels in from the page's left edge, halfway down the visible body, there is no
    // control, so the click lands on the page itself. It moves the focus from the last stop back
    // to the page, and the Tab order has to begin anew.
    click(Point<float>{page.origin.x + 8, scroll.viewport().origin.y + scroll.viewport().size.height / 2});
    EXPECT_TRUE(w().settings_page->focus.is_focused(window()));
    {
        SCOPED_TRACE("after a click on an empty part of the page");
        from_the_top();
    }
}

TEST_F(SettingsPage, EscapeEmptiesTheQueryThenClosesAndTheListComesBackWhereItWas) {
    ASSERT_TRUE(start());
    ctrl_comma();
    click("settings-search");
    ASSERT_TRUE(search_focused());
    // type() sends one key event per character, so unlike query() it works only with the field
    // focused.
    type("dark");
    EXPECT_EQ(query_text(), "dark");
    EXPECT_NE(find("settings-search-clear"), nullptr);
    press_key("escape");
    EXPECT_EQ(query_text(), "");
    EXPECT_TRUE(w().settings_open) << "the first Escape only empties the field";
    EXPECT_EQ(find("settings-search-clear"), nullptr);
    press_key("escape");
    EXPECT_FALSE(w().settings_open);

    // Left by a navigation with the field focused: the keys go back to the files.
    ctrl_comma();
    click("settings-search");
    // Clears the flag directly, the way something other than the page's own keys would. The focus
    // must not stay in a field that is no longer drawn.
    act([](QuillonWindow& win, Window&, auto&) { win.settings_open = false; });
    EXPECT_TRUE(w().focus.is_focused(window()));

    // The body keeps its place while the page is closed.
    ctrl_comma();
    w().settings_page->scroll.set_offset(120);
    draw();
    ASSERT_EQ(w().settings_page->scroll.offset(), 120);
    // The page is closed here, the query is set while it is closed, and the next Ctrl+comma opens
    // it again, which has to empty the field and bring all sections back.
    ctrl_comma();
    query("theme");
    ctrl_comma();
    EXPECT_EQ(query_text(), "");
    EXPECT_TRUE(section_shown("Browsing"));
    EXPECT_FALSE(w().settings_page->shortcuts_editor_open);
}

TEST_F(SettingsPage, TheKeyboardButtonOpensTheEditorAndBackOrEscapeLeaveItStepByStep) {
    ASSERT_TRUE(start());
    ctrl_comma();
    // Each pass needs the page open on its list, which is why the body ends by opening it again.
    for (const bool by_escape : {false, true}) {
        SCOPED_TRACE(by_escape);
        // Scrolled down to the Keyboard section, the button a little below the top.
        uikit::ScrollHandle& scroll = w().settings_page->scroll;
        // Turns the button's place in the window into its place in the scrolled content. With the
        // button at 900, the top at 100 and an offset of 0 it is 800; an offset of 700 then draws
        // the button at 200, 100 px below the top. The second pass may start scrolled, so the
        // offset has to be added.
        const float button = found("open-keyboard").bounds.origin.y - scroll.top() + scroll.offset();
        scroll.set_offset(button - 100);
        draw();
        // Without a real offset here, the 0 expected once the editor opens would prove nothing.
        ASSERT_GT(scroll.offset(), 0);
        click("open-keyboard");
        EXPECT_TRUE(w().settings_page->shortcuts_editor_open);
        EXPECT_EQ(w().settings_page->scroll.offset(), 0);
        EXPECT_EQ(find("settings-search"), nullptr);
        EXPECT_FALSE(section_shown("Appearance"));
        EXPECT_TRUE(drawn("Keyboard"));
        // Both ways out take the same two steps: the first call goes from the editor to the list,
        // the second closes the page.
        const auto leave = [&] { by_escape ? press_key("escape") : click("settings-back"); };
        leave();
        EXPECT_FALSE(w().settings_page->shortcuts_editor_open);
        EXPECT_TRUE(w().settings_open) << "back to the list";
        EXPECT_NE(find("settings-search"), nullptr);
        leave();
        EXPECT_FALSE(w().settings_open);
        ctrl_comma();
    }
}

TEST_F(SettingsPage, TheQueryKeepsTheRowsItsWordsFindInTitleLabelNoteOrOptions) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    struct Case {
        std::string query;
        // Matches in other sections are not compared, so an empty set does not mean an empty page.
        // "edit" has no rows here and `nothing` stays false, because a row elsewhere matches;
        // "descending" finds nothing anywhere and sets it.
        std::set<std::string> rows;  // of Appearance, Browsing and Search
        bool keyboard;
        bool nothing = false;  // no section at all: the empty result
    };
    // Built from the label lists, so the blank queries and the title word "browsing" follow along
    // when a row is added there.
    std::set<std::string> every;
    for (const auto* section : {&kAppearance, &kBrowsing, &kSearch}) every.insert(section->begin(), section->end());
    const std::set<std::string> browsing(kBrowsing.begin(), kBrowsing.end());
    for (const Case& c : {
             Case{"", every, true},
             Case{"   ", every, true},
             Case{"appearance", {"Theme", "Icon style", "Striped rows", "Time"}, false},
             Case{"dark", {"Theme"}, false},
             Case{"theme dark", {"Theme"}, false},
             Case{"DARK   theme", {"Theme"}, false},
             Case{"faint", {"Striped rows"}, false},
             Case{"tint", {"Striped rows", "Icon style"}, false},
             Case{"subfolders", {"Search in"}, false},
             Case{"home", {"Search in", "Reopen the last folder"}, false},
             Case{"dot", {"Hidden items"}, false},
             Case{"browsing", browsing, false},
             Case{"descending", {}, false, true},
             Case{"keyboard", {}, true},
             Case{"shortcuts", {}, true},
             // Not the Keyboard section through its button, but the Code editor row.
             Case{"edit", {}, false},
         }) {
        SCOPED_TRACE(c.query);
        // Replaces the whole text, so the cases do not depend on their order and the page stays
        // open throughout.
        query(c.query);
        EXPECT_EQ(shown_of({&kAppearance, &kBrowsing, &kSearch}), c.rows);
        EXPECT_EQ(section_shown("Keyboard"), c.keyboard);
        // Compared as a truth value, so the empty result must also be absent wherever anything was
        // found.
        EXPECT_EQ(find("settings-search-empty") != nullptr, c.nothing);
    }
}

TEST_F(SettingsPage, TheSectionsComeInTheirOrderAndATitleWordIsHighlightedWhole) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    const auto top = [&](const std::string& title) {
        return found(ElementId("settings-section", title)).bounds.origin.y;
    };
    EXPECT_LT(top("Appearance"), top("Browsing"));
    EXPECT_LT(top("Browsing"), top("Search"));
    EXPECT_LT(top("Search"), top("Keyboard"));

    query("appearance");
    const uikit::FoundElement& title = found(ElementId("settings-section-title", "Appearance"));
    // One quad as wide as the element means a single range over the whole title. The query is
    // lower case while the title is drawn in capitals.
    ASSERT_EQ(title.quads.size(), 1u);
    EXPECT_EQ(title.quads.front().bounds.size.width, title.bounds.size.width) << "all of APPEARANCE";
    const settings::ThemePalette p = palette();
    // The highlight is the accent text colour with its own alpha scaled by 0.28, so a palette
    // colour that is already translucent gets fainter still.
    EXPECT_EQ(title.quads.front().background.solid,
              uikit::to_hsla(settings::with_alpha(p.accent_text(), p.accent_text().a * 0.28f)));
    EXPECT_TRUE(found(ElementId("settings-row-label", "Theme")).quads.empty()) << "the label holds no match";
}

TEST_F(SettingsPage, AQueryThatFindsNothingNamesItsWordsAndItsButtonEmptiesTheField) {
    ASSERT_TRUE(start());
    ctrl_comma();
    query("  Foo   BAR ");
    ASSERT_NE(find("settings-search-empty"), nullptr);
    // The message shows the split and lower-cased words joined by single spaces, not the text as
    // typed with its extra blanks and capitals.
    EXPECT_TRUE(drawn("No settings match \u201Cfoo bar\u201D"));
    EXPECT_FALSE(section_shown("Appearance"));
    click("settings-search-empty-clear");
    EXPECT_EQ(query_text(), "");
    EXPECT_TRUE(search_focused());
    EXPECT_EQ(find("settings-search-empty"), nullptr);
    EXPECT_TRUE(section_shown("Appearance"));
}

TEST_F(SettingsPage, TheFieldsClearButtonEmptiesItAndGivesItTheKeyboard) {
    ASSERT_TRUE(start());
    ctrl_comma();
    query("theme");
    ASSERT_NE(find("settings-search-clear"), nullptr);
    // Moves the focus to the window first, so that finding it in the field afterwards is the doing
    // of the clear button.
    act([](QuillonWindow& win, Window& ui, auto&) { ui.focus(win.focus); });
    ASSERT_FALSE(search_focused());
    click("settings-search-clear");
    EXPECT_EQ(query_text(), "");
    EXPECT_TRUE(search_focused());
    EXPECT_EQ(find("settings-search-clear"), nullptr) << "nothing left to clear";
    EXPECT_TRUE(section_shown("Appearance"));
}

TEST_F(SettingsPage, TheKeyboardRowCountsTheReboundCommands) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    EXPECT_TRUE(drawn("All as they came"));
    act([](QuillonWindow& win, Window&, auto&) {
        // Set on the live settings, with no file involved. "toggle_theme" has an empty key list
        // and still counts: a command stripped of its keys is a change like any other, which makes
        // three.
        win.settings.keys = {{"go_back", {"ctrl-["}}, {"new_tab", {"ctrl-k"}}, {"toggle_theme", {}}};
    });
    EXPECT_TRUE(drawn("3 changed"));
}

TEST_F(SettingsPage, WithoutASettingsFileTheDefaultsAreSelected) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    // The number in an id is the option's place in its group. The default is not always the first:
    // icon style, view and scope start at 1.
    for (const ElementId& option :
         {ElementId("theme", 0), ElementId("icon-style", 1), ElementId("time-format", 0), ElementId("view", 1),
          ElementId("sort", 0), ElementId("direction", 0), ElementId("hidden", 0), ElementId("info-key", 0),
          ElementId("enter", 0), ElementId("scope", 1)}) {
        SCOPED_TRACE(option.name);
        EXPECT_TRUE(selected(option));
    }
    // Neighbours in the same groups must not be raised, or selected() would prove nothing above.
    EXPECT_FALSE(selected(ElementId("theme", 1)));
    EXPECT_FALSE(selected(ElementId("scope", 0)));
    for (const char* on : {"folders-first", "git-status", "swipe-nav", "reopen-last", "reopen-tabs"}) {
        SCOPED_TRACE(on);
        EXPECT_TRUE(switched_on(on));
    }
    for (const char* off : {"striped-rows", "folder-sizes"}) {
        SCOPED_TRACE(off);
        EXPECT_FALSE(switched_on(off));
    }
    EXPECT_TRUE(drawn("Alt")) << "the Linux name of the key";
    EXPECT_TRUE(drawn("Renames it"));
    EXPECT_EQ(found(ElementId("view", 3)).accessible_name, "Grid");
}

TEST_F(SettingsPage, OptionsAndSwitchesApplyTheirChangeAndTheNextFrameShowsIt) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    // The change is checked in three places: the window's state, the option drawn in the next
    // frame, and the saved settings.
    click(ElementId("theme", 1));
    EXPECT_EQ(w().theme, settings::Theme::dark);
    EXPECT_TRUE(selected(ElementId("theme", 1)));
    EXPECT_EQ(saved().theme, settings::Theme::dark);

    click(ElementId("view", 3));
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
    click(ElementId("scope", 2));
    EXPECT_EQ(saved().search_scope, settings::SearchScope::home);
    EXPECT_TRUE(selected(ElementId("scope", 2)));

    // A switch sends the opposite of what it shows: two clicks, on and off again.
    click("striped-rows");
    EXPECT_TRUE(saved().striped_rows);
    EXPECT_TRUE(switched_on("striped-rows"));
    // The inode changes when a save puts a new file in place of the old one, and would stay the
    // same if the old file were written over.
    const ino_t first = inode();
    click("striped-rows");
    EXPECT_FALSE(saved().striped_rows);
    EXPECT_FALSE(switched_on("striped-rows"));
    EXPECT_NE(inode(), first);

    // A change made elsewhere shows on the next frame.
    act([](QuillonWindow& win, Window&, auto& cx) {
        // Goes past the page's controls straight to the window. The value 2 is also the place of
        // the option that the page has to raise.
        app::window::apply_setting(win, settings::setting_change(settings::SettingId::hidden, 2), cx);
    });
    EXPECT_TRUE(selected(ElementId("hidden", 2)));
}

TEST_F(SettingsPage, TheKnobSlidesOnAChangeButRestsWhenThePageOpens) {
    ASSERT_TRUE(start_tall());
    // The folder read and the opening line's cross-fade over before the page opens, so
    // the only clocks left are the page's own.
    ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
    t.advance(5s);
    draw();
    ctrl_comma();
    // Knob places are measured from the left edge of this track. The git-status switch is measured
    // against it too, so the check also relies on both tracks starting at the same x.
    const float left = found("striped-rows").bounds.origin.x;
    const auto knob = [&](const ElementId& id) { return found(id).bounds.origin.x - left; };
    // The ids carry the state, 0 for off and 1 for on. A resting knob is "-knob" and one set
    // moving by a change is "-slide". Off rests at 3 and on at 19, a travel of 16 px.
    EXPECT_EQ(knob(ElementId("striped-rows-knob", 0)), 3) << "at rest from the first frame";
    EXPECT_EQ(knob(ElementId("git-status-knob", 1)), 19);
    EXPECT_TRUE(comes_to_rest()) << "no clock runs for a switch at rest";

    click("striped-rows");
    // Right after the click the knob already has the id of its new state but still stands where
    // the old one was; the slide starts with this frame.
    EXPECT_EQ(knob(ElementId("striped-rows-slide", 1)), 3);
    t.advance(35ms);
    draw();
    // An ease-out over 140 ms: at 35 ms a quarter of the time is gone, 1 - 0.75^5 is about 0.763,
    // and 3 + 16 * 0.763 puts the knob near 15.2, most of the way across.
    const float eased = 1 - std::pow(1 - 35.0f / 140, 5.0f);
    EXPECT_NEAR(knob(ElementId("striped-rows-slide", 1)), 3 + 16 * eased, 0.01);
    // 35 + 120 = 155 ms is past the 140 ms, so the knob has to stop at exactly 19 and not run
    // beyond it. It keeps its "-slide" id after arriving.
    t.advance(120ms);
    draw();
    EXPECT_EQ(knob(ElementId("striped-rows-slide", 1)), 19);
    // A finished slide must stop asking for frames, or the window would go on drawing for as long
    // as the page is open.
    EXPECT_TRUE(comes_to_rest());
    EXPECT_EQ(fill_of("striped-rows"), std::optional<uikit::Hsla>(uikit::to_hsla(palette().accent_solid)));
    EXPECT_EQ(fill_of("folder-sizes"),
              std::optional<uikit::Hsla>(uikit::to_hsla(settings::mix(palette().border, palette().background, 0.4f))));
}

TEST_F(SettingsPage, SwitchesShowTheSameColoursAsTheAssistantsPages) {
    ASSERT_TRUE(start_tall());
    ctrl_comma();
    // The figures below belong to the light palette, so another starting theme ends the test here
    // and not in a row of colour mismatches.
    ASSERT_EQ(w().theme, settings::Theme::light);
    // Scales the channels to 0 to 255 without rounding, so that they compare with the hex bytes
    // and with the fractions of a mixed colour.
    const auto steps = [](uikit::Hsla colour) {
        const uikit::Rgba c = uikit::to_rgba(colour);
        return std::array<float, 3>{c.r * 255, c.g * 255, c.b * 255};
    };
    const auto expect_colour = [&](uikit::Hsla drawn, std::array<float, 3> expected, const char* what) {
        const std::array<float, 3> got = steps(drawn);
        // The tolerance covers float error from the conversion to HSLA and back, but is far below
        // one colour step, so a mix rounded to whole steps would fail.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 0.02f) << what << " channel " << i;
    };
    // Off: the border colour moved 40 % toward the window background, the border's own
    // colour around it and the card surface's knob; on: accent track and border, a knob
    // in the window background.
    const uikit::scene::Quad& off = found("striped-rows").quads.front();
    // The border is 227, 224, 218 and the background 243, 240, 234. Each channel differs by 16,
    // and 40 % of that is 6.4, which gives 233.4, 230.4 and 224.4.
    expect_colour(off.background.solid, {233.4f, 230.4f, 224.4f}, "off fill");
    expect_colour(off.border_color, {0xE3, 0xE0, 0xDA}, "off border");
    expect_colour(found(ElementId("striped-rows-knob", 0)).quads.front().background.solid, {0xFA, 0xF8, 0xF5},
                  "off knob");
    // This switch is on by default and has not been clicked, so its knob is at rest and is found
    // under the "-knob" id with state 1.
    const uikit::scene::Quad& on = found("git-status").quads.front();
    expect_colour(on.background.solid, {0x3D, 0x6B, 0x55}, "on fill");
    expect_colour(on.border_color, {0x3D, 0x6B, 0x55}, "on border");
    expect_colour(found(ElementId("git-status-knob", 1)).quads.front().background.solid, {0xF3, 0xF0, 0xEA}, "on knob");
}

}  // namespace
}  // namespace quillon::app::testing
