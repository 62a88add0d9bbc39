// The two-finger swipe in a main window on the test platform, opened on a folder with a
// history behind it: scroll events go to the window as the platform delivers them, on the
// fake clock, and a swipe shows as the tab's folder going back or forward.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/scan/navigation.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"
#include "app/window/panes/swipe.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/log.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using uikit::ScrollDelta;
using uikit::TouchPhase;
using window::QuillonWindow;
using window::WindowCx;
namespace stdfs = std::filesystem;

// Each test starts with the tab on "two" and with "one" and "zero" behind it in the history, so a
// step back shows as "one", a second as "zero", and a swipe without effect leaves "two". Scrolls
// go in through scroll() and swipe(), which move the clock on after each event; other state is set
// through change().
class Swipe : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // Written before the window opens, so that it finds the tour recorded as done and no tour
        // gets in the way of the scrolls.
        write_file(state_file(), "tour = \"done\"\n");
        for (const char* name : {"zero", "one", "two"}) stdfs::create_directories(work() / name);
        handle = open(work() / "zero");
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // Two navigations build the history, zero then one then two. Both steps are needed, since
        // some tests go back twice.
        change([&](QuillonWindow& win) {
            scan::navigate_to(win, work() / "one");
            scan::navigate_to(win, work() / "two");
        });
        ASSERT_EQ(folder(), work() / "two");
    }

    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    stdfs::path folder() { return w().tab.folder; }

    template <typename Fn>
    void change(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win);
            cx.notify();
        });
        t.run_until_parked();
    }

    // One scroll over the middle of the window, 10 ms after the previous one.
    void scroll(float x, float y, bool shift = false, TouchPhase phase = TouchPhase::None,
                ScrollDelta::Unit unit = ScrollDelta::Unit::Pixels) {
        uikit::Modifiers modifiers;
        modifiers.shift = shift;
        // The clock moves on after the event, so a wait that follows comes on top of those 10 ms:
        // after pause() the next scroll arrives 260 ms after the last one.
        t.platform().input(handle.id(), uikit::ScrollWheelEvent{{unit, {x, y}}, scroll_at, modifiers, phase});
        t.run_until_parked();
        t.advance(10ms);
    }
    // A gesture of (x, y) in ten even steps.
    void swipe(float x, float y, bool shift = false) {
        // swipe(100, 10) sends ten events of (10, 1), 10 ms apart, far below the 200 ms that part
        // two gestures, so they count as one.
        for (int i = 0; i < 10; ++i) scroll(x / 10, y / 10, shift);
    }
    // The same gesture handed straight to the root's listener body: the layers of a dialog
    // or a popup menu cover the window, so no scroll over it reaches the root.
    void swipe_to_listener(float x, float y) {
        for (int i = 0; i < 10; ++i) {
            t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
                const uikit::ScrollWheelEvent event{{ScrollDelta::Unit::Pixels, {x / 10, y / 10}}, {300, 300}, {}};
                window::panes::swipe_gesture(win, event, *t.app().window(handle.id()), cx);
            });
            t.run_until_parked();
            t.advance(10ms);
        }
    }
    // A pause long enough to end the gesture.
    void pause() { t.advance(250ms); }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    uikit::Point<float> scroll_at{300, 300};  // where scrolls reach the window
};

TEST_F(Swipe, ASidewaysSwipeGoesBackOnceAGestureAndForwardTheOtherWay) {
    swipe(100, 10);
    EXPECT_EQ(folder(), work() / "one");
    // By the end of this call 200 px have added up, twice what sufficed for the first step, and
    // the gesture has still acted once.
    swipe(100, 10);
    EXPECT_EQ(folder(), work() / "one") << "the same gesture went on within 200 ms";
    pause();
    swipe(100, 10);
    EXPECT_EQ(folder(), work() / "zero");
    pause();
    swipe(-100, -10);
    EXPECT_EQ(folder(), work() / "one");
}

TEST_F(Swipe, AGapOfExactly200MsStillContinuesTheGesture) {
    swipe(100, 0);
    ASSERT_EQ(folder(), work() / "one");
    t.advance(190ms);  // 200 ms after the last event, with the 10 ms each scroll waits
    swipe(100, 0);
    EXPECT_EQ(folder(), work() / "one");
    // With the 10 ms after the last scroll this makes 201 ms, just past the limit, so the next
    // swipe is a new gesture and may go back.
    t.advance(191ms);
    swipe(100, 0);
    EXPECT_EQ(folder(), work() / "zero");
}

