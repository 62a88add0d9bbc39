// SDL's events, injected with SDL_PushEvent on SDL's headless video driver, as the layer
// receives them.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/log.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon::uikit;

// The root view of the test windows. It lays out one 100 by 100 px target at the window's top left
// corner and keeps what the listeners are given. A point such as (50, 50) therefore hits the
// target, while (250, 150) is inside the window but beside it.
struct Recorder {
    std::vector<InputEvent> events;
    std::vector<std::vector<std::filesystem::path>> dropped;
    std::vector<bool> hovers;
    FocusHandle focus;
    std::shared_ptr<InputHandler> handler;

    Element render(Window&, Ctx<Recorder>&) {
        // One generic callback serves listeners of several event types. Each event is stored in
        // the InputEvent variant in order of arrival, and `of` later picks out one type.
        auto keep = [this](auto&& e, EventCx&) { events.push_back(e); };
        Box target;
        target.id("target")
            .w(px(100))
            .h(px(100))
            .cursor(CursorStyle::PointingHand)
            .on_mouse_down(MouseButton::Left, keep)
            .on_mouse_up(MouseButton::Left, keep)
            .on_mouse_move(keep)
            .on_scroll_wheel(keep)
            .on_hover([this](bool hovered, EventCx&) { hovers.push_back(hovered); })
            .on_drop<ExternalPaths>(
                [this](const ExternalPaths& files, Modifiers, EventCx&) { dropped.push_back(files.paths); });
        // Both fields are empty in most tests, and then no input handler exists. The handler is
        // registered while the canvas paints, so a test that sets the fields needs another frame
        // before text input can change.
        if (focus.is_valid() && handler)
            target.track_focus(focus).child(Canvas([this](Bounds<float> b, PaintCx& cx) {
                                                cx.register_input_handler(focus, b, handler);
                                            }).size_full());
        // The key listeners sit on the outer box, so keys are recorded even when nothing has been
        // given the focus.
        return Box().size_full().on_key_down(keep).on_key_up(keep).child(std::move(target));
    }
};

// Plays a text field for the input method. Commits and marked text go into one list of strings, so
// a test can compare their order as well as their content.
struct TypedHandler : InputHandler {
    std::vector<std::string> calls;
    // An empty selection, a caret at 3. Together with bounds_for_range it fixes where the text
    // input rectangle must be.
    std::optional<Utf16Range> selected_range() override { return Utf16Range{3, 3}; }
    std::optional<Utf16Range> marked_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range) override { return std::nullopt; }
    void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
        calls.push_back("text " + std::string(text));
    }
    void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                        std::optional<Utf16Range> selection) override {
        // 99 stands for a missing selection, so a mark that arrives without one reads "99-99" and
        // cannot pass for a real range.
        calls.push_back("mark " + std::string(text) + " " + std::to_string(selection ? selection->start : 99) + "-" +
                        std::to_string(selection ? selection->end : 99));
    }
    void unmark_text() override {}
    std::optional<Bounds<float>> bounds_for_range(Utf16Range range, Bounds<float> b) override {
        // Characters count as 7 px wide: a range starting at 3 in a field whose left edge is at 0
        // gives x = 21.
        return Bounds<float>{{b.origin.x + 7.0f * static_cast<float>(range.start), b.origin.y}, {1, 16}};
    }
    std::optional<std::size_t> character_index_for_point(Point<float>) override { return std::nullopt; }
};

