/*
 * Draws the guided tour over the main window: a dimmed backdrop with a hole round the region a
 * stop points at and a card near it, or a narrow strip while the shortcut map is open. render_tour
 * reads the window and its tour guide into one CardView, fills in the texts, and hands the view to
 * the functions that build the parts. The texts must come first, because the card's place depends
 * on a height estimated from the body. Buttons never change the card themselves: they call the
 * guide or a setting on the window and ask for a redraw, and the next frame shows the result. Line
 * counting, the hole and the card's place are plain calculations that need no window.
 */
#include "app/ui/overlays/tour_card.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "app/settings/animation.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/surfaces.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::overlays {

using app::window::QuillonWindow;
using uikit::Bounds;
using uikit::Box;
using uikit::px;
using uikit::Rgba;
using uikit::Size;
using uikit::Text;

namespace {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Pixels added on each side of a region, so the ring does not touch what it surrounds.
constexpr float kHoleGrowth = 6;
// An assumed line length for the height estimate only. The text itself is wrapped by the layout,
// at whatever width its characters have.
constexpr std::size_t kCharactersPerLine = 40;
// One loop holds both strokes, each in its own half of 2.2 s.
constexpr double kSwipeLoopSeconds = 4.4;
constexpr float kSwipeBoxHeight = 76;

// The placeholders a stop's body may hold, each with the action whose first key fills it.
struct BodyKey {
    // The name without its braces; the braces are added when the body is searched.
    std::string_view placeholder;
    std::string_view action;
};
// Only the placeholders listed here are looked for, so a text that uses a new one needs a row here
// too.
constexpr BodyKey kBodyKeys[] = {
    {"back", "go_back"},
    {"forward", "go_forward"},
    {"new_tab", "new_tab"},
    {"split", "toggle_split"},
    {"terminal", "toggle_terminal"},
    {"add_copy_list", "add_to_copy_list"},
    {"shortcut_map", "shortcut_map"},
    {"bigger", "icon_larger"},
    {"toggle_ai", "toggle_ai"},
};

// Everything one frame of the card shows, read from the window.
struct CardView {
    // A reference into the guide's own state. The view is therefore built, used and dropped within
    // one render_tour call, and must not be kept in a listener, which runs later.
    const settings::tour::TourState& tour;
    const settings::tour::TourStep& stop;
    const settings::ThemePalette palette;
    std::size_t index = 0;
    // Stays false during an offer, even if the map is open, so an offer is drawn as a card and not
    // as a strip.
    bool map_open = false;
    // Read from the setting and not from the stop, so it is also true if the assistant was
    // switched on elsewhere.
    bool assistant_on = false;
    bool animations = true;
    // Multiplies both the card's opacity and the backdrop's alpha, so the two fade in together.
    double appear = 1;
    double seconds = 0;  // since the stop was entered
    // title and body are empty at first: the functions that choose them need the rest of the view.
    std::string title;
    std::string body;
};

// Both conditions count, because a stop can be about the assistant without waiting for it to be
// switched on. Such a stop gets neither the on and off texts nor the button.
bool is_assistant_stop(const settings::tour::TourStep& stop) {
    return stop.assistant && stop.awaited == settings::tour::TourAction::assistant_on;
}

std::string tour_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "tour", key);
}

// The body's key placeholders, each filled with the first key its action has now.
std::string fill_body_keys(const QuillonWindow& w, const std::string& body) {
    std::vector<settings::KeyPlaceholder> keys;
    for (const BodyKey& key : kBodyKeys) {
        // Keys are looked up only for placeholders that the body holds, so most rows end here.
        if (body.find("{" + std::string(key.placeholder) + "}") == std::string::npos) continue;
        // The default table only tells which command the action runs. Its keys then come from the
        // window's bindings, so a changed key shows: with new_tab on alt-n the text says Alt+N. A
        // command without a key is passed on as empty, and the text then keeps just its lead.
        const settings::CommandRow* row = settings::find_default_binding(key.action);
        keys.push_back({key.placeholder,
                        row ? settings::first_key(settings::keys_for_command(w.bindings, row->runs())) : std::nullopt});
    }
    return keys.empty() ? body : settings::fill_key_placeholders(body, keys);
}

