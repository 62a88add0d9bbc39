// The guided tour's card over a main window on the test platform and its fake clock: what
// each stop shows, its buttons, the appear animation, where the card sits against the
// regions it points at, the strip over the shortcut map, and what the dimmed parts let
// through; and the card's placement rules on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/tabs.h"
#include "app/scan/navigation.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/overlays/tour_card.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "overlay_window.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace quillon::uikit;
using ui::overlays::place_tour_card;
using ui::overlays::TourCardPlace;

// The first frame of a stop is drawn at once; the appear ticker redraws every 16 ms.
double appear_at(double ms) {
    // The ratio is capped at 1, so a time past 150 ms counts as fully shown. At 16 ms t is about
    // 0.107 and the result 1 - 0.893^3, about 0.287; at 160 ms it is exactly 1.
    const double t = std::min(ms / 150.0, 1.0);
    return 1 - std::pow(1 - t, 3);
}

// Tests the tour through a real window: it moves the guide, advances the fake clock, and looks up
// the painted elements by id. The window comes from OverlayWindow, and each test starts it itself,
// since some must change files or settings before that.
class TourCard : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // animations_off is shared by the whole process, so the old value is kept and put back.
        // Without that, a test that turns animations off would change the tests that run after it.
        animations_were_off_ = settings::animations_off.load();
        settings::animations_off.store(false);
    }
    void TearDown() override {
        settings::animations_off.store(animations_were_off_);
        OverlayWindow::TearDown();
    }

    // A main tour at the stop of this index, its card fully shown.
    void tour_at(std::size_t index) {
        // Starting again and then stepping forward reaches an earlier stop as well as a later one.
        // The index must be that of an existing stop, because next() on the last one ends the
        // tour.
        act([&](QuillonWindow& win, Window&, WindowCx&) {
            win.tour->guide->start(false);
            while (win.tour->guide->state()->index < index) win.tour->guide->next();
        });
        settle();
    }
    // 200 ms is longer than the 150 ms fade, so alphas read afterwards are final. It is also
    // shorter than the 600 ms wait after a finished stop, so settling does not move the tour on.
    void settle() { t.advance(200ms); }
    std::size_t index() { return w().tour->guide->state()->index; }
    std::string text_of(const ElementId& id) { return found(id).accessible_name; }
    bool shown(const ElementId& id) { return find(id) != nullptr; }
    Bounds<float> bounds_of(const ElementId& id) { return found(id).bounds; }
    // Reads the alpha of the first painted quad, which includes the element's opacity at that
    // frame. An element that painted no quad counts as 0, so a missing fill fails the comparison
    // instead of crashing.
    float fill_alpha(const ElementId& id) {
        const FoundElement& element = found(id);
        return element.quads.empty() ? 0 : element.quads.front().background.solid.a;
    }
    void key(std::string name, Modifiers modifiers = {}) {
        input(KeyDownEvent{std::move(name), modifiers, std::nullopt, false});
    }

    // The value of the shared flag from before the test, put back in TearDown.
    bool animations_were_off_ = false;
};

TEST_F(TourCard, TheFirstWindowOffersTheTourAndNotNowSkipsItForGood) {
    // The tour is offered to someone with no record of it, so the record must be gone before the
    // window starts.
    std::filesystem::remove(state_file());
    ASSERT_TRUE(start());
    ASSERT_TRUE(w().tour->guide->running());
    settle();
    EXPECT_EQ(text_of("tour-title"), "Take a 1-minute tour?");
    EXPECT_EQ(text_of("tour-body"), "13 quick stops, each tried for real. You can skip any time.");
    EXPECT_EQ(text_of("tour-skip"), "Not Now");
    EXPECT_EQ(text_of("tour-next"), "Start");
    EXPECT_FALSE(shown("tour-count"));
    EXPECT_FALSE(shown("tour-back-button"));
    EXPECT_FALSE(shown("tour-ring")) << "an offer points at nothing";
    // The offer blocks the window behind its backdrop.
    EXPECT_TRUE(hits_stop_at({5, 5}, "tour-backdrop"));

    // Declining the main offer must also count as having seen the assistant's tour, or that one
    // would be offered next. The wait below is for the record to reach the file, which need not
    // have happened when the click returns.
    click(middle(bounds_of("tour-skip")));
    EXPECT_FALSE(w().tour->guide->running());
    EXPECT_FALSE(shown("tour-card"));
    ASSERT_TRUE(t.run_until([&] { return settings::tour::ai_tour_seen(state_file()); }, std::chrono::seconds(30)));
    EXPECT_NE(read_file(state_file()).find("skipped"), std::string::npos) << read_file(state_file());
}

