#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/sys/thread.h"

namespace quillon {
namespace {

// The stack size and name a thread made with options runs with, as it sees them. The C
// library may hand a new thread the cached stack of an ended one, up to four times the
// size asked, so the thread is made in a fresh process of this program where no thread
// has ended yet, whatever tests ran before in this one.
TEST(SizedThreadTest, RunsWithTheAskedStackAndName) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::size_t seen_stack = 0;
            std::string seen_name;
            auto thread = try_spawn_named_thread("sized-worker", ThreadOptions{2 * 1024 * 1024}, [&] {
                pthread_attr_t attr;
                if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
                pthread_attr_getstacksize(&attr, &seen_stack);
                pthread_attr_destroy(&attr);
                seen_name = std::string(current_thread_name());
            });
            if (!thread) {
                std::fprintf(stderr, "not made: %s\n", thread.error().c_str());
                std::_Exit(1);
            }
            thread->join();
            std::fprintf(stderr, "stack %zu, name %s\n", seen_stack, seen_name.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^stack 2097152, name sized-worker\n$");
    GTEST_FLAG_SET(death_test_style, style);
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
