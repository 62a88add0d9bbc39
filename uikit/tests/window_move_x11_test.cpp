// Moves handed to a real window manager: openbox, started on the tests' X server for this
// test alone, takes a press the application has seen and moves the window with the
// pointer. The pointer is driven by xdotool through the X server's test extension.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "uikit/app.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/title_bar_view.h"

// Last: Xlib's macros (None, Status) would reach the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace quillon::uikit;
using namespace quillon::uikit::testing;
using namespace std::chrono_literals;

// Whether `name` is an executable file in a folder of PATH.
bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

// Starts a program from an argument vector; -1 when it cannot start.
pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

bool run(const std::vector<std::string>& args) {
    const pid_t pid = start(args);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The window named by `window`'s _NET_SUPPORTING_WM_CHECK, or 0 when it has none or
// does not exist.
::Window supporting_wm_check(::Display* display, ::Window window) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got =
        XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    ::Window named = 0;
    if (got == Success && data && type == XA_WINDOW && format == 32 && count == 1)
        named = static_cast<::Window>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return named;
}

int ignore_x_error(::Display*, XErrorEvent*) {
    return 0;
}

// Whether a window manager that follows the desktop's window-manager hints runs. The
// root's check property outlives the window manager that set it while any client keeps
// the server from resetting, so it counts only when the window it names still exists and
// names itself.
bool window_manager_runs(::Display* display) {
    const ::Window named = supporting_wm_check(display, DefaultRootWindow(display));
    if (named == 0) return false;
    // A window that is gone answers with an error, which must not end the program.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignore_x_error);
    const ::Window itself = supporting_wm_check(display, named);
    XSync(display, False);
    XSetErrorHandler(previous);
    return itself == named;
}

// Whether the window manager maps a new window within a second: it has taken over the
// display once its check property is there, but may not be serving requests yet.
bool window_manager_maps(::Display* display) {
    const ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XSelectInput(display, probe, StructureNotifyMask);
    XMapWindow(display, probe);
    XFlush(display);
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    XEvent event;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        if (XCheckTypedWindowEvent(display, probe, MapNotify, &event))
            mapped = true;
        else
            std::this_thread::sleep_for(10ms);
    }
    XDestroyWindow(display, probe);
    XSync(display, True);
    return mapped;
}

// A connection to the tests' X server. The server resets when its last client leaves, as
// when the test before this one has just ended, and refuses connections meanwhile; the
// platform rides that out as it connects, and so does this.
::Display* open_display() {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(200ms);
        if (::Display* display = XOpenDisplay(nullptr)) return display;
    }
    return nullptr;
}

class WindowMoveX11 : public ::testing::Test {
protected:
    // One window manager for the suite, and one connection for the whole program, left
    // open at its end: a server left without clients, as between two runs of the suite
    // with --gtest_repeat, resets and refuses those that connect meanwhile.
    static void TearDownTestSuite() {
        if (openbox > 0) {
            ::kill(openbox, SIGTERM);
            int status = 0;
            ::waitpid(openbox, &status, 0);
            openbox = -1;
        }
    }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        if (!on_path("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/packages.txt lists it)";
        if (!on_path("xdotool")) GTEST_SKIP() << "xdotool is not installed (scripts/packages.txt lists it)";
        if (!x) x = open_display();
        ASSERT_NE(x, nullptr) << "the X server took no connection";
        if (!window_manager_runs(x)) {
            openbox = start({"openbox", "--sm-disable"});
            ASSERT_GT(openbox, 0) << "openbox did not start";
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!window_manager_runs(x) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(window_manager_runs(x)) << "openbox did not take the display";
            bool serving = false;
            for (int tries = 0; tries < 10 && !serving; ++tries) serving = window_manager_maps(x);
            ASSERT_TRUE(serving) << "openbox maps no windows";
        }

        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        auto platform = SdlPlatform::create();
        ASSERT_TRUE(platform.has_value()) << platform.error();
        app = std::make_unique<App>(std::move(*platform));
        auto opened =
            open_title_bar_view(*app, {.title = "move", .size = {400, 300}, .position = Point<float>{200, 200}});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        id = opened->id();
        // Mapped, framed and placed by the window manager.
        pump_for(500ms);
    }

    void TearDown() override {
        app.reset();
        ::unsetenv("SDL_VIDEODRIVER");
    }

    const TitleBarView& bar() { return app->read(*AnyWindowHandle(id).root<TitleBarView>(*app)); }
    Point<float> origin() { return app->window(id)->bounds().bounds.origin; }

    void pump_once() {
        app->platform().wait(app->now() + 10ms);
        app->run_until_parked();
    }
    void pump_for(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) pump_once();
    }
    bool pump_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < end) pump_once();
        return done();
    }
    // xdotool with the pointer at `at` of the window's content area.
    bool pointer(const std::string& command, Point<float> at) {
        const Point<float> o = origin();
        return run({"xdotool", command, std::to_string(static_cast<int>(o.x + at.x)),
                    std::to_string(static_cast<int>(o.y + at.y))});
    }

    static inline ::Display* x = nullptr;
    static inline pid_t openbox = -1;
    std::unique_ptr<App> app;
    WindowId id;
};

