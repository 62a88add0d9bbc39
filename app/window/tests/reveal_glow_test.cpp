// The reveal glow of a main window's tabs on the fake clock: the names glowing and their
// end, the still glow's shorter time, a newer glow taking over, a glow of a tab no longer
// current or closed, and a start without a reveal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/reveal_glow.h"
#include "app/browse/tabs.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/window/hosts/browse_host.h"
#include "timed_states.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

class RevealGlow : public TimedStates {
protected:
    void SetUp() override {
        // Before the window opens, so that its looks at the desktop's preference, in the
        // background when it opens and when it becomes active, keep what a test sets.
        set_desktop_animations_off(false);
        TimedStates::SetUp();
    }
    void TearDown() override {
        settings::animations_off.store(false);
        TimedStates::TearDown();
    }
    // A reveal of the names: the request, then the selection's start of the glow.
    void reveal(Names names, bool armed = true) {
        act([&](window::QuillonWindow& win, auto&) {
            if (armed) browse::arm_reveal_glow(win, true);
            browse::start_reveal_glow(win, std::move(names));
        });
    }
    const scan::TabState* tab_of(std::uint64_t id) {
        if (w().tab.id == id) return &w().tab;
        for (const scan::TabState& other : w().other_tabs)
            if (other.id == id) return &other;
        return nullptr;
    }
};

TEST_F(RevealGlow, GlowsFor2600msOr1600msWithAnimationsOff) {
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "animations off" : "animations on");
        set_desktop_animations_off(off);
        const auto glow_for = off ? 1600ms : 2600ms;
        reveal({"b.txt"});
        EXPECT_EQ(w().tab.glow_names, Names{"b.txt"});
        t.advance(glow_for - 1ms);
        EXPECT_EQ(w().tab.glow_names, Names{"b.txt"});
        const std::uint64_t redraws = w().redraw_count;
        t.advance(1ms);
        EXPECT_FALSE(w().tab.glow_names);
        EXPECT_GT(w().redraw_count, redraws);
    }
}

TEST_F(RevealGlow, ASecondRevealTakesOverAndEndsOnItsOwnTime) {
    reveal({"a.txt"});
    t.advance(1s);
    reveal({"b.txt", "c.txt"});
    t.advance(1600ms);  // 2.6 s: the first task finds a newer glow
    EXPECT_EQ(w().tab.glow_names, (Names{"b.txt", "c.txt"}));
    t.advance(1s);  // 3.6 s
    EXPECT_FALSE(w().tab.glow_names);
}

TEST_F(RevealGlow, WithoutARevealNothingGlowsAndASpentRequestDoesNotCountTwice) {
    reveal({"a.txt"}, false);
    EXPECT_FALSE(w().tab.glow_names);
    reveal({"a.txt"});
    reveal({"b.txt"}, false);
    EXPECT_EQ(w().tab.glow_names, Names{"a.txt"}) << "a selection by other means changes nothing";
    // Arming drops the names glowing now.
    act([](window::QuillonWindow& win, auto&) { browse::arm_reveal_glow(win, true); });
    EXPECT_FALSE(w().tab.glow_names);
    EXPECT_TRUE(browse::reveal_glow_pending(w()));
}

TEST_F(RevealGlow, AGlowEndsOnTimeInATabNoLongerCurrentAndNothingHappensOnceItsTabClosed) {
    reveal({"a.txt"});
    const std::uint64_t first = w().tab.id;
    act([](window::QuillonWindow& win, auto&) { browse::new_tab(app::window::hosts::browse_host(win).ref()); });
    ASSERT_NE(w().tab.id, first);
    const std::uint64_t redraws = w().redraw_count;
    t.advance(2600ms);
    ASSERT_NE(tab_of(first), nullptr);
    EXPECT_FALSE(tab_of(first)->glow_names);
    EXPECT_GT(w().redraw_count, redraws);

    // A glow in the new tab whose tab closes: the task finds no tab, the other tab is left alone.
    reveal({"c.txt"});
    const std::uint64_t second = w().tab.id;
    act([&](window::QuillonWindow& win, auto&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
        browse::arm_reveal_glow(win, true);
        browse::start_reveal_glow(win, {"a.txt"});
        (void)browse::close_tab(app::window::hosts::browse_host(win).ref(), second);
    });
    ASSERT_EQ(tab_of(second), nullptr);
    t.advance(1s);
    EXPECT_EQ(w().tab.glow_names, Names{"a.txt"});
    t.advance(1600ms);
    EXPECT_FALSE(w().tab.glow_names);
}

}  // namespace
}  // namespace quillon::app::testing
