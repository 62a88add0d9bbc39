#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/channel.h"

namespace {

using namespace std::chrono_literals;
using quillon::make_channel;
using quillon::ReceiveError;
using quillon::SendError;

TEST(Channel, BoundedTrySendAnswersFullAndReceiveMakesRoom) {
    auto [tx, rx] = make_channel<int>(2);
    int space_calls = 0;
    tx.set_space_callback([&] { ++space_calls; });
    EXPECT_TRUE(tx.try_send(1));
    EXPECT_TRUE(tx.try_send(2));
    std::string kept = "kept";
    auto [stx, srx] = make_channel<std::string>(1);
    EXPECT_TRUE(stx.try_send(std::string("first")));
    EXPECT_EQ(stx.try_send(std::move(kept)).error(), SendError::Full);
    EXPECT_EQ(kept, "kept");  // a refused value is not consumed

    EXPECT_EQ(tx.try_send(3).error(), SendError::Full);
    EXPECT_EQ(rx.receive().value(), 1);
    EXPECT_EQ(space_calls, 1);
    EXPECT_TRUE(tx.try_send(3));
    EXPECT_EQ(rx.try_receive().value(), 2);
    EXPECT_EQ(rx.try_receive().value(), 3);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
}

TEST(Channel, SendAnswersClosedOnceTheReceiverIsGone) {
    auto [tx, rx] = make_channel<int>(0);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.send(1).error(), SendError::Closed);
    EXPECT_EQ(tx.try_send(1).error(), SendError::Closed);
    EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, AReceiverLeavingAFullChannelWakesTheWaitingSender) {
    for (const bool full : {true, false}) {
        auto [tx, rx] = make_channel<int>(1);
        int space_calls = 0;
        tx.set_space_callback([&] { ++space_calls; });
        if (full) {
            EXPECT_TRUE(tx.try_send(1));
        }
        rx.close();
        rx.close();
        EXPECT_EQ(space_calls, full ? 1 : 0);
        EXPECT_EQ(tx.try_send(2).error(), SendError::Closed);
    }
}

TEST(Channel, QueuedItemsArriveAfterTheLastSenderDrops) {
    auto [tx, rx] = make_channel<int>(0);
    {
        auto second = tx;
        EXPECT_TRUE(second.send(1));
        auto moved = std::move(tx);
        EXPECT_TRUE(moved.send(2));
    }
    EXPECT_EQ(rx.receive().value(), 1);
    EXPECT_EQ(rx.receive().value(), 2);
    EXPECT_EQ(rx.receive().error(), ReceiveError::Closed);
    EXPECT_TRUE(rx.is_finished());
}

TEST(Channel, SenderCloseEndsTheChannelForEveryone) {
    auto [tx, rx] = make_channel<int>(0);
    auto other = tx;
    EXPECT_TRUE(tx.send(7));
    tx.close();
    EXPECT_EQ(other.send(8).error(), SendError::Closed);
    EXPECT_EQ(rx.receive().value(), 7);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Closed);
}

// Closing from the receiving side ends the channel for the receiver as well: what is
// queued still comes, then every receive, a blocked one included, answers Closed while
// a sender is still there.
TEST(Channel, ReceiverCloseEndsItsOwnReceivesAfterWhatIsQueued) {
    auto [tx, rx] = make_channel<int>(0);
    EXPECT_TRUE(tx.send(7));
    rx.close();
    EXPECT_EQ(tx.send(8).error(), SendError::Closed);
    EXPECT_FALSE(rx.is_finished());
    EXPECT_EQ(rx.try_receive().value(), 7);
    EXPECT_EQ(rx.try_receive().error(), ReceiveError::Closed);
    EXPECT_TRUE(rx.is_finished());

    // A receive already waiting when the close comes, on a thread of its own. The wait
    // for it is bounded only so that a receive that never wakes fails the test instead of
    // hanging it: dropping the last sender then releases it.
    auto [tx2, rx2] = make_channel<int>(0);
    std::promise<ReceiveError> ended;
    auto answer = ended.get_future();
    std::atomic<bool> waiting = false;
    std::thread receiver([&, &rx2 = rx2] {
        waiting = true;
        const auto item = rx2.receive();
        ended.set_value(item ? ReceiveError::Empty : item.error());
    });
    while (!waiting.load()) std::this_thread::yield();
    rx2.close();
    const bool woke = answer.wait_for(10s) == std::future_status::ready;
    EXPECT_EQ(tx2.send(1).error(), SendError::Closed);
    tx2 = quillon::Sender<int>();
    receiver.join();
    EXPECT_TRUE(woke) << "a receive waiting on the closed channel never woke";
    EXPECT_EQ(answer.get(), ReceiveError::Closed);
}

TEST(Channel, DeadlineAlreadyPastReturnsAtOnce) {
    auto [tx, rx] = make_channel<int>(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.receive_until(start - 1s).error(), ReceiveError::Timeout);
    EXPECT_EQ(rx.receive_for(1ms).error(), ReceiveError::Timeout);
    EXPECT_TRUE(tx.send(5));
    EXPECT_EQ(rx.receive_until(start - 1s).value(), 5);
}

TEST(Channel, BlockedSenderResumesWhenRoomAppearsOrReceiverLeaves) {
    auto [tx, rx] = make_channel<int>(1);
    EXPECT_TRUE(tx.send(1));
    std::atomic<int> queued{0};
    rx.set_wake_callback([&] { ++queued; });
    std::thread sender([tx = tx]() mutable {
        EXPECT_TRUE(tx.send(2));                           // waits for room
        EXPECT_EQ(tx.send(3).error(), SendError::Closed);  // waits until the receiver leaves
    });
    EXPECT_EQ(rx.receive().value(), 1);
    // The sender now fills the channel with 2 and blocks on 3 until the receiver leaves;
    // close only once 2 is in, however slowly the sender gets there.
    while (queued.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);
    rx.close();
    sender.join();
}

TEST(Channel, WakeCallbackRunsForEachItemAndTheEnd) {
    auto [tx, rx] = make_channel<int>(0);
    std::atomic<int> wakes{0};
    rx.set_wake_callback([&] { ++wakes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([tx = tx]() mutable {
            for (int i = 0; i < 100; ++i) EXPECT_TRUE(tx.send(i));
        });
    for (auto& t : threads) t.join();
    { auto last = std::move(tx); }
    EXPECT_EQ(wakes.load(), 401);
    int received = 0;
    while (rx.receive()) ++received;
    EXPECT_EQ(received, 400);
}

}  // namespace
