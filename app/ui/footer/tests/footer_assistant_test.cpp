// The assistant's items of the status bar: the task chip's texts, the activity chip's
// lines gathered from a bare hub, and on a main window of the test platform with the
// assistant on, the chips' presence, tooltips and clicks and the assistant button.
#include "app/ui/footer/footer_assistant.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/settings_ops.h"
#include "app/window/hosts/assistant.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "overlay_window.h"
#include "recording_text.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using uikit::ElementId;

// Loaded on the first call and shared by the tests after it; the reference stays valid until the
// program ends.
const settings::CopyCatalog& assistant_catalog() {
    static const settings::CopyCatalog catalog = settings::load_copy_catalog();
    return catalog;
}

ai::hub::TaskActivity task_at(ai::hub::TaskStage stage, std::uint64_t planned, std::uint64_t total) {
    ai::hub::TaskActivity task;
    task.stage = stage;
    task.planned = planned;
    task.total = total;
    return task;
}

TEST(AssistantTaskChip, TellsTheStageTheTimeAndTheShareDone) {
    struct Case {
        ai::hub::TaskStage stage;
        std::uint64_t planned, total;
        std::optional<std::string> text;
        float fraction;
    };
    // The picture number runs one ahead of those done but stops at the total: 0 of 12 reads
    // "picture 1", 12 of 12 stays at 12. A zero total gives the fraction 0 instead of a division,
    // even with 5 planned. Ready and Failed have no text, though their fraction is still worked
    // out.
    const Case cases[] = {
        {ai::hub::TaskStage::Reading, 0, 0, "Reading the folder…", 0},
        {ai::hub::TaskStage::Pictures, 0, 12, "Reading picture 1 of 12…", 0},
        {ai::hub::TaskStage::Pictures, 12, 12, "Reading picture 12 of 12…", 1},
        {ai::hub::TaskStage::Planning, 40, 120, "Planned 40 of 120 items", 40.0f / 120},
        {ai::hub::TaskStage::Scanning, 5, 0, "Scanning for things to remove…", 0},
        {ai::hub::TaskStage::Ready, 3, 3, std::nullopt, 1},
        {ai::hub::TaskStage::Failed, 0, 3, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const ai::hub::TaskActivity task = task_at(c.stage, c.planned, c.total);
        EXPECT_EQ(ui::footer::task_stage_text(task, assistant_catalog()), c.text);
        EXPECT_FLOAT_EQ(ui::footer::task_fraction(task), c.fraction);
    }
    EXPECT_EQ(ui::footer::elapsed_text(7s), "0:07");
    EXPECT_EQ(ui::footer::elapsed_text(75s), "1:15");
    EXPECT_EQ(ui::footer::elapsed_text(750s), "12:30");
    // Minutes don't roll over into hours, so 3600 s reads 60:00.
    EXPECT_EQ(ui::footer::elapsed_text(3600s), "60:00");
}

// A bare hub with the program's texts, at a fixed instant.
class ActivityLines : public ::testing::Test {
protected:
    // activity_lines is given the hub and an instant but no catalog, so the hub itself must carry
    // the texts.
    ActivityLines() { hub.copy = assistant_catalog(); }

    // `ago` sets the start before now and `left` the expiry after it, so left = 0 puts the expiry
    // exactly at now. Each call takes the next id, which makes a later call the newer entry.
    void line(ai::hub::ActivityKind kind, ai::hub::ActivityState state, std::string text, uikit::Duration ago,
              uikit::Duration left = 60s) {
        hub.activities.entries.push_back(
            {std::move(text), std::nullopt, now - ago, now + left, ++hub.activities.last_id, state, kind});
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const ai::hub::ActivityEntry& e : ui::footer::activity_lines(hub, now)) out.push_back(e.text);
        return out;
    }
    // at(0) throws when there is no line, which fails the test; an empty optional means a line
    // that has no progress to show.
    std::optional<float> first_progress() { return ui::footer::activity_lines(hub, now).at(0).progress; }
    // emplace replaces the whole status, so the roots, counts and wait of an earlier phase are
    // gone after each call.
    void knowledge(std::uint8_t phase) {
        hub.knowledge_status.emplace();
        hub.knowledge_status->phase = phase;
    }

    ai::hub::AiHub hub;
    // Well past the clock's zero, so that now - ago stays a positive instant.
    uikit::TimePoint now = uikit::TimePoint{} + 1000s;
};