TEST_F(Swipe, OnlyLongStraightSidewaysPixelGesturesNavigate) {
    struct Case {
        const char* gesture;
        std::function<void()> run;
        bool navigates;
    };
    // Exactly twice as wide as high still navigates, while 90 by 50 is 1.8 times and does not. The
    // vertical start adds up to (2, 14) before the sideways part; the whole gesture ends at 202 by
    // 14, but its beginning has decided it. The last two are long enough and are barred by Shift
    // and by the unit.
    const std::vector<Case> cases = {
        {"100 by 50", [&] { swipe(100, 50); }, true},
        {"90 by 50: less than twice as wide as high", [&] { swipe(90, 50); }, false},
        {"first 12 px mostly vertical",
         [&] {
             scroll(1, 7);
             scroll(1, 7);
             swipe(200, 0);
         },
         false},
        {"shift held", [&] { swipe(100, 0, true); }, false},
        {"wheel lines",
         [&] {
             for (int i = 0; i < 10; ++i) scroll(30, 0, false, TouchPhase::None, ScrollDelta::Unit::Lines);
         },
         false},
    };
    for (const Case& c : cases) {
        // The first case leaves the tab on "one", so it is brought back to "two". The pause then
        // keeps a case's scrolls from continuing the gesture of the case before.
        change([&](QuillonWindow& win) { scan::navigate_to(win, work() / "two"); });
        pause();
        c.run();
        EXPECT_EQ(folder(), c.navigates ? work() / "one" : work() / "two") << c.gesture;
    }
}

TEST_F(Swipe, AnInnerAreaThatTookTheGestureKeepsItFromNavigatingUntilTheNextOne) {
    // 50 px are not enough to navigate, so the gesture is under way and has not acted when the
    // flag is set.
    for (int i = 0; i < 5; ++i) scroll(10, 0);
    change([](QuillonWindow& win) { win.platform->swipe_blocked = true; });
    // With the first five these make 150 px, more than a navigation needs, so it is the flag that
    // holds them back.
    for (int i = 0; i < 10; ++i) scroll(10, 0);
    EXPECT_EQ(folder(), work() / "two");
    pause();
    swipe(100, 0);
    // The flag does not outlive its gesture: the one after the pause clears it and may navigate.
    EXPECT_FALSE(w().platform->swipe_blocked);
    EXPECT_EQ(folder(), work() / "one");
}

TEST_F(Swipe, WhatCoversTheFilesDecidesWhetherTheGestureIsTrackedAndWhetherItActs) {
    struct Case {
        const char* state;
        std::function<void(QuillonWindow&, WindowCx&)> enter;
        bool tracked;
    };
    // None of these states lets the swipe navigate, and "tracked" splits them in two. In a tracked
    // one the gesture is followed and used up without effect; in an untracked one the listener
    // records nothing about it.
    const std::vector<Case> cases = {
        {"rename field open",
         [&](QuillonWindow& win, WindowCx& cx) {
             win.tab.rename_field =
                 scan::RenameField{ui::components::new_text_input(cx.app()), work() / "two", "two", std::nullopt};
         },
         true},
        {"popup menu open",
         [](QuillonWindow& win, WindowCx&) {
             *win.modal = window::commands::new_overlay_menu(
                 {{"Paste", window::commands::CommandCall{window::commands::command_call("paste_items")}}}, {10, 10});
         },
         true},
        {"dialog open", [](QuillonWindow& win, WindowCx&) { *win.modal = window::Checksum{}; }, false},
        {"swipe navigation off", [](QuillonWindow& win, WindowCx&) { win.settings.swipe_navigation = false; }, false},
        {"settings page shown", [](QuillonWindow& win, WindowCx&) { win.settings_open = true; }, false},
        {"file peek shown",
         [&](QuillonWindow& win, WindowCx&) {
             win.browse->quick_view.path = work() / "two";
             win.browse->quick_view.content = browse::PeekFacts{};
         },
         false},
    };
    for (const Case& c : cases) {
        pause();
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            // A fresh record for each case, so that last_event and triggered can come from this
            // case alone. Gap mode is set by hand because the events below carry no phase, and in
            // phase mode such an event ends a gesture instead of adding to it.
            win.platform->swipe = {};
            win.platform->swipe.gap_mode = true;
            c.enter(win, cx);
            cx.notify();
        });
        t.run_until_parked();
        swipe_to_listener(100, 0);
        EXPECT_EQ(folder(), work() / "two") << c.state;
        EXPECT_EQ(w().platform->swipe.last_event.has_value(), c.tracked) << c.state;
        // With the folder unchanged above, a set flag means that the gesture is spent, so it does
        // not act late if the field or the menu closes under moving fingers.
        EXPECT_EQ(w().platform->swipe.triggered, c.tracked) << c.state << ": the gesture met the thresholds once";
        // Undoes the states of the whole table, whichever case ran, so a case with another kind of
        // cover needs its reset here too.
        change([](QuillonWindow& win) {
            win.tab.rename_field.reset();
            *win.modal = window::Modal{};
            win.settings.swipe_navigation = true;
            win.settings_open = false;
            win.browse->quick_view.path.reset();
            win.browse->quick_view.content = browse::QuickViewLoading{};
        });
    }
    pause();
    swipe(100, 0);
    EXPECT_EQ(folder(), work() / "one") << "nothing covers the files any more";
}