TEST_F(TourCard, StartThenNextBackAndDoneStepThroughTheStops) {
    std::filesystem::remove(state_file());
    ASSERT_TRUE(start());
    // The first click on this button accepts the offer. It does not step, so the tour stands at
    // index 0 and shows 1 of 13.
    click(middle(bounds_of("tour-next")));
    ASSERT_FALSE(w().tour->guide->state()->offer);
    settle();
    EXPECT_EQ(index(), 0u);
    EXPECT_EQ(text_of("tour-count"), "1 of 13");
    EXPECT_EQ(text_of("tour-skip"), "Skip Tour");
    EXPECT_FALSE(shown("tour-back-button")) << "no Back at the first stop";

    // The button is looked up again for each click, because the card can move from stop to stop
    // and the old position may then miss it. Two steps from index 0 lead to index 2, shown as 3 of
    // 13.
    click(middle(bounds_of("tour-next")));
    click(middle(bounds_of("tour-next")));
    settle();
    EXPECT_EQ(text_of("tour-count"), "3 of 13");
    click(middle(bounds_of("tour-back-button")));
    settle();
    EXPECT_EQ(index(), 1u);

    // Index 12 is the last of 13 stops. Its button calls the same next() as before, but here that
    // finishes the tour and the record says done, not skipped.
    tour_at(12);
    EXPECT_EQ(text_of("tour-next"), "Done");
    click(middle(bounds_of("tour-next")));
    EXPECT_FALSE(w().tour->guide->running());
    ASSERT_TRUE(t.run_until([&] { return settings::tour::tour_finished(state_file()); }, std::chrono::seconds(30)));
    EXPECT_NE(read_file(state_file()).find("done"), std::string::npos);
}

TEST_F(TourCard, EachStopShowsItsTextsWithTheUsersKeys) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, Window&, WindowCx&) {
        // One action gets another key and one gets an empty list, which leaves it without a key.
        // The card must read the window's current bindings, so both changes have to show in the
        // texts without a restart.
        settings::KeyOverrides overrides;
        overrides["new_tab"] = {"alt-n"};
        overrides["toggle_terminal"] = {};
        win.bindings = settings::effective_bindings(overrides);
    });
    struct Case {
        std::size_t index;
        const char* title;
        const char* body;
    };
    // Stop 9 is read with the assistant off and stop 12 with the shortcut map closed. Both have a
    // second text for the other state, which later tests cover.
    const std::vector<Case> cases = {
        {0, "Go back", "Step back to the folder you were just in. Press Ctrl+[ or click the arrow."},
        {5, "Open a tab", "Keep several folders open side by side. Press Alt+N for a new tab."},
        // Without a key the text keeps only its lead.
        {8, "The mini terminal", "A shell in the folder you are in, right below the list"},
        {9, "The AI assistant",
         "Ask about your files, sum up documents or tidy a folder. Turn the assistant on to try it."},
        {10, "You choose what AI may read",
         "Set folders to local only or never in Quillon AI \u203a Privacy. Nothing is sent without a provider you "
         "chose."},
        {12, "Find a shortcut", "Open the shortcut map first, then type to find a shortcut. Press Ctrl+/ to open it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        tour_at(c.index);
        EXPECT_EQ(text_of("tour-title"), c.title);
        EXPECT_EQ(text_of("tour-body"), c.body);
        EXPECT_EQ(text_of("tour-count"), std::to_string(c.index + 1) + " of 13");
    }
}

