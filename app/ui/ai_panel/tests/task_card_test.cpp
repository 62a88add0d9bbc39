// The folder task's card under the chat, drawn from a hub in a temp settings folder on
// the test platform's clock with text 10 px per character: which lines, bar and buttons
// each stage shows, long folders and errors, and what each button does to the hub and the
// events the view sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/tests/composer_world.h"
#include "app/ai/tests/look_scene.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/task_card.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/frame/frame.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;
namespace ev = chat_view_event;
using namespace std::chrono_literals;
using ai::testing::ComposerWorld;

// Narrow on purpose: at 10 px a character a line here holds 30 characters at the very most, so
// long folders and errors must be cut.
constexpr float kCardHolderWidth = 300;

// A chat view drawing only the task card, in a column 300 px wide.
struct TaskCardWorld : ComposerWorld {
    // The window is wider than the column, so it is the column that limits the card.
    // render_task_card gives no element when there is no task, and the holder then stays empty but
    // is still drawn.
    TaskCardWorld() : ComposerWorld(std::nullopt, false, {640, 480}) {
        draw = [](ChatView& v, uikit::Window& w, ChatViewCx& cx) {
            uikit::Box holder;
            holder.id("card-holder").flex_col().w(uikit::px(kCardHolderWidth));
            const settings::ExtendedPalette palette = settings::extended_palette(v.dark);
            if (std::optional<uikit::Element> card = render_task_card(v, palette, w, cx))
                holder.child(std::move(*card));
            return uikit::Element(std::move(holder));
        };
        redraw();
    }
    // Puts the task straight into the hub without starting any work, so each stage can be shown at
    // will. An empty value takes the task away. The redraw is needed before any bounds or ids are
    // read, since those come from the drawn frame.
    void set_task(std::optional<hub::TaskActivity> task) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.task = std::move(task);
            cx.notify();
        });
        redraw();
    }
    // The labels of the card's buttons, left to right.
    std::vector<std::string> buttons() const {
        // The ids are tried in a fixed order that says nothing about the screen, so each label is
        // paired with its left edge and the pairs are sorted by it.
        std::vector<std::string> labels;
        std::vector<std::pair<float, std::string>> found_buttons;
        for (const char* id : {"ai-task-cancel", "ai-task-review", "ai-task-dismiss", "ai-task-retry"})
            if (has(uikit::ElementId(id))) {
                const uikit::FoundElement& b = found(uikit::ElementId(id));
                found_buttons.emplace_back(b.bounds.origin.x, b.accessible_name);
            }
        std::ranges::sort(found_buttons);
        for (auto& [x, label] : found_buttons) labels.push_back(label);
        return labels;
    }
    // `since` is an index into the recorded batches. Taking the number of batches before an action
    // and passing it here leaves out text that was laid out earlier.
    bool shown_since(const std::string& line, std::size_t since) const {
        for (std::size_t i = since; i < text->line_batches.size(); ++i)
            for (const std::string& l : text->line_batches[i])
                if (l == line) return true;
        return false;
    }
    bool shown(const std::string& line) const { return shown_since(line, 0); }
    // Divides the width of the fill by that of its track, so the result does not depend on the
    // card's padding: 3 of 10 items gives 0.3.
    float bar_fraction() const {
        const float track = bounds(uikit::ElementId("ai-task-progress")).size.width;
        return bounds(uikit::ElementId("ai-task-progress", std::string("fill"))).size.width / track;
    }
};

// `done` goes into the task's `planned` field, which also serves as the count of pictures read and
// of items scanned in the other stages.
hub::TaskActivity task_of(hub::FolderTaskKind kind, hub::TaskStage stage, std::uint64_t done = 0,
                          std::uint64_t total = 0, std::optional<std::string> detail = std::nullopt) {
    hub::TaskActivity task;
    task.folder = "/home/ada/Photos";
    task.kind = kind;
    task.stage = stage;
    task.planned = done;
    task.total = total;
    task.detail = std::move(detail);
    return task;
}

TEST(TaskCard, EachStageShowsItsLineBarAndButtons) {
    TaskCardWorld w;
    EXPECT_FALSE(w.has(uikit::ElementId("ai-task-card"))) << "no task, no card";

    struct Case {
        hub::TaskActivity task;
        std::string title;
        std::string line;
        std::optional<float> bar;  // none: no bar
        std::vector<std::string> buttons;
    };
    // The bar is the done count over the total, so 2 of 8 gives 0.25. The picture line names the
    // picture being read, one more than those done but never above the total: 0 of 4 reads
    // "picture 1 of 4", and 4 of 4 stays at "picture 4 of 4" with a full bar. Reading has no total
    // yet and shows no bar. A failed task shows its detail as the line, or a fixed sentence if it
    // has none.
    const std::vector<Case> cases = {
        {task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Reading),
         "Organize this folder",
         "Reading the folder…",
         std::nullopt,
         {"Cancel"}},
        {task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Planning, 3, 10),
         "Organize this folder",
         "Planned 3 of 10 items",
         0.3f,
         {"Cancel"}},
        {task_of(hub::FolderTaskKind::Tidy, hub::TaskStage::Pictures, 0, 4),
         "Smart rename and organize",
         "Reading picture 1 of 4…",
         0.0f,
         {"Cancel"}},
        {task_of(hub::FolderTaskKind::Tidy, hub::TaskStage::Pictures, 4, 4),
         "Smart rename and organize",
         "Reading picture 4 of 4…",
         1.0f,
         {"Cancel"}},
        {task_of(hub::FolderTaskKind::Cleanup, hub::TaskStage::Scanning, 2, 8),
         "Clean up this folder safely",
         "Scanning for things to remove…",
         0.25f,
         {"Cancel"}},
        // A clean-up that found 12 items has a total, and still no bar once ready.
        {task_of(hub::FolderTaskKind::Cleanup, hub::TaskStage::Ready, 12, 12),
         "Clean up this folder safely",
         "Plan ready, review it",
         std::nullopt,
         {"Review the plan"}},
        {task_of(hub::FolderTaskKind::Rename, hub::TaskStage::Failed, 1, 5),
         "Rename with AI",
         "The plan could not be made",
         std::nullopt,
         {"Dismiss"}},
        {task_of(hub::FolderTaskKind::Reorganize, hub::TaskStage::Failed, 0, 0, "The model is offline"),
         "Reorganize from scratch",
         "The model is offline",
         std::nullopt,
         {"Dismiss", "Try again"}},
    };
    for (const Case& c : cases) {
        // A card of its own: a text kept from the frame before is not laid out again.
        TaskCardWorld card;
        card.set_task(c.task);
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(card.has(uikit::ElementId("ai-task-card")));
        EXPECT_TRUE(card.shown(c.title));
        EXPECT_TRUE(card.shown("/home/ada/Photos"));
        EXPECT_TRUE(card.shown(c.line));
        // Checked for every case, so a bar that appears in a stage that should have none fails as
        // well. Its width is read only when a bar is expected.
        EXPECT_EQ(card.has(uikit::ElementId("ai-task-progress")), c.bar.has_value());
        if (c.bar) {
            EXPECT_NEAR(card.bar_fraction(), *c.bar, 1e-4);
        }
        EXPECT_EQ(card.buttons(), c.buttons);
    }

    // The card goes with the task.
    w.set_task(cases.front().task);
    EXPECT_TRUE(w.has(uikit::ElementId("ai-task-card")));
    w.set_task(std::nullopt);
    EXPECT_FALSE(w.has(uikit::ElementId("ai-task-card")));
}

TEST(TaskCard, TheProgressLineIsMutedAndAFailureRed) {
    TaskCardWorld w;
    const settings::ExtendedPalette palette = settings::extended_palette(false);
    // Reads the colour of the first glyph on the stage line. If nothing was drawn it returns a
    // default colour, so the comparison fails instead of reading from an empty list.
    const auto colour_of_line = [&] {
        const auto sprites = w.sprites_in(uikit::ElementId("ai-task-stage"));
        return sprites.empty() ? uikit::Hsla{} : sprites.front().color;
    };
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Asking));
    EXPECT_TRUE(ai::testing::same_colour(colour_of_line(), palette.text_muted));
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Failed));
    EXPECT_TRUE(ai::testing::same_colour(colour_of_line(), palette.danger));
}

TEST(TaskCard, ALongFolderKeepsToOneLineAndALongErrorToThreeWithAllOfItInTheTooltip) {
    TaskCardWorld w;
    // 70 characters at 10 px make 700 px, more than twice the width of the column.
    const std::string folder = "/home/ada/" + std::string(60, 'f');
    std::string error;
    // The newline goes between lines only, so the error has exactly six lines and no empty
    // seventh.
    for (int i = 1; i <= 6; ++i) error += "error line " + std::to_string(i) + (i < 6 ? "\n" : "");
    hub::TaskActivity task = task_of(hub::FolderTaskKind::Cleanup, hub::TaskStage::Failed, 0, 0, error);
    task.folder = folder;
    // Forgets the glyphs asked for so far, so that an ellipsis found below comes from drawing this
    // task.
    w.text->asked.clear();
    w.set_task(task);

    // 0.625 rem lines are 14 px: the folder one line, the error three, none past the card.
    const uikit::Bounds<float> card = w.bounds(uikit::ElementId("ai-task-card"));
    const uikit::Bounds<float> folder_line = w.bounds(uikit::ElementId("ai-task-folder"));
    EXPECT_FLOAT_EQ(folder_line.size.height, 14);
    for (const auto& s : w.sprites_in(uikit::ElementId("ai-task-folder")))
        EXPECT_LE(s.bounds.origin.x + s.bounds.size.width, card.origin.x + card.size.width);
    bool ellipsis = false;
    // The test text system uses the character itself as the glyph id, which lets the ellipsis be
    // looked for directly.
    for (const auto& glyph : w.text->asked) ellipsis |= glyph.glyph_id == U'…';
    EXPECT_TRUE(ellipsis) << "the cut folder ends in an ellipsis";
    // Three lines of 14 px make 42 px, so the other three lines of the error are cut from the
    // card.
    EXPECT_FLOAT_EQ(w.bounds(uikit::ElementId("ai-task-stage")).size.height, 3 * 14);

    // Marks where the text recorded for the card ends. The last error line may have been laid out
    // before it was cut, so only a batch recorded after this point counts as the tooltip's.
    const std::size_t before = w.text->line_batches.size();
    w.move(w.centre_of(uikit::ElementId("ai-task-stage")));
    w.after(400ms);
    EXPECT_FALSE(w.window->frame().find_all("tooltip").empty());
    EXPECT_TRUE(w.shown_since("error line 6", before)) << "the tooltip holds the whole error";
}

TEST(TaskCard, CancelWhileAnAnswerStreamsStopsTheAnswerAndTheTask) {
    TaskCardWorld w;
    // The answer and the task have separate stop controls, so the test can see that one click
    // stops both.
    const auto answer = hub::StopControl::create();
    const auto token = hub::StopControl::create();
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // The last message of this chat is still streaming, which is the state that Cancel has to
        // end.
        h.chat = ai::testing::chat_with_question("Why?", true);
        h.answer_control = answer;
        h.task_cancel = token;
    });
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Planning, 1, 4));

    w.click(uikit::ElementId("ai-task-cancel"));
    EXPECT_TRUE(answer->is_stopped());
    EXPECT_TRUE(token->is_stopped());
    // Stopping is more than raising the signal: the hub also lets go of the answer's control and
    // the message is no longer marked as streaming, otherwise the chat would go on looking busy.
    EXPECT_EQ(w.world.read().answer_control, nullptr);
    EXPECT_FALSE(w.world.read().chat.messages.back().streaming);
    EXPECT_FALSE(w.world.read().task);
    EXPECT_FALSE(w.has(uikit::ElementId("ai-task-card")));
    // Cancel is carried out on the hub directly, so whoever holds the view gets no event.
    EXPECT_TRUE(w.events().empty());
}

TEST(TaskCard, ReviewBringsTheMainWindowForwardAndEndsTheTask) {
    TaskCardWorld w;
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Ready, 5, 5));
    // Without a main window only the card goes.
    w.click(uikit::ElementId("ai-task-review"));
    EXPECT_FALSE(w.world.read().task);

    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // The view's own window stands in as the main window, since its test double counts how
        // often it was activated.
        h.window = hub::HubWindowLink{.handle = uikit::AnyWindowHandle(w.window_id)};
    });
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Ready, 5, 5));
    // The count is compared with the one taken just before the click, so activations from setting
    // up the window do not matter.
    const std::size_t before = w.world.test.platform().fake_window(w.window_id)->activations;
    w.click(uikit::ElementId("ai-task-review"));
    EXPECT_EQ(w.world.test.platform().fake_window(w.window_id)->activations, before + 1);
    EXPECT_FALSE(w.world.read().task);
    EXPECT_TRUE(w.events().empty());
}

TEST(TaskCard, DismissEndsAFailedTaskAndTryAgainStartsItAnewInTheSameFolder) {
    TaskCardWorld w;
    w.set_task(task_of(hub::FolderTaskKind::Cleanup, hub::TaskStage::Failed, 0, 0, "no model"));
    w.click(uikit::ElementId("ai-task-dismiss"));
    EXPECT_FALSE(w.world.read().task);
    EXPECT_TRUE(w.events().empty());

    const auto token = hub::StopControl::create();
    // The token is put in before the failed task is shown, so that Try again finds one to stop.
    w.world.in_hub([&](hub::AiHub& h, hub::HubCx&) { h.task_cancel = token; });
    w.set_task(task_of(hub::FolderTaskKind::Cleanup, hub::TaskStage::Failed, 0, 0, "no model"));
    // The event's holder sees the failed task already gone.
    std::vector<bool> task_when_sent;
    // Replaces the world's event log with one that also looks at the hub at the moment an event
    // arrives. The holder may start a new task from inside its handler, so a failed task cleared
    // only afterwards would take the new one with it. Checking the hub after the click could not
    // show that order.
    w.in_view([&](ChatView&, ChatViewCx& cx) {
        w.log.emplace(cx.app().create<ai::testing::EventLog>([&](uikit::Ctx<ai::testing::EventLog>& lcx) {
            ai::testing::EventLog l;
            l.seen = lcx.template subscribe<ChatViewEvent>(
                *w.view, [&](ai::testing::EventLog& self, ChatViewHandle, const ChatViewEvent& e,
                             uikit::Ctx<ai::testing::EventLog>& ecx) {
                    task_when_sent.push_back(ecx.read(*w.world.hub).task.has_value());
                    self.events.push_back(e);
                });
            return l;
        }));
    });
    w.click(uikit::ElementId("ai-task-retry"));
    ASSERT_EQ(w.events().size(), 1u);
    // The event carries the kind as a plain number, which is 4 for this clean-up task, and the
    // folder of the failed task unchanged.
    EXPECT_EQ(w.events()[0], ChatViewEvent(ev::StartTaskIn{.folder = "/home/ada/Photos", .kind = 4}));
    // One entry means that one event was seen, and false that the hub held no task at that moment.
    EXPECT_EQ(task_when_sent, std::vector<bool>{false});
    EXPECT_TRUE(token->is_stopped());
}

TEST(TaskCard, AClickAfterTheViewIsGoneChangesNothing) {
    // A press and release handed to the window at once, before it draws again.
    const auto tap = [](TaskCardWorld& w, uikit::Point<float> at) {
        w.world.test.platform().input(w.window_id, uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        w.world.test.platform().input(w.window_id, uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        w.run();
    };
    TaskCardWorld w;
    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Reading));
    // The point is kept because the button can no longer be looked up once the view is gone. The
    // second task is the same as the first, so its button lies in the same place.
    const uikit::Point<float> cancel = w.centre_of(uikit::ElementId("ai-task-cancel"));
    w.move(cancel);
    tap(w, cancel);
    // Shows that a tap at this point really reaches the button. Without it, the second half would
    // also pass if the tap had simply missed.
    EXPECT_FALSE(w.world.read().task) << "the view's own click ends the task";

    w.set_task(task_of(hub::FolderTaskKind::Organize, hub::TaskStage::Reading));
    w.move(cancel);
    // The log goes first because it is subscribed to the view, and then the world's handle to the
    // view. The window has not drawn since, so the tap meets the frame of the dropped view, and
    // its click must do nothing.
    w.log.reset();
    w.view.reset();
    tap(w, cancel);
    EXPECT_TRUE(w.world.read().task) << "the task goes on";
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