std::string card_title(const QuillonWindow& w, const CardView& v) {
    // The offer is tested first, because an offered tour already has a current stop, whose title
    // would otherwise be shown.
    if (v.tour.offer) return tour_text(w, v.tour.assistant_only ? "ai_offer_title" : "offer_title");
    return tour_text(w, v.stop.title_key);
}

std::string card_body(const QuillonWindow& w, const CardView& v) {
    // The order of the cases matters: an offer hides the stop behind it, and the two stops with
    // texts for two states come before the plain body. Keys are filled in at the end for whichever
    // text was chosen, since the closed-map text and the assistant's on text name keys as well.
    std::string body;
    if (v.tour.offer)
        body = settings::fill_placeholder(tour_text(w, v.tour.assistant_only ? "ai_offer_body" : "offer_body"),
                                          "{total}", std::to_string(v.tour.stops.size()));
    else if (v.stop.awaited == settings::tour::TourAction::map_search && !v.map_open)
        body = tour_text(w, "map_search_closed_body");
    else if (is_assistant_stop(v.stop))
        body = tour_text(w, v.assistant_on ? "ai_body_on" : "ai_body_off");
    else
        body = tour_text(w, v.stop.body_key);
    return fill_body_keys(w, body);
}

float estimated_height(const CardView& v) {
    // The place has to be chosen before the layout knows the real height. A two-line body gives
    // 120 + 40 = 160, and the swipe stop adds 108: 76 for the box, 24 for its label and 8 for the
    // gap. An estimate that is a little off can change the side chosen or the centring, but not
    // the card's own height, which the layout sets.
    float height = 120 + 20 * static_cast<float>(tour_body_lines(v.body));
    if (!v.tour.offer && !v.map_open) {
        if (v.stop.swipe_demo) height += 108;
        if (is_assistant_stop(v.stop)) height += 44;
    }
    return height;
}

Text styled(std::string text, float size, float line, float weight, Rgba colour) {
    Text out(std::move(text));
    out.text_size(px(size)).line_height(px(line)).font_weight(weight).text_color(colour);
    return out;
}

// A text block that screen readers and lookups know by its words.
Box text_block(std::string_view id, std::string text, float size, float line, float weight, Rgba colour) {
    Box block;
    // The order of the calls matters: accessible_name reads the text before child moves it away.
    block.id(uikit::ElementId(id))
        .role(uikit::Role::Text)
        .accessible_name(text)
        .child(styled(std::move(text), size, line, weight, colour));
    return block;
}

Box title_block(const CardView& v) {
    return text_block("tour-title", v.title, 11, 14, 500, v.palette.text);
}
Box body_block(const CardView& v) {
    return text_block("tour-body", v.body, 13, 18, 400, v.palette.text_muted);
}
std::optional<Box> count_block(const QuillonWindow& w, const CardView& v) {
    if (v.tour.offer) return std::nullopt;
    // The index counts from 0 and the card from 1, so index 2 of 13 stops reads 3 of 13.
    std::string count = settings::fill_placeholder(tour_text(w, "count"), "{n}", std::to_string(v.index + 1));
    count = settings::fill_placeholder(count, "{total}", std::to_string(v.tour.stops.size()));
    Box block = text_block("tour-count", std::move(count), 12, 16, 400, v.palette.text_muted);
    // The count keeps its width, and a long title gives way instead.
    block.shrink_0();
    return block;
}
std::optional<Box> done_mark(const CardView& v) {
    // Shown from the moment the awaited action happens until the guide moves on, so it is the
    // user's sign that the action counted.
    if (!v.tour.step_done) return std::nullopt;
    return text_block("tour-done", "\u2713", 13, 18, 500, v.palette.accent_solid);
}

// Runs `body` on the window while its tour runs, then redraws it.
template <typename Body>
uikit::Listener<uikit::ClickEvent> on_window(const uikit::WeakHandle<QuillonWindow>& window, Body body) {
    // The listener holds a weak handle, so a frame's buttons do not keep a closed window alive.
    // The body is copied in, because the click comes long after this function has returned.
    return [window, body](const uikit::ClickEvent&, uikit::EventCx& ecx) mutable {
        auto strong = window.upgrade();
        if (!strong) return;
        // The click ends here, so nothing behind the button acts on it too.
        ecx.stop_propagation();
        ecx.app().update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
            // The click may come from a frame drawn before the tour ended, for example the second
            // of two quick clicks on Done. The bodies use the guide without testing it, so they
            // rely on this check.
            if (!w.tour->guide || !w.tour->guide->running()) return;
            body(w, cx);
            (void)w.take_redraw();
            cx.notify();
        });
    };
}