TEST_F(TourCard, TheAssistantTourOffersItsTwoStops) {
    ASSERT_TRUE(start());
    // The offer already has a current stop behind it, the assistant's. The checks below make sure
    // that the offer's own texts win and that the stop's button stays away until the tour is
    // started.
    act([](QuillonWindow& win, Window&, WindowCx&) { ASSERT_TRUE(win.tour->guide->offer_assistant_tour()); });
    EXPECT_EQ(text_of("tour-title"), "Take a 1-minute AI tour?");
    EXPECT_EQ(text_of("tour-body"), "2 quick stops about the assistant. You can skip any time.");
    EXPECT_FALSE(shown("tour-enable-ai")) << "an offer only asks";
    click(middle(bounds_of("tour-next")));
    settle();
    EXPECT_EQ(text_of("tour-title"), "The AI assistant");
    EXPECT_EQ(text_of("tour-count"), "1 of 2");
    EXPECT_TRUE(shown("tour-enable-ai"));
}

TEST_F(TourCard, TheAwaitedActionMarksTheStopAndMovesTheCardOn600msLater) {
    ASSERT_TRUE(start());
    tour_at(0);
    EXPECT_FALSE(shown("tour-done"));
    Modifiers ctrl;
    ctrl.ctrl = true;
    // The key runs the real command, and the guide notices the action through the window. The mark
    // appears at once, while the stop itself stays for another 600 ms.
    key("[", ctrl);  // go back
    EXPECT_EQ(text_of("tour-done"), "\u2713");
    // The two advances pin the limit from both sides: at 599 ms the old stop is still shown, and
    // one more millisecond moves the tour on. The mark must go with the old stop.
    t.advance(599ms);
    EXPECT_EQ(text_of("tour-title"), "Go back");
    t.advance(1ms);
    EXPECT_EQ(index(), 1u);
    EXPECT_EQ(text_of("tour-title"), "Swipe to go back");
    EXPECT_FALSE(shown("tour-done"));
}

TEST_F(TourCard, TheCardAndBackdropFadeInOver150ms) {
    ASSERT_TRUE(start());
    tour_at(2);
    // tour_at has already let its stop fade in, so one more step is needed to watch a fade from
    // its start. This stop has a painted region, so its backdrop is in parts and the one above can
    // be read.
    act([](QuillonWindow& win, Window&, WindowCx&) { win.tour->guide->next(); });  // a fresh stop: the list
    const float surface = settings::theme_palette(w().theme).surface.a;
    // All four times are multiples of 16 ms, the ticker's step, so a frame is drawn at just that
    // moment. A time in between would show the alpha of the frame before it.
    for (const int ms : {16, 48, 96, 160}) {
        SCOPED_TRACE(ms);
        // Advances by what is still missing since the stop was entered, so the times do not add
        // up: going from 16 to 48 advances 32 ms. At 96 ms the factor is about 0.953, and the
        // backdrop's alpha about 0.400.
        t.advance(std::chrono::milliseconds(ms) - (t.now() - w().tour->guide->state()->step_started));
        const double appear = appear_at(ms);
        EXPECT_NEAR(fill_alpha("tour-card"), surface * appear, 1e-3);
        EXPECT_NEAR(fill_alpha("tour-backdrop-above"), 0.42 * appear, 1e-3);
    }
}

