// The chat lists' delete cross, row question and "Clear All", drawn on the test platform
// and driven by the pointer: what shows under it, ids, cursors, names and clicks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/ai/tests/look_scene.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_rows.h"
#include "uikit/element/element.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

using ai::testing::LookScene;
using ai::testing::same_colour;
using uikit::Box;
using uikit::CursorStyle;
using uikit::Element;
using uikit::px;
using uikit::Rgba;

// The controls under test and the expected colours both read this one palette, so a check names
// the palette field it means instead of repeating colour numbers.
const settings::ExtendedPalette kRowsPalette = settings::extended_palette(true);

// Scales the danger colour's own alpha rather than replacing it, so 0.14 of a danger colour with
// alpha 0.5 would be 0.07. Where a check needs an alpha set outright, as for the hovered Delete
// button, it calls with_alpha directly.
Rgba danger_share(float share) {
    return settings::with_alpha(kRowsPalette.danger, kRowsPalette.danger.a * share);
}

// The highest alpha the element's sprites of this colour are drawn with; 0 when none is.
float alpha_in(const LookScene& s, const uikit::ElementId& element, Rgba colour) {
    float alpha = 0;
    // The wanted colour takes on the sprite's own alpha before the comparison, so a faded sprite
    // still matches its hue and its alpha can then be reported. A matching sprite drawn fully
    // transparent gives 0, the same as no match.
    for (const auto& sprite : s.sprites_in(element))
        if (same_colour(sprite.color, settings::with_alpha(colour, sprite.color.a)))
            alpha = std::max(alpha, sprite.color.a);
    return alpha;
}

// The background the element paints for itself; transparent when it paints none.
uikit::Hsla background_of(const LookScene& s, const uikit::ElementId& element) {
    const auto& quads = s.found(element).quads;
    if (quads.empty()) return {0, 0, 0, 0};
    return quads.front().background.solid;
}

TEST(ChatDeleteCross, ShowsUnderItsRowAndTurnsRedOnlyUnderThePointer) {
    // The handlers inside the scene capture these counters by reference, so they are declared
    // before the scene and outlive it.
    int deleted = 0, opened = 0;
    LookScene s([&](uikit::Window&) {
        Box list;
        list.flex_col();
        for (int i = 0; i < 2; ++i) {
            Box row;
            // Both rows share one group name while their ids differ by index. The hover checks
            // below therefore also prove that the group reaches only the cross inside the hovered
            // row, not the one in its namesake.
            row.id(uikit::ElementId("row", static_cast<std::uint64_t>(i)))
                .group("ai-history-row")
                .flex_row()
                .items_center()
                .w(px(300))
                .h(px(28))
                .on_click([&](const uikit::ClickEvent&, uikit::EventCx&) { ++opened; })
                .child(Box().flex_1().child(uikit::Text("Chat")))
                .child(chat_delete_cross({"ai-history-del-" + std::to_string(i), "ai-history-row", "Delete chat"},
                                         kRowsPalette, [&](const uikit::ClickEvent&, uikit::EventCx&) { ++deleted; }));
            list.child(std::move(row));
        }
        return Element(std::move(list));
    });
    // This reference is read only before the pointer first moves; the checks after a move look the
    // element up again.
    const uikit::FoundElement& cross = s.found("ai-history-del-0");
    EXPECT_EQ(cross.bounds.size, (uikit::Size<float>{20, 20}));
    EXPECT_EQ(cross.role, uikit::Role::Button);
    EXPECT_EQ(cross.accessible_name, "Delete chat");

    // Two rows of 28 px end at y = 56, so this point lies well below both.
    s.move({200, 200});  // over neither row
    EXPECT_EQ(s.shown_alpha("ai-history-del-0"), 0);
    EXPECT_EQ(s.shown_alpha("ai-history-del-1"), 0);

    // The row is 300 px wide and its 20 px cross sits at the right end, after the stretching
    // label. At x = 40 the pointer hovers the row without touching the cross.
    s.move({40, 14});  // on the first row, beside its cross
    EXPECT_EQ(alpha_in(s, "ai-history-del-0", kRowsPalette.text_muted), 1);
    EXPECT_EQ(alpha_in(s, "ai-history-del-0", kRowsPalette.danger), 0);
    EXPECT_EQ(background_of(s, "ai-history-del-0").a, 0);
    EXPECT_EQ(s.shown_alpha("ai-history-del-1"), 0) << "the other row keeps its cross hidden";

    s.move(s.centre_of("ai-history-del-0"));
    // The grey cross has to be gone here, not merely covered: the colour is swapped. The Clear All
    // control differs, since it draws its red cross over the grey one.
    EXPECT_EQ(alpha_in(s, "ai-history-del-0", kRowsPalette.text_muted), 0);
    EXPECT_EQ(alpha_in(s, "ai-history-del-0", kRowsPalette.danger), 1);
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-del-0"), danger_share(0.14f)));
    EXPECT_EQ(s.found("ai-history-del-0").quads.front().corner_radii, uikit::Corners<float>::all(5));
    EXPECT_EQ(s.window->cursor_style(), CursorStyle::PointingHand);

    // The handler given to the cross only counts and does not stop the event, so the row's own
    // click handler runs as well. A caller that must not open the chat on delete has to stop the
    // click itself.
    s.click(s.centre_of("ai-history-del-0"));
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(opened, 1) << "the cross leaves stopping the click to its handler";
}

