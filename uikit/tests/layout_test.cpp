/*
 * Builds small trees of styled boxes, runs the flex layout engine over them and compares the
 * resulting rectangles with values worked out by hand. The table test describes each tree as
 * nested N values; build turns them into engine nodes and notes their ids in tree order, so
 * results and expectations match by index. The other tests add nodes directly, children before
 * parents, because a parent is added with its children's ids. Styles have to stay alive until
 * compute has run, and bounds are read only after it. The last two tests count calls to a measure
 * callback to show how much the engine keeps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uikit/layout/layout.h"

namespace {

using namespace quillon::uikit;

// A tree to lay out: a style, children, and for leaves an optional content size.
struct N {
    // May be empty, in which case build leaves the node with the default style.
    std::function<void(LayoutStyle&)> style;
    std::vector<N> children = {};
    // When set, the node becomes a measured leaf and build ignores its children.
    std::optional<Size<float>> content = std::nullopt;
};

// The engine reads styles in place, so they live in `styles` until the layout is done.
LayoutId build(LayoutEngine& engine, const N& n, std::vector<LayoutId>& order, std::deque<LayoutStyle>& styles) {
    // Growing a deque at its end leaves existing elements where they are, so styles handed to the
    // engine earlier stay valid during the recursion. A vector could move them.
    LayoutStyle& s = styles.emplace_back();
    if (n.style) n.style(s);
    if (n.content) {
        // Copied out so that the callback holds its own value and doesn't depend on the N still
        // being there.
        const Size<float> content = *n.content;
        // The callback gives the same size whatever room it is offered, so any other size seen in
        // a result was imposed by the engine through growing, shrinking or stretching.
        const LayoutId id =
            engine.add_measured(s, [content](Size<std::optional<float>>, std::optional<float>) { return content; });
        order.push_back(id);
        return id;
    }
    // A parent's id exists only once its children are added, yet the parent has to come first in
    // tree order. Its place is therefore reserved now and filled in later: for a root with leaves
    // a and b, order goes from 0 to 0, a, b and then to root, a, b. The place is kept as an index
    // since the vector may reallocate meanwhile.
    const std::size_t slot = order.size();
    order.push_back(0);
    std::vector<LayoutId> kids;
    for (const N& c : n.children) kids.push_back(build(engine, c, order, styles));
    const LayoutId id = engine.add(s, kids);
    order[slot] = id;
    return id;
}

using B = Bounds<float>;

struct Case {
    std::string name;
    N root;
    // Positions are absolute, not relative to the parent.
    std::vector<B> expected;  // every node in tree order, root first
};

void fixed(LayoutStyle& s, float w, float h) {
    s.size = {px(w), px(h)};
}

TEST(FlexLayout, TableOfCases) {
    // Several cases lean on default styles: an item without a height fills its line, and an item
    // shrinks unless told not to. In the shrink case, bases of 100 and 200 overfill a 200 px row
    // by 100; that is taken 1:2, by basis, which leaves 66.7 and 133.3.
    const std::vector<Case> cases = {
        {"grow shares the free space by factor",
         {[](LayoutStyle& s) { fixed(s, 300, 50); },
          {{[](LayoutStyle& s) { s.size.width = px(50); }}, {[](LayoutStyle& s) { s.grow = 1; }}, {[](LayoutStyle& s) {
               // The fixed item leaves 300 - 50 = 250 px, split into three shares: one for the
               // middle item (83.3) and two for this one (166.7).
               s.grow = 2;
           }}}},
         {{{0, 0}, {300, 50}},
          {{0, 0}, {50, 50}},
          {{50, 0}, {250.0f / 3, 50}},
          {{50 + 250.0f / 3, 0}, {500.0f / 3, 50}}}},
        {"shrink weighs by basis",
         {[](LayoutStyle& s) { fixed(s, 200, 20); },
          {{[](LayoutStyle& s) { s.size.width = px(100); }}, {[](LayoutStyle& s) { s.size.width = px(200); }}}},
         {{{0, 0}, {200, 20}}, {{0, 0}, {200.0f / 3, 20}}, {{200.0f / 3, 0}, {400.0f / 3, 20}}}},
        {"an item keeps its content size unless min width is zero",
         {[](LayoutStyle& s) { fixed(s, 100, 20); },
          {{[](LayoutStyle& s) {
               s.size.width = px(60);
               // Holds this item at 60 px although the row ends up overfull.
               s.shrink = 0;
           }},
           {[](LayoutStyle& s) {
                s.grow = 1;
                // A zero basis alone doesn't let the item go below its content: with no min width
                // set, the 80 px of content act as its minimum.
                s.basis = px(0);
            },
            {},
            Size<float>{80, 10}},
           {[](LayoutStyle& s) {
                s.grow = 1;
                s.basis = px(0);
                // The explicit zero lifts that minimum. The 60 and 80 px before it already exceed
                // the row's 100, so this item gets nothing and sits at x = 140, outside its
                // parent.
                s.min_size.width = px(0);
            },
            {},
            Size<float>{80, 10}}}},
         {{{0, 0}, {100, 20}}, {{0, 0}, {60, 20}}, {{60, 0}, {80, 20}}, {{140, 0}, {0, 20}}}},
        {"flex_1 with min_w(0) shrinks below its content",
         {[](LayoutStyle& s) { fixed(s, 100, 20); },
          {{[](LayoutStyle& s) {
                s.grow = 1;
                s.basis = px(0);
                // Without this the item would hold its 300 px of content; with it, it takes the
                // 100 - 40 = 60 px that are left.
                s.min_size.width = px(0);
            },
            {},
            Size<float>{300, 10}},
           {[](LayoutStyle& s) { s.size.width = px(40); }}}},
         {{{0, 0}, {100, 20}}, {{0, 0}, {60, 20}}, {{60, 0}, {40, 20}}}},
        {"gap, padding and a column",
         {[](LayoutStyle& s) {
              fixed(s, 100, 100);
              s.direction = FlexDirection::Column;
              // In a column the gap's height is what separates the items: the second starts at 10
              // + 20 + 5 = 35. The padding narrows both to 100 - 2 * 10 = 80.
              s.gap.height = px(5);
              s.padding = Edges<Length>::all(px(10));
          },
          {{[](LayoutStyle& s) { s.size.height = px(20); }}, {[](LayoutStyle& s) { s.size.height = px(20); }}}},
         {{{0, 0}, {100, 100}}, {{10, 10}, {80, 20}}, {{10, 35}, {80, 20}}}},
        {"stretched items take the line's height inside their margins and limits, whatever their content",
         {[](LayoutStyle& s) { fixed(s, 200, 50); },
          {{[](LayoutStyle& s) {
               s.size.width = px(50);
               s.margin.top = px(5);
               s.margin.bottom = px(5);
               // The margins leave 50 - 5 - 5 = 40 px to stretch into, and the maximum then cuts
               // that to 30.
               s.max_size.height = px(30);
           }},
           {[](LayoutStyle& s) {
               s.size.width = px(50);
               // The minimum beats the line's 50 px, so this item sticks out below the row. The
               // next one has 80 px of content and is still stretched to just 50.
               s.min_size.height = px(60);
           }},
           {[](LayoutStyle&) {}, {}, Size<float>{40, 80}}}},
         {{{0, 0}, {200, 50}}, {{0, 5}, {50, 30}}, {{50, 0}, {50, 60}}, {{100, 0}, {40, 50}}}},
        {"wrap moves items to a new line under the row gap",
         {[](LayoutStyle& s) {
              fixed(s, 100, 100);
              s.wrap = FlexWrap::Wrap;
              // Width is the space between items on a line, height the space between lines. Two
              // items need 40 + 10 + 40 = 90 px and fit in 100; a third would not. The first line
              // is as tall as its tallest item, 20, so the next starts at 20 + 4 = 24.
              s.gap = {px(10), px(4)};
              s.align_items = Align::Start;
          },
          {{[](LayoutStyle& s) { fixed(s, 40, 10); }}, {[](LayoutStyle& s) { fixed(s, 40, 20); }}, {[](LayoutStyle& s) {
               fixed(s, 40, 10);
           }}}},
         {{{0, 0}, {100, 100}}, {{0, 0}, {40, 10}}, {{50, 0}, {40, 20}}, {{0, 24}, {40, 10}}}},
        {"items center and justify space-between",
         {[](LayoutStyle& s) {
              fixed(s, 100, 40);
              // Each item is centred by its own height: (40 - 10) / 2 = 15, (40 - 20) / 2 = 10,
              // and 0 for the one that fills the row.
              s.align_items = Align::Center;
              // The 100 - 60 = 40 px left over make two gaps of 20, so the items start at 0, 40
              // and 80.
              s.justify = Justify::SpaceBetween;
          },
          {{[](LayoutStyle& s) { fixed(s, 20, 10); }}, {[](LayoutStyle& s) { fixed(s, 20, 20); }}, {[](LayoutStyle& s) {
               fixed(s, 20, 40);
           }}}},
         {{{0, 0}, {100, 40}}, {{0, 15}, {20, 10}}, {{40, 10}, {20, 20}}, {{80, 0}, {20, 40}}}},
        {"items end, justify center",
         {[](LayoutStyle& s) {
              fixed(s, 100, 40);
              // The bottom edges meet, which puts the item at y = 40 - 10 = 30; centring along the
              // row gives x = (100 - 20) / 2 = 40.
              s.align_items = Align::End;
              s.justify = Justify::Center;
          },
          {{[](LayoutStyle& s) { fixed(s, 20, 10); }}}},
         {{{0, 0}, {100, 40}}, {{40, 30}, {20, 10}}}},
        {"an absolute box with negative insets sits against the nearest relative ancestor",
         {[](LayoutStyle& s) {
              fixed(s, 200, 200);
              s.padding = Edges<Length>::all(px(10));
          },
          {{[](LayoutStyle& s) {
                fixed(s, 100, 100);
                // Makes this box the one the absolute box's insets are measured from. Its own
                // place is still set by the flow: 10 of padding plus 20 of margin give x = 30.
                s.position = Position::Relative;
                s.margin.left = px(20);
            },
            {{[](LayoutStyle& s) {
                  // This box has no position set, so the insets skip it. Only y shows the
                  // difference: measured from here, the absolute box would be at 10 + 50 + 4 - 16
                  // = 48 instead of 98.
                  fixed(s, 50, 50);
                  s.padding.top = px(5);
              },
              {{[](LayoutStyle& s) {
                  s.position = Position::Absolute;
                  // Negative insets push outwards: x is 30 - 8 = 22, and the bottom edge lies 4 px
                  // below the ancestor's 110, so y is 114 - 16 = 98.
                  s.inset.left = px(-8);
                  s.inset.bottom = px(-4);
                  fixed(s, 16, 16);
              }}}}}}}},
         {{{0, 0}, {200, 200}}, {{30, 10}, {100, 100}}, {{30, 10}, {50, 50}}, {{22, 98}, {16, 16}}}},
        {"fractions and rems",
         {[](LayoutStyle& s) { fixed(s, 200, 100); },
          {{[](LayoutStyle& s) {
               // Both are shares of the parent's size: a quarter of 200 wide and half of 100 high,
               // 50 each.
               s.size = {frac(0.25f), pct(50)};
           }},
           {[](LayoutStyle& s) {
               // A rem is the 16 px passed to compute, which gives 32 by 16.
               s.size = {rem(2), rem(1)};
           }}}},
         {{{0, 0}, {200, 100}}, {{0, 0}, {50, 50}}, {{50, 0}, {32, 16}}}},
        {"an auto margin pushes a child to the end",
         {[](LayoutStyle& s) { fixed(s, 100, 20); },
          {{[](LayoutStyle& s) { s.size.width = px(10); }}, {[](LayoutStyle& s) {
               s.size.width = px(10);
               // The auto margin takes up all 80 px of free space, moving the item from x = 10 to
               // 90.
               s.margin.left = auto_();
           }}}},
         {{{0, 0}, {100, 20}}, {{0, 0}, {10, 20}}, {{90, 0}, {10, 20}}}},
        {"min and max clamp grown and stretched items",
         {[](LayoutStyle& s) { fixed(s, 300, 50); },
          {{[](LayoutStyle& s) {
               s.grow = 1;
               // Room the first item can't use goes to the other growing item, which ends up with
               // 300 - 50 - 40 = 210. The height limit caps stretching in the same way, at 30 of
               // the row's 50.
               s.max_size = {px(50), px(30)};
           }},
           {[](LayoutStyle& s) {
               s.size.width = px(10);
               s.min_size.width = px(40);
           }},
           {[](LayoutStyle& s) { s.grow = 1; }}}},
         {{{0, 0}, {300, 50}}, {{0, 0}, {50, 30}}, {{50, 0}, {40, 50}}, {{90, 0}, {210, 50}}}},
        {"an auto-sized column takes its content and its min height",
         {[](LayoutStyle& s) {
              fixed(s, 300, 300);
              // Keeps the column from being stretched to the root's 300 px, so that its own
              // content and minimum decide its height.
              s.align_items = Align::Start;
          },
          {{[](LayoutStyle& s) {
                s.direction = FlexDirection::Column;
                s.padding = Edges<Length>::all(px(2));
                // Content and padding need only 10 + 10 + 4 = 24 px, so the minimum decides. The
                // width has no such limit and is the widest child plus padding, 30 + 4 = 34; the
                // 20 px child is stretched to 30.
                s.min_size.height = px(50);
            },
            {{{}, {}, Size<float>{30, 10}}, {{}, {}, Size<float>{20, 10}}}}}},
         {{{0, 0}, {300, 300}}, {{0, 0}, {34, 50}}, {{2, 2}, {30, 10}}, {{2, 12}, {30, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own engine and styles, so nothing measured in one can affect another.
        LayoutEngine engine;
        std::vector<LayoutId> order;
        std::deque<LayoutStyle> styles;
        const LayoutId root = build(engine, c.root, order, styles);
        engine.compute(root, {0, 0}, {1000, 1000}, 16);
        // Has to stop the test on a mismatch, as the loop below indexes expected by positions in
        // order.
        ASSERT_EQ(order.size(), c.expected.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(i);
            const B got = engine.bounds(order[i]);
            // The tolerance is there for thirds and other values that floats can't hold exactly.
            EXPECT_NEAR(got.origin.x, c.expected[i].origin.x, 1e-3);
            EXPECT_NEAR(got.origin.y, c.expected[i].origin.y, 1e-3);
            EXPECT_NEAR(got.size.width, c.expected[i].size.width, 1e-3);
            EXPECT_NEAR(got.size.height, c.expected[i].size.height, 1e-3);
        }
    }
}

// With false as compute's last argument the root takes its content's size, not the 500 px on
// offer: 30 + 8 by 12 + 8. The origin is added to every node, so the leaf lands at 100 + 4, 50 +
// 4. All values are whole numbers, hence the exact comparison.
TEST(FlexLayout, OriginOffsetsAndContentSizedRoot) {
    LayoutEngine engine;
    LayoutStyle child;
    child.size = {px(30), px(12)};
    const LayoutId leaf = engine.add(child);
    LayoutStyle root_style;
    root_style.padding = Edges<Length>::all(px(4));
    const LayoutId root = engine.add(root_style, std::vector<LayoutId>{leaf});
    engine.compute(root, {100, 50}, {500, 500}, 16, false);
    EXPECT_EQ(engine.bounds(root), (B{{100, 50}, {38, 20}}));
    EXPECT_EQ(engine.bounds(leaf), (B{{104, 54}, {30, 12}}));
}

// A text leaf in a row inside a fixed-width column, as a dialog card holds its body: the
// column is as tall as the lines the text wraps to at the card's width, so what follows it
// starts below the last line. Text of 600 px wraps into 18 px lines.
TEST(FlexLayout, WrappedTextInAFixedWidthColumnPushesItsSiblingsDown) {
    LayoutEngine engine;
    auto wrap = [](Size<std::optional<float>> known, std::optional<float> available_width) {
        const float total = 600;
        // A width already settled wins over the room on offer, and with neither the text stays on
        // one line of 600 px. It is never wider than that, however much room there is.
        const float width = std::min(known.width.value_or(available_width.value_or(total)), total);
        // At 400 px this gives ceil(600 / 400) = 2 lines, 36 px. The lower bound of 1 avoids
        // dividing by zero when the width is 0.
        return Size<float>{width, std::ceil(total / std::max(width, 1.0f)) * 18};
    };
    std::deque<LayoutStyle> styles;
    const LayoutId text = engine.add_measured(styles.emplace_back(), wrap);
    const LayoutId line = engine.add(styles.emplace_back(), std::vector<LayoutId>{text});
    LayoutStyle& body_style = styles.emplace_back();
    body_style.direction = FlexDirection::Column;
    body_style.min_size.width = px(0);
    const LayoutId body = engine.add(body_style, std::vector<LayoutId>{line});
    LayoutStyle& button_style = styles.emplace_back();
    button_style.size.height = px(30);
    const LayoutId button = engine.add(button_style);
    LayoutStyle& card_style = styles.emplace_back();
    card_style.direction = FlexDirection::Column;
    // Less the padding on both sides, the text gets 440 - 40 = 400 px.
    card_style.size.width = px(440);
    card_style.padding = Edges<Length>::all(px(20));
    const LayoutId card = engine.add(card_style, std::vector<LayoutId>{body, button});
    LayoutStyle& root_style = styles.emplace_back();
    root_style.size = {px(1400), px(900)};
    root_style.direction = FlexDirection::Column;
    root_style.align_items = Align::Center;
    const LayoutId root = engine.add(root_style, std::vector<LayoutId>{card});
    engine.compute(root, {0, 0}, {1400, 900}, 16, false);

    // A height taken at the text's full 600 px would be a single line, 18 px, and the button would
    // then cover the second line.
    EXPECT_EQ(engine.bounds(text).size, (Size<float>{400, 36}));
    EXPECT_EQ(engine.bounds(body).size.height, 36);
    EXPECT_EQ(engine.bounds(button).origin.y, engine.bounds(body).bottom());
    EXPECT_EQ(engine.bounds(card).size.height, 20 + 36 + 30 + 20);
}

}  // namespace

// If each container measured its children just twice without keeping the result, the work would
// double at each level: 4,096 calls for the innermost label alone. The bound checked at the end
// leaves the 13 labels about 15 calls each.
TEST(FlexLayout, DeeplyNestedContainersKeepTheirMeasurementsInsteadOfRemeasuringForEachWayDown) {
    LayoutEngine engine;
    std::deque<LayoutStyle> styles;
    int measured = 0;
    auto wrap = [&measured](Size<std::optional<float>> known, std::optional<float> available_width) {
        ++measured;
        const float total = 600;
        const float width = std::min(known.width.value_or(available_width.value_or(total)), total);
        return Size<float>{width, std::ceil(total / std::max(width, 1.0f)) * 18};
    };
    // A settings page's shape: rows in columns in rows, twelve deep, a label at each level.
    LayoutId inner = engine.add_measured(styles.emplace_back(), wrap);
    for (int level = 0; level < 12; ++level) {
        LayoutStyle& s = styles.emplace_back();
        s.direction = level % 2 == 0 ? FlexDirection::Column : FlexDirection::Row;
        s.padding = Edges<Length>::all(px(2));
        // This grows the deque while s is still in use, which is fine because s stays where it is.
        const LayoutId label = engine.add_measured(styles.emplace_back(), wrap);
        // From here on inner names the container just added, so after the loop it is the outermost
        // one, directly below the root.
        inner = engine.add(s, std::vector<LayoutId>{label, inner});
    }
    LayoutStyle& root_style = styles.emplace_back();
    root_style.size = {px(800), px(600)};
    root_style.direction = FlexDirection::Column;
    const LayoutId root = engine.add(root_style, std::vector<LayoutId>{inner});
    engine.compute(root, {0, 0}, {800, 600}, 16, false);

    // Kept for only the last two sizes and for every space around a definite size, the
    // labels were measured 24,585 times; kept by the room below them as well, and measured
    // for heights they were then stretched to anyway, 1,953 times.
    EXPECT_LE(measured, 200);
    EXPECT_EQ(engine.bounds(inner).size.width, 800) << "the same layout all the same";
}

// A leaf laid out again and again at widths it was measured at: each of its last eight
// sizes is answered from what it kept (only the final sizing pass measures it), the oldest
// goes when a ninth comes, and clearing the engine forgets them all.
TEST(FlexLayout, ALeafKeepsItsLastEightMeasurementsAndForgetsTheOldest) {
    LayoutEngine engine;
    LayoutStyle style;
    std::vector<float> asked;
    auto wrap = [&asked](Size<std::optional<float>> known, std::optional<float> available_width) {
        // Records the width each call was made for; -1 marks a call with neither a known nor an
        // available width.
        asked.push_back(known.width.value_or(available_width.value_or(-1)));
        return Size<float>{available_width.value_or(0), 18};
    };
    const LayoutId leaf = engine.add_measured(style, wrap);
    // Lays the leaf out at one width and returns how many times that called the callback: 2 for a
    // new width, 1 for a kept one.
    auto measures_at = [&](float width) {
        asked.clear();
        engine.compute(leaf, {0, 0}, {width, 400}, 16, false);
        EXPECT_EQ(engine.bounds(leaf).size, (Size<float>{width, 18})) << width;
        return asked.size();
    };
    for (float width = 100; width <= 800; width += 100) EXPECT_EQ(measures_at(width), 2u) << width;
    // Asking in the same order finds all eight widths still kept, and leaves 100 as the oldest.
    for (float width = 100; width <= 800; width += 100) EXPECT_EQ(measures_at(width), 1u) << width << " is kept";
    // The ninth distinct width pushes out 100. Measuring 100 again then pushes out 200, while 800
    // is recent enough to stay.
    EXPECT_EQ(measures_at(50), 2u);
    EXPECT_EQ(measures_at(100), 2u) << "the oldest width went for the ninth";
    EXPECT_EQ(measures_at(800), 1u);

    engine.clear();
    const LayoutId again = engine.add_measured(style, wrap);
    asked.clear();
    // Width 800 was answered from memory just before the clear, so two calls here show that it was
    // dropped.
    engine.compute(again, {0, 0}, {800, 400}, 16, false);
    EXPECT_EQ(asked.size(), 2u) << "a cleared engine keeps nothing";
}