TEST_F(ActivityLines, FailuresComeFirstThenTheLaterRunningLine) {
    EXPECT_TRUE(texts().empty());
    line(ai::hub::ActivityKind::Models, ai::hub::ActivityState::Running, "Loading models…", 5s);
    line(ai::hub::ActivityKind::Task, ai::hub::ActivityState::Failed, "Organize this folder: gone", 1s);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Organize this folder: gone", "Loading models…"}));

    hub.activities.entries.clear();
    line(ai::hub::ActivityKind::Models, ai::hub::ActivityState::Running, "Loading models…", 5s);
    line(ai::hub::ActivityKind::Apps, ai::hub::ActivityState::Running, "Looking up apps…", 2s);
    // Both lines run, and the one begun 2 s ago stands before the one begun 5 s ago.
    EXPECT_EQ(texts().at(0), "Looking up apps…");

    // A line whose expiry is exactly now is over.
    hub.activities.entries.clear();
    line(ai::hub::ActivityKind::Apps, ai::hub::ActivityState::Done, "Apps found", 4s, 0s);
    EXPECT_TRUE(texts().empty());
}

TEST_F(ActivityLines, KnowledgeTellsReadingLearningAndTheWait) {
    knowledge(lumenforge::kb::kPhaseReading);
    hub.knowledge_status->roots.resize(2);
    hub.knowledge_status->roots[0].files_seen = 1;
    hub.knowledge_status->roots[0].files_total = 4;
    hub.knowledge_status->roots[1].files_seen = 2;
    hub.knowledge_status->roots[1].files_total = 6;
    // The roots are summed: 1 + 2 files seen of 4 + 6 make 3 of 10, and 0.3 * 72 = 21.6.
    EXPECT_EQ(texts(), std::vector<std::string>{"Reading files: 3 of 10"});
    EXPECT_FLOAT_EQ(*first_progress() * 72, 21.6f);

    // With totals of zero there is no share to tell: the text changes and the progress is empty,
    // not 0.
    for (auto& root : hub.knowledge_status->roots) root.files_seen = root.files_total = 0;
    EXPECT_EQ(texts(), std::vector<std::string>{"Preparing to read files…"});
    EXPECT_FALSE(first_progress());

    knowledge(lumenforge::kb::kPhaseEmbedding);
    hub.knowledge_status->embedded = 40;
    hub.knowledge_status->to_embed = 60;
    // to_embed counts the passages still left, so the total is 40 + 60 = 100 and the share 0.4,
    // which times 72 is 28.8.
    EXPECT_EQ(texts(), std::vector<std::string>{"Learning meaning: 40 of 100 passages"});
    EXPECT_FLOAT_EQ(*first_progress() * 72, 28.8f);

    const std::string slow = "Learning meaning: the provider asked us to slow down, trying again in ";
    // The wait is rounded up to whole seconds and is at least one: 0 ms reads 1s and 11.5 s reads
    // 12s. The share done stays at 0.4 while waiting.
    hub.knowledge_status->wait = 0ms;
    EXPECT_EQ(texts(), std::vector<std::string>{slow + "1s"});
    EXPECT_FLOAT_EQ(*first_progress(), 0.4f);
    hub.knowledge_status->wait = 11500ms;
    EXPECT_EQ(texts(), std::vector<std::string>{slow + "12s"});

    // A failed knowledge line outranks the running one; a finished one gives way to it.
    line(ai::hub::ActivityKind::Knowledge, ai::hub::ActivityState::Done, "Knowledge is up to date", 1s);
    EXPECT_EQ(texts(), std::vector<std::string>{slow + "12s"});
    line(ai::hub::ActivityKind::Knowledge, ai::hub::ActivityState::Failed, "The knowledge could not be updated", 1s);
    EXPECT_EQ(texts(), std::vector<std::string>{"The knowledge could not be updated"});
}

TEST_F(ActivityLines, TheAnswerShowsItsRunningStepUnlessAFolderTaskRuns) {
    hub.answer_control = ai::hub::StopControl::create();
    hub.chat.messages.emplace_back();
    hub.chat.messages.back().streaming = true;
    // The first step is Done and is passed over; the second keeps its value-initialised state,
    // which the line takes for running.
    hub.chat.messages.back().tools = {{"1", "read_file", "Reading notes.txt", ::quillon::ai::ToolStepState::Done, {}},
                                      {"2", "list_folder", "Looking in Documents", {}, {}}};
    EXPECT_EQ(texts(), std::vector<std::string>{"Looking in Documents"});
    hub.chat.messages.back().tools.back().state = ::quillon::ai::ToolStepState::Failed;
    // The message still streams but no step of it runs, so the general sentence takes the step's
    // place.
    EXPECT_EQ(texts(), std::vector<std::string>{"Writing an answer…"});
    // The answer's control and message stay as they were; the folder task alone silences the line.
    hub.task = task_at(ai::hub::TaskStage::Reading, 0, 0);
    EXPECT_TRUE(texts().empty());
}

// ---- On a main window with the assistant on.

class AssistantFooter : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Set before the window opens, so that its first frame is recorded as well.
        t.app().set_text_system(text);
        // Both files have to be on disk before reload_settings and start, which work from them.
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
        set_desktop_animations_off(false);
        ASSERT_TRUE(start());
    }
    // Lets the requested frame be drawn before returning, so that elements and recorded lines
    // looked up next belong to the present state.
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    // The notify tells the hub's observers of the change; their work runs out before the frame is
    // drawn, or the chips could still show the state before it.
    void in_hub(const std::function<void(ai::hub::AiHub&, ai::hub::HubCx&)>& fn) {
        t.app().update(*w().assistant->hub, [&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            fn(h, cx);
            cx.notify();
        });
        t.run_until_parked();
        draw();
    }
    bool has(const char* id) { return find(ElementId(id)) != nullptr; }
    void click_on(const ElementId& id) {
        const auto b = found(id).bounds;
        click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        draw();
    }
    // Sorts by the left edge and leaves out absent ids, so comparing the answer with a list checks
    // presence and order at once.
    std::vector<std::string> group_order() {
        std::vector<std::pair<float, std::string>> at;
        for (const char* id : {"job-chip", "ai-task-chip", "ai-activity-chip", "empty-trash", "terminal",
                               "mini-terminal", "ai-assistant"})
            if (const auto* f = find(ElementId(id))) at.emplace_back(f->bounds.origin.x, id);
        std::ranges::sort(at);
        std::vector<std::string> out;
        for (auto& [x, id] : at) out.push_back(id);
        return out;
    }

    // Shared with the application; a line counts as drawn when it is a key of family_of.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
};

TEST_F(AssistantFooter, TheItemsShowOnlyWhileTheAssistantIsOn) {
    ASSERT_EQ(ai::assistant_state(*w().assistant), ai::kAssistantOn);
    // Gives both chips something to show: a stage that has a text, and a failure.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
        ai::hub::begin_task(h, cx, ai::hub::FolderTaskKind::Organize, "/f", 0, ai::hub::TaskStage::Reading);
        ai::hub::add_activity(h, cx, ai::hub::ActivityKind::Apps, ai::hub::ActivityState::Failed, "No apps");
    });
    EXPECT_EQ(group_order(), (std::vector<std::string>{"ai-task-chip", "ai-activity-chip", "empty-trash", "terminal",
                                                       "mini-terminal", "ai-assistant"}));
    // Nothing here ends the task or removes the failure, so the chips must go because of the
    // setting.
    act([](QuillonWindow& win, uikit::Window&, WindowCx& cx) { app::window::set_ai_enabled(win, false, cx); });
    draw();
    EXPECT_EQ(group_order(), (std::vector<std::string>{"empty-trash", "terminal", "mini-terminal"}));
}

