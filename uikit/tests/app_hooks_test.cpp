// The application's hooks (next frame, modifier keys, quit, menus) and the desktop's
// doors as the test platform answers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;
using namespace std::chrono_literals;

// Renders `label` and counts its frames.
struct Counter {
    std::string label = "before";
    int frames = 0;
    // Keeps the label as it stood in each frame, in order, so a test can tell whether a change
    // came before or after a given render.
    std::vector<std::string> rendered;
    Element render(Window&, Ctx<Counter>&) {
        ++frames;
        rendered.push_back(label);
        return Box().size_full();
    }
};

// Hands back what open_window returned without checking it, so callers assert on it before they
// use the id.
auto open_counter(TestApp& t) {
    return t.app().open_window<Counter>({.title = "test", .size = {200, 100}}, [](Window&, App& app) {
        return app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    });
}

// The opening frame renders "before". The callback changes the label ahead of the second render,
// so that one already records "after", and a third frame records "after" again while runs stays at
// 1.
TEST(NextFrame, RunsOnceBeforeTheNextFrameIsRendered) {
    TestApp t;
    auto opened = open_counter(t);
    ASSERT_TRUE(opened);
    Window& window = *t.app().window(opened->id());
    t.run_until_parked();
    ASSERT_FALSE(window.is_dirty());

    int runs = 0;
    // The callback runs later, inside run_until_parked, and captures runs and opened by reference,
    // so both must stay in scope until then.
    window.on_next_frame([&](Window& w) {
        ++runs;
        (void)opened->update(w.app(), [](Counter& c, Window&, Ctx<Counter>& cx) {
            c.label = "after";
            cx.notify();
        });
    });
    EXPECT_TRUE(window.is_dirty()) << "asks for the frame";
    t.run_until_parked();
    // A further frame is forced so that a callback still registered would run again; without it,
    // runs == 1 would hold even if callbacks were never dropped.
    window.request_frame();
    t.run_until_parked();
    EXPECT_EQ(runs, 1);
    const Counter& counter = t.app().read(*AnyWindowHandle(opened->id()).root<Counter>(t.app()));
    EXPECT_EQ(counter.rendered, (std::vector<std::string>{"before", "after", "after"}));
}

TEST(NextFrame, ACallbackThatAsksAgainGetsTheFrameAfter) {
    TestApp t;
    auto opened = open_counter(t);
    ASSERT_TRUE(opened);
    Window& window = *t.app().window(opened->id());
    t.run_until_parked();

    // A driver that steps once a frame, three times.
    int steps = 0;
    // A named std::function lets the lambda register itself again. It captures itself by
    // reference, so step has to outlive the turns of the loop below.
    std::function<void(Window&)> step = [&](Window& w) {
        // Runs one and two register again; the third finds steps == 3 and doesn't, which ends the
        // chain.
        if (++steps < 3) w.on_next_frame(step);
    };
    window.on_next_frame(step);
    // Five turns are more than the three steps need, so a driver that failed to stop would push
    // steps past 3.
    for (int frame = 0; frame < 5; ++frame) t.run_until_parked();
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(window.is_dirty()) << "nothing asks once the driver stops";
}

// Draws as an animation does while it runs: each frame asks for the next, as it renders
// (an animated element) or as it paints (a scroll bar's fade).
struct Animated {
    bool in_paint = false;
    int frames = 0;
    Element render(Window& window, Ctx<Animated>&) {
        ++frames;
        if (!in_paint) window.request_frame();
        // The flag is copied into the paint closure, so painting doesn't reach back into the view;
        // the window is held by reference.
        return Box().size_full().child(Canvas([&window, paint = in_paint](Bounds<float>, PaintCx&) {
                                           if (paint) window.request_frame();
                                       }).size_full());
    }
};

