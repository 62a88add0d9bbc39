// The sidebar's frame on the test platform: the Places/Workspaces switch with its sliding
// highlight, the scroll area with its rail, and the picture of the trash row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/places/places_record.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/window/state.h"
#include "sidebar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace quillon::uikit;
namespace sidebar = ui::sidebar;

// The first four widths follow (width − 30) / 2: 160 gives 65 and 360 gives 165. A width of 90
// would give 30 by that rule, but 40 is expected, so a segment has a lower limit. The width of 250
// sits exactly on the edge for the labels: its 110 px segment equals what the longer label needs,
// and that counts as fitting.
TEST(SidebarSwitchRules, SegmentsShareTheWidthAndTakeLabelsOnlyWhenTheyFit) {
    struct Case {
        float width;
        float segment;
        bool fits;
    };
    // "Workspaces" has 10 characters and needs 7.4 × 10 + 36 = 110 px.
    for (const Case& c : {Case{160, 65, false}, Case{210, 90, false}, Case{250, 110, true}, Case{360, 165, true},
                          Case{90, 40, false}}) {
        SCOPED_TRACE(c.width);
        const float segment = sidebar::switch_segment_width(c.width);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(sidebar::switch_labels_fit(segment, "Places", "Workspaces"), c.fits);
    }
    // Characters, not bytes: ten two-byte letters fit where eleven do not.
    std::string ten;
    // In UTF-8 each of these letters takes two bytes. Ten characters need 110 px, while a count of
    // the 20 bytes would ask for 7.4 × 20 + 36 = 184 px and refuse them.
    for (int i = 0; i < 10; ++i) ten += "é";
    EXPECT_TRUE(sidebar::switch_labels_fit(110, ten, "Places"));
    // Eleven characters need 117.4 px. The long label stands second here and first in the line
    // above, so both arguments are measured.
    EXPECT_FALSE(sidebar::switch_labels_fit(110, "Places", ten + "é"));
}

TEST(SidebarTrashPicture, AFullTrashIsAmberUnlessItIsTheOpenFolder) {
    using settings::icons::IconSlot;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        // The arguments after the place are whether the row is selected, whether the trash is
        // full, and the look.
        const settings::icons::IconKey full = sidebar::place_picture(settings::PlaceKind::Trash, false, true, dark);
        EXPECT_EQ(full.icon, fs::Icon::Trash);
        EXPECT_EQ(full.weight, fs::IconWeight::Fill);
        EXPECT_EQ(full.color, dark ? 0xC9A15Eu : 0x9E7636u);
        // The window prepares that picture with the others of the look.
        const std::vector<settings::icons::IconKey> prepared = settings::icons::prepared_icon_keys(dark);
        // The amber key must be among the prepared ones in both looks, so a change of its colour
        // or weight has to reach place_picture and prepared_icon_keys alike.
        EXPECT_NE(std::ranges::find(prepared, full), prepared.end());

        // Selected and full at once: the selection wins over the amber picture.
        EXPECT_EQ(sidebar::place_picture(settings::PlaceKind::Trash, true, true, dark),
                  ui::components::themed_icon_key(fs::Icon::Trash, true, dark))
            << "the open trash shows its selected icon";
        EXPECT_EQ(sidebar::place_picture(settings::PlaceKind::Trash, false, false, dark),
                  ui::components::themed_icon_key(fs::Icon::Trash, false, dark));
        // Home is asked with the full flag set as well, which shows that the flag has no effect on
        // other places.
        EXPECT_EQ(sidebar::place_picture(settings::PlaceKind::Home, false, true, dark),
                  ui::components::themed_icon_key(fs::Icon::House, false, dark))
            << "only the trash row shows it";
    }
}

