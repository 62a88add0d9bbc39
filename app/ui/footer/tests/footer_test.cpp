// The status bar of a main window on the test platform, on the fake clock: the result
// bar's messages with their timers, fades and settle pulse, the undo link, the copy-path
// button and the folder's status line; and the selection sums it reads.
#include "app/ui/footer/footer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/places/places_record.h"
#include "app/scan/search_state.h"
#include "app/settings/animation.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/footer/status_line.h"
#include "app/window/chrome_record.h"
#include "app/window/flash.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "recording_text.h"
#include "search/walk_index.h"
#include "uikit/frame/frame.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using ui::footer::search_status_line;
using uikit::ElementId;
using window::QuillonWindow;

// The text the window puts in its bar when it opens. The first message test compares it with both
// the state and the recorded text, so it has to match the window's wording letter for letter.
constexpr std::string_view kReady = "Browse local files and folders";
// XORed into the flash's sequence number to form the element key. XOR with a fixed value is
// one-to-one, so the second layer's key differs from the first layer's and two flashes don't share
// one. It has to agree with the key the drawn element carries, or the lookups for "xfade-second"
// find nothing.
constexpr std::uint64_t kSecondLayer = 0x9e3779b97f4a7c15ULL;  // the cross-fade's key while it shows its second layer

// A test first opens a window with open_on or start, then changes its state through act or say,
// moves the fake clock with wait, and reads either the state (w, bar, status_line) or the last
// drawn frame (find, bounds, glyph_alphas). These helpers end in a draw, so what a test reads next
// already shows the change. Times are exact because the clock moves only when a test moves it.
class FooterTest : public WindowFixture {
protected:
    // The base comes first because the test app and the work folder are used right after it. The
    // recording text system goes in before any window exists, so the first frame's text is
    // recorded too. The state file is likewise written ahead of the opening, with the tour marked
    // as done.
    void SetUp() override {
        WindowFixture::SetUp();
        t.app().set_text_system(text);
        std::filesystem::create_directories(work() / "Documents");
        write_file(work() / "Documents" / "a.txt", "a");
        write_file(state_file(), "tour = \"done\"\n");
    }

    // Opens the window on `folder` and draws its first frame, without waiting for anything.
    void open_on(const std::filesystem::path& folder) {
        handle = open(folder);
        // handle serves updates, input and frames, while main is the handle w() reads the state
        // through. Both are empty until this has run.
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
    }
    // Opens the window, waits for its listing and lets the opening message go.
    [[nodiscard]] ::testing::AssertionResult start(const std::filesystem::path& folder) {
        // Leaves the bar at rest, with no message, no timer pending and no layer leaving, so a
        // test can count its milliseconds from its own first message. It returns a result with a
        // reason instead of asserting, and callers wrap it in ASSERT_TRUE to stop there.
        open_on(folder);
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the folder's listing did not settle in 30 s";
        // Well past the four seconds the opening message lasts. The draw after it lets the bar
        // notice the emptied message and begin its 280 ms of leaving, which the 300 ms wait then
        // outlasts.
        t.advance(9s);
        draw();
        wait(300ms);  // the emptied line's leaving fade
        if (!w().status_message.empty())
            return ::testing::AssertionFailure() << "the opening message stayed: " << w().status_message;
        if (bar().leaving) return ::testing::AssertionFailure() << "the emptied line is still leaving";
        return ::testing::AssertionSuccess();
    }
    [[nodiscard]] ::testing::AssertionResult start() { return start(work() / "Documents"); }

    // The app hands out a const view, and the cast lets tests reach fields directly. A write
    // through it tells nobody, so changes that must show on screen belong inside act.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    window::ResultBar& bar() { return w().chrome->footer.result_bar; }
    std::string status_line() { return search_status_line(w(), bar()); }
    uikit::Window& window() { return *t.app().window(handle.id()); }
    // Asks for a frame and runs the queued work until nothing is left to do. The fake clock stands
    // still meanwhile, so drawing twice at one moment gives the same animation values.
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    // Runs the change inside an update of the window, notifies, and draws before returning.
    // Everything fn sets therefore reaches the bar as one change: a message and its keep flag or
    // undo step are seen together.
    void act(const std::function<void(QuillonWindow&)>& fn) {
        handle.update(t.app(), [&](QuillonWindow& win, uikit::Window&, uikit::Ctx<QuillonWindow>& cx) {
            fn(win);
            win.take_redraw();
            cx.notify();
        });
        draw();
    }
    void say(std::string message) {
        act([&](QuillonWindow& win) { win.status_message = std::move(message); });
    }
    // The advance fires the timers that fall due, and the draw is what makes their effect and the
    // animations' new values visible in the frame. Without it the checks would read the picture
    // from before the wait.
    void wait(uikit::Duration d) {
        t.advance(d);
        draw();
    }

    // Looks only in the last drawn frame and gives null for an element that is not in it, which is
    // how tests check that something is absent.
    const uikit::FoundElement* find(const ElementId& id) { return window().frame().find(id); }
    // Throws for a missing element, since a gtest ASSERT can't be used in a function that returns
    // a value. gtest reports the exception as a failure of the running test and names the element.
    uikit::Bounds<float> bounds(const ElementId& id) {
        const uikit::FoundElement* f = find(id);
        if (!f) throw std::runtime_error("no element " + id.name);
        return f->bounds;
    }
    // Goes through the platform's input as a real click would, with hit testing. The centre is
    // worked out once, before the press, so the release lands on the same point even if the press
    // changes the layout.
    void click(const ElementId& id) {
        const uikit::Bounds<float> b = bounds(id);
        const uikit::Point<float> at{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        t.platform().input(handle.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        t.platform().input(handle.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
        draw();
    }

    // Worked out on each call from the window's present theme, so after a theme change the
    // expected colours follow.
    settings::ThemePalette palette() { return settings::theme_palette(w().theme); }
    // The alphas of the glyphs drawn in `colour` inside the result bar, left of its button,
    // opacity included.
    std::vector<float> glyph_alphas(uikit::Rgba colour) {
        // A glyph is matched on hue, saturation and lightness only. Alpha is left out of the match
        // because it is the thing being measured: a half-faded message must still be recognised as
        // drawn in its colour.
        const uikit::Hsla want = uikit::to_hsla(colour);
        const uikit::Bounds<float> bar = bounds(ElementId("echo-bar"));
        const float button = bounds(ElementId("copy-path")).origin.x;
        std::vector<float> out;
        for (const auto& s : window().frame().scene().monochrome_sprites()) {
            const float x = s.bounds.origin.x;
            const float y = s.bounds.origin.y;
            // The left edge of the bar counts and that of the button does not, so the copy
            // button's own icon or label is kept out of the fades being measured.
            if (x < bar.origin.x || x >= button || y < bar.origin.y || y > bar.origin.y + bar.size.height) continue;
            if (std::abs(s.color.h - want.h) < 0.01f && std::abs(s.color.s - want.s) < 0.01f &&
                std::abs(s.color.l - want.l) < 0.01f)
                out.push_back(s.color.a);
        }
        return out;
    }
    // Every glyph of the colour drawn at `alpha`; fails when there is none.
    void expect_glyphs_at(uikit::Rgba colour, float alpha, const char* what) {
        const std::vector<float> alphas = glyph_alphas(colour);
        // Without this check the loop below would pass over an empty list and prove nothing. The
        // ASSERT leaves only this helper; the calling test goes on and is marked as failed.
        ASSERT_FALSE(alphas.empty()) << what;
        for (float a : alphas) EXPECT_NEAR(a, alpha, 0.01f) << what;
    }
    // The bar's own fill is taken to be the first quad painted for its element. It throws when
    // there is no bar or no quad, for the same reason as bounds.
    uikit::Hsla bar_background() {
        const uikit::FoundElement* bar = find(ElementId("echo-bar"));
        if (!bar || bar->quads.empty()) throw std::runtime_error("no bar painted");
        return bar->quads.front().background.solid;
    }
    // Compares in HSL, the form the scene stores. Lightness and alpha are held to 0.005 and hue
    // and saturation to 0.01, so a small shift of the bar's fill toward the accent still shows up
    // as a difference.
    static void expect_colour(uikit::Hsla got, uikit::Rgba want, const char* what) {
        const uikit::Hsla w = uikit::to_hsla(want);
        EXPECT_NEAR(got.h, w.h, 0.01f) << what;
        EXPECT_NEAR(got.s, w.s, 0.01f) << what;
        EXPECT_NEAR(got.l, w.l, 0.005f) << what;
        EXPECT_NEAR(got.a, w.a, 0.005f) << what;
    }
    // Tells that the recorder has been given this exact line as one piece of text. It says nothing
    // of where the line is or how opaque, which is why the fade tests look at the glyphs as well.
    bool laid_out(const std::string& line) { return text->family_of.contains(line); }

    // Shared with the app, so the test can read what was recorded while the app is still using it
    // as its text system.
    std::shared_ptr<RecordingText> text = std::make_shared<RecordingText>();
    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

// ---- Frame.

TEST_F(FooterTest, TheResultStripLiesAboveTheFooterRowWhoseToolGroupKeepsItsSize) {
    // With an editor found, the group would hold a fourth button and measure 140 px, not the 104
    // px expected below.
    env.set("PATH", dir.path() / "no-programs");  // no code editor
    ASSERT_TRUE(start());
    const uikit::Bounds<float> bar = bounds(ElementId("echo-bar"));
    ASSERT_TRUE(w().tour->anchors.contains("tour-footer"));
    const uikit::Bounds<float> group = w().tour->anchors.at("tour-footer");
    // The two may touch but not overlap, hence less or equal.
    EXPECT_LE(bar.origin.y + bar.size.height, group.origin.y);
    // Only the buttons that always show are in the group: three of 32 px, 0.25 rem apart, 1 rem in from the right edge.
    EXPECT_FLOAT_EQ(group.size.width, 3 * 32 + 2 * 4);
    const float width = window().viewport_size().width;
    EXPECT_FLOAT_EQ(group.origin.x + group.size.width, width - 16);
    EXPECT_FLOAT_EQ(bar.size.height, 36);

    // A very narrow window: the group stays whole, and the anchor follows it on the next frame.
    t.platform().resize(handle.id(), {120, 600}, 1);
    // At 120 px the window has room for the group's 104 px and its 16 px margin and nothing else,
    // so any shrinking of the group would show in its width.
    draw();
    const uikit::Bounds<float> narrow = w().tour->anchors.at("tour-footer");
    EXPECT_FLOAT_EQ(narrow.size.width, group.size.width);
    // The trash is the leftmost button, so its edge is the group's edge. An anchor left over from
    // the wide frame would still hold the old position.
    EXPECT_FLOAT_EQ(narrow.origin.x, bounds(ElementId("empty-trash")).origin.x);
}

// A breadcrumb's look under the pointer gives its name the theme's text colour, and the
// name takes its own colour back when the pointer leaves.
TEST_F(FooterTest, ACrumbUnderThePointerDrawsItsNameInTheTextColour) {
    ASSERT_TRUE(start());
    const ElementId crumb("crumb", 2);  // the last but one of /tmp/…/Documents
    ASSERT_TRUE(find(crumb));
    // Reads the frame afresh on each call and takes the glyphs whose centre lies inside the crumb.
    // The crumb's bounds are read again too, so a change of layout between two calls does no harm.
    auto colours = [&] {
        const uikit::Bounds<float> b = bounds(crumb);
        std::vector<uikit::Hsla> out;
        for (const auto& s : window().frame().scene().monochrome_sprites()) {
            const float x = s.bounds.origin.x + s.bounds.size.width / 2;
            const float y = s.bounds.origin.y + s.bounds.size.height / 2;
            if (x >= b.origin.x && x <= b.origin.x + b.size.width && y >= b.origin.y && y <= b.origin.y + b.size.height)
                out.push_back(s.color);
        }
        return out;
    };
    auto move = [&](uikit::Point<float> at) {
        t.platform().input(handle.id(), uikit::MouseMoveEvent{at, {}, {}});
        t.run_until_parked();
        draw();
    };
    const std::vector<uikit::Hsla> resting = colours();
    ASSERT_FALSE(resting.empty());
    const uikit::Bounds<float> b = bounds(crumb);
    move({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    const std::vector<uikit::Hsla> hovered = colours();
    // The same number of glyphs before and after shows that the name was recoloured and not
    // replaced or cut.
    ASSERT_EQ(hovered.size(), resting.size());
    for (const uikit::Hsla& c : hovered) expect_colour(c, palette().text, "under the pointer");
    // If the crumb already rested in the text colour, the loop above would pass without any hover
    // look, so the two colours must differ.
    EXPECT_NE(resting.front(), hovered.front());
    // A point in the window's top left corner, far from the footer.
    move({5, 5});
    EXPECT_EQ(colours(), resting);
}

// ---- Messages.
// ---- Messages.

TEST_F(FooterTest, TheOpeningMessageShowsAtOnceAndGivesWayToTheStatusLineAfterFourSeconds) {
    // Uses open_on because start would wait until the opening message is gone.
    open_on(work() / "Documents");
    EXPECT_EQ(w().status_message, kReady);
    // The first message counts as a change of its own kind. It takes generation 1 but gets neither
    // the fade-in nor the settle element, as nothing was there before it to move away from.
    EXPECT_EQ(bar().change, window::EchoChange::first);
    EXPECT_EQ(bar().generation, 1u);
    EXPECT_FALSE(bar().leaving);
    EXPECT_TRUE(laid_out(std::string(kReady)));
    EXPECT_FALSE(find(ElementId("echo-in", 1)));
    EXPECT_FALSE(find(ElementId("echo-settle", 1)));

    // One millisecond short of the limit the message must still be there, and the next millisecond
    // must remove it. Together the two waits pin the timeout to exactly 4 s.
    wait(4s - 1ms);
    EXPECT_EQ(w().status_message, kReady);
    wait(1ms);
    EXPECT_TRUE(w().status_message.empty());
    EXPECT_EQ(bar().change, window::EchoChange::emptied);
    EXPECT_EQ(bar().leaving, std::optional<std::string>(kReady));
    // Emptying the bar is a change too, so it raises the generation to 2, and both layers carry
    // that number in their ids.
    ASSERT_TRUE(find(ElementId("echo-out", 2)));
    ASSERT_TRUE(find(ElementId("echo-in", 2)));
    wait(120ms);  // half of both 240 ms fades
    // Both fades follow a cubic curve. At t = 0.5 the leaving layer has (1 - 0.5)³ = 0.125 left,
    // and the entering one has reached 1 - 0.125 = 0.875.
    expect_glyphs_at(palette().slot(4), 0.125f, "the message fading out");
    expect_glyphs_at(palette().slot(5), 0.875f, "the status line fading in");
    // Brings the time since the change to 280 ms. The fades end at 240 ms, and the leaving layer
    // is dropped 40 ms later.
    wait(160ms);
    EXPECT_FALSE(bar().leaving);
    EXPECT_FALSE(find(ElementId("echo-out", 2)));
    expect_glyphs_at(palette().slot(5), 1, "the status line");
}

// One message is followed through its whole entrance at exact times, once in each theme: 79.2 ms
// for the pulse's peak, 180 ms for the middle of the rise, 280 ms for the end of the leaving layer
// and 360 ms for rest.
TEST_F(FooterTest, ANewMessageRisesFadesInAndWarmsTheBar) {
    struct Look {
        settings::Theme theme;
        float share;  // of the way toward the accent tint at t = 0.22
    };
    ASSERT_TRUE(start());
    for (const Look look : {Look{settings::Theme::light, 0.55f}, Look{settings::Theme::dark, 0.75f}}) {
        // The theme changes in an update of its own, ahead of the message, so the colours measured
        // afterwards come from one theme only.
        act([&](QuillonWindow& win) { win.theme = look.theme; });
        say(look.theme == settings::Theme::light ? "Moved to the Trash" : "Copied 3 items");
        // The ids of the entering and leaving layers carry this number, so it is read anew after
        // each message.
        const std::uint64_t generation = bar().generation;
        EXPECT_EQ(bar().change, window::EchoChange::message);
        // The optional holds a value here although no message was up before. What is leaving is
        // the status line, as the check of slot 5 further down shows.
        EXPECT_EQ(bar().leaving, std::optional<std::string>(""));
        // Read in the message's first frame, with no time passed, so this is the lowest point of
        // its rise.
        const float first_y = bounds(ElementId("echo-in", generation)).origin.y;

        // 0.22 × 360 ms = 79.2 ms, given in microseconds because it is no whole number of
        // milliseconds.
        wait(std::chrono::microseconds(79200));  // t = 0.22 of the 360 ms pulse
        const settings::ThemePalette p = palette();
        expect_colour(bar_background(), settings::colour_shift(p.slot(1), p.slot(9), look.share), "the pulse's peak");

        // Takes off the 79.2 ms already spent, so that exactly 180 ms have passed since the
        // message came.
        wait(std::chrono::microseconds(180000 - 79200));  // half of the 360 ms rise
        expect_glyphs_at(p.slot(4), 0.875f, "the new message");
        // The leaving layer runs over 240 ms, so at 180 ms it is at t = 0.75 and has (1 - 0.75)³ =
        // 0.015625 left. The entering one runs over 360 ms, is at t = 0.5 and shows 0.875.
        expect_glyphs_at(p.slot(5), 0.015625f, "the status line leaving over 240 ms");
        wait(100ms);  // 280 ms: the leaving layer is dropped
        EXPECT_FALSE(bar().leaving);
        EXPECT_FALSE(find(ElementId("echo-out", generation)));
        wait(80ms);
        // y grows downward, so the first position minus the last is positive for a text that has
        // moved up, here by 3 px.
        EXPECT_NEAR(first_y - bounds(ElementId("echo-in", generation)).origin.y, 3, 0.01f);
        expect_colour(bar_background(), p.slot(1), "settled");
        expect_glyphs_at(p.slot(4), 1, "the message in place");
        wait(5s);  // the message and its leaving fade are gone before the next round
        ASSERT_TRUE(w().status_message.empty());
    }
}

// A timeout may act only on the change that started it. The three parts show this for a repeated
// text, for a newer message and for the leaving layer.
TEST_F(FooterTest, TimeoutsBelongToTheMessageThatStartedThem) {
    ASSERT_TRUE(start());
    // The same text again is no change: it still leaves 4 s after it first came.
    say("Copied");
    wait(2s);
    say("Copied");
    wait(2s);
    EXPECT_TRUE(w().status_message.empty());

    // A newer message at 2 s makes the first timeout harmless.
    wait(1s);
    say("First");
    wait(2s);
    // Counted from "First", its own timeout falls at 4 s, when "Second" is 2 s old and must
    // survive. "Second" then goes at 6 s, its own four seconds.
    say("Second");
    wait(2s);
    EXPECT_EQ(w().status_message, "Second");
    wait(2s);
    EXPECT_TRUE(w().status_message.empty());

    // Two changes within 280 ms: the first one's leave timer keeps the newer leaving text.
    wait(1s);
    say("One");
    wait(100ms);
    say("Two");
    EXPECT_EQ(bar().leaving, std::optional<std::string>("One"));
    // Now 290 ms have passed since "One" and 190 ms since "Two". The timer of "One" has fired at
    // 280 ms, yet the layer that belongs to "Two" is still there. It goes after the next 100 ms,
    // when "Two" is 290 ms old.
    wait(190ms);
    EXPECT_EQ(bar().leaving, std::optional<std::string>("One"));
    wait(100ms);
    EXPECT_FALSE(bar().leaving);
}

TEST_F(FooterTest, AKeptMessageStaysUntilItIsReplaced) {
    ASSERT_TRUE(start());
    // The flag is set in the same update as the message, so the bar already sees it when it meets
    // the new text.
    act([](QuillonWindow& win) {
        win.chrome->footer.echo_keep = true;
        win.status_message = "Emptying the Trash…";
    });
    // Far beyond both the four seconds of a plain message and the eight of an undo offer.
    wait(30s);
    EXPECT_EQ(w().status_message, "Emptying the Trash…");
    // The flag is cleared together with the closing message, which then gets the usual four
    // seconds.
    act([](QuillonWindow& win) {
        win.chrome->footer.echo_keep = false;
        win.status_message = "Emptied the Trash";
    });
    wait(4s);
    EXPECT_TRUE(w().status_message.empty());
}

// ---- The undo link.

TEST(FooterMessage, SplitsAtTheFirstFullStopAndSpace) {
    // Views are enough here, as the strings are literals and outlive the test.
    struct Case {
        std::string_view message, head, tail;
    };
    // The first full stop followed by a space parts the message, and later ones stay in the tail.
    // A head normally loses its stop, even when nothing follows, as in "Back to the default
    // view.". The heads that keep it in this table are those with a colon, where a reason is
    // quoted. A stop at the very start gives an empty head.
    const Case cases[] = {
        {"Pinned to the sidebar. Alt+1 to Alt+9 open the first nine", "Pinned to the sidebar",
         "Alt+1 to Alt+9 open the first nine"},
        {"Changed a. Undo brings it back. Or not.", "Changed a", "Undo brings it back. Or not."},
        {"Back to the default view.", "Back to the default view", ""},
        {". x", "", "x"},
        {"Path copied", "Path copied", ""},
        {"Looking…", "Looking…", ""},
        {"Ends here. ", "Ends here", ""},
        // A quoted reason keeps the stop that ends its first sentence.
        {"2 done, 1 skipped: 1 of the items inside could not be copied; the rest were. First: /w/p: a pipe",
         "2 done, 1 skipped: 1 of the items inside could not be copied; the rest were.", "First: /w/p: a pipe"},
        {"Nothing was pasted: no room. Free some space.", "Nothing was pasted: no room.", "Free some space."},
    };
    for (const Case& c : cases) {
        const ui::footer::MessageParts parts = ui::footer::split_message(c.message);
        EXPECT_EQ(parts.head, c.head) << c.message;
        EXPECT_EQ(parts.tail, c.tail) << c.message;
    }
}

TEST_F(FooterTest, TheHeadIsBoldAndTheTailMuted) {
    ASSERT_TRUE(start());
    say("Pinned to the sidebar. Alt+1 to Alt+9 open the first nine");
    // Stops the test when a part was not laid out on its own, before the weights are looked up
    // under the same strings.
    ASSERT_TRUE(laid_out("Pinned to the sidebar"));
    ASSERT_TRUE(laid_out("Alt+1 to Alt+9 open the first nine"));
    EXPECT_EQ(text->weight_of["Pinned to the sidebar"], 600);
    EXPECT_EQ(text->weight_of["Alt+1 to Alt+9 open the first nine"], 400);
    // Longer than the 360 ms rise and the 240 ms leaving fade, so both parts stand at full
    // opacity.
    wait(400ms);
    expect_glyphs_at(palette().slot(4), 1, "the head");
    expect_glyphs_at(palette().slot(5), 1, "the tail");
}

// Takes one row of the table above through the real bar, to show that the parts drawn are those
// split_message gives.
TEST_F(FooterTest, APartPasteLineReadsItsReasonWithTheFullStop) {
    ASSERT_TRUE(start());
    say("2 done, 1 skipped: 1 of the items inside could not be copied; the rest were. First: /w/p: a pipe");
    EXPECT_TRUE(laid_out("2 done, 1 skipped: 1 of the items inside could not be copied; the rest were."));
    EXPECT_TRUE(laid_out("First: /w/p: a pipe"));
}

TEST_F(FooterTest, TheUndoOfferShowsTheLinkAndStaysEightSeconds) {
    ASSERT_TRUE(start());
    const std::filesystem::path folder = work() / "Documents";
    // The file is really renamed, because the click at the end undoes the recorded step on disk.
    std::filesystem::rename(folder / "a.txt", folder / "b.txt");
    const std::string renamed = "Renamed a.txt to b.txt";
    // Sets the message and records the step under the same text in one update. The bar offers the
    // link while the text it shows is the text recorded with the step on top of the history.
    auto record = [&](QuillonWindow& win) {
        win.status_message = renamed;
        files::undo::record_undo(win.files->undo_history,
                                 files::undo::UndoStep{files::undo::RenameItem{folder, "a.txt", "b.txt"}},
                                 win.status_message);
    };
    act(record);
    EXPECT_TRUE(find(ElementId("undo-link")));
    // A plain message would be gone by now, so the step alone has kept this one.
    wait(4s);
    EXPECT_EQ(w().status_message, renamed);
    EXPECT_TRUE(find(ElementId("undo-link")));

    // The leaving copy never carries the link.
    say("Something else");
    // The step is still on the history and its text is still on screen as the leaving layer.
    // Looking for all elements of that id covers both layers.
    EXPECT_EQ(bar().leaving, std::optional<std::string>(renamed));
    EXPECT_TRUE(window().frame().find_all(ElementId("undo-link")).empty());

    // One trailing space more is another text.
    wait(5s);
    // The step's recorded text has no trailing space, so an exact comparison finds no match and no
    // link is drawn.
    say(renamed + " ");
    EXPECT_FALSE(find(ElementId("undo-link")));

    // A second change announced with the same text shows it again, and a click undoes.
    wait(5s);
    act(record);
    ASSERT_TRUE(find(ElementId("undo-link")));
    click(ElementId("undo-link"));
    // The undo touches the disk, so the test waits for the file to be back and not for a fixed
    // span of the fake clock.
    ASSERT_TRUE(t.run_until([&] { return std::filesystem::exists(folder / "a.txt"); }, std::chrono::seconds(30)));
    // The old name back and the new one gone means the file was moved back, not copied.
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
}

// The same wording is shown once with a step and once without. Only the step differs, so it and
// not the text decides how long the message stays.
TEST_F(FooterTest, WithoutTheStepTheSameTextStaysFourSecondsWithoutTheLink) {
    ASSERT_TRUE(start());
    act([](QuillonWindow& win) {
        win.status_message = "Pinned to the sidebar";
        files::undo::record_undo(win.files->undo_history, files::undo::UndoStep{files::undo::PinList{}},
                                 win.status_message);
    });
    // Just short of eight seconds the message holds, and one second later, at 8.999 s, it has
    // gone.
    wait(8s - 1ms);
    EXPECT_EQ(w().status_message, "Pinned to the sidebar");
    wait(1s);
    EXPECT_TRUE(w().status_message.empty());

    act([](QuillonWindow& win) {
        // The step goes before the message is set again, in the same update, so the bar meets the
        // text with nothing to undo.
        win.files->undo_history.undo_top.reset();
        win.status_message = "Pinned to the sidebar";
    });
    EXPECT_FALSE(find(ElementId("undo-link")));
    wait(4s);
    EXPECT_TRUE(w().status_message.empty());
}

// ---- Copy path.

TEST_F(FooterTest, CopyPathPutsTheFolderOnTheClipboardAndCrossFadesTheStatusLine) {
    ASSERT_TRUE(start());
    // The icons arrive some time after the window opens. Until then the button shows a text label,
    // and the icon's cross-fade counted below would be missing.
    ASSERT_TRUE(t.run_until([&] { return !w().chrome->icons.empty(); }, std::chrono::seconds(30)));
    draw();
    click(ElementId("copy-path"));
    EXPECT_EQ(t.platform().read_clipboard_text(), (work() / "Documents").string());
    // Names this flash. The ids of its cross-fade layers are built from it, so it is kept from the
    // moment of the click.
    const std::uint64_t shown = w().chrome->flash.sequence;
    ASSERT_TRUE(laid_out("Path copied"));
    // The cross-fade takes 180 ms, so "Path copied" is now opaque.
    wait(180ms);
    expect_glyphs_at(palette().slot(4), 1, "Path copied");
    // The status text may have been dropped already or still be drawn almost clear; either counts
    // as faded out.
    EXPECT_TRUE(glyph_alphas(palette().slot(5)).empty() || glyph_alphas(palette().slot(5))[0] < 0.01f);
    // Two cross-fades: the status text's and the icon's.
    EXPECT_EQ(window().frame().find_all(ElementId("xfade-second", shown ^ kSecondLayer)).size(), 2u);

    // Taking off the 180 ms already spent puts the clock at 1300 ms after the click, when the
    // flash starts to leave. The status line is back at 1480 ms, and by 1560 ms the flash is over.
    wait(1300ms - 180ms);
    EXPECT_EQ(w().chrome->flash.state, window::kFlashLeaving);
    wait(180ms);
    expect_glyphs_at(palette().slot(5), 1, "the status line back");
    wait(80ms);
    EXPECT_EQ(w().chrome->flash.state, window::kFlashNone);
    EXPECT_TRUE(window().frame().find_all(ElementId("xfade-first", w().chrome->flash.sequence)).empty());

    // With a message showing only the icon changes.
    say("Moved to the Trash");
    click(ElementId("copy-path"));
    const std::vector<const uikit::FoundElement*> fades =
        window().frame().find_all(ElementId("xfade-second", w().chrome->flash.sequence ^ kSecondLayer));
    // The message keeps the bar's text, so a single cross-fade is left, and the position check
    // shows that it belongs to the button.
    ASSERT_EQ(fades.size(), 1u);
    const uikit::Bounds<float> button = bounds(ElementId("copy-path"));
    EXPECT_GE(fades[0]->bounds.origin.x, button.origin.x);
}

TEST_F(FooterTest, WithoutItsIconTheButtonReadsCopyPath) {
    ASSERT_TRUE(start());
    // act draws after the icons are cleared, so the frame checked below is already the one without
    // them.
    act([](QuillonWindow& win) { win.chrome->icons.clear(); });
    EXPECT_TRUE(laid_out("Copy path"));
    const uikit::FoundElement* button = find(ElementId("copy-path"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->role, uikit::Role::Button);
    EXPECT_EQ(button->accessible_name, "Copy path");
}

// ---- The status line.

FileEntry sized(std::string name, std::optional<std::uint64_t> size, EntryKind kind = EntryKind::file) {
    FileEntry entry{std::move(name), kind, false, std::nullopt, std::nullopt};
    // Without a size the whole metadata stays unset, which stands for an item whose metadata has
    // not been read. That is not the same as a known size of 0.
    if (size) entry.metadata = EntryMetadata{size, std::nullopt, std::nullopt, kind};
    return entry;
}

// The sum can be taken in two ways, by looking up the selected names or by walking the entries.
// Both must give the same answer, or the displayed size would depend on which one was picked.
TEST(SelectionSize, LookupAndWalkSumTheSameItems) {
    FolderModel model;
    // The batches and the finish carry the generation the scan was begun with.
    ASSERT_TRUE(model.begin_scan(1));
    for (FileEntry entry : {sized("a", 100), sized("b", 200), sized("c", std::nullopt),
                            sized("d", 4096, EntryKind::directory), sized("e", 7), sized("f", 0)})
        ASSERT_TRUE(model.apply_scan_batch(1, std::move(entry)));
    ASSERT_TRUE(model.finish_scan(1));
    // An item inside an opened folder lives in the outline's own map under its relative path, not
    // among the folder's entries.
    model.outline_entries.emplace("d/inner", sized("d/inner", 50));

    // counted tells whether any selected item had a size to add. It sets a true sum of 0 bytes, as
    // for an empty file, apart from having nothing to tell.
    struct Case {
        std::vector<std::string> selected;
        bool counted;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {{"a", "b"}, true, 300},
        {{"c"}, false, 0},              // metadata not read yet
        {{"d"}, false, 0},              // a folder
        {{"c", "d", "e"}, true, 7},     //
        {{"f"}, true, 0},               // an empty file counts
        {{"a", "d/inner"}, true, 150},  // an item of the outline
        {{}, false, 0},
    };
    for (const Case& c : cases) {
        // Each case begins with nothing selected, so names from the case before can't add to its
        // sum.
        model.clear_selection();
        model.select_names(c.selected);
        for (const auto& sum : {browse::sum_selection_by_lookup(model), browse::sum_selection_by_walk(model)}) {
            EXPECT_EQ(sum.counted, c.counted) << c.selected.size();
            EXPECT_EQ(sum.bytes, c.bytes) << c.selected.size();
            // A sum carries the revisions it was taken at, so whoever keeps it can tell when the
            // selection or the entries have moved on.
            EXPECT_EQ(sum.selection_revision, model.selection_revision());
            EXPECT_EQ(sum.entries_revision, model.entries_revision());
        }
    }
    // With 1 as the first argument, the choice tips between 16 and 17: at 17 the lookup is used,
    // at 16 the walk.
    EXPECT_TRUE(browse::sums_by_lookup(1, 17));
    EXPECT_FALSE(browse::sums_by_lookup(1, 16));
}

TEST_F(FooterTest, TheStatusLineCountsRowsAndSumsTheSelection) {
    const std::filesystem::path big = work() / "Big";
    std::filesystem::create_directories(big / "d1");
    std::filesystem::create_directories(big / "d2");
    // Three files of 1536 bytes make 4608 bytes, which is 4.5 KiB, a sum with a decimal to check.
    for (const char* name : {"a1", "a2", "a3"}) write_file(big / name, std::string(1536, 'x'));
    // Together with the three sized files and the two folders this makes 1229 + 3 + 2 = 1234
    // items, enough for a thousands separator. The two headings bring the rows to 1236.
    for (int i = 0; i < 1229; ++i) write_file(big / ("f" + std::to_string(10000 + i)), "");
    ASSERT_TRUE(start(big));
    // Folders and files come under two group headings, which are no items.
    ASSERT_TRUE(t.run_until([&] { return w().tab.shown_listing.rows->size() == 1236; }, std::chrono::seconds(30)));
    // The metadata of the three sized files, as the metadata phase hands it over.
    act([](QuillonWindow& win) {
        for (const char* name : {"a1", "a2", "a3"})
            win.tab.model.set_entry_metadata(win.tab.model.generation(), name,
                                             EntryMetadata{1536, std::nullopt, std::nullopt, EntryKind::file});
    });
    ASSERT_TRUE(w().tab.model.find_entry("a3")->metadata);

    const auto select = [&](std::vector<std::string> names) {
        act([&](QuillonWindow& win) {
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
        });
    };
    select({"a1", "a2", "a3"});
    EXPECT_EQ(status_line(), "1,234 items \u00B7 3 selected (4.5 KiB) \u00B7 Local");
    EXPECT_TRUE(laid_out("1,234 items \u00B7 3 selected (4.5 KiB) \u00B7 Local"));
    // A single folder has no size to tell, so the line leaves the selection out. With two folders
    // the count is worth telling and appears without a size.
    select({"d1"});
    EXPECT_EQ(status_line(), "1,234 items \u00B7 Local");
    select({"d1", "d2"});
    EXPECT_EQ(status_line(), "1,234 items \u00B7 2 selected \u00B7 Local");

    // The sum is taken again only when the model's revisions move.
    select({"a1"});
    ASSERT_TRUE(bar().selection_size);
    // Plants a wrong size in the kept sum. Seeing 2.0 KiB proves that it was reused; choosing a2
    // then moves the selection's revision, and the true 1536 bytes come back as 1.5 KiB.
    act([&](QuillonWindow&) { bar().selection_size->bytes = 2048; });
    EXPECT_EQ(status_line(), "1,234 items \u00B7 1 selected (2.0 KiB) \u00B7 Local");
    select({"a2"});
    EXPECT_EQ(status_line(), "1,234 items \u00B7 1 selected (1.5 KiB) \u00B7 Local");

    // The connected place is the parent of the folder shown, so a folder lying beneath a connected
    // one counts as connected storage.
    act([&](QuillonWindow& win) { win.places->storage.connected = {{"share", work()}}; });
    EXPECT_EQ(status_line(), "1,234 items \u00B7 1 selected (1.5 KiB) \u00B7 Connected storage");
}

TEST_F(FooterTest, ASearchTellsItsResultsAndHowOldItsIndexIs) {
    ASSERT_TRUE(start());
    struct Case {
        const char* what;
        settings::SearchScope scope;
        std::size_t hits;
        bool building;
        std::optional<std::chrono::seconds> index_age;  // none: no index loaded
        bool truncated;
        std::string line;
    };
    // The age is cut to whole minutes: 125 s gives 2 and 60,000 s gives 1000, without the
    // separator that counts get. Below one minute, or with an index dated after now, no age is
    // told. The place name appears only while there is no hit and the index is still being built.
    const std::vector<Case> cases = {
        {"no hit while the index is built", settings::SearchScope::subfolders, 0, true, std::nullopt, false,
         "Looking through Documents… · Local"},
        {"home while the index is built", settings::SearchScope::home, 0, true, std::nullopt, false,
         "Looking through Home… · Local"},
        {"hits while the index is built", settings::SearchScope::home, 2, true, std::nullopt, false,
         "2 results · Local"},
        {"a truncated index 125 s old", settings::SearchScope::home, 1234, false, 125s, true,
         "1,234 results · first 500,000 names · indexed 2 min ago · Local"},
        {"at 59 s no age", settings::SearchScope::home, 1234, false, 59s, true,
         "1,234 results · first 500,000 names · Local"},
        {"whole minutes, plain digits", settings::SearchScope::home, 3, false, 60'000s, false,
         "3 results · indexed 1000 min ago · Local"},
        {"subfolders never tell the age", settings::SearchScope::subfolders, 3, false, 600s, true,
         "3 results · first 500,000 names · Local"},
        {"one hit", settings::SearchScope::home, 1, false, 0s, false, "1 result · Local"},
        {"none", settings::SearchScope::home, 0, false, 0s, false, "0 results · Local"},
        {"an index built after now", settings::SearchScope::home, 3, false, -120s, false, "3 results · Local"},
    };
    for (const Case& c : cases) {
        act([&](QuillonWindow& win) {
            win.settings.search_scope = c.scope;
            win.tab.query = "a";
            win.tab.query_typed_in_list = false;
            scan::SearchState& search = win.tab.search;
            // The build, the hits and the index are set or cleared for each case, as all cases
            // share one window.
            search.pending_build.reset();
            if (c.building) search.pending_build = scan::PendingBuild{win.tab.folder, false};
            // The hits are default-made, since the line only needs their number.
            auto hits = std::make_shared<std::vector<::quillon::search::SearchHit>>(c.hits);
            search.hits = std::move(hits);
            search.walk_index.reset();
            if (c.index_age) {
                auto index = std::make_shared<::quillon::search::WalkIndex>();
                index->root = win.tab.folder;
                // Reckoned back from the fake clock, so the age is exact. The case of -120 s puts
                // the index two minutes into the future.
                index->built_at = t.app().now() - *c.index_age;
                index->truncated = c.truncated;
                // The members of a braced list are evaluated from left to right, so built_at is
                // read before the pointer is moved away.
                search.walk_index = scan::TreeIndex{win.tab.folder, false, index->built_at, std::move(index)};
            }
        });
        EXPECT_EQ(status_line(), c.line) << c.what;
    }
    // The line of the last case. Its three hits and its index stay in the window, and the loop
    // below builds on them.
    EXPECT_TRUE(laid_out("3 results \u00B7 Local")) << "the bar draws the line";

    // Folders the index could not read are told beside the results.
    for (const auto& [unreadable, line] : std::vector<std::pair<std::uint64_t, std::string>>{
             {1, "3 results \u00B7 1 folder could not be read \u00B7 Local"},
             {1200, "3 results \u00B7 1,200 folders could not be read \u00B7 Local"}}) {
        act([&](QuillonWindow& win) {
            // Works on a copy and then swaps the pointer, because the index is shared and others
            // may hold the old one.
            auto index = std::make_shared<::quillon::search::WalkIndex>(*win.tab.search.walk_index->index);
            index->unreadable = unreadable;
            win.tab.search.walk_index->index = std::move(index);
        });
        EXPECT_EQ(status_line(), line);
    }

    // Typed into the list, the same query filters the folder: the folder's line.
    act([](QuillonWindow& win) { win.tab.query_typed_in_list = true; });
    // The hits and the index of the search are still there but no longer count: of the folder's
    // items only a.txt matches the query "a".
    EXPECT_EQ(status_line(), "1 item \u00B7 Local");
}

}  // namespace
}  // namespace quillon::app::testing