// Gives each test its own platform, app and 300 by 200 window on SDL's dummy driver. A test queues
// raw SDL events with the helpers, calls pump once to have them handled, and then looks at what
// the Recorder kept or at the platform's state.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video part starts, so it has to be set before the
        // platform is made.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        auto made = SdlPlatform::create();
        ASSERT_TRUE(made.has_value()) << made.error();
        // Taken before the app becomes the platform's owner on the next line. The pointer is good
        // only until TearDown resets the app.
        sdl = made->get();
        app = std::make_unique<App>(std::move(*made));
        WindowOptions options;
        options.size = {300, 200};
        auto opened = app->open_window<Recorder>(
            options, [](Window&, App& a) { return a.create<Recorder>([](Ctx<Recorder>&) { return Recorder{}; }); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        id = opened->id();
        root = *opened;
        // Lets the work of opening the window finish, so the tests start from a settled window.
        app->run_until_parked();
    }
    void TearDown() override {
        // The platform goes with the app, while the driver variable is still the one it was
        // started with.
        app.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    Recorder& rec() { return const_cast<Recorder&>(app->read(*AnyWindowHandle(id).root<Recorder>(*app))); }
    std::uint32_t sdl_id() const { return sdl->sdl_window_id(id); }
    // SDL copies the event into its queue and returns 1; 0 means an event filter dropped it and a
    // negative value is an error. Pointers inside the event are copied as pointers, so their text
    // has to outlive this call.
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void pump() {
        // A deadline of now lets the platform take what is queued without sleeping. Events pushed
        // before the same pump are seen together, which the pairing of a key with its text relies
        // on.
        sdl->wait(sdl->now());
        app->run_until_parked();
    }
    // Fills in the key symbol but no scancode, so what a test expects has to follow from `sym` and
    // `mod` alone.
    void key(std::uint32_t type, SDL_Keycode sym, std::uint16_t mod = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = sdl_id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }
    void text(const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = sdl_id();
        // The event starts zeroed and the last byte is never written, so the text stays terminated
        // even when a longer one is cut.
        std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
        push(e);
    }
    // `clicks` is SDL's own count for the press: 2 makes a single pushed event the second click of
    // a double click.
    void button(std::uint32_t type, int x, int y, std::uint8_t clicks = 1) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = sdl_id();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        push(e);
    }
    // `state` is the mask of the buttons held during the move; 0 is a plain move.
    void motion(int x, int y, std::uint32_t state = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = sdl_id();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        push(e);
    }
    void wheel(float y, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = sdl_id();
        // The exact amount goes into preciseY and the whole part into y, as SDL does. For 0.25 the
        // whole part is 0, so a reader of y alone would see no scrolling.
        e.wheel.preciseY = y;
        e.wheel.y = static_cast<Sint32>(y);
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        // The wheel event brings its own pointer position, inside the target, so it needs no
        // motion before it.
        e.wheel.mouseX = 20;
        e.wheel.mouseY = 30;
        push(e);
    }
    // Another program drops files: SDL sends one event per file between a begin and a
    // complete, none of them with a position.
    void drop(const std::vector<std::string>& files) {
        // One event is reused for the whole sequence: the window id stays and only the type and
        // the string change.
        SDL_Event e{};
        e.type = SDL_DROPBEGIN;
        e.drop.windowID = sdl_id();
        push(e);
        for (const std::string& file : files) {
            e.type = SDL_DROPFILE;
            // The receiver of an SDL drop event frees its string, so each event gets a copy of its
            // own from SDL's allocator.
            e.drop.file = SDL_strdup(file.c_str());
            push(e);
        }
        e.type = SDL_DROPTEXT;  // dragged text is not taken
        e.drop.file = SDL_strdup("some text");
        push(e);
        e.type = SDL_DROPCOMPLETE;
        // Without this the closing event would carry the previous event's string, which its
        // receiver frees, a second time.
        e.drop.file = nullptr;
        push(e);
    }
    // Returns copies of the recorded events of one type, in order of arrival. Events of other
    // types are passed over, so a count speaks for type E alone.
    template <typename E>
    std::vector<E> of() {
        std::vector<E> out;
        for (const auto& e : rec().events)
            if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
        return out;
    }

    SdlPlatform* sdl = nullptr;
    std::unique_ptr<App> app;
    WindowId id;
    WindowHandle<Recorder> root;
};

TEST_F(SdlInputTest, AKeyDownCarriesTheTextInputThatFollowsIt) {
    key(SDL_KEYDOWN, SDLK_1, KMOD_LSHIFT);
    text("!");
    key(SDL_KEYDOWN, SDLK_a);  // nothing typed: no text follows
    key(SDL_KEYDOWN, SDLK_F2);
    key(SDL_KEYUP, SDLK_a);
    pump();
    const auto downs = of<KeyDownEvent>();
    // The three presses are 1, a and F2. The text event makes no press of its own.
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].key, "1");
    EXPECT_TRUE(downs[0].modifiers.shift);
    EXPECT_EQ(downs[0].typed_text, "!");
    EXPECT_EQ(downs[1].key, "a");
    EXPECT_FALSE(downs[1].typed_text.has_value());
    EXPECT_EQ(downs[2].key, "f2");
    ASSERT_EQ(of<KeyUpEvent>().size(), 1u);

    // Modifier keys change the modifiers and are no keys of their own.
    key(SDL_KEYDOWN, SDLK_LCTRL);
    pump();
    EXPECT_TRUE(app->window(id)->modifiers().ctrl);
    // The press above came with no modifier bits and this release comes with the control bit still
    // set. Both expectations hold only if the key itself decides, not the `mod` field alone.
    key(SDL_KEYUP, SDLK_LCTRL, KMOD_LCTRL);
    pump();
    EXPECT_FALSE(app->window(id)->modifiers().ctrl);
    // Still the three from before: the control key was not recorded as a key.
    EXPECT_EQ(of<KeyDownEvent>().size(), 3u);
}

TEST_F(SdlInputTest, TextInputIsOnOnlyWhileAFieldRegistersAHandler) {
    EXPECT_FALSE(sdl->text_input_active());
    auto handler = std::make_shared<TypedHandler>();
    FocusHandle focus = app->focus_handle();
    // Focus and handler are set in one update, and notify asks for the frame whose painting
    // registers the handler.
    root.update(*app, [&](Recorder& r, Window& w, Ctx<Recorder>& cx) {
        r.focus = focus;
        r.handler = handler;
        w.focus(focus);
        cx.notify();
    });
    app->run_until_parked();
    EXPECT_TRUE(sdl->text_input_active());
    ASSERT_TRUE(sdl->text_input_rect(id).has_value());
    // The target starts at x 0 and the caret is at 3, so the left edge is 0 + 3 × 7 = 21.
    EXPECT_FLOAT_EQ(sdl->text_input_rect(id)->origin.x, 21) << "the rectangle follows bounds_for_range";

    key(SDL_KEYDOWN, SDLK_q);
    text("q");
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING_EXT;
    editing.editExt.windowID = sdl_id();
    // The extended editing event holds a heap string that its receiver frees, hence SDL's own
    // copy.
    editing.editExt.text = SDL_strdup("\xE3\x81\x8B\xE3\x81\xAA");
    // SDL gives a start and a length, the handler gets a start and an end: 1 and 1 become the
    // "1-2" expected below.
    editing.editExt.start = 1;
    editing.editExt.length = 1;
    push(editing);
    text("\xE4\xBB\xAE");  // an input method's commit, no key before it
    pump();
    // With a handler registered, the text typed with a key and the text that follows no key both
    // arrive as replacements, and the marked text keeps its place between them.
    EXPECT_EQ(handler->calls,
              (std::vector<std::string>{"text q", "mark \xE3\x81\x8B\xE3\x81\xAA 1-2", "text \xE4\xBB\xAE"}));

    root.update(*app, [&](Recorder& r, Window& w, Ctx<Recorder>& cx) {
        // With the handler gone the next frame registers none, which is what has to turn text
        // input off.
        r.handler.reset();
        w.blur();
        cx.notify();
    });
    app->run_until_parked();
    EXPECT_FALSE(sdl->text_input_active());
}

TEST_F(SdlInputTest, PointerClicksHoverCaptureAndWheel) {
    motion(50, 50);
    pump();
    EXPECT_EQ(rec().hovers, std::vector<bool>{true});
    EXPECT_EQ(sdl->cursor(), CursorStyle::PointingHand);

    // A single press that SDL counts as 2: the expected click count can only come from the event,
    // not from counting presses.
    button(SDL_MOUSEBUTTONDOWN, 50, 50, 2);
    pump();
    ASSERT_EQ(of<MouseDownEvent>().size(), 1u);
    EXPECT_EQ(of<MouseDownEvent>()[0].click_count, 2);
    EXPECT_TRUE(sdl->mouse_captured()) << "moves keep coming while the button is held";
    // Left of and below the 300 by 200 window, with the left button still held.
    motion(-40, 250, SDL_BUTTON_LMASK);
    pump();
    const auto moves = of<MouseMoveEvent>();
    ASSERT_EQ(moves.size(), 1u) << "the move outside the window reaches no element";
    button(SDL_MOUSEBUTTONUP, -40, 250, 2);
    pump();
    EXPECT_FALSE(sdl->mouse_captured());
    // The window follows the pointer outside its own area although no element got the move.
    EXPECT_EQ(app->window(id)->mouse_position(), (Point<float>{-40, 250}));
    EXPECT_EQ(rec().hovers, (std::vector<bool>{true, false}));

    motion(60, 60);
    SDL_Event leave{};
    // The pointer's last known place is still over the target, so only this event can end the
    // hover.
    leave.type = SDL_WINDOWEVENT;
    leave.window.windowID = sdl_id();
    leave.window.event = SDL_WINDOWEVENT_LEAVE;
    push(leave);
    pump();
    EXPECT_EQ(rec().hovers, (std::vector<bool>{true, false, true, false}));

    // Whole amounts are passed on as lines and fractions as pixels, at 20 px a line: 0.25 becomes
    // 5 px. The flipped 2 changes its sign to -2.
    wheel(1);
    wheel(0.25f);
    wheel(2, true);
    pump();
    const auto wheels = of<ScrollWheelEvent>();
    ASSERT_EQ(wheels.size(), 3u);
    EXPECT_EQ(wheels[0].delta.unit, ScrollDelta::Unit::Lines);
    EXPECT_FLOAT_EQ(wheels[0].delta.delta.y, 1);
    EXPECT_EQ(wheels[1].delta.unit, ScrollDelta::Unit::Pixels);
    EXPECT_FLOAT_EQ(wheels[1].delta.delta.y, 5);
    EXPECT_EQ(wheels[2].delta.unit, ScrollDelta::Unit::Lines);
    EXPECT_FLOAT_EQ(wheels[2].delta.delta.y, -2);
    EXPECT_EQ(wheels[0].position, (Point<float>{20, 30}));
}

TEST_F(SdlInputTest, DroppedFilesGoToTheElementWhereThePointerWasBytesIntact) {
    {
        // Catches the log so that the refusal can be checked: files dropped before any pointer
        // event have no place to go to.
        quillon::log::ScopedLogCapture captured;
        drop({"/tmp/early"});
        pump();
        EXPECT_TRUE(rec().dropped.empty()) << "no pointer position known yet";
        EXPECT_TRUE(captured.contains("where the pointer is not known", "uikit::platform"));
    }
    // Drop events bring no position, so the last motion decides which element gets the files.
    motion(50, 50);
    // The first name holds a byte that is not valid UTF-8 there. A path passed through a text
    // conversion would not come back the same.
    drop({"/tmp/caf\xe9.txt", "/tmp/a b"});
    pump();
    // One drop with two paths: the files between begin and complete are gathered, and the dragged
    // text adds none.
    ASSERT_EQ(rec().dropped.size(), 1u);
    ASSERT_EQ(rec().dropped[0].size(), 2u);
    EXPECT_EQ(rec().dropped[0][0].native(), "/tmp/caf\xe9.txt");
    EXPECT_EQ(rec().dropped[0][1].native(), "/tmp/a b");

    motion(250, 150);  // beside the target: nothing takes it
    drop({"/tmp/c"});
    pump();
    EXPECT_EQ(rec().dropped.size(), 1u);
}

TEST_F(SdlInputTest, AWakeFromAnotherThreadEndsTheWait) {
    const auto start = std::chrono::steady_clock::now();
    std::thread other([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app->post([] {});
    });
    // The deadline is far beyond the 10 s allowed below, so only the post from the other thread
    // can end the wait in time.
    sdl->wait(sdl->now() + std::chrono::seconds(30));
    // The thread uses the fixture's app, so it has to be finished before TearDown.
    other.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace

namespace {

// Keeps the display variables as they were before a test changed them.
class DisplayEnv {
public:
    DisplayEnv() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
            const char* value = std::getenv(name);
            // The value is copied because a later setenv may invalidate what getenv returned. An
            // unset variable is kept as no value, apart from one set to empty text.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    // Runs on an early return from a failed ASSERT too, so a failing test does not pass its
    // display settings on. Variables that were unset are unset again.
    ~DisplayEnv() {
        for (const Saved& s : saved_)
            if (s.value)
                setenv(s.name, s.value->c_str(), 1);
            else
                unsetenv(s.name);
    }
    DisplayEnv(const DisplayEnv&) = delete;
    DisplayEnv& operator=(const DisplayEnv&) = delete;

private:
    struct Saved {
        // Points at a string literal from the constructor's list, so it needs no copy.
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved_;
};

// A display that is named but does not answer: the platform says so instead of opening
// windows on a headless driver where nobody sees them, or, with the X driver asked for,
// gives SDL's own reason.
TEST(SdlPlatformStart, ADisplayThatDoesNotAnswerIsReportedInsteadOfAHeadlessStart) {
    // Declared before the platform, so it is destroyed after it and restores the variables once
    // SDL is done.
    DisplayEnv env;
    setenv("DISPLAY", ":997", 1);  // no server listens there
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    auto made = SdlPlatform::create();
    ASSERT_FALSE(made.has_value()) << "started without the display";
    EXPECT_EQ(made.error(), "cannot reach the display \":997\"");
    // Now the driver is asked for by name, and the expected reason is SDL's, without the display's
    // name.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    made = SdlPlatform::create();
    ASSERT_FALSE(made.has_value()) << "started without the display";
    EXPECT_EQ(made.error(), "cannot start SDL video: x11 not available");
}

// An X server that takes no connection for a moment (busy, or resetting after its last
// client left) is reached once it does, also with the X driver asked for by name.
TEST(SdlPlatformStart, AnXServerThatAnswersAMomentLateIsReached) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    DisplayEnv env;
    // A display number no other test uses; a stale lock of it would keep the server down.
    const std::string number = std::to_string(900 + ::getpid() % 90);
    // The number lies between 900 and 989, for example process id 12345 gives 12345 % 90 = 15 and
    // display 915. That also keeps it clear of the 997 used above.
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X" + number + "-lock")) << "display :" << number << " is taken";
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    // The child waits 0.4 s before it becomes the server, so the parent's first attempts find
    // nobody listening. If exec fails, _exit ends the child without running the test program's own
    // cleanup.
    if (server == 0) {
        ::usleep(400'000);
        ::execl("/usr/bin/Xvfb", "Xvfb", (":" + number).c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // The outcome is kept in plain values and checked last, so that a failure still stops and
    // reaps the server.
    bool reached = false;
    std::string why;
    {
        // The block closes the platform before the server is killed; an X client that loses its
        // server is normally ended by Xlib.
        auto made = SdlPlatform::create();
        reached = made.has_value();
        if (!reached) why = made.error();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    EXPECT_TRUE(reached) << why;
}

// SDL's first step taken early is the platform's own once it starts: the platform then
// quits SDL's events as one made without it does, and a later platform starts afresh.
TEST(SdlPlatformStart, APreparedStartIsTakenOverByThePlatform) {
    // Compared with the state found here rather than with 0, as the test does not control what ran
    // before it.
    const Uint32 before = SDL_WasInit(SDL_INIT_EVENTS);
    SdlPlatform::prepare();
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    {
        auto made = SdlPlatform::create();
        ASSERT_TRUE(made.has_value()) << made.error();
    }
    // SDL counts the starts of a subsystem. Had the platform added its own start to the prepared
    // one, one would remain after its single quit.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), before) << "the prepared events outlived the platform";
    auto again = SdlPlatform::create();
    ASSERT_TRUE(again.has_value()) << again.error();
}

// Another thread may read the environment while the first window opens: once the windows
// are named, opening one leaves the environment's table where it was.
TEST(SdlPlatformStart, WindowsNamedAtStartLeaveTheEnvironmentAloneWhenTheyOpen) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Has to come before the table's address is taken, since it may add the two class variables
    // itself.
    SdlPlatform::name_windows("quillon-named");
    // Adding a variable can make the C library allocate a new table, and comparing the address
    // catches that.
    char** const table = environ;
    {
        auto made = SdlPlatform::create();
        ASSERT_TRUE(made.has_value()) << made.error();
        App app(std::move(*made));
        WindowOptions options;
        options.size = {300, 200};
        // The same name as given above, so opening the window has nothing new to set.
        options.app_id = "quillon-named";
        auto opened = app.open_window<Recorder>(
            options, [](Window&, App& a) { return a.create<Recorder>([](Ctx<Recorder>&) { return Recorder{}; }); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        app.run_until_parked();
        EXPECT_EQ(environ, table) << "opening the window changed the environment";
    }
    EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_WMCLASS"), "quillon-named");
    EXPECT_STREQ(std::getenv("SDL_VIDEO_WAYLAND_WMCLASS"), "quillon-named");
    // The names stay after the platform is gone, so they are removed here for the tests that
    // follow.
    unsetenv("SDL_VIDEO_X11_WMCLASS");
    unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
    unsetenv("SDL_VIDEODRIVER");
}

// A platform made while the windows have no name (a test's, or a program that did not
// name them) names them with the default: its first window, opened while the renderer's
// threads run, leaves the environment's table where it was too.
TEST(SdlPlatformStart, APlatformNamesUnnamedWindowsWithTheDefaultBeforeTheFirstOpens) {
    // Names left in the environment would hide whether the platform sets the default itself.
    unsetenv("SDL_VIDEO_X11_WMCLASS");
    unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    {
        auto made = SdlPlatform::create();
        ASSERT_TRUE(made.has_value()) << made.error();
        // Compared with a fresh WindowOptions, so the test goes on holding if the default name
        // changes.
        EXPECT_STREQ(std::getenv("SDL_VIDEO_X11_WMCLASS"), WindowOptions{}.app_id.c_str());
        // Taken after create, which is allowed to add the names; only opening the window must
        // leave the table in place.
        char** const table = environ;
        App app(std::move(*made));
        WindowOptions options;
        options.size = {300, 200};
        auto opened = app.open_window<Recorder>(
            options, [](Window&, App& a) { return a.create<Recorder>([](Ctx<Recorder>&) { return Recorder{}; }); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        app.run_until_parked();
        EXPECT_EQ(environ, table) << "opening the window changed the environment";
    }
    unsetenv("SDL_VIDEO_X11_WMCLASS");
    unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
