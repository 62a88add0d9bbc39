#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

// Sets a flag when destroyed: shows that a task's frame went away.
struct DropFlag {
    bool* dropped;
    ~DropFlag() { *dropped = true; }
};

// Every copy of a capture, by address, so that a copy freed twice or never shows.
struct Tracked {
    struct Record {
        std::mutex mutex;
        std::set<const Tracked*> live;
        int freed_twice = 0;
    };

    Tracked(Record& r, std::string t) : record(&r), text(std::move(t)) { add(); }
    Tracked(const Tracked& other) : record(other.record), text(other.text) { add(); }
    Tracked(Tracked&& other) noexcept : record(other.record), text(std::move(other.text)) { add(); }
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() {
        std::lock_guard lock(record->mutex);
        if (record->live.erase(this) == 0) ++record->freed_twice;
    }

    void add() {
        std::lock_guard lock(record->mutex);
        record->live.insert(this);
    }

    Record* record;
    std::string text;
};

TEST(Timers, FireInDeadlineOrderAndEqualDeadlinesInTheOrderSet) {
    TestApp t;
    const TimePoint start = t.now();
    std::string order;
    std::vector<Duration> fired_at;
    std::vector<Task<void>> tasks;
    for (auto [delay, name] : {std::pair{30ms, 'a'}, {10ms, 'b'}, {20ms, 'c'}, {10ms, 'd'}, {0ms, 'e'}}) {
        tasks.push_back(t.app().spawn([&, delay, name](AsyncCtx cx) -> Task<void> {
            co_await cx.timer(delay);
            order += name;
            fired_at.push_back(cx.app().now() - start);
        }));
    }
    t.advance(9ms);
    EXPECT_EQ(order, "e");
    t.advance(100ms);
    EXPECT_EQ(order, "ebdca");
    EXPECT_EQ(fired_at, (std::vector<Duration>{0ms, 10ms, 10ms, 20ms, 30ms}));
    EXPECT_EQ(t.app().pending_timers(), 0u);
}

TEST(Tasks, DroppingATaskCancelsItAndADetachedOneRunsToItsEnd) {
    TestApp t;
    int cancelled_steps = 0, detached_steps = 0;
    bool cancelled_frame_gone = false;
    auto body = [](int* steps, bool* dropped) {
        return [steps, dropped](AsyncCtx cx) -> Task<void> {
            DropFlag flag{dropped};
            for (int i = 0; i < 3; ++i) {
                co_await cx.timer(10ms);
                ++*steps;
            }
        };
    };
    bool detached_frame_gone = false;
    auto cancelled = t.app().spawn(body(&cancelled_steps, &cancelled_frame_gone));
    t.app().spawn(body(&detached_steps, &detached_frame_gone)).detach();

    t.advance(15ms);
    EXPECT_EQ(cancelled_steps, 1);
    cancelled.reset();
    EXPECT_TRUE(cancelled_frame_gone);
    EXPECT_EQ(t.app().pending_timers(), 1u);  // the cancelled task's timer is withdrawn

    t.advance(100ms);
    EXPECT_EQ(cancelled_steps, 1);
    EXPECT_EQ(detached_steps, 3);
    EXPECT_TRUE(detached_frame_gone);
}

Task<int> add_later(AsyncCtx cx, int a, int b) {
    co_await cx.timer(5ms);
    co_return a + b;
}

// The shapes the program's tasks are written in: a coroutine lambda owning what it moved
// in, and a job made as a named local before its co_await owning its own copy. Each copy
// is freed once, whether the task runs to its end or is dropped while it waits. (A lambda
// capturing by value written inside the awaited expression itself is what this compiler
// frees twice; scripts/await_captures.py refuses that shape.)
TEST(Tasks, CapturesOfACoroutineLambdaAndOfItsNamedJobAreFreedOnce) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped while it waits" : "run to its end");
        Tracked::Record record;
        std::size_t measured = 0;
        bool waiting = false;
        {
            TestApp t;
            Tracked kept(record, std::string(100, 'k'));
            auto task = t.app().spawn([kept = std::move(kept), &measured, &waiting](AsyncCtx cx) -> Task<void> {
                auto job = cx.background().spawn([kept] { return kept.text.size(); });
                const std::size_t size = co_await job;
                waiting = true;
                co_await cx.timer(1h);
                measured = size + kept.text.size();
            });
            if (dropped) {
                ASSERT_TRUE(t.run_until([&] { return waiting; }, std::chrono::seconds(30)));
                task.reset();
            } else {
                ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
            }
        }
        EXPECT_EQ(measured, dropped ? 0u : 200u);
        EXPECT_TRUE(record.live.empty());
        EXPECT_EQ(record.freed_twice, 0);
    }
}

TEST(Tasks, AwaitingAnotherTaskGivesItsValue) {
    TestApp t;
    std::optional<int> got;
    auto task = t.app().spawn([&](AsyncCtx cx) -> Task<void> {
        int first = co_await add_later(cx, 1, 2);
        Task<int> second = t.app().spawn([](AsyncCtx cx) { return add_later(cx, 10, 20); });
        got = first + co_await second;
    });
    t.advance(4ms);
    EXPECT_FALSE(got);
    t.advance(10ms);
    EXPECT_EQ(got, 33);
    EXPECT_TRUE(task.is_ready());
}

