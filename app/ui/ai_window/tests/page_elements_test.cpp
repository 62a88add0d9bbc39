// The assistant window's page elements drawn in a test window of their own, with text
// one font size wide per character: the switch's colours, slide and focus, the outlined
// button, the setting row, the page column and the "i" hint; and a folder's name and place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/hub/hub.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/tests/recording_text.h"
#include "app/tests/test_support.h"
#include "app/ui/ai_window/page_elements.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"

namespace quillon::app::ui::ai_window {

namespace hub = ai::hub;
namespace {

using namespace std::chrono_literals;
using uikit::Box;
using uikit::Element;
using uikit::ElementId;
using uikit::Hsla;
using uikit::px;
using uikit::Rgba;

// One window drawing whatever `build` makes, with the program's assets and text whose
// lines note their font.
using PageScene = ai::testing::BasicLookScene<app::testing::RecordingText>;

// The colour in 0..255 steps, unrounded.
std::array<float, 3> steps_of(Hsla colour) {
    // Alpha is dropped here, so a caller that cares about opacity has to check it itself, as
    // expect_hex does.
    const Rgba c = uikit::to_rgba(colour);
    return {c.r * 255, c.g * 255, c.b * 255};
}

// Meant for a mixed colour whose channels fall between whole steps. The tolerance of 0.02 of a
// step absorbs the float error of the trip from Hsla to Rgba and still tells 233.4 from 233.
void expect_steps(Hsla drawn, std::array<float, 3> expected, const char* what) {
    const std::array<float, 3> got = steps_of(drawn);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 0.02f) << what << " channel " << i;
}

// Reads the number as red, green and blue bytes from the top. The shift binds tighter than the
// mask, so 0xE9E6E0 gives 0xE9 = 233, 0xE6 = 230 and 0xE0 = 224.
void expect_hex(Hsla drawn, std::uint32_t hex, const char* what) {
    const std::array<float, 3> got = steps_of(drawn);
    const std::array<float, 3> expected = {static_cast<float>(hex >> 16 & 0xFF), static_cast<float>(hex >> 8 & 0xFF),
                                           static_cast<float>(hex & 0xFF)};
    // The drawn channel is rounded before the comparison because the conversion leaves a small
    // fraction. The match is therefore to the nearest whole step, unlike in expect_steps.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(std::round(got[i]), expected[i], 0.01f) << what << " channel " << i;
    EXPECT_EQ(drawn.a, 1) << what;
}

// Puts `animations_off` back as it was.
struct AnimationsOffGuard {
    // The flag is read when the guard is constructed, so a test has to declare the guard before it
    // stores its own value. Declared ahead of the scene, the guard is also destroyed after it, and
    // the scene keeps one setting for its whole life.
    bool before = app::settings::animations_off.load();
    // Runs on each way out of the test, an early return from a failed ASSERT included, so the
    // process-wide flag does not leak into the next test.
    ~AnimationsOffGuard() { app::settings::animations_off.store(before); }
};

// The knob's left edge measured from the track's, and which of its ids it is drawn under.
float knob_offset(const PageScene& s, const ElementId& knob) {
    // The caller has to name the id the knob has in the current frame: "sw-slide" or "sw-knob",
    // with 1 for on and 0 for off. At rest the offset is 3 when off and 19 when on, which leaves 3
    // px on either side: 3 + 16 + 19 = 38, the track's width.
    return s.bounds(knob).origin.x - s.bounds("sw").origin.x;
}

// The builder captures `dark` and `checked` by reference, so the test changes a variable and asks
// for another frame instead of building a new scene. The colours are read from the quads of that
// frame.
TEST(AiSwitch, ItsColoursFollowTheValueInBothLooks) {
    bool dark = false, checked = false;
    PageScene s([&](uikit::Window& window) {
        return Element(
            Box().p(px(10)).child(ai_switch(settings::theme_palette(dark), "sw", checked, "Humanize", window)));
    });
    EXPECT_EQ(s.bounds("sw").size, (uikit::Size<float>{38, 22}));
    EXPECT_EQ(s.bounds(ElementId("sw-knob", 0)).size, (uikit::Size<float>{16, 16}));
    EXPECT_EQ(s.found("sw").role, uikit::Role::CheckBox);
    EXPECT_EQ(s.found("sw").accessible_name, "Humanize");
    EXPECT_EQ(s.quad("sw").border_widths.left, 1);

    // Light, off: the border colour moved 40 % toward the window background.
    expect_steps(s.quad("sw").background.solid, {233.4f, 230.4f, 224.4f}, "off fill");
    // Worked for red: the border is 0xE3 = 227 and the background 0xF3 = 243, so 227 + 0.4 * (243
    // - 227) = 233.4, which rounds to 233 = 0xE9.
    expect_hex(s.quad("sw").background.solid, 0xE9E6E0, "off fill rounded");
    expect_hex(s.quad("sw").border_color, 0xE3E0DA, "off border");
    expect_hex(s.quad(ElementId("sw-knob", 0)).background.solid, 0xFAF8F5, "off knob");

    checked = true;
    s.redraw();
    // This test leaves the animation flag as it finds it, so the changed knob may be drawn under
    // either id. The lookup takes the one that is present.
    const ElementId on_knob = s.has(ElementId("sw-slide", 1)) ? ElementId("sw-slide", 1) : ElementId("sw-knob", 1);
    expect_hex(s.quad("sw").background.solid, 0x3D6B55, "on fill");
    expect_hex(s.quad("sw").border_color, 0x3D6B55, "on border");
    expect_hex(s.quad(on_knob).background.solid, 0xF3F0EA, "on knob");

    dark = true;
    checked = false;
    // One second is far longer than the 140 ms slide, so the knob is at rest again when the dark
    // colours are read.
    s.after(1s);
    const ElementId off_knob = s.has(ElementId("sw-slide", 0)) ? ElementId("sw-slide", 0) : ElementId("sw-knob", 0);
    expect_hex(s.quad("sw").background.solid, 0x2B2723, "dark off fill");
    expect_hex(s.quad("sw").border_color, 0x35312B, "dark off border");
    expect_hex(s.quad(off_knob).background.solid, 0x262320, "dark off knob");

    s.move(s.centre_of("sw"));
    EXPECT_EQ(s.window->cursor_style(), uikit::CursorStyle::PointingHand);
}

// Follows one switch through rest, a slide to on, rest again and a slide back. The flag is forced
// to false first, because with animations off the "sw-slide" ids that the test reads are not
// drawn.
TEST(AiSwitch, RestsWhenFirstShownAndSlidesOnlyAfterTheValueChanges) {
    const AnimationsOffGuard guard;
    app::settings::animations_off.store(false);
    bool checked = false;
    int clicks_around = 0;
    PageScene s([&](uikit::Window& window) {
        return Element(Box().p(px(10)).child(
            Box()
                .id("around")
                .on_click([&](const uikit::ClickEvent&, uikit::EventCx&) { ++clicks_around; })
                .child(ai_switch(settings::theme_palette(false), "sw", checked, "Humanize", window))));
    });
    // The expected share of the way after `ms` of a 140 ms slide, quick at first and slow at the
    // end. A quarter of the time gives 1 - 0.75^5 = 0.763 and half of it gives 1 - 0.5^5 = 0.969.
    const auto eased = [](float ms) { return 1 - std::pow(1 - ms / 140, 5.0f); };

    EXPECT_EQ(knob_offset(s, ElementId("sw-knob", 0)), 3) << "at rest from the first frame";
    // A running slide has to ask for frame after frame, which would leave the window dirty. A
    // clean window shows that an idle switch costs no redraws.
    EXPECT_FALSE(s.window->is_dirty()) << "no clock runs for a switch at rest";

    // No handler of its own: a click goes on to the element around it and changes nothing.
    s.click(s.centre_of("sw"));
    EXPECT_EQ(clicks_around, 1);
    // The switch draws the value it is given and keeps none of its own. Nobody changed `checked`,
    // so the click leaves the knob where it was.
    EXPECT_EQ(knob_offset(s, ElementId("sw-knob", 0)), 3);

    checked = true;
    s.redraw();
    // The first frame with the new value already uses the slide's id but still has the knob at the
    // old place, since no time has passed for the slide yet.
    EXPECT_EQ(knob_offset(s, ElementId("sw-slide", 1)), 3);
    s.after(35ms);
    // 3 + 16 * 0.763 is about 15.2, so the knob has made three quarters of its way in a quarter of
    // the time.
    EXPECT_NEAR(knob_offset(s, ElementId("sw-slide", 1)), 3 + 16 * eased(35), 0.01);
    // 35 + 105 = 140 ms, the full length, so the next check can ask for exactly 19 instead of a
    // near value.
    s.after(105ms);
    EXPECT_EQ(knob_offset(s, ElementId("sw-slide", 1)), 19);

    // The value stays: no movement, frame after frame.
    for (int frame = 0; frame < 3; ++frame) {
        s.after(50ms);
        EXPECT_EQ(knob_offset(s, ElementId("sw-slide", 1)), 19) << frame;
    }
    // The knob keeps its slide id after arriving, so the id alone does not mean movement. The
    // clean window does show that the slide has stopped asking for frames.
    EXPECT_FALSE(s.window->is_dirty());

    checked = false;
    s.redraw();
    EXPECT_EQ(knob_offset(s, ElementId("sw-slide", 0)), 19);
    s.after(70ms);
    // Half the time leaves the knob at 19 - 16 * 0.969 = 3.5, the same curve run from the other
    // side.
    EXPECT_NEAR(knob_offset(s, ElementId("sw-slide", 0)), 19 - 16 * eased(70), 0.01);
    s.after(70ms);
    EXPECT_EQ(knob_offset(s, ElementId("sw-slide", 0)), 3);
}

TEST(AiSwitch, JumpsToTheOtherSideWhileAnimationsAreOff) {
    const AnimationsOffGuard guard;
    app::settings::animations_off.store(true);
    bool checked = false;
    PageScene s([&](uikit::Window& window) {
        return Element(
            Box().p(px(10)).child(ai_switch(settings::theme_palette(false), "sw", checked, "Humanize", window)));
    });
    checked = true;
    s.redraw();
    // With animations off the changed switch goes straight to its resting id and place in one
    // frame, and no further frame is requested.
    EXPECT_FALSE(s.has(ElementId("sw-slide", 1)));
    EXPECT_EQ(knob_offset(s, ElementId("sw-knob", 1)), 19);
    EXPECT_FALSE(s.window->is_dirty());
    checked = false;
    s.redraw();
    EXPECT_EQ(knob_offset(s, ElementId("sw-knob", 0)), 3);
}

// Focus handles come from the scene's app, so they can be made only once the scene exists. The
// builder holds the two optionals by reference: the first frame sees them empty, and the redraw
// after they are filled gives both controls their focus stop.
TEST(AiPageControls, TabReachesTheSwitchAndTheButtonAndRingsThemInTheAccent) {
    const settings::ThemePalette palette = settings::theme_palette(false);
    std::optional<uikit::FocusHandle> switch_focus, button_focus;
    PageScene s([&](uikit::Window& window) {
        Box column;
        column.p(px(10)).flex_col().items_start().gap(px(8));
        column.child(ai_switch(palette, "sw", false, "Humanize", window, switch_focus));
        column.child(ai_page_button("ai-button", "Add Provider", palette, button_focus));
        column.child(ai_switch(palette, "plain", false, "Plain", window));
        return Element(std::move(column));
    });
    switch_focus = s.t.app().focus_handle();
    button_focus = s.t.app().focus_handle();
    s.redraw();
    // The unfocused width is noted before the first Tab, so the 2 px further down is known to come
    // from focus.
    EXPECT_EQ(s.quad("sw").border_widths.left, 1);
    EXPECT_FALSE(s.found("plain").focus) << "no focus stop without a handle";

    s.tab();
    EXPECT_EQ(s.window->focused_element(), std::optional<ElementId>(ElementId("sw")));
    EXPECT_EQ(s.quad("sw").border_widths.left, 2);
    EXPECT_EQ(s.quad("sw").border_color, uikit::to_hsla(palette.accent_solid));
    // Just one control wears the ring at a time: the button keeps its 1 px border now, and the
    // switch returns to 1 px after the second Tab.
    EXPECT_EQ(s.quad("ai-button").border_widths.left, 1);

    s.tab();
    EXPECT_EQ(s.window->focused_element(), std::optional<ElementId>(ElementId("ai-button")));
    EXPECT_EQ(s.quad("ai-button").border_widths.left, 2);
    EXPECT_EQ(s.quad("ai-button").border_color, uikit::to_hsla(palette.accent_solid));
    EXPECT_EQ(s.quad("sw").border_widths.left, 1);
}

TEST(AiPageButton, AnOutlinedButtonWithEightPixelCornersFilledUnderThePointer) {
    const settings::ThemePalette palette = settings::theme_palette(false);
    PageScene s([&](uikit::Window&) {
        return Element(Box().p(px(10)).items_start().child(ai_page_button("ai-button", "Add Provider", palette)));
    });
    const uikit::Bounds<float> b = s.bounds("ai-button");
    EXPECT_EQ(b.size.height, 28);
    // The sum is 182 px. The space in the label counts as a character, and the 1 px border lies
    // outside the 12 px padding.
    EXPECT_EQ(b.size.width, 1 + 12 + 12 * 13 + 12 + 1) << "12 px sides around twelve 13 px characters";
    EXPECT_EQ(s.found("ai-button").role, uikit::Role::Button);
    EXPECT_EQ(s.found("ai-button").accessible_name, "Add Provider");
    // `rest` is read in full before the pointer moves, so these checks describe the button without
    // hover.
    const uikit::scene::Quad& rest = s.quad("ai-button");
    EXPECT_EQ(rest.corner_radii, uikit::Corners<float>::all(8));
    EXPECT_EQ(rest.border_widths, uikit::Edges<float>::all(1));
    EXPECT_EQ(rest.border_color, uikit::to_hsla(palette.border));
    EXPECT_EQ(rest.background.solid.a, 0) << "no fill at rest";
    const auto glyphs = s.sprites_in("ai-button");
    // Without this stop an undrawn label would let the colour loop below pass with nothing
    // checked.
    ASSERT_FALSE(glyphs.empty());
    for (const auto& glyph : glyphs) EXPECT_EQ(glyph.color, uikit::to_hsla(palette.accent_solid));
    // The recorder is keyed by the whole string. `at` throws if that text was never laid out,
    // which fails the test as well.
    EXPECT_EQ(s.text->family_of.at("Add Provider"), "Inter");
    EXPECT_EQ(s.text->weight_of.at("Add Provider"), 400);

    s.move(s.centre_of("ai-button"));
    EXPECT_EQ(s.quad("ai-button").background.solid, uikit::to_hsla(palette.surface_raised));
    EXPECT_EQ(s.window->cursor_style(), uikit::CursorStyle::PointingHand);
}

// `title` and `width` are captured by reference, so each redraw lays the same row out anew. The
// text column has to absorb the whole shortage, while the control neither shrinks nor moves out of
// its place.
TEST(AiSettingRow, ALongTitleGivesWayAndTheControlStaysWholeOnTheRight) {
    const settings::ThemePalette palette = settings::theme_palette(false);
    std::string title(100, 'w');  // 1300 px at 13 px
    float width = 300;
    PageScene s([&](uikit::Window& window) {
        Box row = ai_setting_row(title, "Answers in plain words", ai_switch(palette, "ctl", true, "Humanize", window),
                                 palette);
        row.id("row").w(px(width));
        return Element(Box().p(px(10)).flex_col().items_start().child(std::move(row)));
    });
    // Rows wide enough for some text, just wide enough for the padding, gap and control,
    // and narrower than that.
    constexpr float kJustTheControl = 1 + 16 + 16 + 38 + 16 + 1;
    // kJustTheControl adds up to 88. A 300 px row leaves 212 px for text, an 88 px row leaves
    // none, and a 60 px row cannot hold even the fixed parts, so there the control's position
    // across is not checked.
    for (const float w : {300.0f, kJustTheControl, 60.0f}) {
        SCOPED_TRACE(w);
        width = w;
        s.redraw();
        const uikit::Bounds<float> row = s.bounds("row");
        const uikit::Bounds<float> control = s.bounds("ctl");
        EXPECT_EQ(row.size.width, w);
        EXPECT_EQ(control.size, (uikit::Size<float>{38, 22})) << "the control keeps its size";
        if (w >= kJustTheControl) {
            // In the 300 px row the control starts 300 - 17 - 38 = 245 px from the row's left
            // edge.
            EXPECT_EQ(control.origin.x + 38, row.origin.x + w - 1 - 16) << "at the right, inside border and padding";
        }
        if (w == kJustTheControl) {
            // In the 88 px row the control starts at 33. Taking off the 16 px gap gives 17, which
            // is where border and padding end.
            EXPECT_EQ(control.origin.x - 16, row.origin.x + 1 + 16) << "nothing is left for the text column";
        }
        EXPECT_FLOAT_EQ(control.origin.y + 11, row.origin.y + row.size.height / 2) << "centred";
        // The text gives way: it wraps inside its column and never reaches the control.
        for (const auto& glyph : s.sprites_in("row")) {
            EXPECT_LE(glyph.bounds.origin.x + glyph.bounds.size.width, control.origin.x);
        }
    }

    const uikit::scene::Quad& card = s.quad("row");
    EXPECT_EQ(card.corner_radii, uikit::Corners<float>::all(14));
    EXPECT_EQ(card.border_widths, uikit::Edges<float>::all(1));
    EXPECT_EQ(card.border_color, uikit::to_hsla(settings::with_alpha(palette.border, 0.5f)));
    EXPECT_EQ(card.background.solid, uikit::to_hsla(palette.surface));
    // Title and subtitle on a line each: 12 px above and below the 18 + 16 px of text.
    title = "Humanize";
    // At 500 px the text column has 412 px, so the eight characters of the new title need 104 px
    // and stay on one line. The height is then 60 px.
    width = 500;
    s.redraw();
    EXPECT_EQ(s.bounds("row").size.height, 1 + 12 + 18 + 16 + 12 + 1);
    EXPECT_EQ(s.text->family_of.at("Answers in plain words"), "Inter");
}

// The frame is placed in a row that fills the 400 by 300 window, so its size shows that it grows
// across and stretches down by itself. Down the page the title starts at 32, the note at 76 and
// the content at 110.
TEST(AiPageFrame, TitleAndNoteHeadAPaddedColumnThatFillsThePage) {
    const settings::ThemePalette palette = settings::theme_palette(true);
    PageScene s([&](uikit::Window&) {
        Box frame = ai_page_frame("Privacy", "What leaves this computer", palette);
        // The box comes back with title and note already in it, so a child added by the caller
        // lands below them.
        frame.id("page").child(Box().id("content").h(px(40)));
        return Element(Box().size_full().flex_row().child(std::move(frame)));
    });
    EXPECT_EQ(s.bounds("page").size, (uikit::Size<float>{400, 300}));
    EXPECT_EQ(s.bounds("ai-page-title"), (uikit::Bounds<float>{{32, 32}, {400 - 64, 28}}));
    EXPECT_EQ(s.bounds("ai-page-note"), (uikit::Bounds<float>{{32, 32 + 28 + 16}, {400 - 64, 18}}));
    EXPECT_EQ(s.bounds("content").origin.y, 32 + 28 + 16 + 18 + 16) << "the caller's content follows 16 px below";
    EXPECT_EQ(s.text->family_of.at("Privacy"), "Inter");
    EXPECT_EQ(s.text->weight_of.at("Privacy"), 500);
    EXPECT_EQ(s.text->weight_of.at("What leaves this computer"), 400);
    const auto title = s.sprites_in("ai-page-title");
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(title.front().bounds.size.height, 20);
    EXPECT_NE(title.front().color, uikit::to_hsla(palette.text_muted)) << "the default text colour";
    const auto note = s.sprites_in("ai-page-note");
    ASSERT_FALSE(note.empty());
    EXPECT_EQ(note.front().bounds.size.height, 13);
    EXPECT_EQ(note.front().color, uikit::to_hsla(palette.text_muted));
}

// Each look gets its own hub, palette and scene. The hub is declared before the scene whose
// builder refers to it, so it outlives that scene.
TEST(InfoHint, ARoundTwentyPixelHintWhoseTooltipIsItsNameInTheHubsLook) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        hub::AiHubStart start;
        start.dark = dark;
        const hub::AiHub hub = hub::make_ai_hub(std::move(start));
        const settings::ThemePalette palette = settings::theme_palette(dark);
        const std::string tip = "Folders the assistant can search";
        PageScene s([&](uikit::Window& window) {
            return Element(Box().p(px(10)).items_start().child(info_hint(hub, "ai-kb-info", tip, palette, window)));
        });
        EXPECT_EQ(s.bounds("ai-kb-info").size, (uikit::Size<float>{20, 20}));
        EXPECT_EQ(s.found("ai-kb-info").accessible_name, tip);
        // Two outcomes count as no fill: the hint draws no quad at all, or it draws a fully
        // transparent one.
        EXPECT_TRUE(s.found("ai-kb-info").quads.empty() || s.quad("ai-kb-info").background.solid.a == 0);