// An animation's next frame comes one frame of the display after the last began, not as
// soon as the loop turns: frames no display shows are not drawn. Anything else that asks
// (an event, a change the window shows) gets its frame at once.
TEST(NextFrame, FramesAnAnimationAsksForComeAFrameOfTheDisplayApartAndOthersAtOnce) {
    for (const bool in_paint : {false, true}) {
        SCOPED_TRACE(in_paint ? "asked as it paints" : "asked as it renders");
        TestApp t;
        // Pacing is switched on before the window opens, so the frames counted below are all drawn
        // under it.
        t.app().set_frame_pacing(true);
        auto opened =
            t.app().open_window<Animated>({.title = "test", .size = {200, 100}}, [in_paint](Window&, App& app) {
                return app.create<Animated>([in_paint](Ctx<Animated>&) { return Animated{.in_paint = in_paint}; });
            });
        ASSERT_TRUE(opened);
        Window& window = *t.app().window(opened->id());
        // Looks the view up again on each call, so it gives the current count and not a snapshot.
        const auto frames = [&] { return t.app().read(*AnyWindowHandle(opened->id()).root<Animated>(t.app())).frames; };
        t.run_until_parked();
        // How many frames opening takes is not fixed here, only that there is at least one; the
        // later counts are relative to this.
        const int first = frames();
        ASSERT_GE(first, 1);
        const Duration interval = t.app().frame_interval();
        // The expected value goes through the same cast from 1/60 s (about 16.67 ms), so rounding
        // to Duration's tick can't make the two differ.
        EXPECT_EQ(interval, std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / 60)))
            << "the test displays tell no refresh rate";
        // There is no t.advance here, so these turns pass without the frame's deadline coming any
        // nearer.
        for (int turn = 0; turn < 5; ++turn) t.run_until_parked();
        EXPECT_EQ(frames(), first) << "the loop turned, but no frame of the display passed";
        // Asserted first because the next line is meant to compare two real deadlines, not two
        // empty values.
        ASSERT_TRUE(window.paced_until());
        EXPECT_EQ(t.app().next_deadline(), window.paced_until()) << "the loop wakes for it";
        // advance also runs the loop, as no run_until_parked follows before the count is read.
        t.advance(interval);
        EXPECT_EQ(frames(), first + 1);
        // Ten intervals in one call must still give ten frames, first + 1 + 10 = first + 11, so
        // each deadline on the way has to be honoured and not merged into one late frame.
        t.advance(interval * 10);
        EXPECT_EQ(frames(), first + 11) << "one frame for each frame of the display";
        // This request comes from outside render and paint, so it drops the wait that the last
        // frame left behind, and the count rises to first + 12 with no time passing.
        window.request_frame();
        EXPECT_FALSE(window.paced_until());
        t.run_until_parked();
        EXPECT_EQ(frames(), first + 12) << "asked from outside a frame: at once";
        // Unpaced (a harness timing its frames), each comes as soon as the loop turns.
        t.app().set_frame_pacing(false);
        t.advance(interval);
        const int unpaced = frames();
        for (int turn = 0; turn < 3; ++turn) t.run_until_parked();
        // Only growth is checked, since the number of frames drawn in a turn isn't fixed once
        // pacing is off.
        EXPECT_GT(frames(), unpaced);
    }
}

struct Keys {
    FocusHandle field;
    std::vector<std::string> heard;  // "<element>:<shift>"
    Element render(Window&, Ctx<Keys>& cx) {
        auto hear = [&](std::string who) {
            // The name is captured by value because the listener is called after render has
            // returned, when hear's parameter is gone. The view arrives as an argument, so nothing
            // needs to capture this.
            return cx.listener([who](Keys& k, const ModifiersChangedEvent& e, EventCx&, Ctx<Keys>&) {
                k.heard.push_back(who + ":" + (e.modifiers.shift ? "shift" : "none"));
            });
        };
        // "elsewhere" is a sibling that never gets the focus. It listens too, so its absence from
        // heard shows that the event follows the focus path and isn't sent to every element.
        return Box()
            .size_full()
            .on_modifiers_changed(hear("root"))
            .child(Box().id("field").size(px(40)).track_focus(field).on_modifiers_changed(hear("field")))
            .child(Box().id("elsewhere").size(px(40)).on_modifiers_changed(hear("elsewhere")));
    }
};