TEST_F(WindowMoveX11, APressAndASixPixelDragHandTheWindowToTheWindowManager) {
    const Point<float> before = origin();
    // openbox takes the keyboard with the pointer as it starts a move, which the window
    // hears as a focus change of its own; this connection listens for it.
    const ::Window native = app->platform().native_window(id).window;
    XSelectInput(x, native, FocusChangeMask);
    XSync(x, False);
    bool taken = false;
    const auto window_manager_took_it = [&] {
        XEvent event;
        while (XCheckWindowEvent(x, native, FocusChangeMask, &event))
            taken = taken || (event.type == FocusOut && event.xfocus.mode == NotifyGrab);
        return taken;
    };
    ASSERT_TRUE(pointer("mousemove", {100, 20}));
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}));
    ASSERT_TRUE(pump_until([&] { return bar().press.has_value(); })) << "the press reached the application";
    ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--", "6", "0"}));
    ASSERT_TRUE(pump_until([&] { return !bar().moves.empty(); }));
    EXPECT_EQ(bar().moves, std::vector<bool>{true});
    ASSERT_TRUE(pump_until(window_manager_took_it)) << "the window manager took the pointer for the move";
    for (int step = 0; step < 10; ++step) {
        ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--", "10", "7"}));
        pump_for(20ms);
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));
    ASSERT_TRUE(pump_until([&] { return origin().x - before.x > 90; }))
        << "at " << origin().x << "," << origin().y << " from " << before.x << "," << before.y;
    EXPECT_NEAR(origin().x - before.x, 106, 8);
    EXPECT_NEAR(origin().y - before.y, 70, 8);
    EXPECT_TRUE(bar().clicks.empty()) << "the press became the move";

    // The release went to the window manager; the application's next presses count
    // from scratch, and a double press on the drag area arrives with count 2.
    pump_for(200ms);
    ASSERT_TRUE(pointer("mousemove", {150, 20}));
    ASSERT_TRUE(run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(pump_until([&] { return bar().clicks.size() >= 2; }));
    EXPECT_EQ(bar().press_counts, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(bar().clicks, (std::vector<int>{1, 2}));
}

TEST_F(WindowMoveX11, APressOnAControlInsideTheDragAreaDoesNotMove) {
    const Point<float> before = origin();
    ASSERT_TRUE(pointer("mousemove", {310, 15}));
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}));
    ASSERT_TRUE(pump_until([&] { return bar().press.has_value(); }));
    for (int step = 0; step < 5; ++step) {
        ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--", "3", "3"}));
        pump_for(20ms);
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));
    pump_for(300ms);
    EXPECT_EQ(bar().moves, std::vector<bool>{false});
    EXPECT_EQ(origin().x, before.x);
    EXPECT_EQ(origin().y, before.y);
}

TEST_F(WindowMoveX11, AWindowOpenedAtThePlaceItLastReportedStaysThereRestartAfterRestart) {
    // As the program restarts: each run opens its window where the previous run's window
    // said its content area was, under a window manager that adds a title bar above it.
    Point<float> at{300, 240};
    std::vector<Point<float>> reported;
    for (int run = 0; run < 3; ++run) {
        auto opened = open_title_bar_view(*app, {.title = "restart", .size = {400, 300}, .position = at});
        ASSERT_TRUE(opened.has_value()) << opened.error();
        const WindowId restarted = opened->id();
        pump_for(500ms);
        at = app->window(restarted)->bounds().bounds.origin;
        reported.push_back(at);
        app->window(restarted)->remove();
        pump_for(100ms);
    }
    const std::vector<Point<float>> same(3, Point<float>{300, 240});
    EXPECT_EQ(reported, same) << "at " << reported[0].x << "," << reported[0].y << " then " << reported[1].x << ","
                              << reported[1].y << " then " << reported[2].x << "," << reported[2].y;
}

}  // namespace