        s.move(s.centre_of("ai-kb-info"));
        EXPECT_EQ(s.quad("ai-kb-info").background.solid, uikit::to_hsla(palette.surface_raised));
        // Half of the 20 px side is 10, the radius at which the corners meet.
        EXPECT_EQ(s.quad("ai-kb-info").corner_radii.top_left, 10) << "a circle";
        s.after(300ms);
        s.after(200ms);  // the fade is over
        // More than one element may carry this id, so the last one found is checked, after making
        // sure that there is one.
        const auto labels = s.window->frame().find_all("tooltip");
        ASSERT_FALSE(labels.empty());
        ASSERT_FALSE(labels.back()->quads.empty());
        // The tooltip is inverted against its look: the look's text colour behind it.
        EXPECT_EQ(labels.back()->quads.front().background.solid, uikit::to_hsla(palette.text));
        EXPECT_TRUE(s.text->family_of.contains(tip));
    }
}

// HOME is fixed first because the place is shortened against it. The cases cover a trailing slash,
// the home folder itself, the root, a relative path, a long place and a name that is not valid
// UTF-8.
TEST(FolderNameAndPlace, NamesTheLastFolderAndShortensItsPlace) {
    app::testing::ScopedEnv env;
    env.set("HOME", "/home/ann");
    struct Case {
        std::filesystem::path path;
        FolderNameAndPlace expected;
    };
    // The count is 1 + 39 + 1 + 39 = 80. The expected place keeps the first 21 characters and the
    // last 42 around the ellipsis, 64 in all.
    const std::string long_parent = "/" + std::string(39, 'a') + "/" + std::string(39, 'b');  // 80 characters
    for (const Case& c : {
             Case{"/home/ann/Projects/site", {"site", "~/Projects"}},
             Case{"/home/ann/Projects/site/", {"site", "~/Projects"}},
             Case{"/home/ann", {"ann", "/home"}},
             Case{"/home/ann/Notes", {"Notes", "~"}},
             Case{"/", {"/", ""}},
             Case{"site", {"site", ""}},
             Case{long_parent + "/leaf",
                  {"leaf", "/" + std::string(20, 'a') + "\u2026" + std::string(2, 'a') + "/" + std::string(39, 'b')}},
             Case{std::string("/data/caf\xE9"), {"caf\uFFFD", "/data"}},
         }) {
        SCOPED_TRACE(c.path.string());
        // The home folder itself has the place "/home", since its parent lies above HOME. A path
        // without a parent folder to show gets an empty place, and the stray byte in the last case
        // becomes the replacement character.
        EXPECT_EQ(folder_name_and_place(c.path), c.expected);
    }

    // Characters, not bytes: 80 two-byte letters become 21, "…" and 42 of them.
    std::string letters;
    for (int i = 0; i < 79; ++i) letters += "\u00E9";
    // The slash and 79 letters make 80 characters but 159 bytes. Counting bytes would put the cut
    // elsewhere and could split a letter in two.
    const FolderNameAndPlace cut = folder_name_and_place("/" + letters + "/x");
    std::string expected = "/";
    for (int i = 0; i < 20; ++i) expected += "\u00E9";
    expected += "\u2026";
    for (int i = 0; i < 42; ++i) expected += "\u00E9";
    EXPECT_EQ(cut.place, expected);

    // An unset HOME and an empty one are treated alike: there is no home folder to shorten
    // against, so the place is written in full without "~".
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset);
        if (unset)
            env.unset("HOME");
        else
            env.set("HOME", "");
        EXPECT_EQ(folder_name_and_place("/home/ann/Projects/site"), (FolderNameAndPlace{"site", "/home/ann/Projects"}));
    }
}

}  // namespace
}  // namespace quillon::app::ui::ai_window
