// An organize request's outcome in a main window with its hub, and the plan sheet's
// selection through its listeners, on the test platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/organize/plan.h"
#include "app/ai/organize/survey.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/hosts/ai_host.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::testing {
namespace {

using ai::hub::AiHub;
using ai::hub::FolderTaskKind;
using ai::hub::TaskStage;
using ai::hub::TaskToken;
using ai::organize::OrganizeKind;
using ai::organize::OrganizePlan;
using ai::organize::OrganizeRequestOutcome;
using lumenforge::providers::StopSignal;
using ::quillon::ai::OrganizeItem;
using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
namespace outcome = ai::organize::organize_request_outcome;

// Makes moves that carry a name alone, with no second value. A move that has one is written out by
// hand in `folders` below.
std::vector<PlanMove> plan_items(std::initializer_list<const char*> names) {
    std::vector<PlanMove> out;
    for (const char* name : names) out.push_back(PlanMove{name, std::nullopt});
    return out;
}

// Each test gets a window of its own, and the helpers look up hub, window and plan anew through
// `handle` on each call. What they return refers to live state, so a pointer from plan() must not
// be kept across an update that puts something else in the slot. A value needed for a later
// comparison has to be copied first.
class OrganizeResults : public WindowFixture {
protected:
    // The base fixture is set up before the window is opened, so a test body begins with the
    // window already showing the work folder.
    void SetUp() override {
        WindowFixture::SetUp();
        handle = open(work());
    }

    // value() is taken without a check, so the assistant must have its hub before a test calls
    // this.
    ai::hub::HubHandle hub() { return window(handle).assistant->hub.value(); }
    const AiHub& hub_state() { return t.app().read(hub()); }
    const QuillonWindow& w() { return window(handle); }
    // Gives null when the slot holds another dialog or none, which is how the tests see that an
    // outcome opened no sheet.
    const OrganizePlan* plan() { return ui::dialogs::open_ai_sheet<OrganizePlan>(*w().modal); }

    // Runs `fn` inside the window's update, then lets the test app run until nothing is left to
    // do. Without the second step an expectation could read the state before the work that the
    // update queued has run.
    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(),
                      [&](QuillonWindow& win, uikit::Window& platform, WindowCx& cx) { fn(win, platform, cx); });
        t.run_until_parked();
    }

    // An organize request of `kind` in the work folder, running in the hub with its token.
    TaskToken start_request(FolderTaskKind kind = FolderTaskKind::Organize) {
        // The token is what ties an outcome to the hub's task, so both hub calls below get the
        // same one and the test gets it back to pass to show(). Calling this again while a task
        // runs puts the new task in its place; the earlier token then stands for a superseded
        // request.
        TaskToken token = StopSignal::create();
        ai::hub::on_organize_started(t.app(), hub(), kind, work(), token);
        ai::hub::on_organize_asking(t.app(), hub(), token, kind, work(), 4);
        t.run_until_parked();
        return token;
    }

    // Delivers an outcome as the finished request would. The fixture's `survey` goes along with
    // each outcome, which is where the plan's entries come from, and `token` decides whether the
    // hub's task is touched.
    void show(OrganizeRequestOutcome result, OrganizeKind kind, const TaskToken& token, bool heuristic = false) {
        in_window([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            ai::organize::organize_result(window::hosts::ai_host(win, cx).ref(), work(), std::move(result), heuristic,
                                          survey, kind, token);
        });
    }

    // Runs one of the sheet's listeners as a click would.
    template <typename F>
    void click(F&& listener) {
        // The event context needs the platform window, so it is built inside the update. The click
        // itself is blank: a listener learns which folder or item is meant from the indices bound
        // into it, not from the event.
        in_window([&](QuillonWindow& win, uikit::Window& platform, WindowCx& cx) {
            uikit::EventCx event(t.app(), platform, uikit::DispatchPhase::Bubble);
            listener(window::hosts::ai_host(win, cx).ref(), uikit::ClickEvent{}, event);
        });
    }

    // Keeps the hub's order, in which the latest entry is the last one.
    std::vector<std::string> activity_texts() {
        std::vector<std::string> texts;
        for (const ai::hub::ActivityEntry& entry : hub_state().activities.entries) texts.push_back(entry.text);
        return texts;
    }

    // Three groups of different size: three moves, one move that also has a second value, and
    // none. The counts below rest on this: four items in total, and index 2 is a folder that
    // exists but has nothing to tick.
    const std::vector<PlanGroup> folders = {
        {"Invoices", plan_items({"a.pdf", "b.pdf", "c.pdf"})},
        {"", {PlanMove{"IMG_1.jpg", "Beach.jpg"}}},
        {"Empty", {}},
    };
    // The values are name, text, size, time and whether it is a folder. A plan's entries keep the
    // name, size and folder mark in this order and drop the text and time.
    const std::vector<OrganizeItem> survey = {
        {"a.pdf", "invoice", 1200, 30, false},
        {"Old", std::nullopt, 0, 20, true},
        {"b.pdf", std::nullopt, 5, 10, false},
    };
    // Set in SetUp; the helpers must not be called before that.
    window::MainWindowHandle handle;
};

