// The folder task's status line and the assistant's progress bar, drawn on the test
// platform.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/ai_progress.h"
#include "app/ai/chat_view.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"

namespace {

namespace uikit = quillon::uikit;
using namespace quillon::app::ai;
using namespace std::chrono_literals;
using quillon::app::ai::testing::LookScene;

// Counts are set for the stages that show none as well, such as 3 of 12 while Reading, so a number
// that leaks into a fixed line fails the comparison.
TEST(TaskProgressText, EachStageHasItsLineAndOnlyCountingStagesGetNumbers) {
    ChatView view;
    // The lines are compared word for word with the text built from this catalog, so new wording
    // for a stage has to be followed in the table below.
    view.catalog = quillon::app::settings::load_copy_catalog();
    struct Case {
        hub::TaskStage stage;
        std::uint64_t planned;
        std::uint64_t total;
        std::optional<std::string> detail;
        std::string line;
    };
    // A million is expected as plain digits, without grouping. Failed has two forms: without a
    // detail it gives the general sentence, with one it gives the detail exactly as it stands. "x
    // {total}" therefore keeps its braces although the task has a total of 12.
    const std::vector<Case> cases = {
        {hub::TaskStage::Reading, 3, 12, std::nullopt, "Reading the folder…"},
        {hub::TaskStage::Asking, 3, 12, std::nullopt, "Asking the model…"},
        {hub::TaskStage::Planning, 3, 12, std::nullopt, "Planned 3 of 12 items"},
        {hub::TaskStage::Planning, 1'000'000, 1'000'000, std::nullopt, "Planned 1000000 of 1000000 items"},
        {hub::TaskStage::Checking, 3, 12, std::nullopt, "Checking the plan…"},
        // The picture being read is the one after those already read, never past the total.
        {hub::TaskStage::Pictures, 0, 4, std::nullopt, "Reading picture 1 of 4…"},
        {hub::TaskStage::Pictures, 3, 4, std::nullopt, "Reading picture 4 of 4…"},
        {hub::TaskStage::Pictures, 4, 4, std::nullopt, "Reading picture 4 of 4…"},
        {hub::TaskStage::Scanning, 3, 12, std::nullopt, "Scanning for things to remove…"},
        {hub::TaskStage::Ready, 12, 12, std::nullopt, "Plan ready, review it"},
        {hub::TaskStage::Failed, 3, 12, std::nullopt, "The plan could not be made"},
        {hub::TaskStage::Failed, 3, 12, "x {total}", "x {total}"},
        // A stale reason outside the failed stage is not shown.
        {hub::TaskStage::Planning, 3, 12, "old", "Planned 3 of 12 items"},
    };
    for (const Case& c : cases) {
        hub::TaskActivity task;
        task.folder = "/f";
        task.detail = c.detail;
        task.planned = c.planned;
        task.total = c.total;
        task.stage = c.stage;
        // Several cases share a stage, so a failure prints the planned count too, to tell them
        // apart.
        EXPECT_EQ(task_progress_text(view, task), c.line) << static_cast<int>(c.stage) << " " << c.planned;
    }
}

// A 300 px wide holder with the bar inside.
uikit::Element holder(uikit::Element bar) {
    // The fixed width turns fractions into exact pixels: a quarter of the bar is 75, and a segment
    // of 30 % is 90.
    return uikit::Element(uikit::Box().w(uikit::px(300)).child(std::move(bar)));
}

TEST(AiProgressBar, ADeterminateBarFillsItsClampedFraction) {
    const auto palette = quillon::app::settings::extended_palette(true);
    struct Case {
        float fraction;
        float width;
    };
    // Fractions outside 0 to 1 are held at the ends: 1.5 gives the full 300 px and -0.2 gives 0,
    // not a negative width.
    for (const Case c : {Case{0.25f, 75}, Case{1.5f, 300}, Case{-0.2f, 0}, Case{1.0f, 300}}) {
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-task-progress", ProgressMode::Determinate, palette, c.fraction));
        });
        const uikit::Bounds<float> track = s.found("ai-task-progress").bounds;
        // The track keeps the holder's full width and its height of 6 px whatever the fraction is;
        // only the fill inside it changes.
        EXPECT_EQ(track.size, (uikit::Size<float>{300, 6}));
        // The fill is found by an id made of the bar's own id and a part name, so both strings
        // must match those the bar uses.
        const uikit::Bounds<float> fill = s.found(uikit::ElementId("ai-task-progress", std::string("fill"))).bounds;
        EXPECT_FLOAT_EQ(fill.size.width, c.width) << c.fraction;
        EXPECT_FLOAT_EQ(fill.size.height, 6);
        EXPECT_FLOAT_EQ(fill.origin.x, track.origin.x);
    }
}

TEST(AiProgressBar, AnIndeterminateSegmentSweepsAcrossUnlessAnimationsAreOff) {
    const auto palette = quillon::app::settings::extended_palette(false);
    const uikit::ElementId sweep("ai-kb-progress", std::string("sweep"));
    {
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-kb-progress", ProgressMode::Indeterminate, palette, 0));
        });
        // Positions are taken relative to the track, so the checks do not depend on where the
        // holder lies in the window.
        const float left = s.found("ai-kb-progress").bounds.origin.x;
        EXPECT_FLOAT_EQ(s.found(sweep).bounds.size.width, 90);
        EXPECT_NEAR(s.found(sweep).bounds.origin.x - left, -90, 0.01);  // enters from −30 %
        // At 600 ms the sweep is half done, which puts the segment's left edge at 0.35 of 300, or
        // 105 px.
        s.after(600ms);
        EXPECT_NEAR(s.found(sweep).bounds.origin.x - left, 0.35f * 300, 0.01);  // 1.3 × 0.5 − 0.3
        EXPECT_TRUE(s.window->is_dirty());                                      // it keeps asking for frames
    }
    // The switch is shared by the whole process and is set before the second scene is built, so
    // that scene's first drawing already sees it.
    quillon::app::settings::animations_off.store(true);
    {
        LookScene s([&](uikit::Window& w) {
            return holder(ai_progress_bar(w, "ai-kb-progress", ProgressMode::Indeterminate, palette, 0));
        });
        EXPECT_TRUE(s.has("ai-kb-progress"));
        EXPECT_FALSE(s.has(sweep));
        // Without the sweep nothing asks for another frame, so an idle bar causes no redrawing.
        EXPECT_FALSE(s.window->is_dirty());
    }
    // Later tests in the same process read this switch too. A failed EXPECT does not leave the
    // test, so the reset still runs after one.
    quillon::app::settings::animations_off.store(false);
}

}  // namespace