// Not Now and Skip Tour are the same action; only the label depends on whether the tour is still
// an offer.
Box skip_button(const QuillonWindow& w, const CardView& v, const uikit::WeakHandle<QuillonWindow>& window) {
    Box button = tour_button(v.palette, "tour-skip", tour_text(w, v.tour.offer ? "not_now" : "skip"), false);
    button.on_click(on_window(window, [](QuillonWindow& win, WindowCx&) { win.tour->guide->end(true); }));
    return button;
}

Box next_button(const QuillonWindow& w, const CardView& v, const uikit::WeakHandle<QuillonWindow>& window) {
    // Only the label is chosen here. The click is next() in all three cases, and the guide decides
    // whether that accepts the offer, moves on or finishes. With 13 stops, index 12 gives 13 >= 13
    // and so Done.
    const bool last = v.index + 1 >= v.tour.stops.size();
    const std::string_view label = v.tour.offer ? "start" : last ? "done" : "next";
    Box button = tour_button(v.palette, "tour-next", tour_text(w, label), true);
    button.on_click(on_window(window, [](QuillonWindow& win, WindowCx&) { win.tour->guide->next(); }));
    return button;
}

std::optional<Box> back_button(const QuillonWindow& w, const CardView& v,
                               const uikit::WeakHandle<QuillonWindow>& window) {
    // There is nothing to go back to during an offer or at the first stop.
    if (v.tour.offer || v.index == 0 || v.map_open) return std::nullopt;
    Box button = tour_button(v.palette, "tour-back-button", tour_text(w, "back"), false);
    button.on_click(on_window(window, [](QuillonWindow& win, WindowCx&) { win.tour->guide->back(); }));
    return button;
}

// On the assistant's stop: the on line, the button that switches it on, or nothing.
std::optional<Box> assistant_line(const QuillonWindow& w, const CardView& v,
                                  const uikit::WeakHandle<QuillonWindow>& window) {
    if (!is_assistant_stop(v.stop) || v.tour.offer || v.map_open) return std::nullopt;
    // The setting is tested before step_done, so the line that says it is on stays while the
    // finished stop waits to move on.
    if (v.assistant_on) return text_block("tour-ai-on", tour_text(w, "ai_is_on"), 13, 18, 400, v.palette.accent_solid);
    if (v.tour.step_done) return std::nullopt;
    Box button = tour_button(v.palette, "tour-enable-ai", tour_text(w, "ai_turn_on"), true);
    button.on_click(on_window(window, [](QuillonWindow& win, WindowCx& cx) {
        // A second click from the same frame finds the setting already on and does nothing.
        if (!win.settings.ai_enabled) app::window::set_ai_enabled(win, true, cx);
    }));
    Box row;
    row.flex_row().child(std::move(button));
    return row;
}

// Where the gesture's dots stand (-1 to +1), how much they show, and the half's label.
struct SwipeFrame {
    float position = 0;
    // The side where the stroke began. The trail is drawn from here to position.
    float start = 0;
    // From 0 to 1, for the dots and the trail alike; at 0 the dots cannot be seen and no trail is
    // added.
    float fade = 0;
    std::string_view label;
};

SwipeFrame swipe_frame(double seconds, bool animations) {
    // Without animations the dots stand in the middle, fully visible, and the label names the
    // gesture and no direction.
    if (!animations) return {0, 0, 1, "swipe_still"};
    // The share of the loop that has passed, from 0 up to but not including 1. Negative time is
    // taken as 0, because fmod would keep its sign and give a share below 0.
    const double f = std::fmod(std::max(seconds, 0.0), kSwipeLoopSeconds) / kSwipeLoopSeconds;
    const bool first = f < 0.5;
    // Back runs from 0.04 to 0.38 of the loop and forward from 0.54 to 0.88, which leaves a pause
    // after each.
    const double stroke_start = first ? 0.04 : 0.54;
    const float start = first ? -1.0f : 1.0f;
    const float travel = first ? 2.0f : -2.0f;
    // What a pause shows: the dots are at the start of this half's stroke but invisible, under the
    // label of that half. The jump from one side to the other therefore cannot be seen.
    SwipeFrame frame{start, start, 0, first ? "swipe_back" : "swipe_forward"};
    if (f < stroke_start || f > stroke_start + 0.34) return frame;
    const double u = (f - stroke_start) / 0.34;
    // Slow at both ends and fast in the middle. At u = 0.25 it gives 4 / 64 = 0.0625, so a back
    // stroke has only come from -1 to -0.875; at u = 0.5 it gives 0.5, the middle.
    const double eased = u < 0.5 ? 4 * u * u * u : 1 - std::pow(2 - 2 * u, 3) / 2;
    frame.position = start + travel * static_cast<float>(eased);
    // Fades in over the first 14% of the stroke and out over the last 18%. At u = 0.07 and at u =
    // 0.91 the fade is one half; in between both ratios pass 1 and the clamp holds it there.
    frame.fade = static_cast<float>(std::clamp(std::min(u / 0.14, (1 - u) / 0.18), 0.0, 1.0));
    return frame;
}

