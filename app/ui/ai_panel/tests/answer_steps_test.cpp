// An answer's tool steps, its waiting indicator and its fade, in the whole chat body over
// a hub in a temp settings folder on the test platform's clock, with the program's icons
// and text measured by hand: the block folding and unfolding, the latest steps and the
// link to all of them, the status line and its time, and the animations that run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/chat_state.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/answer_steps.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/components/animations.h"
#include "uikit/anim/animation.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
using namespace std::chrono_literals;
using uikit::ElementId;

// A chat view drawing its whole body; the chat is set on the hub directly.
struct StepsWorld : ai::testing::ComposerWorld {
    // The base constructor has finished before `draw` is set here, so the redraw is what puts the
    // whole body on screen. A test can look at the window as soon as the world exists.
    explicit StepsWorld(uikit::Size<float> size = {640, 600}) : ComposerWorld(std::nullopt, false, size) {
        draw = [](ChatView& v, uikit::Window& w, ChatViewCx& cx) { return ui::ai_panel::render_chat_view(v, w, cx); };
        redraw();
    }
    // A question and `answer` after it, message 1.
    void show(const store::ChatMessage& answer) {
        // The question takes index 0, so the answer is message 1, and that 1 ends or keys the
        // element ids used below. The list is replaced while the chat's id stays, so showing a
        // second answer looks to the view like the same chat going on.
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            store::ChatMessage asked;
            asked.who = store::ChatAuthor::User;
            asked.text = "What is in here?";
            h.chat.messages = {asked, answer};
        });
        redraw();
    }
    // The start is kept on the hub, apart from the message, so a test can set it before or after
    // the answer is shown. nullopt means no start is known.
    void start_answer_at(std::optional<uikit::TimePoint> start) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.answer_started = start; });
        redraw();
    }
    // A mark for `laid_out`: taken before an action and passed as `since`, it leaves out text that
    // was laid out earlier.
    std::size_t batches() const { return text->line_batches.size(); }
    // Compares whole lines, not parts of them. A hit says that the line was laid out at some time
    // from batch `since` on, not that it is still on screen, so a line that may have appeared
    // earlier needs a mark.
    bool laid_out(const std::string& line, std::size_t since = 0) const {
        for (std::size_t i = since; i < text->line_batches.size(); ++i)
            if (std::ranges::find(text->line_batches[i], line) != text->line_batches[i].end()) return true;
        return false;
    }
    // Tells whether the animation's clock was drawn in the window, which is a separate question
    // from whether its element is there. The default key 1 is the answer's index.
    bool clock(std::string_view name, std::uint64_t key = 1) {
        return uikit::animation_clocks(app()).was_drawn(*window, ElementId(name, key));
    }
    // The drawing matrix of the last sprite in the header: 1 when the caret points down,
    // 0 when it is turned a quarter to point right.
    float caret_turn(const ElementId& header) const {
        // The header draws several sprites, and the one furthest right is taken as the caret. The
        // first entry of its matrix is the cosine of the turn: cos 0° = 1 pointing down, cos 90° =
        // 0 pointing right. A header without sprites throws, as either number would pass for a
        // real answer.
        const auto sprites = sprites_in(header);
        if (sprites.empty()) throw std::runtime_error("nothing drawn in " + header.name);
        const auto last = std::ranges::max_element(
            sprites, {}, [](const uikit::scene::MonochromeSprite& s) { return s.bounds.origin.x; });
        return last->transformation.rotation_scale[0];
    }
    static ElementId step(std::size_t k) { return ElementId("ai-step-1-" + std::to_string(k)); }
};

store::ToolStep tool_step(std::string label, store::ToolStepState state = store::ToolStepState::Done,
                          std::string detail = {}) {
    // Initialisers in braces run in order, so `id` copies the label before `label` moves it away.
    // Putting the moved member first would leave the id as a bare "t".
    return store::ToolStep{
        .id = "t" + label, .name = "read", .label = std::move(label), .state = state, .detail = std::move(detail)};
}

// Label and detail carry the step's index, so a test can tell from the text alone which row was
// drawn: a count of 3 gives "Step 0" to "Step 2" with "detail 0" to "detail 2".
std::vector<store::ToolStep> numbered_steps(std::size_t count) {
    std::vector<store::ToolStep> steps;
    for (std::size_t k = 0; k < count; ++k)
        steps.push_back(
            tool_step("Step " + std::to_string(k), store::ToolStepState::Done, "detail " + std::to_string(k)));
    return steps;
}