class SidebarFrame : public SidebarFixture {
protected:
    // The window reads the desktop's animation preference in the background when it opens:
    // a KDE desktop whose settings live in the test's folder, so that the answer is known.
    void SetUp() override {
        // The base fixture goes first, then the environment. All of it is in place before a test
        // calls start(), because the opening window is what reads it.
        SidebarFixture::SetUp();
        std::filesystem::create_directories(desktop_config());
        env.set("XDG_CURRENT_DESKTOP", "KDE");
        env.set("XDG_CONFIG_HOME", desktop_config());
    }
    void TearDown() override {
        // The flag is not part of the window and would outlive the test that sets it, leaving
        // later tests without slides.
        settings::animations_off.store(false);
        SidebarFixture::TearDown();
    }
    // A folder inside the test's own directory. SetUp creates it, so a test can write kdeglobals
    // into it without further steps.
    std::filesystem::path desktop_config() const { return dir.path() / "desktop-config"; }
    // The highlight of the switch as this frame draws it.
    Bounds<float> highlight() { return bounds(ElementId("sidebar-switch", w().places->sidebar.switch_count)); }
    float track_left() { return bounds("sidebar-switch").origin.x; }
    // A missing file reads as empty text, so a comparison before and after also works when nothing
    // has been saved yet.
    std::string settings_text() { return std::filesystem::exists(settings_file()) ? read_file(settings_file()) : ""; }
};

TEST_F(SidebarFrame, SwitchingModesCountsSavesAndIgnoresTheChosenSegment) {
    ASSERT_TRUE(start());
    // Taken after start(), so that anything written while the window opens is not blamed on the
    // click.
    const std::string before = settings_text();
    click("sidebar-places");
    // The count is part of the highlight's element id. Raising it for the chosen segment would
    // start a slide that goes nowhere.
    EXPECT_EQ(w().places->sidebar.switch_count, 0u);
    EXPECT_EQ(settings_text(), before) << "the chosen mode writes nothing";

    click("sidebar-workspaces");
    EXPECT_EQ(saved().sidebar_mode, settings::SidebarMode::workspaces);
    EXPECT_NE(find("workspaces-header"), nullptr);
    click("sidebar-places");
    // Two real changes were made, and the first click on the chosen segment was not counted. The
    // previous mode is the one just left, which tells the slide where to begin.
    EXPECT_EQ(w().places->sidebar.switch_count, 2u);
    EXPECT_EQ(w().places->sidebar.switch_previous_mode, settings::SidebarMode::workspaces);
    EXPECT_EQ(saved().sidebar_mode, settings::SidebarMode::places);
    EXPECT_NE(find("places-heading"), nullptr);
}

TEST_F(SidebarFrame, TheHighlightSlidesToTheChosenSegment) {
    ASSERT_TRUE(start());
    const float segment = bounds("sidebar-places").size.width;
    // 90 px is the segment the rule test above expects for a sidebar 210 px wide.
    EXPECT_EQ(segment, 90);
    // The highlight rests 2 px inside the track, and every position below is measured from there.
    EXPECT_EQ(highlight().origin.x, track_left() + 2);
    EXPECT_EQ(highlight().size.width, segment);
    EXPECT_EQ(highlight().size.height, 24);

    click("sidebar-workspaces");
    EXPECT_EQ(highlight().origin.x, track_left() + 2) << "the slide starts where the highlight was";
    // The two steps bracket the slide: after 60 ms it must be under way, and after 160 ms in total
    // it must have arrived. A slide longer than 160 ms would fail the last check.
    t.advance(60ms);
    draw();
    EXPECT_GT(highlight().origin.x, track_left() + 2);
    EXPECT_LT(highlight().origin.x, track_left() + 2 + segment);
    t.advance(100ms);
    draw();
    EXPECT_EQ(highlight().origin.x, track_left() + 2 + segment);

    // The way back is a new slide under the next key.
    click("sidebar-places");
    // Measured before the clock moves: the new slide starts at the right-hand segment, where the
    // last one ended.
    EXPECT_EQ(highlight().origin.x, track_left() + 2 + segment);
    t.advance(200ms);
    draw();
    EXPECT_EQ(highlight().origin.x, track_left() + 2);
}

TEST_F(SidebarFrame, WithAnimationsOffTheHighlightJumps) {
    // The file says the same as the flag set below, so the background reading cannot turn
    // animations on again in the middle of the test.
    write_file(desktop_config() / "kdeglobals", "[KDE]\nAnimationDurationFactor=0\n");
    // Set already, whenever the window's own reading of it ends.
    settings::animations_off.store(true);
    ASSERT_TRUE(start());
    click("sidebar-workspaces");
    // The clock is not advanced after the click, so the highlight must stand at its goal in the
    // first frame.
    EXPECT_EQ(highlight().origin.x, track_left() + 2 + bounds("sidebar-places").size.width);
}

