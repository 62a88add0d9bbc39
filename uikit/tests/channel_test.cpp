#include <gtest/gtest.h>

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