TEST(ModifiersChanged, GoesUpTheFocusPathAndAsksForAFrame) {
    TestApp t;
    auto opened = t.app().open_window<Keys>({.title = "test", .size = {200, 100}}, [](Window&, App& app) {
        return app.create<Keys>([&](Ctx<Keys>&) { return Keys{app.focus_handle(), {}}; });
    });
    ASSERT_TRUE(opened);
    Window& window = *t.app().window(opened->id());
    t.run_until_parked();
    window.focus(t.app().read(*AnyWindowHandle(opened->id()).root<Keys>(t.app())).field);
    // Settles the redraw that focusing may cause, so that the dirty check after the input speaks
    // for the modifier change.
    t.run_until_parked();
    // A reference, not a copy: what the listeners add later is seen through it.
    const Keys& keys = t.app().read(*AnyWindowHandle(opened->id()).root<Keys>(t.app()));

    Modifiers shift;
    shift.shift = true;
    t.platform().input(opened->id(), ModifiersChangedEvent{shift});
    // Has to be checked before the next run_until_parked, which draws the frame and clears the
    // flag.
    EXPECT_TRUE(window.is_dirty());
    EXPECT_TRUE(window.modifiers().shift);
    t.run_until_parked();
    t.platform().input(opened->id(), ModifiersChangedEvent{});
    // Each change is heard by the focused element first and then by its ancestor, giving two
    // entries for the press and two for the release.
    EXPECT_EQ(keys.heard, (std::vector<std::string>{"field:shift", "root:shift", "field:none", "root:none"}));
}

// Has no render method; the quit tests only need windows that exist and can close.
struct Root {};

WindowId open_root(App& app) {
    auto opened = app.open_window<Root>({.title = "test", .size = {100, 100}}, [](Window&, App& a) {
        return a.create<Root>([](Ctx<Root>&) { return Root{}; });
    });
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so don't
    // compile in a function that returns one.
    EXPECT_TRUE(opened);
    return opened->id();
}