TEST_F(Swipe, DuringTheTourASwipeActsAtItsStopsAndCountsAsTheSwipeAction) {
    change([](QuillonWindow& win) {
        win.tour->guide->start(false);
        win.tour->guide->next();  // the stop that waits for a swipe
    });
    // A precondition: if the stops come in another order, the test ends here and not with a
    // misleading failure further down.
    ASSERT_EQ(w().tour->guide->state()->current().awaited, settings::tour::TourAction::swipe);
    // Over the dimmed window, clear of the tour's card.
    const uikit::Size<float> size = t.app().window(handle.id())->viewport_size();
    scroll_at = {size.width - 20, size.height - 20};
    swipe(100, 0);
    EXPECT_EQ(folder(), work() / "one");
    EXPECT_TRUE(w().tour->guide->state()->step_done.has_value());
}

TEST_F(Swipe, WhileTheTourOffersItselfASwipeDoesNothing) {
    // SetUp() recorded the tour as done. With the file gone the guide makes its offer, which the
    // assertion in the next step confirms.
    stdfs::remove(state_file());
    change([](QuillonWindow& win) { ASSERT_TRUE(win.tour->guide->offer_main_tour()); });
    swipe(100, 0);
    EXPECT_EQ(folder(), work() / "two");
}

TEST_F(Swipe, InPhaseModeAGestureActsAtItsEndAndOnlyWhenItsStartWasSeen) {
    // From here on the phases alone divide the scrolls into gestures, which follow one another 10
    // ms apart without a pause.
    change([](QuillonWindow& win) { win.platform->swipe.gap_mode = false; });
    // 10 px at the start and twelve moves of 10 px make 130 px, enough to go back, but in this
    // mode the decision waits for the end event, which adds no distance itself.
    scroll(10, 0, false, TouchPhase::Started);
    for (int i = 0; i < 12; ++i) scroll(10, 0, false, TouchPhase::Moved);
    EXPECT_EQ(folder(), work() / "two") << "nothing before the end";
    scroll(0, 0, false, TouchPhase::Ended);
    EXPECT_EQ(folder(), work() / "one");

    // No start seen: the moves are not added and the end does nothing.
    for (int i = 0; i < 12; ++i) scroll(10, 0, false, TouchPhase::Moved);
    scroll(0, 0, false, TouchPhase::Ended);
    EXPECT_EQ(folder(), work() / "one");

    // An event without a phase ends the gesture unseen.
    scroll(10, 0, false, TouchPhase::Started);
    for (int i = 0; i < 12; ++i) scroll(10, 0, false, TouchPhase::Moved);
    scroll(0, 0, false, TouchPhase::None);
    // This end finds no gesture to finish, because the event without a phase has closed it;
    // otherwise the 130 px would have led to "zero".
    scroll(0, 0, false, TouchPhase::Ended);
    EXPECT_EQ(folder(), work() / "one");

    // Ended with a vertical start: decided on the first 12 px.
    scroll(0, -12, false, TouchPhase::Started);
    // The sum is 120 px sideways against 12 px of height, which would pass on length and slope and
    // lead forward to "two". The vertical first 12 px outweigh that.
    for (int i = 0; i < 12; ++i) scroll(-10, 0, false, TouchPhase::Moved);
    scroll(0, 0, false, TouchPhase::Ended);
    EXPECT_EQ(folder(), work() / "one");
}

TEST_F(Swipe, TheTraceLogsEveryScrollThatReachesTheWindowOnlyWhenAskedFor) {
    const auto traced = [this](bool asked) {
        if (asked)
            ::setenv("QUILLON_SWIPE_LOG", "", 1);
        else
            ::unsetenv("QUILLON_SWIPE_LOG");
        log::ScopedLogCapture warnings(log::Level::Warn);
        // The trace does not depend on swipe navigation: with the setting off no swipe acts, yet
        // the scrolls below are logged.
        change([](QuillonWindow& win) { win.settings.swipe_navigation = false; });
        scroll(12.5f, 0, true, TouchPhase::Moved);
        scroll(0, -3, false, TouchPhase::None, ScrollDelta::Unit::Lines);
        std::vector<std::string> lines;
        for (const log::CapturedRecord& record : warnings.records())
            if (record.target == "quillon::ui" && record.message.starts_with("swipe: "))
                lines.push_back(record.message);
        return lines;
    };
    expect_in_child([&] {
        const std::vector<std::string> lines = traced(true);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "swipe: delta=px(12.5, 0) phase=moved at=(300, 300) shift=true");
        EXPECT_EQ(lines[1], "swipe: delta=lines(0, -3) phase=none at=(300, 300) shift=false");
        EXPECT_EQ(folder(), work() / "two");
    });
    expect_in_child([&] { EXPECT_TRUE(traced(false).empty()); });
}

}  // namespace
}  // namespace quillon::app::testing
