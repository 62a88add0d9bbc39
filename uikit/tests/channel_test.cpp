#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

// Receives until the end, recording each item and whether the end was seen.
Task<void> collect(Receiver<int>& rx, std::vector<int>& got, bool& ended) {
    while (auto item = co_await rx.recv()) got.push_back(*item);
    ended = true;
}

TEST(ChannelAwait, DeliversInOrderAndEndsWhenEverySenderIsGone) {
    TestApp t;
    auto [tx, rx] = make_channel<int>(0);
    std::vector<int> got;
    bool ended = false;
    auto task = t.app().spawn([&](AsyncCtx) { return collect(rx, got, ended); });
    t.run_until_parked();
    EXPECT_TRUE(got.empty());

    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    t.run_until_parked();
    ASSERT_TRUE(tx.send(3));
    auto second = tx;  // a second sender keeps the channel open
    tx = {};
    t.run_until_parked();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(ended);

    ASSERT_TRUE(second.send(4));
    second = {};
    t.run_until_parked();
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(ended);
}

TEST(ChannelAwait, CloseEndsTheReceiverAfterWhatIsQueued) {
    TestApp t;
    auto [tx, rx] = make_channel<int>(2);
    ASSERT_TRUE(tx.send(7));
    tx.close();
    EXPECT_FALSE(tx.send(8));
    std::vector<int> got;
    bool ended = false;
    auto task = t.app().spawn([&](AsyncCtx) { return collect(rx, got, ended); });
    t.run_until_parked();
    EXPECT_EQ(got, std::vector<int>{7});
    EXPECT_TRUE(ended);
}

// A recv already waiting ends once the channel is closed, from either side and while a
// sender is still there: first with what is queued, then with none.
TEST(ChannelAwait, CloseFromEitherSideEndsAWaitingRecv) {
    for (const bool from_receiver : {false, true}) {
        for (const bool queued : {false, true}) {
            SCOPED_TRACE(testing::Message() << (from_receiver ? "receiver" : "sender") << " closes, "
                                            << (queued ? "two items queued" : "nothing queued"));
            TestApp t;
            auto [tx, rx] = make_channel<int>(0);
            std::vector<int> got;
            bool ended = false;
            auto task = t.app().spawn([&](AsyncCtx) { return collect(rx, got, ended); });
            t.run_until_parked();
            ASSERT_FALSE(ended);
            if (queued) {
                ASSERT_TRUE(tx.try_send(1));
                ASSERT_TRUE(tx.try_send(2));
            }
            if (from_receiver) {
                rx.close();
            } else {
                tx.close();
            }
            t.run_until_parked();
            EXPECT_EQ(got, (queued ? std::vector<int>{1, 2} : std::vector<int>{}));
            EXPECT_TRUE(ended);
            EXPECT_EQ(rx.try_receive().error(), quillon::ReceiveError::Closed);
            EXPECT_FALSE(tx.send(3));
        }
    }
}

TEST(ChannelAwait, ASendFromAPlainThreadWakesTheLoopOnce) {
    TestApp t;
    auto [tx, rx] = make_channel<int>(0);
    std::vector<int> got;
    bool ended = false;
    auto task = t.app().spawn([&](AsyncCtx) { return collect(rx, got, ended); });
    t.run_until_parked();
    const std::size_t before = t.platform().wake_count();

    std::thread sender([tx = std::move(tx)]() mutable { ASSERT_TRUE(tx.send(5)); });
    sender.join();
    EXPECT_EQ(t.platform().wake_count(), before + 1);
    EXPECT_TRUE(got.empty());         // nothing runs until the loop does
    t.platform().wait(std::nullopt);  // the wake is pending: returns at once
    t.run_until_parked();
    // The sender also went away, ending the channel; that needed no wake of its own.
    EXPECT_EQ(got, std::vector<int>{5});
    EXPECT_TRUE(ended);
}

TEST(ChannelAwait, SendsAfterTheAwaitingTaskWasDroppedReachNobody) {
    TestApp t;
    auto [tx, rx] = make_channel<int>(0);
    std::vector<int> got;
    bool ended = false;
    auto task = t.app().spawn([&](AsyncCtx) { return collect(rx, got, ended); });
    t.run_until_parked();
    task.reset();
    ASSERT_TRUE(tx.send(1));
    t.run_until_parked();
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(rx.try_receive().value(), 1);  // still queued for the next reader
}

}  // namespace

namespace {

using namespace quillon::uikit;

// Receives like a loop that applies what waits in one go: the first item awaited, the rest
// taken at once. `early` counts the ends that came while the sender was still there.
Task<void> collect_batches(Receiver<int>& rx, std::vector<int>& got, const std::atomic<bool>& sending, bool& early,
                           bool& ended) {
    while (auto first = co_await rx.recv()) {
        got.push_back(*first);
        while (auto more = rx.try_receive()) got.push_back(*more);
    }
    early = sending.load();
    ended = true;
}

// A send's wake comes after its item is queued, so the item can be taken by the batch
// before the wake arrives; that late wake must not end the await for the next item.
TEST(ChannelAwait, ABatchTakingItemsAheadOfTheirWakesDoesNotEndTheLoopEarly) {
    constexpr int kItems = 300'000;
    TestApp t;
    auto [tx, rx] = make_channel<int>(0);
    std::vector<int> got;
    std::atomic<bool> sending = true;
    bool early = false;
    bool ended = false;
    auto task = t.app().spawn([&](AsyncCtx) { return collect_batches(rx, got, sending, early, ended); });
    t.run_until_parked();
    std::thread sender([tx = std::move(tx), &sending]() mutable {
        for (int i = 0; i < kItems; ++i)
            if (!tx.send(i)) break;
        sending = false;
    });
    while (!ended) {
        t.platform().wait(std::nullopt);
        t.run_until_parked();
    }
    sender.join();
    EXPECT_FALSE(early);
    ASSERT_EQ(got.size(), std::size_t{kItems});
    for (int i = 0; i < kItems; ++i)
        if (got[static_cast<std::size_t>(i)] != i) FAIL() << "item " << i << " came out of order";
}

}  // namespace
