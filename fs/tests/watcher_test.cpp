/*
 * Tests folder watches in two ways. The coalescing tests feed notifications to the watch thread by
 * hand and move time with ManualClock, so its 200 ms window can be checked to the millisecond; the
 * later tests use real inotify on temporary folders. In both, what goes in comes out of
 * watch.events() as WatchChanged or WatchFailed. The usual step with the manual clock is send,
 * settle, advance, then take the events, because a notification counts from the time at which the
 * thread takes it.
 */
#include "fs/watcher.h"

#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "fs/inotify.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;
using namespace std::chrono_literals;

// A clock that moves only when the test moves it. The watch thread "parks" when it has
// taken every queued input and waits; the test moves time only while it is parked, so
// every step is seen by the thread in the order the test made it.
class ManualClock {
public:
    // Both functions hold the shared state by value, so it stays alive for the watch thread even
    // if this object is destroyed first.
    WatchClock clock() {
        return WatchClock{
            [state = state_] {
                std::lock_guard lock(state->mutex);
                return state->now;
            },
            [state = state_](Receiver<WatchInput>& inputs,
                             std::optional<WatchClock::TimePoint> deadline) -> std::expected<WatchInput, ReceiveError> {
                for (;;) {
                    // The queue is tried before the deadline, so an input already waiting is
                    // handed over even when the time is up.
                    auto got = inputs.try_receive();
                    if (got || got.error() == ReceiveError::Closed) return got;
                    std::unique_lock lock(state->mutex);
                    // The deadline itself counts as reached. Time is checked under the same lock
                    // as the parking below, so a thread that parks under a new epoch has also seen
                    // the time set before it.
                    if (deadline && state->now >= *deadline) return std::unexpected(ReceiveError::Timeout);
                    state->parked_epoch = state->epoch;
                    state->changed.notify_all();
                    // Sending an input does not signal `changed`, so the wait is cut to 1 ms of
                    // real time and the queue is tried again.
                    state->changed.wait_for(lock, 1ms);
                }
            },
        };
    }

    // Moves time on and waits until the watch thread has acted on it. Settle first when
    // something was just sent: the thread must take it at the time before.
    bool advance(std::chrono::milliseconds by) {
        {
            // The lock is given up before settle(), which takes the same mutex and would otherwise
            // block on it.
            std::lock_guard lock(state_->mutex);
            state_->now += by;
        }
        return settle();
    }

