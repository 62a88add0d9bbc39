/*
 * Checks measure_item on real trees in a temporary folder, then wait_while_paused and JobProgress
 * on plain objects. The pause tests share one JobControl between the test thread and a waiter, so
 * its flags are set under its mutex and followed by a wake-up.
 */
#include "fs/transfer_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::fs {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(MeasureItem, CountsEntriesAndBytesWithoutFollowingLinks) {
    TempDir dir;
    {
        // A large sparse file behind a link: the link is one entry of no bytes.
        const int fd = ::open((dir / "large").c_str(), O_WRONLY | O_CREAT, 0644);
        // 1LL << 32 is 4 GiB, one more than 32 bits can hold: a size cut to 32 bits would come out
        // as 0.
        ASSERT_EQ(::ftruncate(fd, 1LL << 32), 0);
        ::close(fd);
    }
    std::filesystem::create_symlink(dir / "large", dir / "link");
    write_file(dir / "two/a", "0123456789");
    write_file(dir / "two/b", "abcdefghij");
    write_file(dir / "nested/inner/deep/f", "12345");
    std::filesystem::create_symlink("..", dir / "nested/inner/up");

    EXPECT_EQ(measure_item(dir / "link"), (ItemMeasure{1, 0}));
    EXPECT_EQ(measure_item(dir / "large"), (ItemMeasure{1, 1ULL << 32}));
    EXPECT_EQ(measure_item(dir / "two"), (ItemMeasure{3, 20}));
    // Entries are nested, inner, deep, f and up, so 5, and the bytes are those of f alone. The
    // link up points back to nested, so following it would never end.
    EXPECT_EQ(measure_item(dir / "nested"), (ItemMeasure{5, 5}));
    auto missing = measure_item(dir / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
}

TEST(MeasureItem, UnreadableSubfolderFailsTheCountWithItsError) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    write_file(dir / "folder/readable.txt", "x");
    write_file(dir / "folder/locked/hidden.txt", "y");
    ::chmod((dir / "folder").c_str(), 0755);
    ::chmod((dir / "folder/locked").c_str(), 0);
    // Permission bits do not hold back root, so the count runs unprivileged. The body answers with
    // text, empty for success.
    const std::string failure = testing::run_unprivileged([&]() -> std::string {
        auto measured = measure_item(dir / "folder");
        if (measured) return fmt::format("measured {} entries", measured->entries);
        if (measured.error().kind != ErrorKind::PermissionDenied) return measured.error().text;
        return {};
    });
    EXPECT_EQ(failure, "");
}

void set_flag(JobControl& control, std::atomic<bool> JobControl::*flag, bool value) {
    // Holding the mutex keeps the change from falling between a waiter's check and its sleep,
    // where the wake-up would be lost.
    const std::lock_guard lock(control.mutex);
    (control.*flag).store(value);
    control.changed.notify_all();
}

TEST(WaitWhilePaused, AnswersAtOnceUnlessPaused) {
    JobControl control;
    EXPECT_TRUE(wait_while_paused(control));
    control.stopped = true;
    EXPECT_FALSE(wait_while_paused(control));
    // Stop wins over pause: waiting here would hang, since nobody else would wake this thread.
    control.paused = true;
    EXPECT_FALSE(wait_while_paused(control));
}

TEST(WaitWhilePaused, StopAndResumeWakeTheWaiter) {
    for (const bool stop : {true, false}) {
        JobControl control;
        control.paused = true;
        std::atomic<bool> returned{false};
        // Starts as the wrong answer, so a value the waiter never wrote fails the test.
        bool answer = !stop;
        std::thread waiter([&] {
            answer = wait_while_paused(control);
            returned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned.load());
        if (stop)
            set_flag(control, &JobControl::stopped, true);
        else
            set_flag(control, &JobControl::paused, false);
        waiter.join();
        EXPECT_EQ(answer, !stop);
    }
}

TEST(JobProgress, CurrentItemIsTheLastNameAsText) {
    JobProgress progress;
    EXPECT_EQ(progress.current_item(), "");
    progress.set_current_item("/home/user/caf\xE9.txt");
    // A lone E9 byte is not valid UTF-8 and becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(progress.current_item(), "caf\xEF\xBF\xBD.txt");
    progress.set_current_item("/home/user/folder/");
    EXPECT_EQ(progress.current_item(), "folder");
    progress.set_current_item("/");
    EXPECT_EQ(progress.current_item(), "");
}

}  // namespace
}  // namespace quillon::fs
