// The activity lines on the test clock: ids, lifetimes, their redraws and the chip's order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using quillon::app::ai::testing::HubWorld;
namespace uikit = quillon::uikit;

// The texts the chip would show now, in its order.
std::vector<std::string> shown(HubWorld& world, std::vector<hub::ActivityEntry> extra = {}) {
    // Expired lines are dropped first, then the extra ones are appended unchecked, and
    // visible_activity reorders and thins the list in place.
    std::vector<hub::ActivityEntry> lines = hub::live_activity(world.read().activities, world.test.now());
    lines.insert(lines.end(), extra.begin(), extra.end());
    hub::visible_activity(lines);
    std::vector<std::string> texts;
    for (const hub::ActivityEntry& line : lines) texts.push_back(line.text);
    return texts;
}

// An entry for feeding visible_activity directly. That function gets no clock, so the hour until
// expiry and the zero id play no part in the order.
hub::ActivityEntry line(std::string text, hub::ActivityState state, hub::ActivityKind kind, uikit::TimePoint started) {
    return hub::ActivityEntry{.text = std::move(text),
                              .progress = std::nullopt,
                              .started = started,
                              .expires = started + 1h,
                              .id = 0,
                              .state = state,
                              .kind = kind};
}

TEST(Activity, IdsCountFromOneWhateverTheKind) {
    HubWorld world;
    const auto first = world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // The id handed back is what the owner later passes to finish_activity or remove_activity.
        return hub::start_activity(h, cx, hub::ActivityKind::Models, "Loading models…");
    });
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_activity(h, cx, hub::ActivityKind::Knowledge, hub::ActivityState::Done, "Knowledge is up to date");
    });
    EXPECT_EQ(first, 1u);
    ASSERT_EQ(world.read().activities.entries.size(), 2u);
    // The second line has another kind and is added already done, yet it takes the next number
    // from the same counter.
    EXPECT_EQ(world.read().activities.entries[1].id, 2u);

    // Removing and finishing unknown ids leave the list as it is.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        // 7 was never handed out, as the list holds 1 and 2.
        hub::remove_activity(h, cx, 7);
        hub::finish_activity(h, cx, 7, "lost");
    });
    EXPECT_EQ(world.read().activities.entries.size(), 2u);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::remove_activity(h, cx, 1); });
    EXPECT_EQ(shown(world), std::vector<std::string>{"Knowledge is up to date"});
}

TEST(Activity, FinishedLinesShowForTheirTimeAndRedrawAfterIt) {
    struct Case {
        hub::ActivityState state;
        uikit::Duration shown_for;
    };
    // A done line lives 4 s and a failed one 9 s, counted from when it was added.
    for (const Case c : {Case{hub::ActivityState::Done, 4s}, Case{hub::ActivityState::Failed, 9s}}) {
        HubWorld world;
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            hub::add_activity(h, cx, hub::ActivityKind::Knowledge, c.state, "line");
        });
        const uikit::TimePoint added = world.test.now();
        // Counted after the add, so the redraw that the add itself causes is left out.
        const std::size_t redraws = world.redraws();

        world.test.advance(c.shown_for - 1ms);
        EXPECT_EQ(shown(world), std::vector<std::string>{"line"});
        // The expiry instant already counts as expired: a done line shows at 3.999 s and is gone
        // at 4 s.
        world.test.advance(1ms);
        EXPECT_TRUE(shown(world).empty());
        EXPECT_EQ(world.redraws(), redraws) << "the sweep waits 50 ms more";

        world.test.advance(50ms);
        ASSERT_EQ(world.redraws(), redraws + 1);
        // The sweep redraws 4.05 s after the add for a done line and 9.05 s for a failed one.
        // Without it the chip would keep the old text until something else redrew the hub.
        EXPECT_EQ(world.redraw_times().back() - added, c.shown_for + 50ms);
        // A further minute shows that the sweep does not repeat itself.
        world.test.advance(1min);
        EXPECT_EQ(world.redraws(), redraws + 1);
    }
}

TEST(Activity, ARunningLineVanishesAfterItsTimeWithoutARedraw) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::start_activity(h, cx, hub::ActivityKind::Intent, "Working out what you asked…");
    });
    const std::size_t redraws = world.redraws();
    // Starting a line sets no timer, unlike adding a finished one. That is why nothing redraws
    // when the 180 s are over.
    EXPECT_EQ(world.app().pending_timers(), 0u);
    world.test.advance(180s - 1ms);
    EXPECT_EQ(shown(world).size(), 1u);
    world.test.advance(1ms);
    EXPECT_TRUE(shown(world).empty());
    EXPECT_EQ(world.redraws(), redraws);
    // Still in the list for its owner, and kept when other lines come and go.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_activity(h, cx, hub::ActivityKind::Apps, hub::ActivityState::Done, "done");
    });
    // Ten seconds outlast the 4 s of the done line, so it has expired by the time the next one is
    // added.
    world.test.advance(10s);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_activity(h, cx, hub::ActivityKind::Apps, hub::ActivityState::Done, "again");
    });
    // The two left are the running line and "again"; with "done" still stored there would be
    // three. The running line is past its 180 s too, but its owner may still finish it by id.
    ASSERT_EQ(world.read().activities.entries.size(), 2u) << "the expired done line was dropped";
    EXPECT_EQ(world.read().activities.entries[0].id, 1u);
}