// Text and `streaming` together pick the stage a test needs: empty and streaming is waiting,
// filled and streaming is being written, not streaming is finished.
store::ChatMessage answer(std::string text, bool streaming, std::vector<store::ToolStep> tools = {}) {
    store::ChatMessage m;
    m.who = store::ChatAuthor::Assistant;
    m.text = std::move(text);
    m.streaming = streaming;
    m.tools = std::move(tools);
    return m;
}

// ---- The steps block.

TEST(AnswerSteps, AFinishedAnswerFoldsItsStepsUnderAHeaderThatTogglesThem) {
    StepsWorld w;
    w.show(answer("Done.", false));
    EXPECT_FALSE(w.has(ElementId("ai-tools-1"))) << "no steps, no block";

    // One step in each of the three states, so that every state's colour and icon can be checked
    // from a single block. The header counts them all, the failed and the running one too.
    std::vector<store::ToolStep> steps = {tool_step("Listing Documents"),
                                          tool_step("Reading a.txt", store::ToolStepState::Failed, "No such file"),
                                          tool_step("Searching notes", store::ToolStepState::Running)};
    w.show(answer("Done.", false, steps));
    const ElementId header("ai-tools-1");
    ASSERT_TRUE(w.has(header));
    EXPECT_TRUE(w.laid_out("USED 3 TOOLS"));
    EXPECT_NEAR(w.caret_turn(header), 0, 1e-4) << "collapsed: the caret points right";
    EXPECT_FALSE(w.has(StepsWorld::step(0)));

    // Open, closed, open again.
    const std::size_t since = w.batches();
    // The click puts the message's index 1 into `expanded_steps`. The second click has to fold the
    // rows again and the third has to bring them back, so the header is a toggle and not a one-way
    // switch.
    w.click(header);
    ASSERT_TRUE(w.read().expanded_steps.contains(1));
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(w.has(StepsWorld::step(k))) << k;
    EXPECT_NEAR(w.caret_turn(header), 1, 1e-4) << "expanded: the caret points down";
    EXPECT_TRUE(w.laid_out("No such file", since)) << "the detail line of an expanded row";
    // The rows begin where the header ends; half a pixel is allowed for rounding.
    EXPECT_GT(w.bounds(StepsWorld::step(0)).origin.y, w.bounds(header).bottom() - 0.5f);
    w.click(header);
    EXPECT_FALSE(w.has(StepsWorld::step(0)));
    EXPECT_NEAR(w.caret_turn(header), 0, 1e-4);
    w.click(header);
    EXPECT_TRUE(w.has(StepsWorld::step(2)));

    // Each state in its colour, the badge the colour at 12 % of its alpha.
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // Pairs of step index and palette slot: the done step 0 uses slot 8, the failed step 1 slot 17
    // and the running step 2 slot 16.
    const std::vector<std::pair<std::size_t, std::size_t>> slots = {{0, 8}, {1, 17}, {2, 16}};
    for (const auto& [k, slot] : slots) {
        const auto sprites = w.sprites_in(StepsWorld::step(k));
        EXPECT_TRUE(std::ranges::any_of(sprites, [&](const uikit::scene::MonochromeSprite& s) {
            return ai::testing::same_colour(s.color, palette.slot(slot));
        })) << k;
        // The badge's alpha is a share of the slot's own alpha: a slot with alpha 1 gives 0.12,
        // one with 0.5 gives 0.06.
        const uikit::Rgba badge = settings::with_alpha(palette.slot(slot), palette.slot(slot).a * 0.12f);
        // The search goes over the quads of the whole scene, so it shows that a badge of this
        // colour is drawn, not in which row.
        EXPECT_TRUE(std::ranges::any_of(w.window->frame().scene().quads(), [&](const uikit::scene::Quad& q) {
            return ai::testing::same_colour(q.background.solid, badge);
        })) << k;
    }
    // A sprite does not tell which picture it came from, so the icons are checked by the names
    // asked of the asset source.
    for (const char* icon : {"icons/Check-Regular.svg", "icons/X-Regular.svg", "icons/SpinnerGap-Regular.svg",
                             "icons/CaretDown-Regular.svg"})
        EXPECT_TRUE(w.assets->asked.contains(icon)) << icon;
}

TEST(AnswerSteps, OneStepIsWordedInTheSingular) {
    StepsWorld w;
    w.show(answer("Done.", false, {tool_step("Reading a.txt")}));
    // The count picks the word: 1 gives "TOOL", while the three steps of the test above give
    // "TOOLS".
    EXPECT_TRUE(w.laid_out("USED 1 TOOL"));
}