// The gesture shown on the swipe stop: two dots sliding back, then forward, with a trail.
Box swipe_demo(const QuillonWindow& w, const CardView& v) {
    const SwipeFrame frame = swipe_frame(v.seconds, v.animations);
    // The centre of the pair of dots, from 36 at the far left over 143 to 250 at the far right.
    const float x = 143 + 107 * frame.position;
    Box stage;
    stage.id("tour-swipe-demo")
        .relative()
        .w(uikit::frac(1))
        .h(px(kSwipeBoxHeight))
        .rounded(8)
        .bg(v.palette.background)
        .border(1)
        .border_color(v.palette.border)
        .overflow_hidden();
    // With animations off the fade is 1, so it is the first test that keeps the trail away from
    // the still picture.
    if (v.animations && frame.fade > 0) {
        // The trail joins the stroke's start to the dots. Halfway through the back stroke it runs
        // from 36 to 143. Forward strokes start on the right, so the smaller end and the absolute
        // length are used below.
        const float from = 143 + 107 * frame.start;
        Box trail;
        trail.id("tour-swipe-trail")
            .absolute()
            .left(px(std::min(from, x)))
            .top(px(35))
            .w(px(std::abs(x - from)))
            .h(px(4))
            .rounded(2)
            .bg(v.palette.accent_solid)
            .opacity(0.28f * frame.fade);
        stage.child(std::move(trail));
    }
    Box dots;
    // Two 18 px dots and a gap of 8 are 44 px wide, so 22 less than x centres them on it. Their
    // middle is at 28 + 9 = 37, the same height as the trail's, 35 + 2.
    dots.id("tour-swipe-dots").absolute().left(px(x - 22)).top(px(28)).flex_row().gap(px(8)).opacity(frame.fade);
    for (int i = 0; i < 2; ++i) dots.child(Box().w(px(18)).h(px(18)).rounded(9).bg(v.palette.accent_solid));
    stage.child(std::move(dots));

    Box label;
    label.id("tour-swipe-label")
        .flex_row()
        .justify_center()
        .items_center()
        .h(px(24))
        .role(uikit::Role::Text)
        .accessible_name(std::string(tour_text(w, frame.label)))
        .child(styled(tour_text(w, frame.label), 13, 18, 400, v.palette.accent_solid));
    Box demo;
    demo.flex_col().child(std::move(stage)).child(std::move(label));
    return demo;
}

// What the card and the strip share. The opacity fades everything inside as well, and occlude
// keeps a press on an empty part of the card from reaching the window, even at stops whose
// backdrop lets presses through.
Box card_frame(const CardView& v) {
    Box frame;
    frame.absolute()
        .rounded(8)
        .bg(v.palette.surface)
        .border(1)
        .border_color(v.palette.border)
        .shadow(components::large_shadow())
        .opacity(static_cast<float>(v.appear))
        .font_family("Inter")
        .occlude();
    return frame;
}