TEST_F(TourCard, WithAnimationsOffNothingMovesAndTheSwipeDemoStandsStill) {
    // This comes after SetUp, which has turned animations on, and before the window starts.
    set_desktop_animations_off(true);
    ASSERT_TRUE(start());
    act([](QuillonWindow& win, Window&, WindowCx&) {
        win.tour->guide->start(false);
        win.tour->guide->next();  // the swipe stop
    });
    // No time has passed since the stop was entered, so full alpha here means that the fade was
    // left out and not just finished.
    EXPECT_NEAR(fill_alpha("tour-card"), settings::theme_palette(w().theme).surface.a, 1e-6);
    EXPECT_NEAR(fill_alpha("tour-backdrop-below"), 0.42, 1e-6);
    EXPECT_EQ(text_of("tour-swipe-label"), "Slide two fingers sideways");
    EXPECT_FALSE(shown("tour-swipe-trail"));
    const Bounds<float> demo = bounds_of("tour-swipe-demo");
    const Bounds<float> dots = bounds_of("tour-swipe-dots");
    // The pair of dots is centred on 143 and is 44 px wide, so its left edge is at 121 inside the
    // border. The border adds 1, which gives 122.
    EXPECT_FLOAT_EQ(dots.origin.x - demo.origin.x, 1 + 143 - 22) << "measured inside the demo's border";
    t.advance(1s);
    EXPECT_EQ(bounds_of("tour-swipe-dots"), dots) << "the dots stay in the middle";
}

TEST_F(TourCard, TheSwipeDemoSlidesBackThenForward) {
    ASSERT_TRUE(start());
    tour_at(1);
    // Goes to a moment counted from the start of the stop. The moments must rise from call to
    // call, and the first must lie past the 200 ms that tour_at has used, since the clock is only
    // moved forward here.
    const auto at = [&](double seconds) {
        const auto due = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        t.advance(due - (t.now() - w().tour->guide->state()->step_started));
    };
    // This is 0.924 s, or 0.21 of the loop. The back stroke runs from 0.04 to 0.38, so half of it
    // is done and the eased position is the middle.
    at(0.04 * 4.4 + 0.17 * 4.4);  // halfway through the back stroke
    EXPECT_EQ(text_of("tour-swipe-label"), "Back");
    ASSERT_TRUE(shown("tour-swipe-trail"));
    const float demo_left = bounds_of("tour-swipe-demo").origin.x;
    // The last frame came at most one 16 ms tick before: the dots move about 7 px in one.
    EXPECT_NEAR(bounds_of("tour-swipe-dots").origin.x - demo_left, 1 + 143 - 22, 8) << "the dots pass the middle";
    // 0.4 lies after the back stroke's end at 0.38 but still in the first half of the loop, so the
    // label stays while the trail is gone.
    at(0.4 * 4.4);  // between the strokes
    EXPECT_EQ(text_of("tour-swipe-label"), "Back");
    EXPECT_FALSE(shown("tour-swipe-trail"));
    at(0.6 * 4.4);
    EXPECT_EQ(text_of("tour-swipe-label"), "Forward");
    EXPECT_TRUE(shown("tour-swipe-trail"));
}

TEST_F(TourCard, TheCardSitsBelowAShortRegionAndAtTheBottomBesideATallOne) {
    ASSERT_TRUE(start());
    tour_at(0);  // the back button
    // The anchor is the region as the window last painted it. The ring is that region grown by 6
    // px on each side, but not past the window's top edge.
    const Bounds<float> anchor = w().tour->anchors.at("tour-back");
    const Bounds<float> ring = bounds_of("tour-ring");
    EXPECT_EQ(ring.origin.y, std::max(anchor.origin.y - 6, 0.0f));
    EXPECT_EQ(ring.origin.y + ring.size.height, anchor.origin.y + anchor.size.height + 6);
    EXPECT_EQ(bounds_of("tour-card").origin.y, ring.origin.y + ring.size.height + 12);
    EXPECT_TRUE(hits_stop_at({1000, 600}, "tour-backdrop-below")) << "the dimmed window takes no clicks";
    EXPECT_FALSE(hits_stop_at(middle(ring), "tour-backdrop-above")) << "the region itself stays usable";

    tour_at(3);  // the file list, too tall to leave room above or below
    // With no room on either side, the card is held by its bottom edge, 12 px above the end of the
    // 720 px window, and overlaps the list.
    const Bounds<float> card = bounds_of("tour-card");
    EXPECT_FLOAT_EQ(card.origin.y + card.size.height, 720 - 12);
}