TEST_F(AssistantFooter, TheTaskChipCountsTimeAndOpensThePanel) {
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
        ai::hub::begin_task(h, cx, ai::hub::FolderTaskKind::Organize, "/f", 120, ai::hub::TaskStage::Planning);
        h.task->planned = 40;
    });
    // The fake clock moves 75 s past the start of the task, which elapsed_text writes as 1:15.
    t.advance(75s);
    draw();
    EXPECT_TRUE(has("ai-footer-spin"));
    EXPECT_TRUE(text->family_of.contains("Planned 40 of 120 items"));
    EXPECT_TRUE(text->family_of.contains("1:15"));
    EXPECT_FALSE(w().assistant->panel_open);
    click_on(ElementId("ai-task-chip"));
    EXPECT_TRUE(w().assistant->panel_open);
    // Ready has no stage text, and with the text the whole chip goes.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) { h.task->stage = ai::hub::TaskStage::Ready; });
    EXPECT_FALSE(has("ai-task-chip"));
}

TEST_F(AssistantFooter, TheActivityChipCountsTheRestAndOnlyOpensThePanel) {
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
        // The failure leads although the other line was started before it; the running line is
        // counted as "+1 more", and no spinner shows because the leading line has failed.
        ai::hub::start_activity(h, cx, ai::hub::ActivityKind::Models, "Loading models…");
        ai::hub::add_activity(h, cx, ai::hub::ActivityKind::Task, ai::hub::ActivityState::Failed, "It failed");
    });
    EXPECT_EQ(found(ElementId("ai-activity-chip")).accessible_name, "It failed");
    EXPECT_TRUE(text->family_of.contains("+1 more"));
    EXPECT_FALSE(has("ai-activity-spin"));
    click_on(ElementId("ai-activity-chip"));
    EXPECT_TRUE(w().assistant->panel_open);
    // The panel is already open at this second click, which tells opening from toggling.
    click_on(ElementId("ai-activity-chip"));
    EXPECT_TRUE(w().assistant->panel_open);
}

TEST_F(AssistantFooter, IndexingShowsItsTextWithoutAnIconAndTheBandCentred) {
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        h.knowledge_status.emplace();
        h.knowledge_status->phase = lumenforge::kb::kPhaseReading;
    });
    EXPECT_TRUE(has("ai-indexing"));
    EXPECT_TRUE(text->family_of.contains("Indexing…"));
    EXPECT_FALSE(has("ai-activity-spin"));
    // At half the sweep the band's centre lies on the middle character.
    std::optional<std::size_t> brightest;
    double best = 0;
    // "Indexing…" has 9 characters, numbered 0 to 8, so the middle one is 4. The strict comparison
    // leaves `brightest` empty if no weight is above 0, and then the check fails.
    for (std::size_t i = 0; i < 9; ++i)
        if (const double e = settings::shimmer_weight_chip(i, 9, 0.5); e > best) best = e, brightest = i;
    EXPECT_EQ(brightest, 4u);
}

TEST_F(AssistantFooter, TheButtonsMarkFollowsThePanel) {
    // The mark's id ends in the panel's state, so the tests read that state from the element that
    // is present.
    EXPECT_TRUE(has("ai-mark-footer-false"));
    click_on(ElementId("ai-assistant"));
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_TRUE(has("ai-mark-footer-true"));
    // The open panel's dim covers the window, the button with it: a press on it closes the panel.
    click({40, 300});
    draw();
    EXPECT_FALSE(w().assistant->panel_open);
    EXPECT_TRUE(has("ai-mark-footer-false"));
}

}  // namespace
}  // namespace quillon::app::testing
