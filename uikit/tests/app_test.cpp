#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

struct Root {
    std::string title;
};

// The builder holds title by reference and moves out of it, so this relies on create() calling it
// once and before returning.
Handle<Root> make_root(App& app, std::string title) {
    return app.create<Root>([&](Ctx<Root>&) { return Root{std::move(title)}; });
}

TEST(App, RunCallsStartOnceBeforeAnyWindowExistsAndClosesWindowsOnQuit) {
    TestApp t;
    int starts = 0;
    t.app().run([&](App& app) {
        ++starts;
        EXPECT_TRUE(app.windows().empty());
        EXPECT_EQ(t.platform().open_window_count(), 0u);
        ASSERT_TRUE(app.open_window<Root>({.title = "main"}, [](Window&, App& app) { return make_root(app, "main"); }));
        // The coroutine takes cx by value and captures nothing: parameters live in its frame
        // across the wait, captures would live in the lambda object. detach() lets it run on
        // without the handle spawn() returns; a dropped handle would end it and quit() would not
        // come.
        app.spawn([](AsyncCtx cx) -> Task<void> {
               co_await cx.timer(1s);
               cx.app().quit();
           })
            .detach();
    });
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(t.app().windows().empty());
    EXPECT_EQ(t.platform().open_window_count(), 0u);
}

TEST(App, IdleLoopWaitsForTheNextDeadlineInsteadOfSpinning) {
    TestApp t;
    const TimePoint start = t.now();
    t.app().run([](App& app) {
        app.spawn([](AsyncCtx cx) -> Task<void> {
               co_await cx.timer(5s);
               co_await cx.timer(5s);
               cx.app().quit();
           })
            .detach();
    });
    // One wait for each timer and none besides. The second timer starts when the first has fired,
    // so its deadline is 5 s + 5 s after the start.
    EXPECT_EQ(t.platform().waits(), (std::vector<std::optional<TimePoint>>{start + 5s, start + 10s}));
    EXPECT_EQ(t.now(), start + 10s);
}

TEST(App, PostFromAnotherThreadWakesTheLoopAndRunsOnTheMainThread) {
    TestApp t;
    const auto main_id = std::this_thread::get_id();
    std::thread::id ran_on;
    // Declared outside run() so that it can be joined afterwards; destroying a thread that is
    // still joinable ends the process.
    std::thread poster;
    t.app().run([&](App& app) {
        poster = std::thread([&app, &ran_on] {
            app.post([&app, &ran_on] {
                ran_on = std::this_thread::get_id();
                app.quit();
            });
        });
    });
    poster.join();
    EXPECT_EQ(ran_on, main_id);
    // The loop had nothing to wait for but the post: unlimited waits, ended by wakes.
    for (const auto& deadline : t.platform().waits()) EXPECT_FALSE(deadline.has_value());
    EXPECT_GE(t.platform().wake_count(), 1u);
}

TEST(App, PostsQueuedTogetherShareOneWake) {
    TestApp t;
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) t.app().post([&order, i] { order.push_back(i); });
    });
    // Joined before the loop runs, so nothing drains the queue in between: the first post wakes
    // the loop, the other two find that wake still pending.
    poster.join();
    EXPECT_EQ(t.platform().wake_count(), 1u);
    t.run_until_parked();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

struct Theme {
    std::string name;
};

TEST(App, GlobalsAreReadBackAndObserversRunAfterEachLaterChange) {
    TestApp t;
    App& app = t.app();
    EXPECT_FALSE(app.has_global<Theme>());
    app.set_global(Theme{"light"});
    EXPECT_EQ(app.global<Theme>().name, "light");

    std::vector<std::string> seen;
    // The observer lives as long as sub does; assigning an empty one below ends it, while the
    // global itself can still be changed.
    auto sub = app.observe_global<Theme>([&](App& a) { seen.push_back(a.global<Theme>().name); });
    EXPECT_TRUE(seen.empty());  // only later changes
    app.set_global(Theme{"dark"});
    app.update_global<Theme>([](Theme& theme, App&) { theme.name += "-contrast"; });
    EXPECT_EQ(seen, (std::vector<std::string>{"dark", "dark-contrast"}));

    sub = {};
    app.set_global(Theme{"light"});
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(app.global<Theme>().name, "light");
}

TEST(Windows, UpdateReachesTheRootUntilTheWindowIsGone) {
    TestApp t;
    App& app = t.app();
    auto opened = app.open_window<Root>({.title = "main", .size = {800, 600}},
                                        [](Window&, App& app) { return make_root(app, "main"); });
    ASSERT_TRUE(opened);
    const WindowHandle<Root> handle = *opened;

    auto title = handle.update(app, [](Root& root, Window& window, Ctx<Root>&) {
        EXPECT_EQ(window.viewport_size(), (Size<float>{800, 600}));
        return root.title;
    });
    EXPECT_EQ(title, "main");
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_TRUE(app.windows()[0].root<Root>(app).has_value());
    // Asking for the root as another type answers empty.
    EXPECT_FALSE(app.windows()[0].root<Theme>(app).has_value());

    // A close from the system takes effect at once, with no turn of the loop, unlike remove() in
    // the next test.
    t.platform().close_from_system(handle.id());
    auto after = handle.update(app, [](Root&, Window&, Ctx<Root>&) {});
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message(), "window not found");
    EXPECT_EQ(app.entities().live_count(), 0u);  // the root went with its window
}

TEST(Windows, RemoveClosesAfterTheCurrentStepAndNotifyMarksTheWindowDirty) {
    TestApp t;
    App& app = t.app();
    auto handle = *app.open_window<Root>({.title = "about"}, [](Window&, App& app) { return make_root(app, "about"); });
    Window* window = app.window(handle.id());
    // Opening may leave the window dirty; cleared here so that the flag checked below can only
    // come from notify().
    window->clear_dirty();
    ASSERT_TRUE(handle.update(app, [](Root&, Window&, Ctx<Root>& cx) { cx.notify(); }));
    EXPECT_TRUE(window->is_dirty());

    ASSERT_TRUE(handle.update(app, [](Root&, Window& w, Ctx<Root>&) { w.remove(); }));
    EXPECT_NE(app.window(handle.id()), nullptr);  // still there while the step runs
    // The window goes here, so the pointer taken above must not be used past this call.
    t.run_until_parked();
    EXPECT_EQ(app.window(handle.id()), nullptr);
    EXPECT_FALSE(t.platform().fake_window(handle.id())->open);
}

TEST(Windows, OpenFailureAnswersThePlatformsReasonAndLogsIt) {
    TestApp t;
    quillon::log::ScopedLogCapture capture;
    // Set after the log capture has begun, so that the message of the failing open is caught.
    t.platform().fail_next_open("no display");
    auto opened = t.app().open_window<Root>({.title = "main"}, [](Window&, App& app) { return make_root(app, "x"); });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "no display");
    EXPECT_TRUE(capture.contains("no display", "uikit::window"));
    EXPECT_TRUE(t.app().windows().empty());
}

}  // namespace
