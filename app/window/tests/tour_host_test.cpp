// The guided tour in a main window on the test platform: the offer made at opening, the
// awaited action noted through the window and the 600 ms step on the loop's clock, and
// what reaches a real state.toml when the tour is skipped or the window closes mid-tour.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "app/settings/tour/tour_record.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/tour_host.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using window::QuillonWindow;

class TourHostTest : public WindowFixture {
protected:
    window::MainWindowHandle open_main() {
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        return handle;
    }
    const QuillonWindow& w() { return t.app().read(main); }
    void change(const std::function<void(QuillonWindow&)>& fn) {
        t.app().update(main, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
            fn(win);
            if (win.take_redraw()) cx.notify();
        });
        t.run_until_parked();
    }
    std::string state_text() { return std::filesystem::exists(state_file()) ? read_file(state_file()) : std::string(); }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

TEST_F(TourHostTest, TheFirstWindowOffersTheTourAndSkippingItThereIsRemembered) {
    open_main();
    ASSERT_TRUE(w().tour->guide->running());
    EXPECT_TRUE(w().tour->guide->state()->offer);

    change([](QuillonWindow& win) { win.tour->guide->end(true); });
    ASSERT_TRUE(
        t.run_until([&] { return state_text().find("ai_tour") != std::string::npos; }, std::chrono::seconds(30)));
    EXPECT_TRUE(settings::tour::tour_finished(state_file())) << state_text();
    EXPECT_NE(state_text().find("skipped"), std::string::npos) << state_text();
    EXPECT_TRUE(settings::tour::ai_tour_seen(state_file())) << state_text();

    // The next window of a finished tour offers nothing.
    const window::MainWindowHandle second = open(work());
    EXPECT_FALSE(window(second).tour->guide->running());
}

TEST_F(TourHostTest, TheAwaitedActionMovesTheStopOn600msLaterOnTheLoopsClock) {
    open_main();
    change([](QuillonWindow& win) { win.tour->guide->next(); });  // the offer taken: the first stop
    ASSERT_FALSE(w().tour->guide->state()->offer);
    ASSERT_EQ(w().tour->guide->state()->index, 0u);

    // Another action than the awaited one counts for nothing.
    change([](QuillonWindow& win) { window::hosts::tour_note_action(win, settings::tour::TourAction::terminal); });
    EXPECT_FALSE(w().tour->guide->state()->step_done);

    const uikit::TimePoint noted = t.now();
    change([](QuillonWindow& win) { window::hosts::tour_note_action(win, settings::tour::TourAction::go_back); });
    ASSERT_TRUE(w().tour->guide->state()->step_done);
    EXPECT_EQ(*w().tour->guide->state()->step_done, noted);
    t.advance(599ms);
    EXPECT_EQ(w().tour->guide->state()->index, 0u);
    t.advance(1ms);
    EXPECT_EQ(w().tour->guide->state()->index, 1u);
    EXPECT_FALSE(w().tour->guide->state()->step_done);
}

TEST_F(TourHostTest, BackWithin600msKeepsTheEarlierStop) {
    open_main();
    change([](QuillonWindow& win) {
        win.tour->guide->next();
        win.tour->guide->next();
    });
    ASSERT_EQ(w().tour->guide->state()->index, 1u);
    const settings::tour::TourAction awaited = w().tour->guide->state()->current().awaited;
    change([&](QuillonWindow& win) { window::hosts::tour_note_action(win, awaited); });
    t.advance(300ms);
    change([](QuillonWindow& win) { win.tour->guide->back(); });
    t.advance(1s);
    EXPECT_EQ(w().tour->guide->state()->index, 0u);
}

TEST_F(TourHostTest, ClosingTheWindowMidTourWritesNothingAndTheNextStartOffersAgain) {
    open_main();
    change([](QuillonWindow& win) {
        win.tour->guide->next();
        window::hosts::tour_note_action(win, settings::tour::TourAction::go_back);
    });
    t.platform().close_from_system(handle.id());
    t.run_until_parked();
    t.advance(1s);  // the pending step finds no window
    EXPECT_EQ(state_text().find("tour"), std::string::npos) << state_text();

    const window::MainWindowHandle again = open(work());
    ASSERT_TRUE(window(again).tour->guide->running());
    EXPECT_TRUE(window(again).tour->guide->state()->offer);
}

}  // namespace
}  // namespace quillon::app::testing