    // Waits until the watch thread has taken everything sent so far and waits again.
    bool settle() {
        std::unique_lock lock(state_->mutex);
        // A new epoch makes an earlier parking not count: the thread has to come round and park
        // again after this call.
        const std::uint64_t epoch = ++state_->epoch;
        // The 10 s are real time. If the thread does not park by then the answer is false, and the
        // test fails instead of hanging.
        return state_->changed.wait_for(lock, 10s, [&] { return state_->parked_epoch == epoch; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        WatchClock::TimePoint now{};
        std::uint64_t epoch = 0;
        // Starts at the largest value, which matches no epoch in use, so the thread does not count
        // as parked before it first waits.
        std::uint64_t parked_epoch = ~std::uint64_t{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

constexpr Notification kCreate{NotificationKind::Create};
constexpr Notification kRead{NotificationKind::Access, AccessKind::Read};
constexpr Notification kOpen{NotificationKind::Access, AccessKind::Open};
constexpr Notification kCloseNoWrite{NotificationKind::Access, AccessKind::Close, AccessMode::Read};
constexpr Notification kCloseWrite{NotificationKind::Access, AccessKind::Close, AccessMode::Write};

// Empties the event queue without waiting and returns how many events it held. An event other than
// WatchChanged, or one with another path, fails the test but is still counted.
std::size_t take_changed(FolderWatch& watch, const std::filesystem::path& path) {
    std::size_t count = 0;
    while (auto event = watch.events().try_receive()) {
        auto* changed = std::get_if<WatchChanged>(&*event);
        EXPECT_NE(changed, nullptr);
        if (changed) {
            EXPECT_EQ(changed->path.native(), path.native());
        }
        ++count;
    }
    return count;
}

TEST(WatchCoalescingTest, ManyNotificationsInOneWindowGiveOneChanged) {
    ManualClock time;
    auto fed = start_fed_watch("/some/folder", time.clock());
    ASSERT_TRUE(fed.has_value());
    // The manual clock stands still during the sends, so all 1000 fall into the window the first
    // one opens. It closes at 200 ms: nothing at 199, one event a millisecond later.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(fed->feed.send(kCreate));
    ASSERT_TRUE(time.settle());
    EXPECT_EQ(take_changed(fed->watch, "/some/folder"), 0u);
    ASSERT_TRUE(time.advance(199ms));
    EXPECT_EQ(take_changed(fed->watch, "/some/folder"), 0u);
    ASSERT_TRUE(time.advance(1ms));
    EXPECT_EQ(take_changed(fed->watch, "/some/folder"), 1u);
    ASSERT_TRUE(time.advance(5s));
    EXPECT_EQ(take_changed(fed->watch, "/some/folder"), 0u);
}

TEST(WatchCoalescingTest, SteadyStreamGivesOneChangedPerWindow) {
    ManualClock time;
    auto fed = start_fed_watch("/f", time.clock());
    ASSERT_TRUE(fed.has_value());
    std::size_t changed = 0;
    for (int tick = 0; tick < 40; ++tick) {  // one write every 50 ms for 2 s
        ASSERT_TRUE(fed->feed.send(Notification{NotificationKind::Modify}));
        ASSERT_TRUE(time.settle());
        ASSERT_TRUE(time.advance(50ms));
        const std::size_t now = take_changed(fed->watch, "/f");
        EXPECT_LE(now, 1u);
        changed += now;
    }
    // The first write opens a window at 0 ms, which closes at 200; the write sent then opens the
    // next, so 2000 / 200 gives 10. A window that each write prolonged would not close during the
    // stream.
    EXPECT_EQ(changed, 10u);
}

TEST(WatchCoalescingTest, AccessOpensNoWindowButIsAbsorbedInOne) {
    ManualClock time;
    auto fed = start_fed_watch("/f", time.clock());
    ASSERT_TRUE(fed.has_value());
    // None of these three changes the folder. Counting them would let a program that reads the
    // folder after each event set off the next event itself.
    for (const Notification& n : {kRead, kOpen, kCloseNoWrite}) ASSERT_TRUE(fed->feed.send(n));
    ASSERT_TRUE(time.settle());
    ASSERT_TRUE(time.advance(1s));
    EXPECT_EQ(take_changed(fed->watch, "/f"), 0u);

    ASSERT_TRUE(fed->feed.send(kCreate));
    ASSERT_TRUE(time.settle());
    ASSERT_TRUE(time.advance(100ms));
    // Sent 100 ms into the window, these neither prolong it nor open another: one event is due at
    // 200 ms.
    for (const Notification& n : {kRead, kOpen, kCloseNoWrite, kCreate}) ASSERT_TRUE(fed->feed.send(n));
    ASSERT_TRUE(time.advance(100ms));
    EXPECT_EQ(take_changed(fed->watch, "/f"), 1u);

    // Closing a file written to is a change of its own.
    ASSERT_TRUE(fed->feed.send(kCloseWrite));
    ASSERT_TRUE(time.settle());
    ASSERT_TRUE(time.advance(200ms));
    EXPECT_EQ(take_changed(fed->watch, "/f"), 1u);
}

TEST(WatchCoalescingTest, FacilityErrorsPassAtOnceAheadOfTheWindowsChanged) {
    ManualClock time;
    auto fed = start_fed_watch("/f", time.clock());
    ASSERT_TRUE(fed.has_value());
    ASSERT_TRUE(fed->feed.send(kCreate));
    ASSERT_TRUE(fed->feed.send(SystemError::from_errno(ENOSPC)));
    ASSERT_TRUE(time.settle());
    // Time has not moved since the sends, so the error is already out while the change still waits
    // for its window to close.
    auto first = fed->watch.events().try_receive();
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(std::holds_alternative<WatchFailed>(*first));
    EXPECT_EQ(std::get<WatchFailed>(*first).error.os_error, ENOSPC);
    ASSERT_TRUE(time.advance(200ms));
    // The error did not end the window: the change sent before it is still reported.
    EXPECT_EQ(take_changed(fed->watch, "/f"), 1u);
}

TEST(WatchCoalescingTest, DroppingTheHandleEndsTheThreadWithoutAChanged) {
    // Covers both states in which the stop can find the thread: waiting without a deadline, and
    // waiting for a window to close.
    for (const bool in_window : {false, true}) {
        ManualClock time;
        auto fed = start_fed_watch("/f", time.clock());
        ASSERT_TRUE(fed.has_value());
        if (in_window) {
            ASSERT_TRUE(fed->feed.send(kCreate));
        }
        ASSERT_TRUE(time.settle());
        { FolderWatch dropped = std::move(fed->watch); }
        // Time stands still: only the stop can have ended the thread, which drops its queue.
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; ++i) {
            ended = fed->feed.is_closed();
            if (!ended) std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(ended) << in_window;
    }
}

TEST(WatchCoalescingTest, FullChannelHoldsTheThreadThenOneMoreChangedFollows) {
    ManualClock time;
    auto fed = start_fed_watch("/f", time.clock());
    ASSERT_TRUE(fed.has_value());
    // Each round closes one window and nobody takes its event, so the channel is full after the
    // loop.
    for (std::size_t i = 0; i < kWatchEventCapacity; ++i) {
        ASSERT_TRUE(fed->feed.send(kCreate));
        ASSERT_TRUE(time.settle());
        ASSERT_TRUE(time.advance(200ms));
    }
    // The ninth window closes with no room: the thread waits in its send.
    ASSERT_TRUE(fed->feed.send(kCreate));
    ASSERT_TRUE(time.settle());
    {
        // advance() waits for the watch thread to park, which it cannot do while held in its send.
        // On the test thread this call would block the very step that frees it, taking an event.
        std::thread mover([&] { (void)time.advance(200ms); });
        std::this_thread::sleep_for(100ms);
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(fed->feed.send(kCreate));  // changes made meanwhile
        // Taking one event lets the held one in; the thread then coalesces the rest.
        ASSERT_TRUE(fed->watch.events().try_receive().has_value());
        mover.join();
    }
    ASSERT_TRUE(time.settle());
    // One event was taken and the held one moved in, so the channel is full again: with eight
    // places, 8 - 1 + 1 = 8.
    EXPECT_EQ(take_changed(fed->watch, "/f"), kWatchEventCapacity);
    ASSERT_TRUE(time.advance(200ms));
    // The five changes sent while the thread was held share one window, so they give a single
    // event.
    EXPECT_EQ(take_changed(fed->watch, "/f"), 1u);
    ASSERT_TRUE(time.advance(1s));
    EXPECT_EQ(take_changed(fed->watch, "/f"), 0u);
}

TEST(WatchMaskTest, InotifyMasksMapOntoNotifications) {
    EXPECT_FALSE(counts_as_change(*notification_of_mask(IN_ACCESS)));
    EXPECT_FALSE(counts_as_change(*notification_of_mask(IN_OPEN)));
    EXPECT_FALSE(counts_as_change(*notification_of_mask(IN_CLOSE_NOWRITE)));
    EXPECT_EQ(*notification_of_mask(IN_CLOSE_WRITE), kCloseWrite);
    // IN_Q_OVERFLOW means the kernel dropped events, so anything may have changed and it has to
    // count. IN_ISDIR is a flag added to the mask when the entry is a folder, and must not hide
    // the IN_CREATE beside it.
    for (const std::uint32_t mask : {IN_CLOSE_WRITE, IN_CREATE, IN_DELETE, IN_MOVED_FROM, IN_MOVED_TO, IN_ATTRIB,
                                     IN_MODIFY, IN_DELETE_SELF, IN_MOVE_SELF, IN_Q_OVERFLOW, IN_CREATE | IN_ISDIR})
        EXPECT_TRUE(counts_as_change(*notification_of_mask(mask))) << mask;
    // The kernel sends IN_IGNORED when a watch is removed, which says nothing about the folder's
    // content.
    EXPECT_FALSE(notification_of_mask(IN_IGNORED).has_value());
}

// Real inotify from here on.

std::optional<WatchEvent> next_event(FolderWatch& watch, std::chrono::milliseconds within) {
    auto event = watch.events().receive_for(within);
    if (!event) return std::nullopt;
    return std::move(*event);
}

bool is_changed(const std::optional<WatchEvent>& event, const std::filesystem::path& path) {
    // Compares the native strings because path equality goes by components and takes "a//b" and
    // "a/b" for the same.
    return event && std::holds_alternative<WatchChanged>(*event) &&
           std::get<WatchChanged>(*event).path.native() == path.native();
}

TEST(FolderWatchTest, ReadingGivesNothingWritingGivesOneChanged) {
    TempDir dir;
    write_file(dir / "file", "before");
    auto watch = start_folder_watch(dir.path());
    ASSERT_TRUE(watch.has_value());
    EXPECT_EQ(testing::read_file(dir / "file"), "before");
    // 500 ms is well over the 200 ms window, so an event set off by the read would have come out
    // by now.
    EXPECT_FALSE(next_event(*watch, 500ms).has_value());

    write_file(dir / "file", "after");
    EXPECT_TRUE(is_changed(next_event(*watch, 10s), dir.path()));
    // Opening, writing and closing the file give several notifications, but all within one window,
    // so no second event follows.
    EXPECT_FALSE(next_event(*watch, 500ms).has_value());
}

TEST(FolderWatchTest, SeesItsOwnEntriesNotThoseOfSubfolders) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    // Not canonical on purpose: Changed carries the path exactly as given.
    const std::filesystem::path given = dir.path().string() + "//./";
    auto watch = start_folder_watch(given);
    ASSERT_TRUE(watch.has_value());

    // This changes sub, not the watched folder: a watch covers direct entries alone.
    write_file(dir / "sub" / "inner", "x");
    EXPECT_FALSE(next_event(*watch, 500ms).has_value());

    std::filesystem::create_directory(dir / "new");
    EXPECT_TRUE(is_changed(next_event(*watch, 10s), given));
    // Waiting for the event before each new step puts the step in a window of its own. The rename
    // gives two notifications, moved from and moved to, but one event.
    std::filesystem::rename(dir / "new", dir / "renamed");
    EXPECT_TRUE(is_changed(next_event(*watch, 10s), given));
    std::filesystem::remove(dir / "renamed");
    EXPECT_TRUE(is_changed(next_event(*watch, 10s), given));
    EXPECT_FALSE(next_event(*watch, 500ms).has_value());
}

TEST(FolderWatchTest, MissingFolderOrFileAnswersTheFacilitysError) {
    TempDir dir;
    write_file(dir / "file", "");
    const auto missing = start_folder_watch(dir / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    const auto file = start_folder_watch(dir / "file");
    ASSERT_FALSE(file.has_value());
    // The file exists, so the refusal is about its kind: a watch can be started on a folder and on
    // nothing else.
    EXPECT_EQ(file.error().os_error, ENOTDIR);
}

TEST(FolderWatchTest, WatchesOfOneFolderShareADescriptorAndOutliveEachOther) {
    TempDir dir;
    const std::size_t before = inotify_descriptor_count();
    // Declared before the watches, so that what the second handler refers to is destroyed after
    // them.
    std::mutex mutex;
    std::condition_variable seen_cv;
    std::vector<std::string> seen;
    auto first = InotifyWatch::add(dir.path(), IN_CREATE, [](auto) {});
    auto second = InotifyWatch::add(dir.path(), IN_CREATE, [&](std::expected<InotifyEvent, SystemError> event) {
        std::lock_guard lock(mutex);
        if (event) seen.push_back(event->name);
        seen_cv.notify_all();
    });
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->descriptor(), second->descriptor());
    EXPECT_EQ(inotify_descriptor_count(), before + 1);

    { InotifyWatch dropped = std::move(*first); }
    // The second watch still uses the shared descriptor, so dropping the first must not close it.
    // The write below shows that events still arrive.
    EXPECT_EQ(inotify_descriptor_count(), before + 1);
    write_file(dir / "x", "");
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(seen_cv.wait_for(lock, 10s, [&] { return !seen.empty(); }));
        EXPECT_EQ(seen, std::vector<std::string>{"x"});
    }
    { InotifyWatch dropped = std::move(*second); }
    // The last watch on the descriptor is gone, so it is released by the time the drop returns.
    EXPECT_EQ(inotify_descriptor_count(), before);

    // Two folder watches of one folder: dropping one leaves the other watching.
    auto a = start_folder_watch(dir.path());
    auto b = start_folder_watch(dir.path());
    ASSERT_TRUE(a && b);
    { FolderWatch dropped = std::move(*a); }
    write_file(dir / "y", "");
    EXPECT_TRUE(is_changed(next_event(*b, 10s), dir.path()));
}

TEST(FolderWatchTest, DroppedWatchReleasesItsDescriptor) {
    TempDir dir;
    const std::size_t before = inotify_descriptor_count();
    {
        auto watch = start_folder_watch(dir.path());
        ASSERT_TRUE(watch.has_value());
        EXPECT_EQ(inotify_descriptor_count(), before + 1);
    }
    bool released = false;
    // The descriptor need not be released by the time the handle is gone, so the count is polled,
    // for 1000 x 5 ms or about 5 s at most.
    for (int i = 0; i < 1000 && !released; ++i) {
        released = inotify_descriptor_count() == before;
        if (!released) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(released);
}

}  // namespace
}  // namespace quillon::fs
