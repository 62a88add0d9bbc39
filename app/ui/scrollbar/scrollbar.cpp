/*
 * Lays a rail over the right side of a list and places a fading label beside its thumb. The label
 * is worked out afresh on each frame from the rail's state and the caller's text, while the record
 * passed in carries what must outlive a frame: whether the label was shown, when that changed, its
 * last text and its timer. A running fade asks for its own next frame; the timer covers the wait
 * in which nothing else redraws.
 */
#include "app/ui/scrollbar/scrollbar.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/scan/tab.h"
#include "app/settings/theme.h"
#include "uikit/anim/animation.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::scrollbar {

namespace {

constexpr uikit::Duration kFadeIn = std::chrono::milliseconds(90);
constexpr uikit::Duration kFadeOut = std::chrono::milliseconds(240);
// The timer wakes this long after the label's time is up, so that its frame sees it over.
constexpr uikit::Duration kTimerMargin = std::chrono::milliseconds(10);

constexpr float kLabelHeight = 26;
constexpr float kLabelFromRight = 20;

}  // namespace

std::string files_rail_id(std::uint64_t tab_id) {
    return fmt::format("rail-files-{}", tab_id);
}

std::string results_rail_id(std::uint64_t tab_id) {
    return fmt::format("rail-results-{}", tab_id);
}

// The outer box is relative so that the absolute strip is placed against it, from top to bottom.
// The minimum height of 0 lets the column shrink below its content, as in flexbox. The state
// parameter is not called `rail`, since that would hide the function called below.
uikit::Element scroll_area_with_rail(uikit::Element list, uikit::Window& window, std::string_view id,
                                     const uikit::ScrollTarget& target, const uikit::ScrollbarRail& rail_state,
                                     const settings::ThemePalette& palette, float right) {
    uikit::Box area;
    area.relative()
        .flex_col()
        .flex_1()
        .min_h(uikit::px(0))
        .child(std::move(list))
        .child(uikit::Box()
                   .absolute()
                   .top(uikit::px(0))
                   .bottom(uikit::px(0))
                   .right(uikit::px(right))
                   .w(uikit::px(uikit::scrollbar::rail_width))
                   .child(rail(window, id, target, rail_state, palette)));
    return area;
}

uikit::Element rail(uikit::Window& window, std::string_view id, const uikit::ScrollTarget& target,
                    const uikit::ScrollbarRail& rail, const settings::ThemePalette& palette) {
    return uikit::scrollbar_rail(window, uikit::ElementId(std::string(id)), target, rail, palette.text_muted);
}

bool position_label_wanted(const uikit::ScrollbarRail::State& rail, uikit::TimePoint now) {
    if (rail.drag) return true;
    // Both limits are strict: 200 ms after a scroll at speed 3.5 the label is wanted, at 250 ms or
    // at a speed of exactly 3 it is not.
    return rail.velocity > kFastScroll && rail.last_scroll && now - *rail.last_scroll < kLabelAfterScroll;
}

std::optional<std::size_t> top_row(float offset, float row_height, std::size_t row_count) {
    // Must come first: `row_count - 1` would wrap around at zero.
    if (row_count == 0) return std::nullopt;
    const float index = std::max(offset, 0.0f) / std::max(row_height, 1.0f);
    // The negated test also sends a NaN to the last row instead of to the cast. With 10 rows of 30
    // px, offset 95 gives 3.17 and so row 3; offset 400 gives 13.3 and so row 9.
    if (!(index < static_cast<float>(row_count - 1))) return row_count - 1;
    return static_cast<std::size_t>(index);
}

uikit::Element position_label(uikit::Window& window, std::string_view rail_id, const uikit::ScrollTarget& target,
                              const uikit::ScrollbarRail& rail, scan::PositionLabel& label,
                              std::optional<std::string> text, bool dark) {
    const uikit::TimePoint now = window.app().now();
    const bool show = text.has_value();
    // Only a change restarts the fade; stamping the time on every frame would hold it at its
    // start.
    if (show != label.shown) {
        label.shown = show;
        label.changed_at = now;
    }
    // Without a new text the old one stays, and the fade-out goes on drawing it.
    if (text) label.text = std::move(*text);

    // A label shown for a fast scroll goes once its time is up; nothing else may redraw.
    const uikit::ScrollbarRail::State& state = rail.state();
    if (show && !state.drag && state.last_scroll) {
        // One wait at a time: a newer scroll leaves a pending timer alone. If that timer then
        // wakes too early, the frame it requests finds it ready and starts another for the time
        // left.
        if (!label.timer.is_valid() || label.timer.is_ready()) {
            const uikit::WindowId window_id = window.id();
            // A scroll 100 ms ago leaves 250 - 100 + 10 = 160 ms.
            const uikit::Duration left = *state.last_scroll + kLabelAfterScroll - now + kTimerMargin;
            label.timer = window.app().spawn([window_id, left](uikit::AsyncCtx async) -> uikit::Task<void> {
                co_await async.timer(left);
                // The window is looked up by its id after the wait, as it may have closed
                // meanwhile.
                if (uikit::Window* w = async.app().window(window_id)) w->request_frame();
            });
        }
    } else {
        label.timer = uikit::Task<void>();
    }

    float opacity = 1;
    if (label.changed_at) {
        const uikit::Duration length = show ? kFadeIn : kFadeOut;
        const float t = std::clamp(
            std::chrono::duration<float>(now - *label.changed_at) / std::chrono::duration<float>(length), 0.0f, 1.0f);
        if (t < 1) window.request_frame();
        // Halfway through, t is 0.5 and the eased value about 0.97, so a label fading in is nearly
        // opaque and one fading out nearly gone.
        const float eased = uikit::ease_out_quint(t);
        opacity = show ? eased : 1 - eased;
        if (!show && t >= 1) return {};
    }
    // A record that has never shown a label has no text and ends here. This exit and the next
    // follow the updates above, so the record stays current even when nothing is drawn.
    if (label.text.empty()) return {};
    const auto geometry = uikit::thumb_geometry(uikit::scrollbar_metrics(target));
    if (!geometry) return {};

    // The thumb's position is counted from inside the rail's inset. A thumb at 100 that is 40 long
    // has its middle at inset + 120, which puts the 26 px label's top at inset + 107.
    const float thumb_middle = uikit::scrollbar::inset + geometry->top + geometry->length / 2;
    uikit::Box box;
    box.id(uikit::ElementId(std::string(rail_id) + "-fade"))
        .absolute()
        .right(uikit::px(kLabelFromRight))
        .top(uikit::px(thumb_middle - kLabelHeight / 2))
        .h(uikit::px(kLabelHeight))
        .min_w(uikit::px(kLabelHeight))
        .padding_x(uikit::px(8))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(8)
        .bg(uikit::rgb8(dark ? 0x34312B : 0xFFFDFA))
        .border(1)
        .border_color(uikit::rgb8(dark ? 0x35312B : 0xE3E0DA))
        .text_color(uikit::rgb8(dark ? 0xEAE6DD : 0x2A2723))
        .font_family("Inter")
        .text_size(uikit::px(13))
        .line_height(uikit::px(18))
        .font_weight(600)
        .whitespace_nowrap()
        .opacity(opacity)
        .accessible_name(label.text)
        .child(uikit::Text(label.text));
    return box;
}

}  // namespace quillon::app::ui::scrollbar