TEST_F(OrganizeResults, TheEmptyOutcomesAndTheFailuresAreToldInTheResultLine) {
    struct Case {
        OrganizeRequestOutcome result;
        std::string text;
    };
    // A failure's reason goes behind a colon, as with "connection refused". The two failures come
    // last, so the second one also shows that a new request can start while a failed card is still
    // there.
    const std::vector<Case> cases = {
        {outcome::Already{}, "This folder is already organized. Nothing to move."},
        {outcome::Empty{}, "There is nothing to organize in this folder."},
        {outcome::Failed{"connection refused"}, "AI could not plan this folder: connection refused"},
        {outcome::Failed{""}, "AI could not plan this folder. Check the model in Settings and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new request for each case, because an outcome settles the hub's task only when it
        // brings that task's own token.
        const TaskToken token = start_request();
        // The chat lives on through the loop, so only the difference counts. The first two cases
        // each add a notice, and the third therefore starts with two messages more than the first
        // did.
        const std::size_t messages = hub_state().chat.messages.size();
        show(c.result, OrganizeKind::Organize, token);
        EXPECT_EQ(w().status_message, c.text);
        EXPECT_EQ(plan(), nullptr);
        if (std::holds_alternative<outcome::Failed>(c.result)) {
            // The card stays, failed, with the text as its detail and an activity line.
            ASSERT_TRUE(hub_state().task);
            EXPECT_EQ(hub_state().task->stage, TaskStage::Failed);
            EXPECT_EQ(hub_state().task->detail, c.text);
            EXPECT_EQ(activity_texts().back(), "Organize this folder: " + c.text);
            EXPECT_EQ(hub_state().chat.messages.size(), messages);
        } else {
            // The card goes, and the chat tells the same.
            EXPECT_FALSE(hub_state().task);
            // Taking the card away also stops the request's token. A plan that opens leaves its
            // token running, as the next test checks.
            EXPECT_TRUE(token->is_stopped());
            ASSERT_EQ(hub_state().chat.messages.size(), messages + 1);
            EXPECT_EQ(hub_state().chat.messages.back().text, c.text);
            EXPECT_EQ(hub_state().chat.messages.back().who, ::quillon::ai::ChatAuthor::Notice);
        }
    }
}

TEST_F(OrganizeResults, APlanOpensInTheSlotWithEveryItemTicked) {
    // A confirmation open before is dropped without running: its item stays.
    write_file(work() / "keep.txt", "kept");
    in_window([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        *win.modal = window::DeleteImmediately{{work() / "keep.txt"}};
        win.status_message = "Copied 3 items";
    });
    // The hub's kind and the outcome's kind are separate arguments, and both have to say
    // Reorganize here.
    const TaskToken token = start_request(FolderTaskKind::Reorganize);
    show(outcome::Plan{folders}, OrganizeKind::Reorganize, token, /*heuristic=*/true);

    ASSERT_NE(plan(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(work() / "keep.txt"));
    EXPECT_EQ(w().status_message, "");
    EXPECT_EQ(hub_state().task->stage, TaskStage::Ready);
    EXPECT_FALSE(token->is_stopped());
    EXPECT_EQ(plan()->folder, work());
    // The groups arrive unchanged and in order, the one without moves included, so an index into
    // `folders` is also an index into the sheet.
    EXPECT_EQ(plan()->folders, folders);
    const std::vector<ai::organize::PlanEntry> entries = {
        {"a.pdf", 1200, false}, {"Old", 0, true}, {"b.pdf", 5, false}};
    EXPECT_EQ(plan()->entries, entries);
    EXPECT_EQ(plan()->size_units[0], "B");
    EXPECT_EQ(plan()->size_units[4], "TiB");
    // The sheet stores what is not chosen, so a new plan with nothing stored counts as fully
    // ticked: 3, 1 and 0 for the three groups.
    for (std::uint64_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), i), folders[i].moves.size());
    EXPECT_TRUE(plan()->reorganize);
    EXPECT_FALSE(plan()->tidy);
    EXPECT_TRUE(plan()->heuristic);
    EXPECT_FALSE(plan()->show_unchanged);

    // A tidy plan sets its own flag and not the other.
    show(outcome::Plan{folders}, OrganizeKind::Tidy, token);
    // The second plan takes the place of the first, and the flags are set afresh: `heuristic` was
    // true before and is false now, since show() passes false unless told otherwise.
    ASSERT_NE(plan(), nullptr);
    EXPECT_TRUE(plan()->tidy);
    EXPECT_FALSE(plan()->reorganize);
    EXPECT_FALSE(plan()->heuristic);
}