TEST(AnswerSteps, StreamingTextShowsTheBlockExpandedAndItFoldsWhenTheAnswerEnds) {
    StepsWorld w;
    // An answer without text is still waiting, so its steps belong to the indicator and the
    // block's header is not drawn.
    w.show(answer("", true, numbered_steps(3)));
    EXPECT_FALSE(w.has(ElementId("ai-tools-1"))) << "while waiting the indicator lists the steps";
    // The first text swaps the indicator for the block, which comes expanded without a click.
    w.show(answer("Here", true, numbered_steps(3)));
    EXPECT_FALSE(w.has(ElementId("ai-waiting-1")));
    EXPECT_TRUE(w.has(StepsWorld::step(0)));
    EXPECT_TRUE(w.has(StepsWorld::step(2)));
    // Once streaming ends, only a user's click would keep the rows open. There was none, so the
    // header stays and the rows go.
    w.show(answer("Here it is.", false, numbered_steps(3)));
    EXPECT_TRUE(w.has(ElementId("ai-tools-1")));
    EXPECT_FALSE(w.has(StepsWorld::step(0))) << "the user never opened it";
}

// ---- The waiting indicator.

TEST(WaitingIndicator, WithoutStepsItShowsTheDotThinkingAndTheTimeOnly) {
    StepsWorld w;
    // The start is set before the answer is shown, because the indicator leaves out the time when
    // there is no start.
    w.start_answer_at(w.app().now());
    w.show(answer("", true));
    ASSERT_TRUE(w.has(ElementId("ai-waiting-1")));
    EXPECT_TRUE(w.clock("ai-spin"));
    EXPECT_TRUE(w.clock("ai-shimmer"));
    EXPECT_TRUE(w.laid_out("Thinking…"));
    EXPECT_TRUE(w.has(ElementId("ai-elapsed-1")));
    EXPECT_FALSE(w.has(ElementId("ai-tools-1")));
    EXPECT_FALSE(w.has(StepsWorld::step(0)));
    EXPECT_FALSE(w.has(ElementId("ai-steps-all-1")));
    EXPECT_FALSE(w.has(ElementId("ai-block-1-0"))) << "no body yet";
    // The view notes that it drew this answer waiting. The fade tests below begin with the same
    // waiting state before they show any text.
    EXPECT_TRUE(w.read().waited_answers.contains(1));
}

TEST(WaitingIndicator, ListsTheLastTwoStepsAndLinksToAllOfThemFromThree) {
    struct Case {
        std::size_t steps;
        std::vector<std::size_t> listed;
        std::vector<std::size_t> left_out;
        std::optional<std::string> link;
    };
    // The last two steps are listed and the rest left out: of 5 steps, 3 and 4 are rows and 0, 1
    // and 2 are not. With 1 or 2 steps nothing is left out, so there is no link either.
    const std::vector<Case> cases = {
        {1, {0}, {}, std::nullopt},
        {2, {0, 1}, {}, std::nullopt},
        {3, {1, 2}, {0}, "Show all 3 steps"},
        {5, {3, 4}, {0, 1, 2}, "Show all 5 steps"},
    };
    for (const Case& c : cases) {
        // A new world for each case, so that no row, opened block or laid out line of the case
        // before can answer for this one.
        StepsWorld w;
        const std::size_t since = w.batches();
        w.show(answer("", true, numbered_steps(c.steps)));
        // The dot stands in the status line, so its top serves as the line's position.
        const uikit::Bounds<float> status = w.bounds(ElementId("ai-spin", 1));
        for (std::size_t k : c.listed) {
            ASSERT_TRUE(w.has(StepsWorld::step(k))) << c.steps << " " << k;
            EXPECT_GT(w.bounds(StepsWorld::step(k)).origin.y, status.origin.y) << "under the status line";
        }
        for (std::size_t k : c.left_out) EXPECT_FALSE(w.has(StepsWorld::step(k))) << c.steps << " " << k;
        // The last step is one of the listed rows, for example "detail 4" of five steps. Its
        // missing detail therefore shows that the indicator's rows carry a label only.
        EXPECT_FALSE(w.laid_out("detail " + std::to_string(c.steps - 1), since)) << "no detail lines here";
        EXPECT_EQ(w.has(ElementId("ai-steps-all-1")), c.link.has_value()) << c.steps;
        if (c.link) {
            EXPECT_TRUE(w.laid_out(*c.link, since)) << c.steps;
        }
    }
}