TEST(InlineConfirm, ALongQuestionIsCutAndBothButtonsStayWholeUnderTheRowsIds) {
    int yes = 0, no = 0;
    LookScene s([&](uikit::Window&) {
        return Element(Box()
                           .id("confirm-row")
                           .flex_row()
                           .w(px(200))
                           .h(px(28))
                           .items_center()
                           .child(inline_confirm(
                               "2", {"Delete this chat and everything in it?", "Delete", "Keep"}, kRowsPalette,
                               [&](const uikit::ClickEvent&, uikit::EventCx&) { ++yes; },
                               [&](const uikit::ClickEvent&, uikit::EventCx&) { ++no; })));
    });
    // 10 px a character at 0.625 rem; 0.5 rem of padding each side, 0.25 rem apart.
    const uikit::Bounds<float> yes_button = s.found("ai-history-yes-2").bounds;
    // "Delete" takes 6 × 10 + 16 = 76 px and "Keep" 4 × 10 + 16 = 56 px. In the 200 px row Keep
    // spans 144 to 200 and Delete 64 to 140. After one more 4 px gap the question ends at 60.
    const uikit::Bounds<float> no_button = s.found("ai-history-no-2").bounds;
    EXPECT_EQ(yes_button.size, (uikit::Size<float>{16 + 60, 20}));
    EXPECT_EQ(no_button.size, (uikit::Size<float>{16 + 40, 20}));
    EXPECT_EQ(no_button.origin.x + no_button.size.width, 200);
    EXPECT_EQ(yes_button.origin.x + yes_button.size.width + 4, no_button.origin.x);
    // The question keeps the 60 px left: five letters and the ellipsis.
    std::size_t question_glyphs = 0;
    // The row's sprites may include the button labels, so only glyphs that start left of the first
    // button count as the question. Each comparison adds 0 or 1.
    for (const auto& glyph : s.sprites_in("confirm-row"))
        question_glyphs += glyph.bounds.origin.x < yes_button.origin.x;
    EXPECT_EQ(question_glyphs, 6u);
    // 0x2026 is the code point of the ellipsis. Finding it among the glyphs asked for shows that
    // the sixth glyph is the cut mark and not a sixth letter.
    EXPECT_TRUE(std::ranges::any_of(s.text->asked, [](const auto& glyph) { return glyph.glyph_id == 0x2026; }));

    for (const char* id : {"ai-history-yes-2", "ai-history-no-2"})
        EXPECT_EQ(s.found(id).role, uikit::Role::Button) << id;
    EXPECT_EQ(s.found("ai-history-yes-2").accessible_name, "Delete");
    EXPECT_EQ(s.found("ai-history-no-2").accessible_name, "Keep");
    // The primary choice is red with the panel's colour on it, the secondary quiet.
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-yes-2"), kRowsPalette.danger));
    EXPECT_EQ(alpha_in(s, "ai-history-yes-2", kRowsPalette.panel), 1);
    EXPECT_EQ(background_of(s, "ai-history-no-2").a, 0);
    EXPECT_EQ(alpha_in(s, "ai-history-no-2", kRowsPalette.text_muted), 1);

    s.move(s.centre_of("ai-history-yes-2"));
    // Here the alpha is set to 0.9 outright, unlike the tints from danger_share.
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-yes-2"), settings::with_alpha(kRowsPalette.danger, 0.9f)));
    EXPECT_EQ(s.window->cursor_style(), CursorStyle::PointingHand);
    s.move(s.centre_of("ai-history-no-2"));
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-no-2"), kRowsPalette.surface_raised));

    // The two handlers are passed by position, yes before no. Checking both counters after the
    // first click would reveal a swap.
    s.click(s.centre_of("ai-history-yes-2"));
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
    s.click(s.centre_of("ai-history-no-2"));
    EXPECT_EQ(no, 1);
}