TEST_F(OrganizeResults, ASupersededRequestStillShowsItsOutcomeButLeavesTheRunningTask) {
    const TaskToken superseded = start_request();
    const TaskToken running = start_request(FolderTaskKind::Tidy);
    // A copy, not a reference, since it is compared with the hub's card after more outcomes have
    // come in.
    const ai::hub::TaskActivity card = *hub_state().task;
    show(outcome::Failed{"connection refused"}, OrganizeKind::Organize, superseded);
    EXPECT_EQ(w().status_message, "AI could not plan this folder: connection refused");
    // With the running task's token this outcome would remove the card and stop the token; with
    // the older token it must do neither.
    show(outcome::Already{}, OrganizeKind::Organize, superseded);
    show(outcome::Plan{folders}, OrganizeKind::Organize, superseded);
    EXPECT_NE(plan(), nullptr);
    ASSERT_TRUE(hub_state().task);
    EXPECT_EQ(*hub_state().task, card);
    // The hub must still hold the second request's token, or a cancel would no longer reach the
    // task that runs.
    EXPECT_EQ(hub_state().task_cancel, running);
    EXPECT_FALSE(running->is_stopped());
    // The failure above wrote no activity line, although a failure that brings the current token
    // does.
    EXPECT_TRUE(activity_texts().empty());

    // The assistant's new folder opens the same sheet and touches no task either.
    in_window([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        ai::organize::open_organize_plan(window::hosts::ai_host(win).ref(), work(), {{"Trips", plan_items({"a.jpg"})}},
                                         {}, false, false);
    });
    ASSERT_NE(plan(), nullptr);
    // One group instead of the three in `folders` shows that the new sheet has replaced the one
    // opened above.
    EXPECT_EQ(plan()->folders.size(), 1u);
    EXPECT_EQ(*hub_state().task, card);
}

TEST_F(OrganizeResults, TheListenersChangeTheOpenPlanOnly) {
    using namespace std::placeholders;
    const auto open_fresh = [&] {
        in_window([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            ai::organize::open_organize_plan(window::hosts::ai_host(win).ref(), work(), folders, {}, false, false);
        });
    };
    // The indices are bound in front, which leaves the host, the click and the event context as
    // the arguments that click() supplies.
    const auto folder_tick = [](std::uint64_t i) { return std::bind_front(ai::organize::toggle_folder_chosen, i); };
    const auto item_tick = [](std::uint64_t i, std::uint64_t j) {
        return std::bind_front(ai::organize::toggle_item_chosen, i, j);
    };
    const auto fold = [](std::uint64_t i) { return std::bind_front(ai::organize::toggle_folder_collapsed, i); };

    open_fresh();
    // One of three unticked, then the folder's tick: all three; again: none.
    click(item_tick(0, 1));
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 0), 2u);
    click(folder_tick(0));
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 0), 3u);
    click(folder_tick(0));
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 0), 0u);
    // Nothing in the folder is ticked at this point, so the same listener that took a tick away
    // above now adds one.
    click(item_tick(0, 2));
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 0), 1u);

    // A folder without items, or past the last, changes nothing.
    const auto unchosen = plan()->unchosen;
    // `unchosen` is a copy. It holds items 0 and 1 of the first folder, and neither click may add
    // to it or take from it.
    click(folder_tick(2));
    click(folder_tick(7));
    EXPECT_EQ(plan()->unchosen, unchosen);
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 2), 0u);
    EXPECT_EQ(ai::organize::chosen_in_folder(*plan(), 7), 0u);

    // None, then all.
    click(ai::organize::plan_select_none);
    // Three items in the first folder, one in the second and none in the third make four.
    EXPECT_EQ(plan()->unchosen.size(), 4u);
    click(ai::organize::plan_select_all);
    EXPECT_TRUE(plan()->unchosen.empty());

    // Folding folder 2 twice; the unchanged list shown and hidden.
    click(fold(2));
    // Folding works on a folder without items too, unlike its tick, and is kept in a set of its
    // own, apart from the ticks.
    EXPECT_EQ(plan()->collapsed, std::unordered_set<std::uint64_t>{2});
    click(fold(2));
    EXPECT_TRUE(plan()->collapsed.empty());
    click(ai::organize::toggle_unchanged_list);
    EXPECT_TRUE(plan()->show_unchanged);
    click(ai::organize::toggle_unchanged_list);
    EXPECT_FALSE(plan()->show_unchanged);

    // With another dialog in the slot every listener only asks for a redraw.
    in_window(
        [&](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = window::DeleteImmediately{{work() / "x"}}; });
    // The bound listeners and the plain functions have different types; std::function lets one
    // loop run them alike.
    const std::vector<std::function<void(ai::AiHost&, const uikit::ClickEvent&, uikit::EventCx&)>> listeners = {
        item_tick(0, 0),
        folder_tick(0),
        fold(0),
        ai::organize::toggle_unchanged_list,
        ai::organize::plan_select_all,
        ai::organize::plan_select_none};
    for (const auto& listener : listeners) {
        // Read again on each pass, because the count keeps growing and each listener has to raise
        // it by itself.
        const std::uint64_t redraws = w().redraw_count;
        click(listener);
        EXPECT_GT(w().redraw_count, redraws);
        EXPECT_NE(w().modal->get<window::DeleteImmediately>(), nullptr);
    }
    // Called directly rather than through click(), since it takes the host and a flag but no
    // event. It too has to leave a dialog that is not a plan in place.
    in_window([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        ai::organize::set_plan_selection(window::hosts::ai_host(win).ref(), false);
    });
    EXPECT_NE(w().modal->get<window::DeleteImmediately>(), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing
