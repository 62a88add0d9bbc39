// The folder-task slot through the shims the tasks call.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/tests/hub_world.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using lumenforge::providers::StopSignal;
using quillon::app::ai::testing::HubWorld;

// Keeps the order in which the entries were added, so tests can take the last one as the newest.
std::vector<std::string> activity_texts(HubWorld& world) {
    std::vector<std::string> texts;
    for (const hub::ActivityEntry& entry : world.read().activities.entries) texts.push_back(entry.text);
    return texts;
}

// A task keeps its start time through its stages, so the time shown for it covers the whole run.
// Kind and folder together decide whether it is still the same task.
TEST(TaskSlot, TheStartStaysWhileTheSameKindGoesOnInTheSameFolder) {
    HubWorld world;
    const auto begun = world.test.now();
    const auto token = StopSignal::create();
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Organize, "/home/u/Downloads", token);
    world.test.advance(2s);
    // The trailing slash is deliberate: it names the same folder, so the start stays at the time
    // before the two seconds passed while the stage and the total are updated.
    hub::on_organize_asking(world.app(), *world.hub, token, hub::FolderTaskKind::Organize, "/home/u/Downloads/", 12);
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(world.read().task->started, begun);
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Asking);
    EXPECT_EQ(world.read().task->total, 12u);

    // Another kind, or another folder, starts anew.
    world.test.advance(1s);
    // Same token and folder but another kind, which is enough to set a new start time.
    hub::on_organize_asking(world.app(), *world.hub, token, hub::FolderTaskKind::Tidy, "/home/u/Downloads", 12);
    EXPECT_EQ(world.read().task->started, world.test.now());
    world.test.advance(1s);
    hub::on_organize_asking(world.app(), *world.hub, token, hub::FolderTaskKind::Tidy, "/home/u/Desktop", 3);
    EXPECT_EQ(world.read().task->started, world.test.now());
    EXPECT_EQ(world.read().task->folder, "/home/u/Desktop");
}

// A failed clean-up leaves its card in the slot with the reason on it. A failed rename empties the
// slot, so its reason is found only among the activities.
TEST(TaskSlot, FailingKeepsTheCardExceptForARename) {
    HubWorld world;
    const std::size_t redraws = world.redraws();
    // With an empty slot there is nothing to mark as failed and no activity to add, yet one redraw
    // is still asked for.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::fail_task(h, cx, "no task"); });
    EXPECT_TRUE(world.read().activities.entries.empty());
    EXPECT_EQ(world.redraws(), redraws + 1);

    const auto token = StopSignal::create();
    hub::on_cleanup_started(world.app(), *world.hub, "/home/u/Old", token);
    hub::on_cleanup_ended(world.app(), *world.hub, token, "the model did not answer", "");
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Failed);
    EXPECT_EQ(world.read().task->detail, "the model did not answer");
    // The token is not raised, because the failed task still holds the slot.
    EXPECT_FALSE(token->is_stopped());
    EXPECT_EQ(activity_texts(world), std::vector<std::string>{"Clean up this folder safely: the model did not answer"});

    const auto rename_token = StopSignal::create();
    // Replaces the failed clean-up. A rename gets its token in a separate call after it has
    // started, so for a moment it holds the slot without one.
    hub::on_rename_started(world.app(), *world.hub, "/home/u/Photos", 4);
    hub::on_rename_token(world.app(), *world.hub, rename_token);
    // A rename that no longer holds the slot leaves the running task alone.
    hub::on_rename_failed(world.app(), *world.hub, StopSignal::create(), "too late");
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(world.read().task->kind, hub::FolderTaskKind::Rename);
    // The rename's own token matches, so this failure takes the task away and raises the token.
    hub::on_rename_failed(world.app(), *world.hub, rename_token, "the answer was empty");
    EXPECT_FALSE(world.read().task);
    EXPECT_TRUE(rename_token->is_stopped());
    EXPECT_EQ(activity_texts(world).back(), "Rename with AI: the answer was empty");
    EXPECT_EQ(world.read().activities.entries.back().state, hub::ActivityState::Failed);
}

TEST(TaskSlot, CancellingEmptiesTheSlotAndRaisesTheToken) {
    HubWorld world;
    // No token has been given to this rename yet, so cancelling must cope with an empty one.
    hub::on_rename_started(world.app(), *world.hub, "/home/u/Photos", 4);
    hub::on_cancel_task(world.app(), *world.hub);
    EXPECT_FALSE(world.read().task);

    const auto token = StopSignal::create();
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Reorganize, "/home/u/Music", token);
    // An end with a notice clears both the task and its token, then adds the text to the chat as a
    // notice rather than as an answer.
    hub::on_organize_ended(world.app(), *world.hub, token, "Nothing to move here.");
    EXPECT_FALSE(world.read().task);
    EXPECT_EQ(world.read().task_cancel, nullptr);
    EXPECT_TRUE(token->is_stopped());
    ASSERT_FALSE(world.read().chat.messages.empty());
    EXPECT_EQ(world.read().chat.messages.back().text, "Nothing to move here.");
    EXPECT_EQ(world.read().chat.messages.back().who, quillon::ai::ChatAuthor::Notice);

    // The task card's stop ends the answer and the task together.
    const auto again = StopSignal::create();
    hub::on_cleanup_started(world.app(), *world.hub, "/home/u/Old", again);
    hub::on_cleanup_reviewed(world.app(), *world.hub, again, "/home/u/Old", 7);
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Ready);
    // The total is now the number passed with the finished list, 7 here.
    EXPECT_EQ(world.read().task->total, 7u);
    hub::on_stop_all(world.app(), *world.hub);
    EXPECT_FALSE(world.read().task);
    EXPECT_TRUE(again->is_stopped());
}

