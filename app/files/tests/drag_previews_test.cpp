// The previews that follow the pointer, drawn on the test platform while a drag injected
// through the platform lasts: the items' stack, badge, label and pill, where they sit,
// how they fade in, and the tab's chip. Text is 10 px per character at 10 px, so a text
// element's width tells how many characters it holds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/ui/drag/drag_previews.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::files::testing {
namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;
using P = Point<float>;
using scan::DraggedItems;
using scan::DragLabels;
using scan::TabDrag;

// Glyph width equals font size under the fixed text system, and one rem is 16 px here, so 0.75 *
// 16 = 12. Exact width comparisons below rest on this.
constexpr float kChar = 12;  // one character of the 0.75 rem text

// A file row and a tab chip that start drags with the program's previews.
struct Source {
    // The three pointers lead to the fixture's own members. The callbacks read through them when a
    // drag starts, so a test can change the payload between drags without rebuilding the window.
    DraggedItems* items = nullptr;
    TabDrag* tab = nullptr;
    int* previews = nullptr;

    Element render(Window&, Ctx<Source>&) {
        Box row;
        // Covers x 0..300 and y 50..80; a press has to land inside it to start an items drag.
        row.id("row").absolute().left(px(0)).top(px(50)).w(px(300)).h(px(30)).on_drag<DraggedItems>(
            [this](const DragStartEvent&, EventCx&) { return *items; },
            [this](const DraggedItems& drag, const DragStartEvent& event, EventCx& cx) {
                // Counts how often a preview is built, which lets a test tell one preview redrawn
                // from several made.
                ++*previews;
                // The grab offset is handed on so that the stack can be placed relative to the
                // pointer. The tab's preview below gets none and stays where the grabbed chip
                // would be.
                return ui::drag::items_drag_preview(cx.app(), drag, event.grab_offset, fs::Icon::File, 1);
            });
        Box chip;
        chip.id("tab").absolute().left(px(400)).top(px(10)).w(px(120)).h(px(24)).on_drag<TabDrag>(
            [this](const DragStartEvent&, EventCx&) { return *tab; },
            [](const TabDrag& drag, const DragStartEvent&, EventCx&) { return ui::drag::tab_drag_preview(drag); });
        return std::move(Box().size_full().child(std::move(row)).child(std::move(chip)));
    }
};

class DragPreviews : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window opens, so that its first frame is already measured with fixed
        // widths.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        set_asset_source(t.app(), std::make_shared<startup::program_assets::ProgramAssets>());
        auto opened = t.app().open_window<Source>({.title = "drag", .size = {800, 600}}, [this](Window&, App& app) {
            return app.create<Source>([this](Ctx<Source>&) { return Source{&items, &tab, &previews}; });
        });
        ASSERT_TRUE(opened.has_value());
        id = opened->id();
        window = t.app().window(id);
        t.run_until_parked();
        // The payload is copied out of `items` at the start of a drag, so the labels have to be in
        // place before the first one. A test that wants other texts replaces this pointer before
        // it drags.
        items.labels = std::make_shared<const DragLabels>(labels);
    }

    void send(const InputEvent& event) {
        t.platform().input(id, event);
        // Runs the handlers and any redraw they cause to the end, so that checks after an event
        // read the frame it led to.
        t.run_until_parked();
    }
    void down(P p) { send(MouseDownEvent{MouseButton::Left, p, {}, 1}); }
    void move(P p, Modifiers m = {}) { send(MouseMoveEvent{p, MouseButton::Left, m}); }
    void up(P p) { send(MouseUpEvent{MouseButton::Left, p, {}, 1}); }
    void hold(Modifiers m) { send(ModifiersChangedEvent{m}); }
    // Moves the test clock and then asks for a frame itself: once an animation has ended nothing
    // else would request one, and the check would read the old frame.
    void frame_after(Duration d) {
        t.advance(d);
        window->request_frame();
        t.run_until_parked();
    }

    // Presses at `press`, moves past the threshold and on to `to`.
    void drag(P press, P to) {
        down(press);
        // Five pixels down gets past the drag threshold. The point may lie outside the row, as a
        // press at y 79 gives 84 where the row ends at 80; the source was settled by the press.
        move({press.x, press.y + 5});
        move(to);
    }
    // Puts a new list into the payload before the press, since the drag takes its copy at the
    // start. The button is still down on return, so the caller ends the drag with `up`.
    void drag_items(std::vector<std::filesystem::path> paths, P press = {20, 60}, P to = {400, 300}) {
        items.items = std::make_shared<const std::vector<std::filesystem::path>>(std::move(paths));
        drag(press, to);
    }

    bool has(const ElementId& element) const { return window->frame().find(element) != nullptr; }
    // Throws for a missing element, so the test fails with that element's name instead of reading
    // through null.
    const FoundElement& found(const ElementId& element) const {
        const FoundElement* f = window->frame().find(element);
        if (!f) throw std::runtime_error("no element " + element.name);
        return *f;
    }
    // Returned by value, so a position taken before an event can be compared with one taken after
    // it.
    Bounds<float> bounds(const ElementId& element) const { return found(element).bounds; }
    P origin(const ElementId& element) const { return bounds(element).origin; }
    float width(const ElementId& element) const { return bounds(element).size.width; }

    TestApp t;
    WindowId id;
    Window* window = nullptr;
    DragLabels labels = DragLabels::from(settings::load_copy_catalog());
    DraggedItems items;
    TabDrag tab;
    int previews = 0;
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). The replacement character EF
// BF BD counts once, so "caf" followed by it is 4 characters, 48 px wide.
std::size_t characters(const std::string& utf8) {
    std::size_t count = 0;
    for (const unsigned char byte : utf8) count += (byte & 0xC0) != 0x80;
    return count;
}