TEST(Background, ResultResumesTheAwaitingTaskOnTheMainThread) {
    TestApp t;
    const auto main_id = std::this_thread::get_id();
    std::thread::id worked_on, resumed_on;
    std::optional<int> result;
    auto task = t.app().spawn([&](AsyncCtx cx) -> Task<void> {
        result = co_await cx.background().spawn([&] {
            worked_on = std::this_thread::get_id();
            return 42;
        });
        resumed_on = std::this_thread::get_id();
    });
    ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
    EXPECT_EQ(result, 42);
    EXPECT_NE(worked_on, main_id);
    EXPECT_EQ(resumed_on, main_id);
}

TEST(Background, TimerCompletesOffTheMainThreadOnTheFakeClock) {
    TestApp t;
    const TimePoint start = t.now();
    const auto main_id = std::this_thread::get_id();
    std::thread::id after_timer;
    auto task = t.app().spawn([&](AsyncCtx cx) -> Task<void> {
        BackgroundExecutor& pool = cx.background();
        after_timer = co_await pool.spawn([&pool]() -> Task<std::thread::id> {
            co_await pool.timer(600ms);
            co_return std::this_thread::get_id();
        });
    });
    ASSERT_TRUE(t.run_until([&] { return task.is_ready(); }, std::chrono::seconds(30)));
    EXPECT_NE(after_timer, main_id);
    EXPECT_NE(after_timer, std::thread::id{});
    EXPECT_EQ(t.now() - start, 600ms);  // the loop waited for the deadline, not real time
}

// A wait with a limit answers whether its condition came to hold, so that a test can stop
// at a wait in vain: true for work another thread ends, false once the limit has passed,
// also while the fake clock runs through timers.
TEST(Background, AWaitWithALimitAnswersWhetherItsConditionHeld) {
    TestApp t;
    std::optional<int> result;
    auto task =
        t.app().spawn([&](AsyncCtx cx) -> Task<void> { result = co_await cx.background().spawn([] { return 7; }); });
    EXPECT_TRUE(t.run_until([&] { return task.is_ready(); }, 30s));
    EXPECT_EQ(result, 7);

    EXPECT_FALSE(t.run_until([] { return false; }, 20ms));
    auto ticking = t.app().spawn([](AsyncCtx cx) -> Task<void> {
        for (;;) co_await cx.timer(1s);
    });
    EXPECT_FALSE(t.run_until([] { return false; }, 20ms));
}

TEST(Background, DroppedTaskDiscardsTheResultOfRunningWork) {
    TestApp t;
    auto [release_tx, release_rx] = quillon::make_channel<int>(0);
    auto [started_tx, started_rx] = quillon::make_channel<int>(0);
    bool resumed = false;
    auto job = [rx = std::move(release_rx), tx = std::move(started_tx)]() mutable {
        (void)tx.send(1);
        return rx.receive().value_or(0);
    };
    auto task = t.app().spawn([&, job = std::move(job)](AsyncCtx cx) mutable -> Task<void> {
        co_await cx.background().spawn(std::move(job));
        resumed = true;
    });
    t.run_until_parked();
    ASSERT_TRUE(started_rx.receive());
    task.reset();  // the job is still blocked on the pool
    ASSERT_TRUE(release_tx.send(1));
    t.app().background().shutdown();  // joins: the job has ended
    t.run_until_parked();
    EXPECT_FALSE(resumed);
}

TEST(Tasks, DestroyingTheAppCancelsDetachedTasksOnTheMainThread) {
    bool frame_gone = false;
    quillon::Sender<int> tx;
    {
        TestApp t;
        auto [sender, rx] = make_channel<int>(0);
        tx = std::move(sender);
        t.app()
            .spawn([rx = std::move(rx), &frame_gone](AsyncCtx) mutable -> Task<void> {
                DropFlag flag{&frame_gone};
                while (co_await rx.recv()) {
                }
            })
            .detach();
        t.app().background().spawn([] { return 1; }).detach();
        t.run_until_parked();
        EXPECT_FALSE(frame_gone);
    }
    EXPECT_TRUE(frame_gone);
    EXPECT_FALSE(tx.send(1));  // the receiver went with the task
}

Task<void> await_then_flag(Task<int> inner, bool* frame_gone) {
    DropFlag flag{frame_gone};
    co_await inner;
}

// A detached task whose only owner is the waker of the task it awaits: cancelling the
// awaited one first at shutdown drops the awaiter, whose frame drops the awaited task
// again. Run on its own thread so that a deadlock fails the test instead of hanging it.
TEST(Tasks, ShutdownCancelsATaskAwaitedByADetachedOne) {
    std::promise<bool> finished;
    auto done = finished.get_future();
    std::thread shutdown([finished = std::move(finished)]() mutable {
        bool frame_gone = false;
        {
            TestApp t;
            auto [tx, rx] = make_channel<int>(0);
            // Registered first, so shutdown cancels it before its awaiter.
            Task<int> inner = t.app().spawn(
                [rx = std::move(rx)](AsyncCtx) mutable -> Task<int> { co_return (co_await rx.recv()).value_or(0); });
            Task<void> outer = await_then_flag(std::move(inner), &frame_gone);
            outer.start_on(t.app().foreground()).detach();
            t.run_until_parked();
            EXPECT_FALSE(frame_gone);
        }
        finished.set_value(frame_gone);
    });
    if (done.wait_for(10s) != std::future_status::ready) {
        shutdown.detach();  // stuck for good: leave it behind rather than hang the run
        FAIL() << "shutdown deadlocked";
    }
    shutdown.join();
    EXPECT_TRUE(done.get());
}

}  // namespace