TEST_F(TourCard, AnUnpaintedRegionGivesACentredCardOverTheWholeWindow) {
    ASSERT_TRUE(start());
    // The stop names a region, but the window has recorded no bounds for it. The card must then
    // act as for a stop that points at nothing, not use old bounds.
    tour_at(4);  // the copy-list pill, which an empty list does not show
    EXPECT_FALSE(shown("tour-ring"));
    EXPECT_EQ(bounds_of("tour-backdrop"), (Bounds<float>{{0, 0}, {1100, 720}}));
    EXPECT_NEAR(fill_alpha("tour-backdrop"), 0.42, 1e-6);
    const Bounds<float> card = bounds_of("tour-card");
    EXPECT_FLOAT_EQ(card.origin.x, (1100 - 320) / 2.0f);
    EXPECT_FLOAT_EQ(card.size.width, 320);

    // At 300 px the card's 320 do not fit, and centring alone would give -10. The left edge stops
    // at 12, so the start of the texts stays in view.
    t.platform().resize(main_window.id(), {300, 500}, 1);
    t.run_until_parked();
    EXPECT_FLOAT_EQ(bounds_of("tour-card").origin.x, 12);
}

TEST_F(TourCard, TheShortcutMapTurnsTheCardIntoAStripAndBack) {
    ASSERT_TRUE(start());
    tour_at(12);
    Modifiers ctrl;
    ctrl.ctrl = true;
    key("/", ctrl);
    // The rest reads the strip, which is drawn only while this dialog is open, so a failure here
    // ends the test.
    ASSERT_EQ(w().modal->kind(), window::ModalKind::ShortcutMap);
    EXPECT_TRUE(shown("tour-strip"));
    EXPECT_FALSE(shown("tour-card"));
    EXPECT_FALSE(shown("tour-backdrop"));
    EXPECT_FALSE(shown("tour-back-button"));
    EXPECT_EQ(text_of("tour-body"), "Type a few letters to find a shortcut by its name.");
    // 1100 less 24 would be 1076, so the upper limit of 700 decides the width. Half of the
    // remaining 400 px is the left edge, 200.
    const Bounds<float> strip = bounds_of("tour-strip");
    EXPECT_FLOAT_EQ(strip.size.width, 700);
    EXPECT_FLOAT_EQ(strip.origin.x, (1100 - 700) / 2.0f);
    EXPECT_FLOAT_EQ(strip.origin.y, 2);

    // Closing the map must not end the tour as well. The same stop returns as a card, with the
    // text that asks for the map again.
    key("escape");  // the map takes its own escape
    ASSERT_EQ(w().modal->kind(), window::ModalKind::None);
    EXPECT_TRUE(w().tour->guide->running());
    EXPECT_TRUE(shown("tour-card"));
    EXPECT_TRUE(shown("tour-back-button"));
    EXPECT_EQ(text_of("tour-body"),
              "Open the shortcut map first, then type to find a shortcut. Press Ctrl+/ to open it.");
}

TEST_F(TourCard, ClicksReachTheWindowBehindOnlyOnTheCopyListStops) {
    ASSERT_TRUE(start());
    // The mouse's back button over the dimmed window goes back only when it gets through.
    struct Case {
        std::size_t index;
        bool reaches;
    };
    for (const Case c : {Case{4, true}, Case{3, true}, Case{6, false}, Case{1, false}}) {
        SCOPED_TRACE(c.index);
        // Each case begins in work() with Documents as the folder to go back to. A case whose
        // press got through has left work(), so without this the next one would start in the wrong
        // folder.
        act([&](QuillonWindow& win, Window&, WindowCx&) { scan::navigate_to(win, work()); });
        tour_at(c.index);
        press({1000, 600}, MouseButton::Back);
        release({1000, 600}, MouseButton::Back);
        // One comparison covers both outcomes: the folder changes exactly when the press is
        // expected to reach the window. The two lines below ask the same of hit testing, first for
        // presses and then for the wheel, which also gets through on the swipe stop.
        EXPECT_EQ(w().tab.folder == work() / "Documents", c.reaches);
        EXPECT_EQ(hits_reach({1000, 600}, "quillon-window"), c.reaches);
        EXPECT_EQ(hits_reach({1000, 600}, "quillon-window", true), c.index != 6) << "the wheel gets through";
    }
}

TEST_F(TourCard, OnTheSwipeStopTheTouchpadStillReachesTheList) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window&, WindowCx&) { scan::navigate_to(win, work()); });
    tour_at(1);
    // Ten small scrolls of 10 px, 10 ms apart, make up one sideways gesture of 100 px. They take
    // 100 ms in all, well under the 600 ms wait, so the stop is still current when its mark is
    // checked below.
    for (int i = 0; i < 10; ++i) {
        input(ScrollWheelEvent{{ScrollDelta::Unit::Pixels, {10, 0}}, {1000, 600}, {}, TouchPhase::None});
        t.advance(10ms);
    }
    EXPECT_EQ(w().tab.folder, work() / "Documents");
    EXPECT_TRUE(w().tour->guide->state()->step_done.has_value());
}

TEST_F(TourCard, OnTheSwipeStopAPressBehindTheCardSwitchesNoPane) {
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, Window&, WindowCx&) {
        scan::navigate_to(win, work());
        // Opening Documents on the right moves on to that pane, so the first pane's tab is made
        // active again. A press that got through would then change the tab and the focused pane.
        browse::open_in_other_pane(app::window::hosts::browse_host(win).ref(), work() / "Documents");
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), win.panes[0].tabs[0]);
    });
    tour_at(1);
    ASSERT_EQ(w().panes.size(), 2u);
    // This name hides the fixture's shown() for the rest of the test.
    const std::uint64_t shown = w().tab.id;
    const Point<float> in_right{1000, 600};
    // The point must lie both in the right pane and under the backdrop. Otherwise the presses
    // below would change nothing for some other reason, and the test would prove nothing.
    ASSERT_TRUE(bounds_of(uikit::ElementId("pane", 1)).contains(in_right));
    ASSERT_TRUE(bounds_of("tour-backdrop-below").contains(in_right));
    for (const MouseButton button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        SCOPED_TRACE(static_cast<int>(button));
        press(in_right, button);
        release(in_right, button);
        EXPECT_EQ(w().tab.id, shown) << "the other pane's tab stays behind the card";
        EXPECT_EQ(w().focused_pane, 0u);
    }
}

TEST_F(TourCard, TheAssistantStopOffersToSwitchItOn) {
    ASSERT_TRUE(start());
    tour_at(9);
    ASSERT_FALSE(w().settings.ai_enabled);
    EXPECT_FALSE(shown("tour-ai-on"));
    // The button changes the real setting, and the card then reads that setting. The button, the
    // line in its place and the body text must therefore change together. The key in the new text
    // is the default one, as this test changes no bindings.
    click(middle(bounds_of("tour-enable-ai")));
    EXPECT_TRUE(w().settings.ai_enabled);
    EXPECT_FALSE(shown("tour-enable-ai"));
    EXPECT_EQ(text_of("tour-ai-on"), "AI is on");
    EXPECT_EQ(text_of("tour-body"),
              "Ask about your files, sum up documents or tidy a folder. Press Ctrl+Alt+A to open it.");
}

// ---- The placement rules on their own.

std::string repeat(std::string_view piece, int times) {
    // Takes a piece of text and not one char, because a character such as é is two bytes and the
    // string constructor that repeats a char cannot repeat it.
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TourCardPlacement, BodiesCountInLinesOf40Characters) {
    struct Case {
        std::string body;
        std::size_t lines;
    };
    // An empty line counts as one, so "a", nothing and "b" make 3. In the mixed case 40 characters
    // take one line and 81 take three, 4 together. Forty é are 80 bytes but still one line.
    const std::vector<Case> cases = {
        {std::string(40, 'a'), 1},
        {std::string(41, 'a'), 2},
        {"", 1},
        {"a\n\nb", 3},
        {std::string(40, 'a') + "\n" + std::string(81, 'b'), 4},
        {repeat("\u00e9", 40), 1},  // characters, not bytes
        {repeat("\u00e9", 41), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::overlays::tour_body_lines(c.body), c.lines) << c.body;
}

TEST(TourCardPlacement, TheHoleGrowsBy6AndStaysInTheWindow) {
    const Size<float> window{800, 600};
    // The second region starts 2 px from the left and ends below the window. Growing gives -4 to
    // 58 across and 584 to 616 down; cutting at 0 and 600 leaves 58 by 16.
    EXPECT_EQ(ui::overlays::tour_hole({{100, 100}, {50, 20}}, window), (Bounds<float>{{94, 94}, {62, 32}}));
    EXPECT_EQ(ui::overlays::tour_hole({{2, 590}, {50, 20}}, window), (Bounds<float>{{0, 584}, {58, 16}}));
    // The first four regions only touch an edge from outside, and the last two have no area. None
    // of them can be pointed at, so there must be no hole, not one made up of the 6 px growth
    // alone.
    for (const Bounds<float> outside :
         {Bounds<float>{{800, 10}, {10, 10}}, Bounds<float>{{10, 600}, {10, 10}}, Bounds<float>{{-20, 10}, {20, 10}},
          Bounds<float>{{10, -10}, {10, 10}}, Bounds<float>{{10, 10}, {0, 10}}, Bounds<float>{{10, 10}, {10, -1}}})
        EXPECT_FALSE(ui::overlays::tour_hole(outside, window).has_value());
}

TEST(TourCardPlacement, BelowAboveOrAtTheBottomAndNeverOffTheLeft) {
    const Size<float> window{800, 600};
    const float height = 160;
    // Room below.
    TourCardPlace place = place_tour_card(Bounds<float>{{300, 40}, {100, 30}}, window, height);
    // The hole ends at 70, and 12 px of gap give 82. Its centre is at 350, so a 320 px card starts
    // at 190.
    EXPECT_EQ(place.top, 82.0f);
    EXPECT_FALSE(place.bottom);
    EXPECT_EQ(place.left, 190.0f);
    // Near the bottom: above, its bottom edge 12 px over the hole.
    place = place_tour_card(Bounds<float>{{300, 500}, {100, 30}}, window, height);
    EXPECT_FALSE(place.top);
    // bottom is measured up from the window's lower edge, so 112 puts the card's lower edge at
    // 488, 12 px over the hole. Below, it would have needed 714 of 600 px.
    EXPECT_EQ(place.bottom, 600.0f - 500 + 12);
    // Too tall for either: at the window's bottom.
    place = place_tour_card(Bounds<float>{{300, 100}, {100, 400}}, window, height);
    // The hole ends at 500 and starts at 100. The card needs 184 px on one side, counting a 12 px
    // gap and a 12 px margin, and neither side has them.
    EXPECT_EQ(place.bottom, 12.0f);
    // The left edge stays between 12 and the window's width less 332.
    EXPECT_EQ(place_tour_card(Bounds<float>{{0, 40}, {20, 20}}, window, height).left, 12.0f);
    // Centred on 790, the card would start at 630 and run out of the window, so it is held at 468,
    // which leaves 12 px on the right.
    EXPECT_EQ(place_tour_card(Bounds<float>{{780, 40}, {20, 20}}, window, height).left, 800.0f - 332);
    EXPECT_EQ(place_tour_card(Bounds<float>{{100, 40}, {20, 20}}, Size<float>{300, 600}, height).left, 12.0f);
    // No hole: centred, never above 12.
    place = place_tour_card(std::nullopt, window, height);
    EXPECT_EQ(place.left, 240.0f);
    EXPECT_EQ(place.top, 220.0f);
    // Centring 160 px in a window 100 px high would give -30, so the top is held at 12.
    EXPECT_EQ(place_tour_card(std::nullopt, Size<float>{300, 100}, height).top, 12.0f);
}

}  // namespace
}  // namespace quillon::app::testing
