// The git card's progress ring drawn on the test platform on the fake clock: the sweep
// while it grows, the full circle once it has run, and the frames it asks for meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>

#include "app/places/git.h"
#include "app/settings/copy.h"
#include "app/ui/git_pill/git_card.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/test/test_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using ui::git_pill::GitCard;

const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// A working copy with `changed` files of ten, in step with its upstream.
places::GitState state_with(std::uint64_t changed) {
    places::GitState s;
    s.root = "/work/quillon";
    s.head = places::GitHead::branch("main");
    s.dirty = changed > 0;
    s.entries = changed;
    s.changes = places::GitChangeCounts{0, static_cast<std::uint32_t>(changed), 0, 0};
    s.ahead_behind = std::pair(0u, 0u);
    s.upstream = "origin/main";
    return s;
}

struct View {
    std::function<uikit::Element(uikit::Window&)> build;
    uikit::Element render(uikit::Window& window, uikit::Ctx<View>&) { return build(window); }
};

// One window drawing the card, opened at the fake clock's start.
class GitCardRing : public ::testing::Test {
protected:
    void show(const places::GitState& state) {
        card = ui::git_pill::build_git_card(state, catalog(), false, 1'800'000'000);
        card.opened = t.app().now();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        auto opened =
            t.app().open_window<View>({.title = "card", .size = {400, 400}}, [this](uikit::Window&, uikit::App& app) {
                return app.create<View>([this](uikit::Ctx<View>&) {
                    return View{[this](uikit::Window& w) { return ui::git_pill::render_git_card(w, card); }};
                });
            });
        window = t.app().window(opened->id());
        t.run_until_parked();
    }
    // Draws the frame at `at` after opening; answers whether the ring asked for another.
    bool frame_at(uikit::Duration at) {
        t.advance(at - (t.app().now() - card.opened));
        window->request_frame();
        t.run_until_parked();
        return window->is_dirty();
    }
    const uikit::FoundElement& ring() { return *window->frame().find(uikit::ElementId("git-card-ring")); }

    uikit::TestApp t;
    GitCard card;
    uikit::Window* window = nullptr;
};

TEST_F(GitCardRing, AFullFractionBecomesOneFullCircleOnceItsSweepHasRun) {
    show(state_with(0));
    ASSERT_EQ(ui::git_pill::git_card_ring(card).fraction, 1.0f);

    EXPECT_TRUE(frame_at(200ms)) << "still sweeping: another frame";
    // Track, arc and the arc's two end dots.
    EXPECT_EQ(ring().paths.size(), 4u);

    EXPECT_FALSE(frame_at(420ms)) << "done: no more frames";
    const auto& paths = ring().paths;
    ASSERT_EQ(paths.size(), 2u) << "the track and one full circle over it";
    const uikit::Bounds<float> box = ring().bounds;
    const float scale = window->scale_factor();
    for (const auto& path : paths) {
        // A circle of radius 16.5 with a 3 px stroke around the middle of the ring's box.
        EXPECT_NEAR(path.bounds.size.width / scale, 36, 0.75f);
        EXPECT_NEAR(path.bounds.size.height / scale, 36, 0.75f);
        EXPECT_NEAR(path.bounds.origin.x / scale + 18, box.origin.x + box.size.width / 2, 0.75f);
        EXPECT_NEAR(path.bounds.origin.y / scale + 18, box.origin.y + box.size.height / 2, 0.75f);
    }
    EXPECT_EQ(paths[1].color.solid, uikit::to_hsla(uikit::rgb8(0x3D6B55))) << "the clean copy's green";
}

TEST_F(GitCardRing, APartFractionEndsAsAnArcWithItsDotAndUnansweredCountsDrawOnlyTheTrack) {
    show(state_with(3));
    ASSERT_LT(ui::git_pill::git_card_ring(card).fraction, 1.0f);
    EXPECT_FALSE(frame_at(500ms));
    // Track, arc, two end dots and the changes' dot at the arc's end.
    EXPECT_EQ(ring().paths.size(), 5u);

    places::GitState unanswered = state_with(0);
    unanswered.unanswered = true;
    unanswered.changes.reset();
    unanswered.dirty.reset();
    show(unanswered);
    ASSERT_FALSE(ui::git_pill::git_card_ring(card).arc);
    EXPECT_FALSE(frame_at(500ms));
    EXPECT_EQ(ring().paths.size(), 1u) << "the track alone";
}

}  // namespace
}  // namespace quillon::app::testing
