#include "renderer/window/frame_thread.h"
#include "renderer/window/present_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillon::renderer {
namespace {

using namespace std::chrono_literals;

// Waits up to two seconds for `done`.
template <class Done>
bool soon(Done done) {
    for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

// A job of when_quiet waits for a spell without jobs, runs once, is replaced by its
// owner's next one, waits while the context is back on the calling thread, and is gone
// once its owner forgets it.
TEST(FrameThreadTest, AQuietJobRunsOnceAfterASpellWithoutJobsWhileTheThreadHasTheContext) {
    auto started = FrameThread::start(60ms);
    ASSERT_TRUE(started.has_value()) << started.error();
    FrameThread& frames = **started;
    const int owner = 0;
    const int other = 0;
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    std::atomic<int> others{0};

    // Jobs that keep coming hold it back.
    frames.post([] {});
    frames.when_quiet(&owner, [&] { ++first; });
    frames.when_quiet(&other, [&] { ++others; });
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(20ms);
        frames.post([] {});
    }
    EXPECT_EQ(first.load(), 0) << "no spell of 60 ms went by without a job";
    // The owner's later job replaces its first.
    frames.when_quiet(&owner, [&] { ++second; });
    ASSERT_TRUE(soon([&] { return second.load() == 1 && others.load() == 1; }));
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(second.load(), 1) << "once";
    EXPECT_EQ(others.load(), 1);

    // Back on the calling thread, the context is not the thread's to use: the job waits
    // for the next one to bring it there.
    frames.post([] {});
    frames.when_quiet(&owner, [&] { ++second; });
    frames.settle();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(second.load(), 1);
    frames.post([] {});
    ASSERT_TRUE(soon([&] { return second.load() == 2; }));

    // Forgotten, it never runs.
    frames.post([] {});
    frames.when_quiet(&owner, [&] { ++second; });
    frames.forget_quiet(&owner);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(second.load(), 2);
}

// A showing thread that cannot make its context says why and shows nothing, and nothing
// that waits on it waits for ever.
TEST(PresentThreadTest, AThreadWithoutAContextSaysWhyAndLetsEveryWaitGo) {
    auto started = PresentThread::start(
        nullptr, nullptr,
        [] -> std::expected<void*, std::string> { return std::unexpected(std::string("the display is gone")); }, 1);
    ASSERT_TRUE(started.has_value()) << started.error();
    PresentThread& thread = **started;
    thread.begin();
    ASSERT_TRUE(soon([&] { return thread.dead(); }));
    const unsigned textures[] = {1, 2};
    thread.show(1, nullptr, 4, 4);
    thread.show(2, nullptr, 4, 4);
    thread.wait_shown();
    EXPECT_EQ(thread.wait_free(1), nullptr);
    EXPECT_EQ(thread.first_free(textures), std::optional<std::size_t>(0));
    EXPECT_EQ(thread.take_failure(), std::optional<std::string>("no presenting context (the display is gone)"));
    EXPECT_EQ(thread.take_failure(), std::nullopt);
}

// A showing thread makes its context only once the drawing side says its own context is
// current: making one holds the EGL display, which the drawing side's first
// eglMakeCurrent would wait for. One never begun makes none, and stops all the same.
TEST(PresentThreadTest, MakesItsContextOnlyOnceBegun) {
    std::atomic<int> made{0};
    auto make = [&made] -> std::expected<void*, std::string> {
        ++made;
        return std::unexpected(std::string("no display here"));
    };
    {
        auto idle = PresentThread::start(nullptr, nullptr, make, 1);
        ASSERT_TRUE(idle.has_value()) << idle.error();
        EXPECT_FALSE((*idle)->dead());
    }
    EXPECT_EQ(made.load(), 0) << "a thread never begun made a context";

    auto started = PresentThread::start(nullptr, nullptr, make, 1);
    ASSERT_TRUE(started.has_value()) << started.error();
    (*started)->begin();
    (*started)->begin();
    ASSERT_TRUE(soon([&] { return (*started)->dead(); }));
    EXPECT_EQ(made.load(), 1);
}

}  // namespace
}  // namespace quillon::renderer