TEST_F(SidebarFrame, NarrowSegmentsShowIconsOnlyAndKeepTheirActions) {
    // 160 px gives segments of 65 px, well under the 110 px that "Workspaces" needs.
    settings_toml("sidebar_width = 160\n");
    ASSERT_TRUE(start());
    EXPECT_EQ(bounds("sidebar-places").size.width, 65);
    EXPECT_EQ(bounds("sidebar-workspaces").size.width, 65);
    // Checked before the sidebar is widened further down, since the label is laid out from then
    // on.
    EXPECT_FALSE(text->family_of.contains("Workspaces")) << "no labels in the segments";
    click("sidebar-workspaces");
    EXPECT_EQ(w().settings.sidebar_mode, settings::SidebarMode::workspaces);

    // Width and mode change together. At 360 px the segments are 165 px wide and the labels return
    // without a restart.
    act([](QuillonWindow& win, Window&, auto&) {
        win.settings.sidebar_width = 360;
        win.settings.sidebar_mode = settings::SidebarMode::places;
    });
    EXPECT_EQ(bounds("sidebar-places").size.width, 165);
    EXPECT_TRUE(text->family_of.contains("Workspaces"));
}

TEST_F(SidebarFrame, ALongListScrollsUnderTheSwitchWithItsRail) {
    std::vector<std::pair<std::filesystem::path, std::string>> pins;
    // Forty rows of 32 px make 1280 px, more than the scroll area shows. The empty second value
    // leaves the pins without a name of their own.
    for (int i = 0; i < 40; ++i) pins.push_back({work() / ("p" + std::to_string(i)), ""});
    pins_toml(pins);
    ASSERT_TRUE(start());
    const Bounds<float> area = bounds("sidebar-scroll");
    const Bounds<float> foot = bounds("open-settings");
    // The area begins below the 24 px high switch and ends above the settings button, so the list
    // cannot slide over either.
    EXPECT_GE(area.origin.y, bounds("sidebar-switch").origin.y + 24);
    EXPECT_LE(area.origin.y + area.size.height, foot.origin.y);
    EXPECT_EQ(find("rail-sidebar-thumb"), nullptr) << "no bar before the list moves";
    // The rows laid out apart from the frame keep the window's font.
    EXPECT_EQ(text->family_of["Downloads"], "Inter");

    const float first = bounds("pin-0").origin.y;
    // A wheel movement of −120 px raises the offset by 120, and the rows move up by the same
    // amount.
    input(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -120}}, middle(area), {}});
    EXPECT_EQ(w().places->sidebar.scroll.offset(), 120);
    EXPECT_EQ(bounds("pin-0").origin.y, first - 120);
    EXPECT_EQ(bounds("open-settings").origin.y, foot.origin.y) << "the foot stays";
    ASSERT_NE(find("rail-sidebar-thumb"), nullptr);
    const Bounds<float> thumb = bounds("rail-sidebar-thumb");
    const float sidebar_right = right_of(bounds("sidebar"));
    // Counted from the sidebar's right side: 6 px for the resize edge, then a 3 px gap.
    EXPECT_EQ(right_of(thumb), sidebar_right - 6 - 3) << "inside the resize edge, 3 px from the bar's side";
    EXPECT_GE(thumb.origin.y, area.origin.y + 3);

    // Hidden again once the list has rested for 0.8 s.
    t.advance(2s);
    draw();
    EXPECT_EQ(find("rail-sidebar-thumb"), nullptr);
}

TEST_F(SidebarFrame, AShortListHasNoRailAndDoesNotScroll) {
    ASSERT_TRUE(start());
    const Bounds<float> area = bounds("sidebar-scroll");
    // The same wheel movement as in the test of the long list. Here the content fits, so the
    // offset stays at 0 and the rail is not woken.
    input(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {0, -120}}, middle(area), {}});
    EXPECT_EQ(w().places->sidebar.scroll.offset(), 0);
    EXPECT_EQ(find("rail-sidebar-thumb"), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing
