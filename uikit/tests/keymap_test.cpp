/*
 * Tests the path from key text to a running action: parsing keystrokes, building actions by name,
 * matching bindings against a context path, and dispatching in a live window. The earlier tests
 * use the registry and keymap as plain values with no window. The last one opens a test window,
 * binds keys in the app's own keymap and feeds it key events. There a shared log records which
 * handler ran, so the order of entries is what gets checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/input/keymap.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon {
struct Quit {
    static constexpr std::string_view action_name = "quillon::Quit";
};
struct CloseWindow {
    static constexpr std::string_view action_name = "quillon::CloseWindow";
};
// Unlike the two empty actions, this one carries data, so equality has to look at code: 5 equals 5
// but not 6. The tests use different codes to tell which binding was picked.
struct RunCommand {
    static constexpr std::string_view action_name = "quillon::RunCommand";
    int code = 0;
    friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
}  // namespace quillon

namespace {

using namespace quillon::uikit;
using quillon::CloseWindow;
using quillon::Quit;
using quillon::RunCommand;

// A bad string marks the test as failed and shows the text, then a default Keystroke is returned
// so the rest of the test still runs.
Keystroke key(std::string_view text) {
    auto k = Keystroke::parse(text);
    EXPECT_TRUE(k) << text;
    return k.value_or(Keystroke{});
}

TEST(Keystroke, ParsesAndPrintsTheKeysBindingsUse) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // cmd is printed as ctrl here, so cmd-shift-g comes back as ctrl-shift-g. In cmd-- the first
    // hyphen is the separator and the second is the key itself.
    for (const Case& c : {Case{"cmd-shift-g", "ctrl-shift-g"}, Case{"cmd--", "ctrl--"}, Case{"ctrl-`", "ctrl-`"},
                          Case{"alt-f4", "alt-f4"}}) {
        auto k = Keystroke::parse(c.text);
        ASSERT_TRUE(k) << c.text;
        EXPECT_EQ(k->to_string(), c.printed);
        // The printed form must parse back to an equal keystroke, even where it differs from the
        // input text.
        EXPECT_EQ(Keystroke::parse(k->to_string()), k);
    }
    EXPECT_FALSE(Keystroke::parse("ctrl-k ctrl-c"));  // no chords
}

TEST(Actions, UnitActionsAreBuiltByNameAndDataCarryingOnesAreNot) {
    ActionRegistry registry;
    registry.add<Quit>();
    registry.add<RunCommand>();
    auto quit = registry.build("quillon::Quit");
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->is<Quit>());
    // The name is registered, yet building fails with a message, because a name alone gives no
    // value for code.
    auto run = registry.build("quillon::RunCommand");
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "quillon::RunCommand cannot be built from JSON");
    EXPECT_FALSE(registry.build("quillon::Nothing"));

    EXPECT_EQ(AnyAction(RunCommand{5}), AnyAction(RunCommand{5}));
    EXPECT_FALSE(AnyAction(RunCommand{5}) == AnyAction(RunCommand{6}));
    // Actions of different types are unequal even when neither holds any data.
    EXPECT_FALSE(AnyAction(Quit{}) == AnyAction(CloseWindow{}));
}

TEST(Keymap, MatchesTheDeepestContextFirstAndUncontextedEverywhere) {
    Keymap map;
    map.bind({{key("ctrl-t"), RunCommand{1}, "Workspace"},
              {key("ctrl-t"), RunCommand{2}, "Terminal"},
              {key("ctrl-q"), Quit{}, std::nullopt},
              {key("ctrl-w"), CloseWindow{}, "AiWindow"}});
    // Context paths run from the outermost element to the innermost, so Terminal is the deepest
    // entry of the first one.
    const std::vector<std::string> terminal{"Workspace", "Terminal"}, workspace{"Workspace"};
    EXPECT_EQ(map.match(key("ctrl-t"), terminal), AnyAction(RunCommand{2}));
    EXPECT_EQ(map.match(key("ctrl-t"), workspace), AnyAction(RunCommand{1}));
    EXPECT_EQ(map.match(key("ctrl-q"), terminal), AnyAction(Quit{}));
    // An empty path still matches a binding that has no context.
    EXPECT_EQ(map.match(key("ctrl-q"), {}), AnyAction(Quit{}));
    EXPECT_FALSE(map.match(key("ctrl-w"), terminal));
    // Modifiers must match exactly: ctrl-t is bound, but adding shift makes it another keystroke.
    EXPECT_FALSE(map.match(key("ctrl-shift-t"), terminal));

    // A later binding wins, for matching and for the menu label.
    map.bind({{key("ctrl-shift-q"), Quit{}, std::nullopt}});
    EXPECT_EQ(map.keystroke_for_action(Quit{})->to_string(), "ctrl-shift-q");
    EXPECT_EQ(map.keystroke_for_action(RunCommand{2})->to_string(), "ctrl-t");
    // The lookup compares the action's data too. Codes 1 and 2 are bound, 3 is not, so there is no
    // label for it.
    EXPECT_FALSE(map.keystroke_for_action(RunCommand{3}));
    map.clear();
    EXPECT_FALSE(map.match(key("ctrl-q"), {}));
}

// Hands rendering to a function, so a test can describe its element tree inline and capture its
// own locals.
struct View {
    std::function<Element(Window&, Ctx<View>&)> build;
    Element render(Window& window, Ctx<View>& cx) { return build(window, cx); }
};

TEST(Keymap, BoundKeysBecomeActionsOnTheFocusPathThenGlobal) {
    TestApp t;
    std::vector<std::string> log;
    FocusHandle terminal = t.app().focus_handle(), list = t.app().focus_handle();
    auto opened = t.app().open_window<View>({.title = "test", .size = {400, 300}}, [&](Window&, App& app) {
        return app.create<View>([&](Ctx<View>&) {
            return View{[&](Window&, Ctx<View>&) -> Element {
                return Box()
                    .size_full()
                    .key_context("Workspace")
                    .on_action<RunCommand>(
                        [&](const RunCommand& r, EventCx&) { log.push_back("workspace " + std::to_string(r.code)); })
                    .child(Box()
                               .key_context("Terminal")
                               .track_focus(terminal)
                               .on_action<RunCommand>([&](const RunCommand& r, EventCx&) {
                                   log.push_back("terminal " + std::to_string(r.code));
                               })
                               .on_key_down([&](const KeyDownEvent& e, EventCx& cx) {
                                   if (e.key == "x") cx.stop_propagation();
                               }))
                    .child(Box().track_focus(list));
            }};
        });
    });
    Window* window = t.app().window(opened->id());
    t.run_until_parked();
    keymap(t.app()).bind({{key("ctrl-t"), RunCommand{1}, "Workspace"},
                          {key("ctrl-t"), RunCommand{2}, "Terminal"},
                          {key("ctrl-q"), Quit{}, std::nullopt},
                          {key("ctrl-x"), RunCommand{3}, std::nullopt}});
    // No element in the tree handles Quit, so this app-wide handler is the one that receives it.
    keymap(t.app()).on_action<Quit>([&](const Quit&, App&) { log.push_back("quit"); });
    auto press = [&](const char* k, quillon::uikit::Modifiers m) {
        t.platform().input(opened->id(), KeyDownEvent{k, m, std::nullopt, false});
        t.run_until_parked();
    };
    const quillon::uikit::Modifiers ctrl{.ctrl = true};

    window->focus(terminal);
    // The focus path is Workspace, Terminal, so ctrl-t becomes RunCommand{2}. The terminal box
    // handles it and the workspace handler, further out, does not log it as well.
    press("t", ctrl);
    press("q", ctrl);
    press("x", ctrl);  // stopped by the terminal's own key listener: no action
    window->focus(list);
    // The list box sets no key context, so its path is just Workspace and the same key now gives
    // RunCommand{1}.
    press("t", ctrl);
    EXPECT_EQ(log, (std::vector<std::string>{"terminal 2", "quit", "workspace 1"}));
    // The result tells whether a handler took the action. Quit reaches the app-wide handler, while
    // CloseWindow has none in the tree or the app.
    EXPECT_TRUE(dispatch_action(*window, Quit{}));
    EXPECT_FALSE(dispatch_action(*window, CloseWindow{}));
}

}  // namespace
