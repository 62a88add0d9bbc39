// The scroll box on the test platform: where its rows land at an offset, with and without
// padding on the box, and how far it lets the content go.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ui/components/scroll_box.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/built_view.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace {

using namespace quillon;
using namespace quillon::app::ui::components;
using namespace quillon::uikit;

using View = quillon::uikit::testing::BuiltView;

// A 100 px box at (0, 0) of a 300 x 200 window over ten rows of 30 px and a line of text.
struct Scrolled {
    TestApp t;
    // Lives outside the view, so the offset outlasts each build and the test can set and read it
    // between frames.
    ScrollHandle handle;
    Window* window = nullptr;

    // The outer callback may refer to the constructor's locals while it is still running. The
    // build callback runs again for later frames, so it takes a copy of the padding.
    explicit Scrolled(float padding) {
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        auto opened = t.app().open_window<View>({.title = "scroll", .size = {300, 200}}, [&](Window&, App& app) {
            return app.create<View>([this, padding](Ctx<View>&) {
                return View{[this, padding](Window&) {
                    Box rows;
                    rows.flex_col();
                    for (int i = 0; i < 10; ++i)
                        rows.child(Box().id(ElementId("row" + std::to_string(i))).h(px(30)).w(frac(1)));
                    // The height of this last line comes from the text system, so the test
                    // measures the content's end instead of assuming it.
                    rows.child(Text("the end").id(ElementId("end")));
                    ScrollBox box(ElementId("box"), handle, std::move(rows));
                    box.h(px(100)).p(px(padding));
                    return Element(Box().size_full().child(std::move(box)));
                }};
            });
        });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }
    // Draws a frame after setting the offset: bounds() reads the last frame, and would otherwise
    // still give the old places.
    void scroll_to(float offset) {
        handle.set_offset(offset);
        window->request_frame();
        t.run_until_parked();
    }
    // The id has to belong to an element of the last frame.
    Bounds<float> bounds(const std::string& id) const { return window->frame().find(ElementId(id))->bounds; }
};

TEST(ScrollBox, RowsMoveUpByTheOffsetWhichStopsAtTheContentsEnd) {
    // The expected figures are the same for both paddings, so padding must change neither the row
    // distances nor the furthest offset.
    for (float padding : {0.0f, 10.0f}) {
        Scrolled s(padding);
        // `end` is the height of the content, from the top of the first row to the bottom of the
        // text: the rows' 300 px and one line. With a line of 20 px it would be 320, and the
        // furthest offset 220.
        const float top = s.bounds("row0").top(), end = s.bounds("end").bottom() - top;
        EXPECT_FLOAT_EQ(s.bounds("row3").top(), top + 90) << padding;
        EXPECT_FLOAT_EQ(s.handle.max_offset(), end - 100) << padding;
        s.scroll_to(50);
        // Row 3 starts 90 px down, after three rows of 30, and an offset of 50 leaves it at 40.
        EXPECT_FLOAT_EQ(s.bounds("row3").top(), top + 40) << padding;
        // Scrolling moves a row without squeezing it.
        EXPECT_FLOAT_EQ(s.bounds("row3").size.height, 30) << padding;
        EXPECT_FLOAT_EQ(s.bounds("end").bottom(), top + end - 50) << padding;
        // Past the end it stops there; the last row is then just inside the box.
        s.scroll_to(10'000);
        EXPECT_FLOAT_EQ(s.handle.offset(), end - 100) << padding;
        EXPECT_FLOAT_EQ(s.bounds("end").bottom(), top + 100) << padding;
    }
}

// A sideways box 100 px wide at (0, 0) over `chips` chips of 40 px, inside a box that
// counts the wheel turns reaching it.
struct Strip {
    TestApp t;
    ScrollHandle handle;
    Window* window = nullptr;
    // Goes up only for wheel turns that the strip lets through to the box around it.
    int outer_wheels = 0;

    Strip(VerticalWheel vertical, int chips) {
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        auto opened = t.app().open_window<View>({.title = "strip", .size = {300, 200}}, [&](Window&, App& app) {
            return app.create<View>([this, vertical, chips](Ctx<View>&) {
                return View{[this, vertical, chips](Window&) {
                    Box row;
                    row.id("content").flex_row();
                    // Five chips take 200 px in a box of 100, which leaves 100 px to scroll. They
                    // must not shrink, or they would be squeezed into the box and nothing could
                    // scroll.
                    for (int i = 0; i < chips; ++i)
                        row.child(Box().id(ElementId("chip" + std::to_string(i))).w(px(40)).h(px(20)).shrink_0());
                    ScrollBox box = ScrollBox::sideways(ElementId("strip"), handle, std::move(row), vertical);
                    box.w(px(100));
                    return Element(Box()
                                       .size_full()
                                       .flex_col()
                                       .child(std::move(box))
                                       .on_scroll_wheel([this](const ScrollWheelEvent&, EventCx&) { ++outer_wheels; }));
                }};
            });
        });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }
    // Moves the pointer to (50, 10) first, over the strip and its chips, then turns the wheel
    // there. A negative delta scrolls forward: -30 raises the offset by 30.
    void wheel(float dx, float dy) {
        t.platform().input(window->id(), MouseMoveEvent{{50, 10}, std::nullopt, {}});
        t.platform().input(window->id(),
                           ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {dx, dy}}, {50, 10}, {}, TouchPhase::Moved});
        t.run_until_parked();
    }
    Bounds<float> bounds(const std::string& id) const { return window->frame().find(ElementId(id))->bounds; }
};