TEST(ClearAllControl, AsksOnlyWhenEnabledAndItsQuestionBoxCarriesBothChoices) {
    // The scene's builder reads this state by reference. A new value shows only after redraw(),
    // which is why the assignments below are followed by one.
    ClearAllState state;
    int asked = 0, confirmed = 0, cancelled = 0;
    LookScene s([&](uikit::Window&) {
        return Element(Box().p(px(10)).flex_col().items_start().child(clear_all_control(
            "ai-history", {"Clear All", "Delete all chats?", "Delete All", "Cancel"}, kRowsPalette, state,
            {[&](const uikit::ClickEvent&, uikit::EventCx&) { ++asked; },
             [&](const uikit::ClickEvent&, uikit::EventCx&) { ++confirmed; },
             [&](const uikit::ClickEvent&, uikit::EventCx&) { ++cancelled; }})));
    });

    // Disabled, even while its caller would have it ask: faded, refused, never asking.
    for (const bool asking : {false, true}) {
        SCOPED_TRACE(asking);
        state = {asking, false};
        s.redraw();
        ASSERT_TRUE(s.has("ai-history-clear"));
        EXPECT_FALSE(s.has("ai-history-clear-ask"));
        EXPECT_EQ(s.found("ai-history-clear").role, uikit::Role::Button);
        EXPECT_EQ(s.found("ai-history-clear").accessible_name, "Clear All");
        s.move(s.centre_of("ai-history-clear"));
        // The fade reaches the sprite through float arithmetic, so the check allows a small
        // tolerance instead of exact equality.
        EXPECT_NEAR(alpha_in(s, "ai-history-clear", kRowsPalette.text_muted), 0.4f, 1e-4);
        EXPECT_EQ(alpha_in(s, "ai-history-clear", kRowsPalette.danger), 0);  // no red cross under the pointer
        EXPECT_EQ(background_of(s, "ai-history-clear").a, 0);
        EXPECT_EQ(s.window->cursor_style(), CursorStyle::OperationNotAllowed);
        s.click(s.centre_of("ai-history-clear"));
        EXPECT_EQ(asked, 0);
        // Moves the pointer off the control, so that the next pass and the resting look checked
        // after the loop are not drawn hovered.
        s.move({390, 290});
    }

    state = {false, true};
    s.redraw();
    EXPECT_EQ(s.found("ai-history-clear").bounds.size.height, 28);
    EXPECT_EQ(alpha_in(s, "ai-history-clear", kRowsPalette.text_muted), 1);
    EXPECT_EQ(alpha_in(s, "ai-history-clear", kRowsPalette.danger), 0);
    EXPECT_EQ(background_of(s, "ai-history-clear").a, 0);
    s.move(s.centre_of("ai-history-clear"));
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-clear"), danger_share(0.14f)));
    EXPECT_EQ(alpha_in(s, "ai-history-clear", kRowsPalette.danger), 1);  // the red cross over the grey one
    EXPECT_EQ(s.window->cursor_style(), CursorStyle::PointingHand);
    s.click(s.centre_of("ai-history-clear"));
    EXPECT_EQ(asked, 1);
    // The sum is 0 only if neither counter moved, as both only ever grow.
    EXPECT_EQ(confirmed + cancelled, 0);

    state = {true, true};
    s.redraw();
    EXPECT_FALSE(s.has("ai-history-clear"));
    ASSERT_TRUE(s.has("ai-history-clear-ask"));
    // The question box is tinted more faintly than the hovered button: 0.08 of the danger colour
    // against 0.14.
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-clear-ask"), danger_share(0.08f)));
    EXPECT_EQ(s.found("ai-history-clear-ask").quads.front().corner_radii, uikit::Corners<float>::all(8));
    const uikit::FoundElement& confirm = s.found("ai-history-clear-confirm");
    const uikit::FoundElement& cancel = s.found("ai-history-clear-cancel");
    EXPECT_EQ(confirm.bounds.size.height, 24);
    EXPECT_EQ(confirm.accessible_name, "Delete All");
    EXPECT_EQ(cancel.accessible_name, "Cancel");
    EXPECT_EQ(confirm.role, uikit::Role::Button);
    EXPECT_EQ(cancel.role, uikit::Role::Button);
    EXPECT_TRUE(same_colour(background_of(s, "ai-history-clear-confirm"), kRowsPalette.danger));
    EXPECT_EQ(cancel.quads.front().border_widths, uikit::Edges<float>::all(1));
    EXPECT_TRUE(same_colour(cancel.quads.front().border_color, kRowsPalette.border));
    EXPECT_LT(confirm.bounds.origin.x, cancel.bounds.origin.x);
    s.click(s.centre_of("ai-history-clear-confirm"));
    EXPECT_EQ(confirmed, 1);
    // The confirm handler only counts and leaves the state alone, so the question is still up and
    // Cancel can be clicked right after.
    s.click(s.centre_of("ai-history-clear-cancel"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
