// What follows the pointer during a drag: the terminal panel's edge within its bounds, and
// whether a point is over a zone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/window/panes/drag_tracking.h"
#include "uikit/base/geometry.h"

namespace {

using quillon::app::window::panes::inside;
using quillon::app::window::panes::terminal_height_bound;
using quillon::app::window::panes::track_terminal_edge;
using quillon::uikit::Bounds;
using quillon::uikit::Point;

TEST(TerminalEdgeTracker, HeightStaysBetween120AndSeventyPercent) {
    EXPECT_FLOAT_EQ(terminal_height_bound(1000), 700);
    EXPECT_FLOAT_EQ(terminal_height_bound(100), 120);  // a low window: 70 % is 70 px

    struct Case {
        float available;
        float pointer_y;  // the edge's bottom is at 900
        int height;
    };
    const std::vector<Case> cases = {
        {1000, 600, 300}, {1000, 599.6f, 300},  // rounded to a whole pixel
        {1000, 100, 700},                       // stops at 70 %
        {1000, 850, 120},                       // stops at 120
        {1000, 950, 120},                       // pointer below the edge
        {100, 600, 120},                        // a low window stays at 120
    };
    for (const Case& c : cases) {
        std::optional<std::uint16_t> height;
        bool pending = false;
        EXPECT_TRUE(track_terminal_edge(height, pending, terminal_height_bound(c.available), {{0, 880}, {400, 20}},
                                        {10, c.pointer_y}));
        EXPECT_EQ(height, c.height) << c.available << " " << c.pointer_y;
        EXPECT_TRUE(pending);
    }

    std::optional<std::uint16_t> height = 300;
    bool pending = false;
    const Bounds<float> edge{{0, 880}, {400, 20}};
    EXPECT_FALSE(track_terminal_edge(height, pending, 700, edge, {10, 599.6f}));  // 300.4: under half a pixel
    EXPECT_FALSE(pending);
    EXPECT_TRUE(track_terminal_edge(height, pending, 700, edge, {10, 599.4f}));
    EXPECT_EQ(height, 301);
    EXPECT_TRUE(pending);
}

TEST(Inside, IsHalfOpen) {
    const Bounds<float> row{{10, 20}, {100, 24}};
    struct Case {
        Point<float> p;
        bool inside;
    };
    const std::vector<Case> cases = {{{10, 20}, true},    {{109.9f, 43.9f}, true}, {{110, 30}, false},
                                     {{50, 44}, false},   {{110, 44}, false},      {{9.9f, 30}, false},
                                     {{50, 19.9f}, false}};
    for (const Case& c : cases) EXPECT_EQ(inside(row, c.p), c.inside) << c.p.x << "," << c.p.y;
}

}  // namespace