TEST(Activity, FinishingTwiceRestartsTheNineSeconds) {
    HubWorld world;
    const auto id = world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        return hub::start_activity(h, cx, hub::ActivityKind::ChatTitle, "Naming this chat…");
    });
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::finish_activity(h, cx, id, "first"); });
    // Five seconds in, the first message still has four to go when the second one replaces it.
    world.test.advance(5s);
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::finish_activity(h, cx, id, "second"); });
    // Now at 13 s. Under the first finish the line would have gone at 9 s; the second one moved
    // its end to 5 + 9 = 14 s.
    world.test.advance(8s);
    EXPECT_EQ(shown(world), std::vector<std::string>{"second"});
    world.test.advance(1s);
    EXPECT_TRUE(shown(world).empty());
    // The line is hidden but still stored here. Finishing it with a message turned the same entry
    // from running to failed and left its kind alone.
    const hub::ActivityEntry& entry = world.read().activities.entries.front();
    EXPECT_EQ(entry.state, hub::ActivityState::Failed);
    EXPECT_EQ(entry.kind, hub::ActivityKind::ChatTitle);
}

TEST(Activity, TheChipShowsOneLinePerKindInRankOrder) {
    HubWorld world;
    const uikit::TimePoint t0 = world.test.now();
    // Two model lists loading: the later one is shown and the other is not counted.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::start_activity(h, cx, hub::ActivityKind::Models, "Loading models…");
    });
    // The gap gives the two lines different starts, so the choice between them does not rest on
    // insertion order.
    world.test.advance(1s);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::start_activity(h, cx, hub::ActivityKind::Models, "Loading models…");
    });
    std::vector<hub::ActivityEntry> lines = hub::live_activity(world.read().activities, world.test.now());
    hub::visible_activity(lines);
    ASSERT_EQ(lines.size(), 1u);
    // Among lines of equal kind and state the later start wins, so id 2 stays.
    EXPECT_EQ(lines[0].id, 2u);

    // Failed models, then running intent, then done knowledge.
    std::vector<hub::ActivityEntry> mixed = {
        line("knowledge", hub::ActivityState::Done, hub::ActivityKind::Knowledge, t0 + 3s),
        line("intent", hub::ActivityState::Running, hub::ActivityKind::Intent, t0 + 2s),
        line("models", hub::ActivityState::Failed, hub::ActivityKind::Models, t0 + 1s),
    };
    // Ordering by newest start alone would put knowledge first, at t0 + 3s, and models last. The
    // state ranks before the start time: failed, running, done.
    hub::visible_activity(mixed);
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0].text, "models");
    EXPECT_EQ(mixed[1].text, "intent");
    EXPECT_EQ(mixed[2].text, "knowledge");

    // A failed task line hides the chip's own answer line, which is of the same kind.
    HubWorld other;
    other.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_activity(h, cx, hub::ActivityKind::Task, hub::ActivityState::Failed,
                          "Organize this folder: no answer");
    });
    // Both lines start at the same instant, so it is the failed state that puts the task line
    // ahead before one line per kind is kept.
    EXPECT_EQ(shown(other, {line("Writing an answer…", hub::ActivityState::Running, hub::ActivityKind::Task,
                                 other.test.now())}),
              std::vector<std::string>{"Organize this folder: no answer"});

    // Equal state and start keep their order; the first of a kind stays.
    std::vector<hub::ActivityEntry> ties = {
        line("first", hub::ActivityState::Running, hub::ActivityKind::Apps, t0),
        line("second", hub::ActivityState::Running, hub::ActivityKind::Intent, t0),
        line("third", hub::ActivityState::Running, hub::ActivityKind::Apps, t0),
    };
    // All three tie on state and start, so the sort has to be stable: otherwise "third" could come
    // before "first" and be the Apps line that stays.
    hub::visible_activity(ties);
    ASSERT_EQ(ties.size(), 2u);
    EXPECT_EQ(ties[0].text, "first");
    EXPECT_EQ(ties[1].text, "second");
}

TEST(Activity, ASweepAfterTheHubIsGoneEndsQuietly) {
    auto world = std::make_unique<HubWorld>();
    world->in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_activity(h, cx, hub::ActivityKind::Apps, hub::ActivityState::Done, "done");
    });
    world->watch.reset();
    world->hub.reset();
    // The sweep of the done line was due at 4.05 s, so five seconds take the clock past it with
    // the hub already released. No timer may be left over afterwards.
    world->test.advance(5s);
    EXPECT_EQ(world->app().pending_timers(), 0u);
}

}  // namespace