Box card(const QuillonWindow& w, const CardView& v, TourCardPlace place,
         const uikit::WeakHandle<QuillonWindow>& window) {
    Box header_start;
    // May shrink below the width of its text, so a long title does not push the count out of the
    // card.
    header_start.flex_row().items_center().gap(px(6)).min_w(px(0)).child(title_block(v));
    if (auto mark = done_mark(v)) header_start.child(std::move(*mark));
    Box header;
    header.flex_row().items_center().justify_between().gap(px(8)).child(std::move(header_start));
    if (auto count = count_block(w, v)) header.child(std::move(*count));

    Box buttons_end;
    buttons_end.flex_row().items_center().gap(px(8));
    if (auto back = back_button(w, v, window)) buttons_end.child(std::move(*back));
    buttons_end.child(next_button(w, v, window));
    Box buttons;
    buttons.flex_row()
        .items_center()
        .justify_between()
        .pt(px(4))
        .child(skip_button(w, v, window))
        .child(std::move(buttons_end));

    Box out = card_frame(v);
    out.id("tour-card").w(px(kTourCardWidth)).p(px(16)).flex_col().gap(px(8)).left(px(place.left));
    // place_tour_card sets one of the two edges, never both. The other edge is left to the real
    // height, so a card held at its bottom grows upwards.
    if (place.top) out.top(px(*place.top));
    if (place.bottom) out.bottom(px(*place.bottom));
    out.child(std::move(header)).child(body_block(v));
    // An offer asks only, so the demo of the stop behind it is left out.
    if (v.stop.swipe_demo && !v.tour.offer) out.child(swipe_demo(w, v));
    if (auto line = assistant_line(w, v, window)) out.child(std::move(*line));
    out.child(std::move(buttons));
    return out;
}

// The top strip that stands for the card while the shortcut map is open.
Box strip(const QuillonWindow& w, const CardView& v, Size<float> viewport,
          const uikit::WeakHandle<QuillonWindow>& window) {
    // The window's width less 24, but between 280 and 700: 1100 gives 700, and 500 gives 476.
    // Below 304 the lower limit wins and the strip no longer keeps its margin on the right.
    const float width = std::min(std::max(viewport.width - 24, 280.0f), 700.0f);
    Box heading;
    heading.flex_row().items_center().gap(px(8)).child(title_block(v));
    if (auto count = count_block(w, v)) heading.child(std::move(*count));
    if (auto mark = done_mark(v)) heading.child(std::move(*mark));
    Box texts;
    // The texts take the width that the buttons leave, and may wrap instead of pushing them out.
    texts.flex_col().flex_1().min_w(px(0)).child(std::move(heading)).child(body_block(v));

    Box out = card_frame(v);
    out.id("tour-strip")
        .w(px(width))
        .left(px(std::max((viewport.width - width) / 2, kTourCardMargin)))
        .top(px(2))
        .padding_x(px(12))
        .padding_y(px(4))
        .flex_row()
        .items_center()
        .gap(px(12))
        .child(std::move(texts))
        .child(skip_button(w, v, window))
        .child(next_button(w, v, window));
    return out;
}

// How the dimmed parts treat the pointer at this stop: the copy-list stops let clicks
// reach the files and the copy list; the swipe stop lets the touchpad's scrolling reach
// the list but keeps presses and clicks; every other stop and every offer blocks it all.
enum class BackdropPointer { passes, wheel_only, blocked };

BackdropPointer backdrop_pointer(const CardView& v) {
    // Tested first, so an offer blocks the window whatever the stop behind it allows.
    if (v.tour.offer) return BackdropPointer::blocked;
    if (v.stop.copy_list) return BackdropPointer::passes;
    if (v.stop.swipe_demo) return BackdropPointer::wheel_only;
    return BackdropPointer::blocked;
}

Box backdrop_part(std::string_view id, Bounds<float> area, float alpha, BackdropPointer pointer) {
    Box part;
    part.id(uikit::ElementId(id))
        .absolute()
        .left(px(area.origin.x))
        .top(px(area.origin.y))
        .w(px(area.size.width))
        .h(px(area.size.height))
        .bg(Rgba{0, 0, 0, alpha});
    switch (pointer) {
        case BackdropPointer::passes:
            // The part is then only paint, and the pointer acts on whatever lies under it.
            break;
        case BackdropPointer::blocked:
            part.occlude();
            break;
        case BackdropPointer::wheel_only:
            // Presses, clicks and hover end here, even for listeners that run on the way
            // down; only the wheel reaches the list behind.
            part.occlude_all_but_wheel();
            break;
    }
    return part;
}

std::optional<Bounds<float>> stop_hole(const QuillonWindow& w, const CardView& v, Size<float> viewport) {
    if (v.tour.offer || v.map_open || !v.stop.anchor) return std::nullopt;
    // The window's record of where its regions were painted. A region that is not on screen, such
    // as the copy-list pill with an empty list, has no entry; the stop then gets a full backdrop
    // and a centred card.
    const auto anchor = w.tour->anchors.find(*v.stop.anchor);
    if (anchor == w.tour->anchors.end()) return std::nullopt;
    return tour_hole(anchor->second, viewport);
}

void add_backdrop(Box& overlay, std::optional<Bounds<float>> hole, Size<float> viewport, const CardView& v) {
    const float alpha = std::clamp(kTourDimAlpha * static_cast<float>(v.appear), 0.0f, 1.0f);
    const BackdropPointer pointer = backdrop_pointer(v);
    // One part covers the whole window, under an id of its own.
    if (!hole) {
        overlay.child(backdrop_part("tour-backdrop", {{0, 0}, viewport}, alpha, pointer));
        return;
    }
    const float left = hole->origin.x;
    const float top = hole->origin.y;
    const float right = left + hole->size.width;
    const float bottom = top + hole->size.height;
    // The upper and lower parts span the window, and the side parts are only as high as the hole,
    // so none overlap; where two met, the dimming would be darker. For a hole at (94, 94) of 62 by
    // 32 in a window of 800 by 600, they are 94 high above, 474 below, 94 wide on the left and 644
    // on the right.
    overlay.child(backdrop_part("tour-backdrop-above", {{0, 0}, {viewport.width, top}}, alpha, pointer))
        .child(backdrop_part("tour-backdrop-below", {{0, bottom}, {viewport.width, viewport.height - bottom}}, alpha,
                             pointer))
        .child(backdrop_part("tour-backdrop-left", {{0, top}, {left, hole->size.height}}, alpha, pointer))
        .child(backdrop_part("tour-backdrop-right", {{right, top}, {viewport.width - right, hole->size.height}}, alpha,
                             pointer));
    // The ring does not occlude, so the region inside it can still be clicked at every stop, as
    // the user must use it to go on.
    Box ring;
    ring.id("tour-ring")
        .absolute()
        .left(px(left))
        .top(px(top))
        .w(px(hole->size.width))
        .h(px(hole->size.height))
        .border(2)
        .border_color(v.palette.accent_solid);
    overlay.child(std::move(ring));
}

}  // namespace

std::size_t tour_body_lines(std::string_view body) {
    std::size_t total = 0;
    std::size_t characters = 0;
    auto end_line = [&] {
        // Rounds up, so 41 characters take 2 lines and 81 take 3. The lower limit of 1 counts an
        // empty line, which rounding alone would make 0.
        total += std::max<std::size_t>(1, (characters + kCharactersPerLine - 1) / kCharactersPerLine);
        characters = 0;
    };
    for (const char c : body) {
        if (c == '\n')
            end_line();
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)  // the first byte of a scalar value
            ++characters;
    }
    // The last line has no line break after it and is counted here. An empty body therefore gives
    // 1.
    end_line();
    return total;
}

std::optional<Bounds<float>> tour_hole(Bounds<float> anchor, Size<float> viewport) {
    const float right = anchor.origin.x + anchor.size.width;
    const float bottom = anchor.origin.y + anchor.size.height;
    if (anchor.size.width <= 0 || anchor.size.height <= 0) return std::nullopt;
    // These tests use the region before it grows. One that starts at 803 in a window 800 px wide
    // would otherwise leave a 3 px strip of hole at the edge.
    if (anchor.origin.x >= viewport.width || anchor.origin.y >= viewport.height) return std::nullopt;
    if (right <= 0 || bottom <= 0) return std::nullopt;
    // Each edge grows by 6 and is then held inside the window, so add_backdrop never gets a part
    // with a negative size. A region at (100, 100) of 50 by 20 becomes (94, 94) of 62 by 32.
    const float left = std::max(anchor.origin.x - kHoleGrowth, 0.0f);
    const float top = std::max(anchor.origin.y - kHoleGrowth, 0.0f);
    const float hole_right = std::min(right + kHoleGrowth, viewport.width);
    const float hole_bottom = std::min(bottom + kHoleGrowth, viewport.height);
    return Bounds<float>{{left, top}, {hole_right - left, hole_bottom - top}};
}

TourCardPlace place_tour_card(std::optional<Bounds<float>> hole, Size<float> viewport, float height) {
    const float m = kTourCardMargin;
    TourCardPlace place;
    if (!hole) {
        // The margin is the lower limit, so in a window smaller than the card its top left corner
        // stays in view.
        place.left = std::max((viewport.width - kTourCardWidth) / 2, m);
        place.top = std::max((viewport.height - height) / 2, m);
        return place;
    }
    const float centre = hole->origin.x + hole->size.width / 2;
    // Centred on the hole, then held inside the margins. The inner max keeps the upper limit from
    // falling below the lower one, which std::clamp does not allow: at a width of 300 it would be
    // -32.
    place.left = std::clamp(centre - kTourCardWidth / 2, m, std::max(viewport.width - kTourCardWidth - m, m));
    const float top = hole->origin.y;
    const float bottom = top + hole->size.height;
    // Below is preferred, then above, then the window's bottom, where the card may cover part of
    // the region. Each side must hold the card, a gap to the hole and a margin to the window's
    // edge. bottom is measured up from the window's lower edge: for a hole that starts at 500 of
    // 600 px it is 112.
    if (bottom + m + height + m <= viewport.height)
        place.top = bottom + m;
    else if (top - m - height >= m)
        place.bottom = std::max(viewport.height - top + m, m);
    else
        place.bottom = m;
    return place;
}

Box tour_button(const settings::ThemePalette& palette, std::string_view id, std::string label, bool primary) {
    Box button;
    button.id(uikit::ElementId(id))
        .flex_row()
        .items_center()
        .justify_center()
        .h(px(28))
        .padding_x(px(12))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .role(uikit::Role::Button)
        .accessible_name(label)
        .text_size(px(13))
        .line_height(px(18))
        .font_weight(500);
    if (primary) {
        button.bg(palette.accent_solid).text_color(palette.background).hover([](uikit::StylePatch& p) {
            p.opacity(0.9f);
        });
    } else {
        // Copied for the hover function, which runs after this call, when the palette behind the
        // reference may be gone.
        const Rgba hover = palette.surface_raised;
        button.border(1).border_color(palette.border).text_color(palette.text).hover([hover](uikit::StylePatch& p) {
            p.bg(hover);
        });
    }
    // The label is moved only here, after accessible_name above has read it.
    button.child(Text(std::move(label)).whitespace_nowrap());
    return button;
}

uikit::Element render_tour(const QuillonWindow& w, Size<float> viewport, uikit::TimePoint now,
                           uikit::WeakHandle<QuillonWindow> window) {
    // This must come before the state is read, because the next line dereferences it. An empty
    // element draws nothing.
    if (!w.tour->guide || !w.tour->guide->running()) return {};
    const settings::tour::TourState& tour = *w.tour->guide->state();
    // Without stops there is no current one to show. An offer can also be told to wait by the
    // window's host, and then stays hidden while the tour counts as running.
    if (tour.stops.empty() || (tour.offer && app::window::hosts::tour_offer_waits(w))) return {};
    // The values are matched to the fields by position, so they must keep the order in which
    // CardView declares them.
    CardView v{tour,
               tour.current(),
               settings::theme_palette(w.theme),
               tour.current_index(),
               !tour.offer && w.modal->kind() == app::window::ModalKind::ShortcutMap,
               w.settings.ai_enabled,
               !app::settings::animations_off.load(),
               w.tour->guide->appear(),
               std::chrono::duration<double>(now - tour.step_started).count(),
               {},
               {}};
    // The view is complete but for its texts, which are chosen from it. The body has to be final
    // before its lines are counted for the card's height.
    v.title = settings::fill_product_name(card_title(w, v));
    v.body = settings::fill_product_name(card_body(w, v));

    Box overlay;
    overlay.id("tour-overlay").relative().size_full();
    // Returns before the backdrop is added, so the shortcut map is neither dimmed nor blocked and
    // can be typed in.
    if (v.map_open) {
        overlay.child(strip(w, v, viewport, window));
        return overlay;
    }
    // The same hole serves the backdrop and the card's place, so the card keeps its gap to the
    // ring that is drawn.
    const std::optional<Bounds<float>> hole = stop_hole(w, v, viewport);
    // Added before the card, so the card and its buttons lie on top of the dimming.
    add_backdrop(overlay, hole, viewport, v);
    overlay.child(card(w, v, place_tour_card(hole, viewport, estimated_height(v)), window));
    return overlay;
}

}  // namespace quillon::app::ui::overlays
