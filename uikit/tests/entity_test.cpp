/*
 * Checks the life of entities in an App: who keeps them alive, when their listeners run, and what
 * ends with them. Each test creates entities through a TestApp, changes them inside update
 * callbacks, and reads the result once the outermost update has returned, because events and
 * notifications are held back until then. Listeners last as long as their Subscription unless
 * detached, and tasks last as long as the Task object their entity holds. The death tests show the
 * one thing an update must not do, which is to change an entity that is already being updated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

struct Counter {
    int value = 0;
};

// An event: cx.emit sends it from a counter, and the type is what subscribe<Renamed> selects by.
struct Renamed {
    std::string name;
};

// Listens to a counter and keeps what it saw.
struct Watcher {
    std::vector<int> seen;
    std::vector<std::string> names;
    // The watcher owns its listeners: assigning an empty Subscription to one of these stops that
    // listener and leaves the other running.
    Subscription observing;
    Subscription subscribed;
};

TEST(Entities, ObserversAndSubscribersRunAfterTheUpdateAndStopWhenDropped) {
    TestApp t;
    App& app = t.app();
    auto counter = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    auto watcher = app.create<Watcher>([&](Ctx<Watcher>& cx) {
        Watcher w;
        w.observing = cx.observe(
            counter, [](Watcher& self, Handle<Counter> c, Ctx<Watcher>& cx) { self.seen.push_back(cx.read(c).value); });
        w.subscribed = cx.subscribe<Renamed>(counter, [](Watcher& self, Handle<Counter>, const Renamed& e,
                                                         Ctx<Watcher>&) { self.names.push_back(e.name); });
        return w;
    });

    app.update(counter, [](Counter& c, Ctx<Counter>& cx) {
        c.value = 1;
        cx.notify();
        cx.emit(Renamed{"first"});
        c.value = 2;  // observers run after the update: they see this
    });
    EXPECT_EQ(app.read(watcher).seen, std::vector<int>{2});
    EXPECT_EQ(app.read(watcher).names, std::vector<std::string>{"first"});

    app.update(watcher, [](Watcher& w, Ctx<Watcher>&) { w.observing = {}; });
    app.update(counter, [](Counter& c, Ctx<Counter>& cx) {
        c.value = 3;
        cx.notify();
        cx.emit(Renamed{"second"});
    });
    // Only the observation was dropped, so the notify for value 3 leaves no trace while the event
    // sent beside it still arrives.
    EXPECT_EQ(app.read(watcher).seen, std::vector<int>{2});
    EXPECT_EQ(app.read(watcher).names, (std::vector<std::string>{"first", "second"}));

    app.update(watcher, [](Watcher& w, Ctx<Watcher>&) { w.subscribed = {}; });
    app.update(counter, [](Counter&, Ctx<Counter>& cx) { cx.emit(Renamed{"third"}); });
    EXPECT_EQ(app.read(watcher).names.size(), 2u);
}

TEST(Entities, DetachedSubscriptionLastsForTheLifeOfBothEntities) {
    TestApp t;
    App& app = t.app();
    int calls = 0;
    // Held in optionals so that the test can let go of a handle in the middle, with reset.
    auto counter = std::optional(app.create<Counter>([](Ctx<Counter>&) { return Counter{}; }));
    auto watcher = std::optional(app.create<Watcher>([&](Ctx<Watcher>& cx) {
        // Detaching gives up the Subscription, so neither the watcher nor the test holds anything
        // that could end the listener early.
        cx.observe(*counter, [&](Watcher&, Handle<Counter>, Ctx<Watcher>&) { ++calls; }).detach();
        return Watcher{};
    }));
    auto poke = [&] { app.update(*counter, [](Counter&, Ctx<Counter>& cx) { cx.notify(); }); };
    poke();
    poke();
    EXPECT_EQ(calls, 2);

    watcher.reset();  // the observer is gone: the listener goes with it
    poke();
    EXPECT_EQ(calls, 2);
}

// Holds a task that ticks until the entity goes.
struct Ticker {
    // Both pointers lead to locals of the test, which can still be read after the entity and its
    // task are gone.
    int* ticks;
    bool* frame_gone;
    Task<void> task;
};

// Lives inside the coroutine's frame, so the flag turns true at the moment the frame is destroyed,
// even though the loop around it has no end.
struct FrameGuard {
    bool* gone;
    ~FrameGuard() { *gone = true; }
};

TEST(Entities, ReleasingTheLastHandleEndsWeakHandlesAndCancelsTheEntitysTasks) {
    TestApp t;
    App& app = t.app();
    int ticks = 0;
    bool frame_gone = false;
    auto ticker = std::optional(app.create<Ticker>([&](Ctx<Ticker>& cx) {
        Ticker ticker{&ticks, &frame_gone, {}};
        // The entity owns the task and the task refers back only weakly. A strong handle kept in
        // the frame would close a circle, and the entity would stay alive for good.
        ticker.task = cx.spawn([](WeakHandle<Ticker> self, AsyncCtx cx) -> Task<void> {
            auto strong = self.upgrade();
            FrameGuard guard{cx.app().read(*strong).frame_gone};
            strong.reset();  // the task must not keep its own entity alive
            for (;;) {
                co_await cx.timer(10ms);
                (void)cx.update(self, [](Ticker& t, Ctx<Ticker>&) { ++*t.ticks; });
            }
        });
        return ticker;
    }));
    const WeakHandle<Ticker> weak = ticker->downgrade();
    auto copy = *ticker;

    t.advance(25ms);
    // The timer is set anew after each tick, so within 25 ms it fires at 10 and 20 ms, and the
    // third tick would come at 30.
    EXPECT_EQ(ticks, 2);
    ticker.reset();
    EXPECT_TRUE(weak.upgrade().has_value());  // a second handle still holds it
    // The last strong handle goes here: the entity is destroyed, its task member with it, then the
    // frame and the guard inside.
    copy = {};
    EXPECT_FALSE(weak.upgrade().has_value());
    EXPECT_TRUE(frame_gone);
    EXPECT_EQ(app.entities().live_count(), 0u);
    t.advance(100ms);
    // A timer left behind would have added ticks during these 100 ms.
    EXPECT_EQ(ticks, 2);
}

struct Parent {
    Handle<Counter> child;
};

TEST(Entities, ReleasingAnEntityReleasesTheEntitiesItHolds) {
    TestApp t;
    App& app = t.app();
    // Declared outside the block so that it can still be asked after the parent has gone.
    WeakHandle<Counter> child;
    {
        auto parent = app.create<Parent>([&](Ctx<Parent>& cx) {
            auto c = cx.create<Counter>([](Ctx<Counter>&) { return Counter{5}; });
            child = c.downgrade();
            // The local handle ends with this callback, which leaves the parent's copy as the only
            // strong one.
            return Parent{c};
        });
        EXPECT_EQ(app.read(*child.upgrade()).value, 5);
    }
    EXPECT_FALSE(child.upgrade());
    EXPECT_EQ(app.entities().live_count(), 0u);
}

TEST(EntitiesDeathTest, ReentrantUpdateOfOneEntityAborts) {
    // This style starts the test program afresh for the child instead of only forking, which suits
    // a process that may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestApp t;
            auto counter = t.app().create<Counter>([](Ctx<Counter>&) { return Counter{}; });
            t.app().update(counter, [&](Counter&, Ctx<Counter>& cx) {
                // The counter's own update is still on the stack here, so this second one must
                // abort before its callback can change the value.
                cx.update(counter, [](Counter& c, Ctx<Counter>&) { ++c.value; });
            });
        },
        "re-entrant update of entity [0-9]+ \\(.*Counter\\)");
}

// The arrow of an Owned writes to the value without an update, so this path needs its own check
// that no update is under way.
TEST(EntitiesDeathTest, AnOwnedEntityChangedInPlaceDuringItsOwnUpdateAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestApp t;
            Owned<Counter> counter = Owned<Counter>::make(t.app(), Counter{});
            t.app().update(counter.handle(), [&](Counter&, Ctx<Counter>&) { counter->value = 1; });
        },
        "entity [0-9]+ \\(.*Counter\\) changed in place during its own update");
}

TEST(Entities, UpdatingAnotherEntityInsideAnUpdateIsFine) {
    TestApp t;
    App& app = t.app();
    auto a = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    auto b = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    // An update hands back what its callback returns, here 1 from a plus 2 from the nested update
    // of b.
    const int sum = app.update(a, [&](Counter& ca, Ctx<Counter>& cx) {
        ca.value = 1;
        return ca.value + cx.update(b, [](Counter& cb, Ctx<Counter>&) { return cb.value = 2; });
    });
    EXPECT_EQ(sum, 3);

    // The task is returned out of the update and runs on the loop afterwards, without the update
    // having to stay open.
    auto task =
        app.update(a, [](Counter&, Ctx<Counter>& cx) { return cx.spawn([](AsyncCtx) -> Task<int> { co_return 7; }); });
    t.run_until_parked();
    EXPECT_TRUE(task.is_ready());
}

}  // namespace

TEST(Entities, ALeaseSharedByNestedCallersIsOneUpdateWhoseEventsArriveWhenTheOuterUpdateEnds) {
    TestApp t;
    App& app = t.app();
    auto counter = app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    auto watcher = app.create<Watcher>([&](Ctx<Watcher>& cx) {
        Watcher w;
        w.subscribed = cx.subscribe<Renamed>(counter, [](Watcher& self, Handle<Counter>, const Renamed& e,
                                                         Ctx<Watcher>&) { self.names.push_back(e.name); });
        return w;
    });
    LeaseSlot<Counter> slot;
    app.update(watcher, [&](Watcher& w, Ctx<Watcher>&) {
        auto outer = slot.take(app, counter);
        // Taken while the first lease is still held, so it yields the same lease instead of
        // starting a second update, which would abort.
        auto inner = slot.take(app, counter);
        EXPECT_EQ(outer.get(), inner.get());
        inner->value().value = 5;
        inner->cx().emit(Renamed{"leased"});
        // Nothing has arrived yet, because both leases live to the end of this callback and the
        // watcher's own update is still open.
        EXPECT_TRUE(w.names.empty());
    });
    EXPECT_EQ(app.read(counter).value, 5);
    EXPECT_EQ(app.read(watcher).names, std::vector<std::string>{"leased"});
    // Once let go the entity takes plain updates again, and a new lease after them.
    app.update(counter, [](Counter& c, Ctx<Counter>&) { ++c.value; });
    EXPECT_EQ(slot.take(app, counter)->value().value, 6);
}

TEST(Entities, AnOwnedEntityIsChangedInPlaceByItsOwnerAndThroughUpdatesByWorkThatHoldsItsWeakHandle) {
    TestApp t;
    App& app = t.app();
    struct Owner {
        Owned<Counter> counter;
        std::vector<std::string> names;
        int notified = 0;
        Subscription events;
        Subscription changes;
    };
    auto owner = app.create<Owner>([&](Ctx<Owner>& cx) {
        Owner o;
        o.counter = Owned<Counter>::make(cx.app(), Counter{3});
        o.events = cx.subscribe<Renamed>(o.counter.handle(), [](Owner& self, Handle<Counter>, const Renamed& e,
                                                                Ctx<Owner>&) { self.names.push_back(e.name); });
        o.changes = cx.observe(o.counter.handle(), [](Owner& self, Handle<Counter>, Ctx<Owner>&) { ++self.notified; });
        return o;
    });
    // A weak handle does not count as an owner, so it can watch the counter's end below.
    WeakHandle<Counter> weak = app.read(owner).counter.weak();
    // 3 becomes 4 in place, without an update of the counter and without a notify, which is why
    // the count of notifications further down is 1 and not 2.
    app.update(owner, [](Owner& o, Ctx<Owner>&) { o.counter->value += 1; });
    EXPECT_EQ(app.read(owner).counter->value, 4);

    app.update(*weak.upgrade(), [](Counter& c, Ctx<Counter>& cx) {
        c.value = 10;
        cx.notify();
        cx.emit(Renamed{"worked"});
    });
    EXPECT_EQ(app.read(owner).counter->value, 10);
    EXPECT_EQ(app.read(owner).notified, 1);
    EXPECT_EQ(app.read(owner).names, std::vector<std::string>{"worked"});

    // With its owner gone the entity goes too, and the work's update finds nothing.
    owner = app.create<Owner>([](Ctx<Owner>&) { return Owner{}; });
    // Replacing the handle released the first owner, and the Owned inside it released the counter.
    EXPECT_FALSE(weak.upgrade());
}