TEST(WaitingIndicator, TheLinkPutsTheWholeBlockAboveAndItStaysOpenAfterTheAnswer) {
    StepsWorld w;
    w.show(answer("", true, numbered_steps(5)));
    const std::size_t since = w.batches();
    // The link marks the answer's steps as expanded, the same entry a click on the header would
    // make. The block then takes over the rows and the link has nothing left to offer.
    w.click(ElementId("ai-steps-all-1"));
    ASSERT_TRUE(w.read().expanded_steps.contains(1));
    ASSERT_TRUE(w.has(ElementId("ai-tools-1")));
    EXPECT_FALSE(w.has(ElementId("ai-steps-all-1")));
    // Measured after the click, since the block that opens above pushes the indicator down.
    const float indicator = w.bounds(ElementId("ai-waiting-1")).origin.y;
    for (std::size_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(w.has(StepsWorld::step(k))) << k;
        // Rows in the indicator and rows in the block share their ids, so only the position tells
        // which of the two drew them.
        EXPECT_LT(w.bounds(StepsWorld::step(k)).origin.y, indicator) << "in the block above, not the indicator";
        EXPECT_TRUE(w.laid_out("detail " + std::to_string(k), since)) << k;
    }
    // At 16 px to the rem, 1.125 rem is 18 px. A single listed row left in the indicator would
    // make it taller.
    EXPECT_LE(w.bounds(ElementId("ai-waiting-1")).size.height, 18 + 0.5f)
        << "the indicator keeps its status line of 1.125 rem only";

    // The user's entry outlives the streaming, unlike the expansion that streaming text brings by
    // itself.
    w.show(answer("All five done.", false, numbered_steps(5)));
    EXPECT_TRUE(w.has(StepsWorld::step(4))) << "opened by the user, it stays open";
}

TEST(WaitingIndicator, TheStatusFollowsTheNewestRunningStep) {
    using enum store::ToolStepState;
    // Without any step the fallback passed by the caller is the status.
    EXPECT_EQ(waiting_status(answer("", true), "Thinking…"), "Thinking…");
    // Two steps run, and the later one in the list wins. The last step of all is done, so it is
    // passed over although it is the newest.
    EXPECT_EQ(waiting_status(
                  answer("", true,
                         {tool_step("Listing", Running), tool_step("Searching", Running), tool_step("Reading", Done)}),
                  "Thinking…"),
              "Searching");
    // A failed step has ended just as a done one has, so neither is named and the fallback
    // returns.
    EXPECT_EQ(waiting_status(answer("", true, {tool_step("Listing", Done), tool_step("Reading", Failed)}), "Thinking…"),
              "Thinking…");

    StepsWorld w;
    // The running step is not among the last two, so only the status line shows its label.
    std::vector<store::ToolStep> steps = {tool_step("Listing Documents", Running), tool_step("Reading a.txt"),
                                          tool_step("Reading b.txt")};
    w.show(answer("", true, steps));
    EXPECT_TRUE(w.laid_out("Listing Documents"));
    EXPECT_TRUE(w.clock("ai-shimmer"));
    std::size_t since = w.batches();
    // `show` hands the hub a new answer, so changing the local list has no effect on the view
    // until the next call.
    steps[0].state = Done;
    w.show(answer("", true, steps));
    EXPECT_TRUE(w.laid_out("Thinking…", since)) << "none runs any more";

    // An empty running label: an empty status without its sweep; the dot still breathes.
    steps.push_back(tool_step("", Running));
    // The step with the empty label is the newest running one, so the status is its empty text and
    // not "Thinking…". With no text to sweep over, the shimmer's clock is not drawn.
    w.show(answer("", true, steps));
    EXPECT_FALSE(w.clock("ai-shimmer"));
    EXPECT_TRUE(w.clock("ai-spin"));
}

TEST(WaitingIndicator, TheTimeCountsWholeSecondsFromTheAnswersStart) {
    StepsWorld w;
    w.show(answer("", true));
    EXPECT_FALSE(w.has(ElementId("ai-elapsed-1"))) << "no start, no time";

    w.start_answer_at(w.app().now());
    std::size_t since = w.batches();
    w.after(7s);
    EXPECT_TRUE(w.laid_out("0:07", since));
    since = w.batches();
    // The clock now stands 7 + 68.4 = 75.4 seconds after the start. The fraction is dropped, and
    // 75 seconds read 1:15.
    w.after(68s + 400ms);
    EXPECT_TRUE(w.laid_out("1:15", since)) << "whole seconds";

    since = w.batches();
    // The start lies 5 seconds ahead of the clock, so the difference is negative and is shown as
    // zero.
    w.start_answer_at(w.app().now() + 5s);
    EXPECT_TRUE(w.laid_out("0:00", since)) << "a clock before the start";
}