// The slot holds one task. Starting another raises the old token first handed in, so the replaced
// work learns that it should stop, and the new token takes its place.
TEST(TaskSlot, ATaskStartedOverAnotherStopsTheOther) {
    HubWorld world;
    const auto organize = StopSignal::create();
    bool woken = false;
    // Subscribed before the token is stored, to show that a waiter is woken by the stop and need
    // not poll for it.
    auto waiting = organize->subscribe([&] { woken = true; });
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Organize, "/home/u/Downloads", organize);

    const auto cleanup = StopSignal::create();
    hub::on_cleanup_started(world.app(), *world.hub, "/home/u/Old", cleanup);
    EXPECT_TRUE(organize->is_stopped());
    EXPECT_TRUE(woken);
    EXPECT_FALSE(cleanup->is_stopped());
    EXPECT_EQ(world.read().task_cancel, cleanup);
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(world.read().task->kind, hub::FolderTaskKind::Cleanup);
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Scanning);

    // The same token stored again is not raised.
    hub::on_rename_token(world.app(), *world.hub, cleanup);
    EXPECT_FALSE(cleanup->is_stopped());
}

// Work that was replaced may still report back later. Each such call carries its token, and only
// the token now in the slot may change the task, so late reports can't disturb the task that took
// over.
TEST(TaskSlot, OnlyATasksOwnTokenChangesTheSlot) {
    HubWorld world;
    const auto first = StopSignal::create();
    const auto second = StopSignal::create();
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Organize, "/home/u/Downloads", first);
    hub::on_organize_started(world.app(), *world.hub, hub::FolderTaskKind::Tidy, "/home/u/Desktop", second);
    hub::on_organize_asking(world.app(), *world.hub, second, hub::FolderTaskKind::Tidy, "/home/u/Desktop", 9);
    // A copy rather than a reference, so the comparison after the stale calls shows any field that
    // changed.
    const hub::TaskActivity running = *world.read().task;

    // The superseded request's stage, end and failure leave the second one alone.
    const bool staged = world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        // with_own_task runs the callback only for the owner and returns whether it ran, which is
        // how callers learn that they were replaced.
        return hub::with_own_task(h, first, [&] { hub::task_stage_checking(h, cx); });
    });
    EXPECT_FALSE(staged);
    hub::on_organize_asking(world.app(), *world.hub, first, hub::FolderTaskKind::Organize, "/home/u/Downloads", 4);
    hub::on_end_own_task(world.app(), *world.hub, first);
    hub::on_organize_ended(world.app(), *world.hub, first, "This folder is already organized. Nothing to move.");
    hub::on_organize_failed(world.app(), *world.hub, first, "connection refused");
    hub::on_cleanup_reviewed(world.app(), *world.hub, first, "/home/u/Downloads", 3);
    hub::on_cleanup_ended(world.app(), *world.hub, first, "no provider", "");
    // The same call without an error but with a notice: the end is ignored for the slot, while the
    // text is still passed on.
    hub::on_cleanup_ended(world.app(), *world.hub, first, std::nullopt,
                          "This folder is already organized. Nothing to move.");
    ASSERT_TRUE(world.read().task);
    EXPECT_EQ(*world.read().task, running);
    EXPECT_EQ(world.read().task_cancel, second);
    EXPECT_FALSE(second->is_stopped());
    // Failures of a replaced task are dropped entirely, so "connection refused" and "no provider"
    // leave no entry.
    EXPECT_TRUE(activity_texts(world).empty());
    // Its notice is still told in the chat.
    EXPECT_EQ(world.read().chat.messages.back().text, "This folder is already organized. Nothing to move.");

    // The running request's own token acts.
    EXPECT_TRUE(world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        return hub::with_own_task(h, second, [&] { hub::task_stage_checking(h, cx); });
    }));
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Checking);
    // A failure keeps the task and its token in the slot, which is why the end call after it, with
    // the same token, still finds its task and clears it.
    hub::on_organize_failed(world.app(), *world.hub, second, "connection refused");
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Failed);
    EXPECT_EQ(world.read().task->detail, "connection refused");
    EXPECT_EQ(activity_texts(world), std::vector<std::string>{"Smart rename and organize: connection refused"});
    hub::on_organize_ended(world.app(), *world.hub, second, "There is nothing to organize in this folder.");
    EXPECT_FALSE(world.read().task);
    EXPECT_TRUE(second->is_stopped());

    // Once the slot is empty no token owns it, not even none.
    EXPECT_FALSE(world.in_hub([&](hub::AiHub& h, hub::HubCx&) { return hub::with_own_task(h, second, [] {}); }));
    // An empty slot has no token, so comparing tokens alone would let null match null. The result
    // must be false, as there is no task to own.
    EXPECT_FALSE(world.in_hub([&](hub::AiHub& h, hub::HubCx&) { return hub::with_own_task(h, nullptr, [] {}); }));
}

}  // namespace