std::vector<std::filesystem::path> numbered(std::size_t count) {
    std::vector<std::filesystem::path> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("/work/item-" + std::to_string(i));
    return out;
}

TEST_F(DragPreviews, TheStackBadgeAndLabelFollowTheNumberOfItems) {
    // Cards are the items beyond the first, capped at two: 1, 2, 3 and 1500 items give 0, 1, 2 and
    // 2. The badge appears from two items on and groups its thousands, while the label does not.
    const struct Case {
        std::vector<std::filesystem::path> items;
        std::string label;
        std::size_t cards;
        std::optional<std::string> badge;
    } cases[] = {
        {{"/work/notes.txt"}, "notes.txt", 0, std::nullopt},
        {numbered(2), "2 items", 1, "2"},
        {numbered(3), "3 items", 2, "3"},
        {numbered(1500), "1500 items", 2, "1,500"},
        {{"/"}, "", 0, std::nullopt},
        // A name that is not UTF-8 shows with the bad byte replaced; the path keeps it.
        {{"/work/caf\xE9"}, "caf\xEF\xBF\xBD", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The text is checked on the function itself, because the drawn frame is only asked for
        // its width.
        EXPECT_EQ(ui::drag::items_drag_label(c.items, labels), c.label);
        drag_items(c.items);
        ASSERT_TRUE(has("drag-stack"));

        const Bounds<float> stack = bounds("drag-stack");
        // Each card behind the 44 px tile sticks out 5 px further right and down, so two cards
        // make a stack of 54 by 54.
        const float side = 44 + 5 * static_cast<float>(c.cards);
        EXPECT_EQ(stack.size, (Size<float>{side, side}));
        EXPECT_EQ(bounds("drag-tile"), (Bounds<float>{stack.origin, {44, 44}})) << "the first item's tile on top";
        // Goes through both possible cards whatever the case expects, so a surplus card fails as
        // well as a missing one.
        for (std::size_t i = 1; i <= 2; ++i) {
            const ElementId card("drag-stack-card", i);
            ASSERT_EQ(has(card), i <= c.cards) << i;
            if (i > c.cards) continue;
            const float at = 5 * static_cast<float>(i);
            EXPECT_EQ(bounds(card), (Bounds<float>{{stack.origin.x + at, stack.origin.y + at}, {44, 44}}));
        }

        ASSERT_EQ(has("drag-badge"), c.badge.has_value());
        if (c.badge) {
            const Bounds<float> badge = bounds("drag-badge");
            // At its least width of 20 the badge reaches x 51, which is 7 px past the tile's right
            // edge, the same as it rises above the top.
            EXPECT_EQ(badge.origin, (P{stack.origin.x + 31, stack.origin.y - 7}));
            EXPECT_EQ(badge.size.height, 20);
            EXPECT_GE(badge.size.width, 20);
            // Digits and commas are single bytes, so the byte length serves as the character
            // count: "1,500" is 60 px.
            EXPECT_EQ(width("drag-count"), kChar * static_cast<float>(c.badge->size()));
        }
        EXPECT_EQ(width("drag-label-text"), kChar * static_cast<float>(characters(c.label)));
        EXPECT_EQ(origin("drag-label").y, stack.origin.y + side + 6) << "the chip 0.375 rem below the stack";
        EXPECT_EQ(origin("drag-label").x, stack.origin.x);
        EXPECT_FALSE(has("drag-pill"));

        // Ends the drag so that the next case's press can start a new one with its own items.
        up({400, 300});
        ASSERT_FALSE(window->active_drag().has_value());
    }
}

TEST_F(DragPreviews, AltShowsCopyAndSuperMoveWithAltWinningAndThePillFollowsTheKeys) {
    Modifiers alt, super, both;
    alt.alt = true;
    super.platform = true;
    both.alt = both.platform = true;
    EXPECT_EQ(ui::drag::drag_pill_text({}, labels), std::nullopt);
    EXPECT_EQ(ui::drag::drag_pill_text(alt, labels), "Copy");
    EXPECT_EQ(ui::drag::drag_pill_text(super, labels), "Move");
    EXPECT_EQ(ui::drag::drag_pill_text(both, labels), "Copy");

    // Texts of different lengths tell on screen which one the pill holds.
    items.labels = std::make_shared<const DragLabels>(DragLabels{"{count} items", "C", "MMM"});
    drag_items(numbered(2), {20, 60}, {300, 200});
    const P stack = origin("drag-stack");
    const float label = width("drag-label-text");
    // Gives the width of the pill's text alone, or nothing when no pill is drawn: "C" gives 12 and
    // "MMM" 36.
    const auto pill_text = [&]() -> std::optional<float> {
        if (!has("drag-pill")) return std::nullopt;
        return width("drag-pill") - 12;  // 0.375 rem on each side
    };

    const struct {
        Modifiers held;
        std::optional<float> pill;
    } steps[] = {{{}, std::nullopt}, {alt, kChar}, {both, kChar}, {super, 3 * kChar}, {{}, std::nullopt}};
    // Only the modifier keys change here and the pointer stays put, so the pill has to follow the
    // keys without a mouse move. Going from both keys to Super alone also covers letting go of
    // Alt.
    for (const auto& step : steps) {
        hold(step.held);
        EXPECT_EQ(pill_text(), step.pill);
        EXPECT_EQ(origin("drag-stack"), stack) << "the stack stays where the grab put it";
        EXPECT_EQ(width("drag-label-text"), label);
    }
    EXPECT_EQ(previews, 1) << "the preview is made once, at the start";
    up({300, 200});
}

TEST_F(DragPreviews, ALongNameIsCutWithinTheChipWhileThePillKeepsItsWidth) {
    // The name has 64 characters, 768 px at full length, far more than the chip's 240.
    drag_items({"/work/" + std::string(60, 'n') + ".txt"});
    Modifiers alt;
    alt.alt = true;
    hold(alt);
    EXPECT_EQ(width("drag-label"), 240);
    EXPECT_EQ(width("drag-pill"), 4 * kChar + 12) << "\"Copy\" is not squeezed";
    // The pill takes 4 * 12 + 12 = 60 px, which leaves the name less than 180.
    EXPECT_LT(width("drag-label-text"), 240 - width("drag-pill"));
    up({400, 300});
}

TEST_F(DragPreviews, TheStackSits10PxRightOfAndBelowThePointerWhereverTheRowWasGrabbed) {
    // Near the row's top-left corner, its middle and near its bottom-right corner: an offset left
    // uncorrected would shift the stack by up to almost the row's width.
    for (const P press : {P{1, 51}, P{150, 65}, P{299, 79}}) {
        SCOPED_TRACE(press.x);
        drag_items(numbered(3), press, {400, 300});
        EXPECT_EQ(origin("drag-stack"), (P{410, 310}));
        move({420, 330});
        EXPECT_EQ(origin("drag-stack"), (P{430, 340}));
        up({420, 330});
    }
}

TEST_F(DragPreviews, ThePreviewFadesInFrom40PercentOnceOver180Ms) {
    drag_items(numbered(2));
    // Reads the opacity off the first card's fill, which is why the drag needs at least two items.
    // That fill is opaque once the fade is over, so its alpha is the fade's own value.
    const auto alpha = [&] { return found(ElementId("drag-stack-card", 1)).quads.front().background.solid.a; };
    // The test clock has not been advanced yet, so the fade is still at its starting value.
    EXPECT_NEAR(alpha(), 0.4f, 1e-4);
    frame_after(90ms);
    // Halfway through, the ease-out curve 1 - (1 - t)^5 is at 0.96875, so the opacity is 0.4 + 0.6
    // * 0.96875 = 0.98125; a linear fade would be at 0.7.
    EXPECT_NEAR(alpha(), 0.4 + 0.6 * (1 - std::pow(0.5, 5)), 1e-3);
    frame_after(90ms);
    EXPECT_NEAR(alpha(), 1.0f, 1e-4);
    EXPECT_FALSE(window->is_dirty()) << "the fade asks for no more frames";
    move({450, 320});
    frame_after(100ms);
    EXPECT_NEAR(alpha(), 1.0f, 1e-4) << "moving on does not fade it again";
    up({450, 320});
}

TEST_F(DragPreviews, ADraggedTabShowsItsTitleOnAChipInTheLookItStartedIn) {
    for (const settings::Theme theme : {settings::Theme::light, settings::Theme::dark}) {
        SCOPED_TRACE(static_cast<int>(theme));
        // The theme travels in the payload, and the colours expected below come from that theme's
        // palette.
        tab = TabDrag{"Documents", 7, theme};
        drag({410, 20}, {500, 200});
        ASSERT_TRUE(has("tab-drag"));
        // The press at (410, 20) is 10 px right of and below the chip's corner at (400, 10), so a
        // pointer at (500, 200) puts the corner at (490, 190).
        EXPECT_EQ(origin("tab-drag"), (P{490, 190})) << "where the grabbed chip would be";
        EXPECT_EQ(width("drag-chip-text"), 9 * kChar);
        const settings::ThemePalette palette = settings::theme_palette(theme);
        const scene::Quad& quad = found("tab-drag").quads.front();
        EXPECT_EQ(quad.background.solid, to_hsla(palette.surface)) << "full opacity from the first frame";
        EXPECT_EQ(quad.border_color, to_hsla(palette.border));
        EXPECT_FALSE(window->is_dirty()) << "no animation asks for frames";
        up({500, 200});
    }
}

}  // namespace
}  // namespace quillon::app::files::testing