// ---- The fade and the animations.

TEST(AnswerFade, TheFirstTextOfAWaitedAnswerFadesInOnce) {
    StepsWorld w;
    w.show(answer("", true, numbered_steps(2)));
    ASSERT_TRUE(w.has(ElementId("ai-waiting-1")));
    // The same answer gets its first text after it was drawn waiting, which is the one change that
    // brings the fade.
    w.show(answer("First words", true, numbered_steps(2)));
    EXPECT_FALSE(w.has(ElementId("ai-waiting-1")));
    EXPECT_FALSE(w.clock("ai-spin"));
    EXPECT_TRUE(w.has(StepsWorld::step(1))) << "expanded while streaming";
    ASSERT_TRUE(w.has(ElementId("ai-answer-in", 1)));
    EXPECT_TRUE(w.clock("ai-answer-in"));
    // The moments checked below are worked out from this length, so a new duration would need new
    // waits.
    EXPECT_EQ(ui::components::anim::ai_answer_in.spec.duration, 320ms);
    EXPECT_FALSE(ui::components::anim::ai_answer_in.spec.repeat);

    // The body's glyphs are drawn at the fade's opacity: 1 − (1 − t)^4.
    const auto alpha = [&w] {
        // The first sprite stands for the whole body. Without any sprite the alpha counts as 0, so
        // a body that is not drawn fails the checks for an opaque one.
        const auto sprites = w.sprites_in(ElementId("ai-block-1-0"));
        return sprites.empty() ? 0.0f : sprites.front().color.a;
    };
    const float opaque = settings::extended_palette(false).slot(3).a;
    // 160 ms is half of 320 ms, so t = 0.5 and the opacity is 1 − 0.0625 = 0.9375 of the text
    // colour's own alpha.
    w.after(160ms);
    EXPECT_NEAR(alpha(), opaque * (1 - std::pow(0.5f, 4)), 0.02f);
    // 560 ms after the first text the fade is over, and the alpha has to rest at its end value.
    w.after(400ms);
    EXPECT_NEAR(alpha(), opaque, 1e-3f);
    // More text redraws the body without starting the clock again; a new fade would show here as
    // an alpha near 0.
    w.show(answer("First words and more", true, numbered_steps(2)));
    EXPECT_NEAR(alpha(), opaque, 1e-3f) << "later text does not fade again";
}

TEST(AnswerFade, AnAnswerFromHistoryIsCollapsedAndNotFaded) {
    StepsWorld w;
    // The answer is finished the first time it is drawn and was not seen waiting, so neither the
    // fade's element nor its clock appears.
    w.show(answer("An old answer", false, numbered_steps(3)));
    EXPECT_TRUE(w.has(ElementId("ai-tools-1")));
    EXPECT_FALSE(w.has(StepsWorld::step(0)));
    EXPECT_FALSE(w.has(ElementId("ai-answer-in", 1)));
    EXPECT_FALSE(w.clock("ai-answer-in"));
    EXPECT_TRUE(w.has(ElementId("ai-block-1-0")));
}

TEST(AnswerFade, WithAnimationsOffNothingPulsesShimmersOrFades) {
    // The flag belongs to the program and not to a view, and it is set before the world is made
    // because the constructor already draws.
    app::settings::animations_off.store(true);
    StepsWorld w;
    w.start_answer_at(w.app().now());
    w.show(answer("", true, {tool_step("Reading a.txt", store::ToolStepState::Running)}));
    // The indicator and its status text stay; only what moves is left out.
    ASSERT_TRUE(w.has(ElementId("ai-waiting-1")));
    EXPECT_TRUE(w.laid_out("Reading a.txt"));
    EXPECT_FALSE(w.clock("ai-spin"));
    EXPECT_FALSE(w.clock("ai-shimmer"));
    w.show(answer("Text", true, {tool_step("Reading a.txt")}));
    EXPECT_FALSE(w.clock("ai-answer-in"));
    ASSERT_TRUE(w.has(ElementId("ai-block-1-0")));
    // No time has passed since the text came, so a fade would still be near its start here. Full
    // alpha in this frame means that the text appeared at once.
    const auto sprites = w.sprites_in(ElementId("ai-block-1-0"));
    ASSERT_FALSE(sprites.empty());
    EXPECT_NEAR(sprites.front().color.a, settings::extended_palette(false).slot(3).a, 1e-3f) << "at full opacity";
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