TEST(ScrollBox, ASidewaysStripTurnsAVerticalWheelSidewaysUnlessItLeavesItToTheBoxAroundIt) {
    Strip strip(VerticalWheel::Sideways, 5);
    // The strip has taken the vertical turn as a sideways one, so the outer box sees nothing.
    strip.wheel(0, -30);
    EXPECT_FLOAT_EQ(strip.handle.offset(), 30);
    EXPECT_FLOAT_EQ(strip.bounds("chip0").left(), -30);
    EXPECT_EQ(strip.outer_wheels, 0);

    Strip block(VerticalWheel::PassesOn, 5);
    block.wheel(0, -30);
    EXPECT_FLOAT_EQ(block.handle.offset(), 0);
    EXPECT_EQ(block.outer_wheels, 1) << "a vertical wheel goes on";
    block.wheel(-30, 0);
    EXPECT_FLOAT_EQ(block.handle.offset(), 30);
    EXPECT_FLOAT_EQ(block.bounds("chip0").left(), -30);
    EXPECT_EQ(block.outer_wheels, 1) << "a horizontal one stops at the block";
    // The sideways part takes the offset from 30 to 40, while the vertical part still reaches the
    // outer box.
    block.wheel(-10, -10);
    EXPECT_FLOAT_EQ(block.handle.offset(), 40);
    EXPECT_EQ(block.outer_wheels, 2) << "a slanted stroke scrolls both";
    // From 40 the offset could go to 540 but stops at 100, which is 200 px of chips less the box's
    // 100. The turn still ends at the block though only part of it was used: the count reaches 3
    // only with the next one.
    block.wheel(-500, 0);
    EXPECT_FLOAT_EQ(block.handle.offset(), 100) << "up to the content's end";
    block.wheel(-10, 0);
    EXPECT_EQ(block.outer_wheels, 3) << "at the end the wheel goes on";
}

// One chip is 40 px wide in a box of 100. A block that passes the vertical wheel on widens its
// content to 100, while a strip leaves it at 40.
TEST(ScrollBox, ABlockOfAPageSpansTheBoxWhenItsContentIsNarrower) {
    Strip block(VerticalWheel::PassesOn, 1);
    EXPECT_FLOAT_EQ(block.bounds("content").size.width, 100);
    Strip strip(VerticalWheel::Sideways, 1);
    EXPECT_FLOAT_EQ(strip.bounds("content").size.width, 40);
}

// A leaf of fixed size that counts how often a layout asks for it.
class CountedLeaf : public CustomElement {
public:
    // The count is held by reference, because each build of the view makes a new leaf while the
    // count has to go on.
    CountedLeaf(int& layouts, float width) : layouts_(layouts), width_(width) {}
    LayoutId request_layout(LayoutCx& cx) override {
        ++layouts_;
        // Set before the base class is called, which makes the layout from the style.
        style.layout.size = {px(width_), px(20)};
        return CustomElement::request_layout(cx);
    }
    void prepaint(Bounds<float>, PrepaintCx&) override {}
    void paint(Bounds<float>, PaintCx&) override {}

private:
    int& layouts_;
    float width_;
};

// The shortcut of a single layout holds only for a content wider than a box without padding. A
// content of exactly 100 px does not count as wider, so it takes the three layouts too.
TEST(ScrollBox, ASidewaysBoxLaysAContentWiderThanItselfOutOnceAFrame) {
    struct Case {
        VerticalWheel vertical;
        float content_width;
        float padding;
        int layouts;  // per frame
        float shown_width;
    };
    const Case cases[] = {
        {VerticalWheel::Sideways, 250, 0, 1, 250},
        {VerticalWheel::PassesOn, 250, 0, 1, 250},
        // No wider than the box: it may have wrapped to fit, so it is measured on its own.
        {VerticalWheel::Sideways, 40, 0, 3, 40},
        {VerticalWheel::Sideways, 100, 0, 3, 100},
        {VerticalWheel::PassesOn, 40, 0, 3, 100},   // then widened to the box
        {VerticalWheel::Sideways, 250, 5, 3, 250},  // padding: measured and laid out on its own
    };
    for (const Case& c : cases) {
        TestApp t;
        t.app().set_text_system(std::make_shared<quillon::uikit::testing::FixedTextSystem>());
        ScrollHandle handle;
        int layouts = 0;
        auto opened = t.app().open_window<View>({.title = "strip", .size = {300, 200}}, [&](Window&, App& app) {
            return app.create<View>([&](Ctx<View>&) {
                return View{[&](Window&) {
                    Box row;
                    row.id("content").flex_row().child(
                        Element(std::make_unique<CountedLeaf>(layouts, c.content_width)));
                    ScrollBox box = ScrollBox::sideways(ElementId("strip"), handle, std::move(row), c.vertical);
                    // The height grows by the padding above and below, so the leaf's 20 px still
                    // fit between them.
                    box.w(px(100)).h(px(20 + 2 * c.padding)).p(px(c.padding));
                    return Element(Box().size_full().flex_col().child(std::move(box)));
                }};
            });
        });
        Window* window = t.app().window(opened->id());
        t.run_until_parked();
        // Drops the layouts of the first frame, so that the count is of the one frame asked for
        // below.
        layouts = 0;
        handle.set_offset(30);
        window->request_frame();
        t.run_until_parked();
        // The case's index in the array, to tell the cases apart in a failure.
        const int label = static_cast<int>(&c - cases);
        EXPECT_EQ(layouts, c.layouts) << label;
        const Bounds<float> content = window->frame().find(ElementId("content"))->bounds;
        EXPECT_FLOAT_EQ(content.size.width, c.shown_width) << label;
        // Only a content wider than the box can follow the offset of 30. The others have nothing
        // to scroll and stay at 0.
        EXPECT_FLOAT_EQ(content.left(), c.shown_width > 100 ? -30 : 0) << label;
    }
}

}  // namespace
