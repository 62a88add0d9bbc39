#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "core/sys/thread.h"

namespace quillon {
namespace {

// The stack size and name a thread made with options runs with, as it sees them. (The
// C library may hand a new thread the cached stack of an ended one, up to four times the
// size asked; no thread has ended in this test's process before this one.)
TEST(SizedThreadTest, RunsWithTheAskedStackAndName) {
    std::size_t seen_stack = 0;
    std::string seen_name;
    auto thread = try_spawn_named_thread("sized-worker", ThreadOptions{2 * 1024 * 1024}, [&] {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &seen_stack);
        pthread_attr_destroy(&attr);
        seen_name = std::string(current_thread_name());
    });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
    EXPECT_EQ(seen_stack, 2u * 1024 * 1024);
    EXPECT_EQ(seen_name, "sized-worker");
}

// A refusal fails both forms for its name only, with the system's text, and ends with
// its scope; a detached thread still runs its body.
TEST(SizedThreadTest, RefusalFailsOnlyItsNameWhileItLives) {
    {
        ScopedThreadRefusal refusal("refused-worker", EAGAIN);
        auto sized = try_spawn_named_thread("refused-worker", ThreadOptions{}, [] {});
        ASSERT_FALSE(sized.has_value());
        EXPECT_NE(sized.error().find("Resource temporarily unavailable"), std::string::npos) << sized.error();
        EXPECT_FALSE(try_spawn_named_thread("refused-worker", [] {}).has_value());
        auto other = try_spawn_named_thread("other-worker", [] {});
        ASSERT_TRUE(other.has_value());
        other->join();
    }
    std::atomic<bool> ran = false;
    auto thread = try_spawn_named_thread("refused-worker", ThreadOptions{}, [&] { ran = true; });
    ASSERT_TRUE(thread.has_value());
    thread->join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace quillon