TEST(QuitHooks, RunOnceWhenQuitIsAskedBeforeTheWindowsClose) {
    TestApp t;
    int runs = 0;
    std::size_t windows_then = 0;
    t.app().run([&](App& app) {
        app.on_quit([&](App& a) {
            ++runs;
            // Counted inside the hook: 1 here, against the empty list after run returns, shows
            // that the hook comes before the windows close.
            windows_then = a.windows().size();
        });
        open_root(app);
        app.spawn([](AsyncCtx cx) -> Task<void> {
               co_await cx.timer(1s);
               cx.app().quit();
               // The second call asks again while quitting is under way; runs must still be 1.
               cx.app().quit();
           })
            .detach();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(windows_then, 1u);
    EXPECT_TRUE(t.app().windows().empty());
}

TEST(QuitHooks, TheLastWindowClosingEndsTheLoopAndTheirTasksAreAwaited) {
    TestApp t;
    std::vector<std::string> order;
    t.app().run([&](App& app) {
        app.on_quit([&](App&) -> Task<void> {
            order.push_back("hook");
            // Suspends the hook, so "hook done" can come before "run returned" only if the loop
            // waits for the task to finish.
            co_await t.app().timer(2s);
            order.push_back("hook done");
        });
        const WindowId first = open_root(app);
        const WindowId second = open_root(app);
        // The ids are copied because they are locals of the start callback, which has returned by
        // the time the timer resumes this task. The rest lives in the test body and outlasts run.
        app.spawn([&, first, second](AsyncCtx cx) -> Task<void> {
               co_await cx.timer(1s);
               // One window is still open after this, so the hook must not run yet; closing the
               // second is what sets it off.
               t.platform().close_from_system(first);
               order.push_back("one closed");
               co_await cx.timer(1s);
               t.platform().close_from_system(second);
           })
            .detach();
    });
    order.push_back("run returned");
    EXPECT_EQ(order, (std::vector<std::string>{"one closed", "hook", "hook done", "run returned"}));
}

struct Quit {
    static constexpr std::string_view action_name = "test::Quit";
};

TEST(Menus, AreKeptOnTheAppAndRedrawTheWindows) {
    TestApp t;
    auto opened = t.app().open_window<Counter>({.title = "test", .size = {200, 100}}, [](Window&, App& app) {
        return app.create<Counter>([](Ctx<Counter>&) { return Counter{}; });
    });
    // Draws the pending frame first, so the dirty check below can only come from setting the
    // menus.
    t.run_until_parked();
    t.app().set_menus({{"File", {MenuItem::run("Quit", Quit{}), MenuItem::separator(), MenuItem::system("Services")}}});
    t.app().set_dock_menu({MenuItem::run("New Window", Quit{})});
    EXPECT_TRUE(t.app().window(opened->id())->is_dirty());
    ASSERT_EQ(t.app().menus().size(), 1u);
    const auto& items = t.app().menus()[0].items;
    ASSERT_EQ(items.size(), 3u);
    // The action is tested for presence before its type is asked for.
    EXPECT_TRUE(items[0].action && items[0].action->is<Quit>());
    EXPECT_EQ(items[1].kind, MenuItem::Kind::Separator);
    EXPECT_EQ(items[2].kind, MenuItem::Kind::System);
    EXPECT_EQ(t.app().dock_menu()[0].name, "New Window");
}

TEST(DesktopDoors, RestartQuitsAndStartsTheGivenProgramOrThisOne) {
    {
        // Scoped with its own TestApp, so the second case starts with an empty restart list and an
        // app that isn't quitting yet.
        TestApp t;
        ASSERT_TRUE(t.app().restart("/opt/quillon.AppImage"));
        EXPECT_TRUE(t.app().is_quitting());
        EXPECT_EQ(t.platform().restarts(), std::vector<std::filesystem::path>{"/opt/quillon.AppImage"});
    }
    TestApp t;
    ASSERT_TRUE(t.app().restart());
    // With no argument the path expected is that of the running test binary, read from Linux's
    // procfs.
    EXPECT_EQ(t.platform().restarts(),
              std::vector<std::filesystem::path>{std::filesystem::read_symlink("/proc/self/exe")});
}

TEST(DesktopDoors, TheTestPlatformRecordsEachCallAndAnswersPromptsFromItsQueue) {
    TestApp t;
    App& app = t.app();
    EXPECT_TRUE(app.open_url("https://example.com/a b"));
    EXPECT_TRUE(app.open_with_system("/home/u/notes.txt"));
    EXPECT_TRUE(app.reveal_path("/home/u/docs/report.pdf"));
    // The space in the URL is recorded as given, not escaped.
    EXPECT_EQ(t.platform().opened_urls(), std::vector<std::string>{"https://example.com/a b"});
    EXPECT_EQ(t.platform().opened_items(), std::vector<std::filesystem::path>{"/home/u/notes.txt"});
    EXPECT_EQ(t.platform().revealed_items(), std::vector<std::filesystem::path>{"/home/u/docs/report.pdf"});

    using Paths = std::vector<std::filesystem::path>;
    // Two answers are queued for three prompts: the first gets the paths, the second the empty
    // optional, and the third finds the queue empty and gets an error.
    t.platform().queue_path_answer(Paths{"/home/u/a", "/home/u/b"});
    t.platform().queue_path_answer(std::nullopt);
    std::vector<PathPromptAnswer> answers;
    // Built outside the task: g++ 12 mishandles aggregate temporaries in a co_await.
    PathPromptOptions folders;
    folders.files = false;
    folders.dirs = true;
    folders.multiple = true;
    folders.prompt = "Export here";
    // The two default entries also let the last check pin the defaults: files on, dirs off.
    const std::vector<PathPromptOptions> asked = {folders, {}, {}};
    app.spawn([&](AsyncCtx cx) -> Task<void> {
           // Each prompt is awaited before the next is asked, so answers line up with asked by
           // index.
           for (const PathPromptOptions& options : asked) {
               PathPromptAnswer answer = co_await cx.app().prompt_for_paths(options);
               answers.push_back(std::move(answer));
           }
       })
        .detach();
    t.run_until_parked();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], PathPromptAnswer(Paths{"/home/u/a", "/home/u/b"}));
    EXPECT_EQ(answers[1], PathPromptAnswer(std::nullopt)) << "cancelled";
    EXPECT_EQ(answers[2], PathPromptAnswer(std::unexpected(std::string("the test queued no answer"))));
    // The options of the third prompt are recorded too, although no answer was queued for it.
    const auto& prompts = t.platform().path_prompts();
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_FALSE(prompts[0].files);
    EXPECT_TRUE(prompts[0].dirs && prompts[0].multiple);
    EXPECT_EQ(prompts[0].prompt, "Export here");
    EXPECT_TRUE(prompts[1].files && !prompts[1].dirs);
}

}  // namespace
