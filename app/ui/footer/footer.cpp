/*
 * Builds the two strips at the bottom of the window: a bar that shows the current message or the
 * status line, and a row with breadcrumbs and tools. Each render first compares the window's
 * status message with the one the bar last saw. A difference raises the bar's generation, keeps
 * the old text as the leaving layer and starts timers, and the drawing code then picks its fades
 * from that record. The timers are never cancelled; each carries the generation it was started for
 * and does nothing once a newer one is current.
 */
#include "app/ui/footer/footer.h"

#include <chrono>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/browse/breadcrumb.h"
#include "app/browse/browse_record.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/job_lists.h"
#include "app/places/places_record.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/footer/footer_assistant.h"
#include "app/ui/footer/footer_chips.h"
#include "app/ui/footer/footer_crumbs.h"
#include "app/ui/footer/footer_tools.h"
#include "app/ui/footer/status_line.h"
#include "app/window/chrome_record.h"
#include "app/window/flash.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

namespace {

using namespace std::chrono_literals;

// The outgoing text is removed when this time is up, whether or not its fade has finished, so it
// has to be kept in step with the echo_out animation.
constexpr auto kLeaveAfter = 280ms;
// Counted from the render that first sees the message, not from the moment the message was set.
constexpr auto kShowFor = 4s;
constexpr auto kShowUndoOfferFor = 8s;
constexpr auto kTooltipDelay = 300ms;
// One string names the button, its tooltip and its flash. copy_path_flashing relies on it being
// the same id that copy_folder_path hands to start_flash.
constexpr std::string_view kCopyPath = "copy-path";

// Palette slots by role.
const uikit::Rgba& surface(const settings::ThemePalette& p) {
    return p.slot(1);
}
const uikit::Rgba& hover(const settings::ThemePalette& p) {
    return p.slot(2);
}
const uikit::Rgba& accent(const settings::ThemePalette& p) {
    return p.slot(3);
}
const uikit::Rgba& text(const settings::ThemePalette& p) {
    return p.slot(4);
}
const uikit::Rgba& text_muted(const settings::ThemePalette& p) {
    return p.slot(5);
}
const uikit::Rgba& border(const settings::ThemePalette& p) {
    return p.slot(6);
}
const uikit::Rgba& accent_opaque(const settings::ThemePalette& p) {
    return p.slot(8);
}
const uikit::Rgba& accent_tint(const settings::ThemePalette& p) {
    return p.slot(9);
}
const uikit::Rgba& pressed(const settings::ThemePalette& p) {
    return p.slot(10);
}

// The status bar's text: Inter 0.75 rem on a 1 rem line, weight 400, muted.
template <typename B>
B& footer_text(B& box, const settings::ThemePalette& palette) {
    box.font_family("Inter").text_size(rem(0.75f)).line_height(rem(1)).font_weight(400).text_color(text_muted(palette));
    return box;
}

using EchoStep = void (*)(QuillonWindow&, app::window::ResultBar&, std::uint64_t);

// The parameters are taken by value because the coroutine goes on after its caller has returned.
// The window is held weakly, so a waiting timer does not keep it alive.
uikit::Task<void> echo_task(uikit::WeakHandle<QuillonWindow> window, std::uint64_t generation,
                            std::chrono::milliseconds wait, EchoStep body, uikit::AsyncCtx acx) {
    co_await acx.timer(wait);
    (void)acx.update(window, [&](QuillonWindow& w, FooterCx& cx) {
        // The bar is looked up after the wait, so the step sees its present state and can compare
        // the present generation with the one it was started for.
        body(w, w.chrome->footer.result_bar, generation);
        // The steps ask for a repaint through redraw; this passes the request on. An outdated step
        // returns before asking and so causes no repaint of its own.
        if (w.take_redraw()) cx.notify();
    });
}

void spawn_echo_task(FooterCx& cx, std::uint64_t generation, std::chrono::milliseconds wait, EchoStep body) {
    // The lambda is not a coroutine itself but calls one, so the captured values are copied into
    // the coroutine's own frame and do not depend on how long the lambda lives.
    cx.app()
        .spawn([weak = cx.weak_handle(), generation, wait, body](uikit::AsyncCtx acx) {
            return echo_task(weak, generation, wait, body, acx);
        })
        .detach();
}

// Both parts are needed: the flash record is matched by id, so a flash started under another id
// must not turn this button into a check mark.
bool copy_path_flashing(const QuillonWindow& w) {
    return w.chrome->flash.id == kCopyPath && w.chrome->flash.state != app::window::kFlashNone;
}

// One line of text that grows into the room it is given and is cut with "…".
uikit::Box line_of(std::string text) {
    uikit::Box line;
    // The zero minimum width lets the line shrink below the width of its text; without it a long
    // text would push its neighbours aside instead of being cut.
    line.flex_1().min_w(px(0)).truncate().child(uikit::Text(std::move(text)));
    return line;
}

// What the bar shows without a message: the status line, or "Path copied" cross-faded in
// over it while the copy-path flash lasts.
uikit::Element status_content(QuillonWindow& w, app::window::ResultBar& bar, const settings::ThemePalette& palette,
                              uikit::Window& window) {
    uikit::Box status = line_of(search_status_line(w, bar));
    if (!copy_path_flashing(w)) return status;
    uikit::Box copied = line_of(std::string(settings::copy_str(w.catalog, "echo", "path_copied")));
    copied.font_weight(600).text_color(text(palette));
    uikit::Box fade = components::crossfade_layers(window, std::move(status), std::move(copied),
                                                   w.chrome->flash.sequence, w.chrome->flash.state);
    fade.flex_1().min_w(px(0)).h(uikit::frac(1));
    return fade;
}

uikit::Box layer_box() {
    uikit::Box layer;
    layer.flex_row().items_center();
    return layer;
}

// Builds the layer for what the bar shows now, a message or the status line, and gives it the
// entrance that suits the last change.
uikit::Element incoming_layer(QuillonWindow& w, app::window::ResultBar& bar, const settings::ThemePalette& palette,
                              uikit::Window& window, FooterCx& cx) {
    uikit::Box layer = layer_box();
    layer.w(uikit::frac(1)).h(uikit::frac(1));
    if (!w.status_message.empty())
        layer.child(undo_link(w, w.status_message, true, palette, cx));
    else
        layer.child(status_content(w, bar, palette, window));
    // The generation is part of the id, so a new message starts its own animation, while repaints
    // within the same generation carry on with the running one.
    const uikit::ElementId id("echo-in", bar.generation);
    switch (bar.change) {
        case app::window::EchoChange::message:
            // The settle animation shifts the layer through its top offset, which needs a
            // positioned box. The other two cases do not move the layer.
            layer.relative();
            return components::animate(
                window, std::move(layer), id, components::anim::echo_in_settle.spec, [](uikit::Box box, float t) {
                    const app::settings::FadeOffset look = app::settings::cubic_fade_in_settle(t);
                    box.opacity(static_cast<float>(look.opacity)).top(px(static_cast<float>(look.offset)));
                    return box;
                });
        case app::window::EchoChange::emptied:
            return components::with_fade(window, std::move(layer), id, components::anim::echo_in.spec,
                                         app::settings::cubic_fade_in);
        case app::window::EchoChange::first:
            return layer;
    }
    return layer;
}

// Redraws what the bar showed before and fades it out. The caller must have checked that
// bar.leaving is set, because it is dereferenced here without a test.
uikit::Element leaving_layer(QuillonWindow& w, app::window::ResultBar& bar, const settings::ThemePalette& palette,
                             uikit::Window& window, FooterCx& cx) {
    uikit::Box layer = layer_box();
    // Taken out of the layout and stretched over the stack, so the old text does not take width
    // from the new one while both are present.
    layer.absolute().inset(px(0));
    // A leaving text that is set but empty means the status line was showing before the message
    // came, so that line is what fades out.
    if (!bar.leaving->empty())
        layer.child(undo_link(w, *bar.leaving, false, palette, cx));
    else
        layer.child(line_of(search_status_line(w, bar)));
    return components::with_fade(window, std::move(layer), uikit::ElementId("echo-out", bar.generation),
                                 components::anim::echo_out.spec, app::settings::cubic_fade_out);
}

uikit::Element copy_path_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                FooterCx& cx) {
    const std::string label(settings::copy_str(w.catalog, "actions", "copy_path"));
    uikit::Box button;
    button.id(uikit::ElementId(kCopyPath))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .size(rem(2))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand);
    // The colours are copied into the closures, which may run after this render, so they hold no
    // reference into the palette.
    button.hover([fill = hover(palette)](uikit::StylePatch& p) { p.bg(fill); })
        .active([fill = pressed(palette)](uikit::StylePatch& p) { p.bg(fill); })
        .focus_visible([ring = accent(palette)](uikit::StylePatch& p) { p.border(2).border_color(ring); });
    std::shared_ptr<const uikit::Image> copy = components::themed_icon(w.chrome->icons, w.theme, fs::Icon::Copy, false);
    std::shared_ptr<const uikit::Image> check =
        components::themed_icon(w.chrome->icons, w.theme, fs::Icon::Check, false);
    // Both icons are required even when nothing flashes, since the flash blends one into the
    // other. If either is missing, the button shows its label as text.
    if (!copy || !check)
        button.child(uikit::Text(label));
    else if (copy_path_flashing(w))
        button.child(components::crossfade_pair(window, std::move(copy), std::move(check), w.chrome->flash.sequence,
                                                w.chrome->flash.state));
    else
        button.child(uikit::Img(std::move(copy)).size(px(20)));
    uikit::tooltip(
        window, button, uikit::ElementId(kCopyPath), kTooltipDelay,
        components::tooltip_builder(std::string(settings::copy_str(w.catalog, "tooltips", "copy_path")), w.theme));
    button.on_click(cx.listener([](QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, FooterCx& wcx) {
        copy_folder_path(win, wcx);
    }));
    return button;
}

uikit::Element result_strip(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                            FooterCx& cx) {
    app::window::ResultBar& result = w.chrome->footer.result_bar;
    uikit::Box stack;
    // The relative position makes this box the frame that the absolutely placed leaving layer
    // fills.
    stack.relative().flex_1().h(uikit::frac(1)).min_w(px(0));
    if (result.leaving) stack.child(leaving_layer(w, result, palette, window, cx));
    stack.child(incoming_layer(w, result, palette, window, cx));

    uikit::Box bar;
    bar.id(uikit::ElementId("echo-bar"))
        .flex_1()
        .h(rem(2.25f))
        .pl(rem(0.75f))
        .pr(rem(0.25f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(8)
        .border(1)
        .border_color(border(palette))
        .bg(surface(palette))
        .shadow(components::small_shadow());
    footer_text(bar, palette);
    bar.child(std::move(stack));
    bar.child(copy_path_button(w, palette, window, cx));

    uikit::Box strip;
    strip.padding_x(rem(0.75f)).padding_y(rem(0.5f)).flex_row().items_center();
    // Only a new message pulses. The return to the status line and the first text go without it,
    // so the bar draws attention only when there is news.
    if (result.change == app::window::EchoChange::message) {
        // The settle pulse: the bar warms toward the accent tint and settles back.
        const bool dark = w.theme == settings::Theme::dark;
        strip.child(components::animate(
            window, std::move(bar), uikit::ElementId("echo-settle", result.generation),
            components::anim::echo_settle.spec,
            [from = surface(palette), to = accent_tint(palette), dark](uikit::Box box, float t) {
                // The animation runs under the numbered id, while the bar itself keeps its plain
                // id in each frame, the same one it has when nothing pulses.
                box.id(uikit::ElementId("echo-bar")).bg(app::settings::flash_colour(from, to, t, dark));
                return box;
            }));
    } else {
        strip.child(std::move(bar));
    }
    return strip;
}

uikit::Element footer_row(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                          FooterCx& cx) {
    uikit::Box row;
    row.flex_row().items_center().justify_between().gap(rem(1)).h(px(44)).padding_x(rem(1));
    footer_text(row, palette);
    // The breadcrumbs take whatever room the tool group leaves.
    row.child(crumb_row(browse::window_crumb_segments(*w.browse, w, w.settings, *w.places, w.catalog), w.chrome->footer,
                        palette, window, cx));

    // The tool group never shrinks; its items come in a fixed order, each when it shows.
    uikit::Box group;
    group.flex_row().items_center().gap(rem(0.25f)).shrink_0();
    // The chip builders may return an empty element when there is nothing to show. Testing for it
    // keeps an absent chip from taking a place and a gap in the group.
    if (uikit::Element chip = jobs_chip(*w.jobs, w.catalog, w.theme, w.chrome->footer.focus, palette, window, cx))
        group.child(std::move(chip));
    append_assistant_chips(group, *w.assistant, w.theme, palette, window, cx);
    if (uikit::Element pill =
            copy_list_pill(w.files->copy_list, w.catalog, w.theme, w.chrome->footer.focus, palette, window, cx))
        group.child(std::move(pill));
    if (uikit::Element chip = update_chip(w, desktop::read_update_state(), palette, window, cx))
        group.child(std::move(chip));
    append_tool_buttons(group, w, palette, window, cx);
    append_assistant_button(group, *w.assistant, w.catalog, w.theme, palette, window, cx);

    // The wrapper holds the tour anchor beside the group rather than in it, so the anchor does not
    // count as one more tool and gets no gap.
    uikit::Box anchored;
    anchored.relative().shrink_0();
    anchored.child(std::move(group));
    anchored.child(app::window::hosts::tour_anchor("tour-footer", cx.handle()));
    row.child(std::move(anchored));
    return row;
}

}  // namespace

// Splits a message into a bold head and a muted tail. Both are views into the caller's string, so
// they must not outlive it.
MessageParts split_message(std::string_view message) {
    // The first ". " decides. In "Copied 3 items. Two skipped" it is found at 14, so the head is
    // "Copied 3 items" and the tail starts at 16 with "Two skipped".
    if (const std::size_t stop = message.find(". "); stop != std::string_view::npos) {
        // After ": " the head quotes a reason from elsewhere, whose sentence the stop ends:
        // the stop stays, or the reason reads as cut off from its next sentence.
        const std::string_view head = message.substr(0, stop);
        const bool quotes = head.find(": ") != std::string_view::npos;
        // In "Failed: disk full. Try again" the stop is at 17 and the head contains ": ", so 18
        // characters are kept: "Failed: disk full." with its stop.
        return {message.substr(0, quotes ? stop + 1 : stop), message.substr(stop + 2)};
    }
    // For a single sentence just one final stop is dropped: "Done." becomes "Done". The tail stays
    // empty, and undo_link then adds no second box.
    if (message.ends_with('.')) message.remove_suffix(1);
    return {message, {}};
}

// The message itself carries no undo mark; it counts as an offer while its text equals the label
// of the newest undoable step. Once another step is on top or the history is empty, the same
// message loses its link.
bool is_undo_offer(const QuillonWindow& w, std::string_view message) {
    return w.files->undo_history.undo_top.has_value() && message == w.files->undo_history.undo_top_label;
}

uikit::Element undo_link(const QuillonWindow& w, std::string_view message, bool allow_undo,
                         const settings::ThemePalette& palette, FooterCx& cx) {
    const MessageParts parts = split_message(message);
    uikit::Box row;
    row.flex_1().min_w(px(0)).flex_row().items_center().gap(rem(0.5f));

    uikit::Box head;
    // Head and tail can both shrink and be cut, while the link below cannot, so a long message
    // never squeezes out the way to undo it.
    head.min_w(px(0)).truncate().text_color(text(palette)).font_weight(600).child(uikit::Text(std::string(parts.head)));
    row.child(std::move(head));
    if (!parts.tail.empty()) {
        uikit::Box tail;
        tail.min_w(px(0)).truncate().child(uikit::Text(std::string(parts.tail)));
        row.child(std::move(tail));
    }
    // The leaving layer passes false, so while two messages overlap only the incoming one can
    // carry a link, and the "undo-link" id occurs once.
    if (allow_undo && is_undo_offer(w, message)) {
        const std::string label(settings::copy_str(w.catalog, "actions", "undo"));
        uikit::Box link;
        link.id(uikit::ElementId("undo-link"))
            .role(uikit::Role::Button)
            .accessible_name(label)
            .shrink_0()
            .padding_x(rem(0.5f))
            .rounded(6)
            .text_color(accent_opaque(palette))
            .font_weight(600)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = hover(palette)](uikit::StylePatch& p) { p.bg(fill); })
            .child(uikit::Text(label));
        link.on_click(
            cx.listener([](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx&, FooterCx& wcx) {
                // A right or middle click on the link reverts nothing.
                if (click.button != uikit::MouseButton::Left) return;
                // This reverts whatever is on top of the history at the time of the click; the
                // listener captures nothing from the message it was drawn with.
                files::history::undo_last(app::window::hosts::files_host(win).ref());
                win.take_redraw();
                wcx.notify();
            }));
        row.child(std::move(link));
    }
    return row;
}

// Turns a changed status message into a new generation. It runs on each render and returns at once
// for equal text, so a message set again with the same words keeps its generation and its original
// timers.
void detect_echo_change(QuillonWindow& w, FooterCx& cx) {
    app::window::ResultBar& bar = w.chrome->footer.result_bar;
    if (w.status_message == bar.seen) return;
    using app::window::EchoChange;
    // The kind must be chosen before the generation is raised, because 0 is what marks the first
    // change. "Copied" at generation 0 gives first and generation 1; clearing it later gives
    // emptied and generation 2, with "Copied" leaving.
    bar.change = bar.generation == 0        ? EchoChange::first
                 : w.status_message.empty() ? EchoChange::emptied
                                            : EchoChange::message;
    std::string previous = std::exchange(bar.seen, w.status_message);
    const std::uint64_t generation = ++bar.generation;
    if (bar.change == app::window::EchoChange::first)
        bar.leaving.reset();
    else
        bar.leaving = std::move(previous);
    if (bar.leaving) spawn_echo_task(cx, generation, kLeaveAfter, drop_leaving_echo);
    // An empty message gets no expiry, as there is nothing to clear. The longer time depends on
    // the undo history as it is now, so the step must already be recorded when the message is
    // first rendered.
    if (!w.status_message.empty())
        spawn_echo_task(cx, generation, is_undo_offer(w, w.status_message) ? kShowUndoOfferFor : kShowFor, expire_echo);
}

void drop_leaving_echo(QuillonWindow& w, app::window::ResultBar& bar, std::uint64_t generation) {
    // Suppose generation 3 begins at 0 ms and generation 4 at 100 ms. The first timer wakes at 280
    // ms, finds 4 and stops, so the text now leaving stays until its own timer at 380 ms.
    if (bar.generation != generation) return;
    bar.leaving.reset();
    w.redraw();
}

void expire_echo(QuillonWindow& w, app::window::ResultBar& bar, std::uint64_t generation) {
    // With echo_keep set the message stays after its time is up, and no further timer is started
    // here.
    if (bar.generation != generation || w.chrome->footer.echo_keep) return;
    // Only the message is cleared, not the bar's record. The next render notices the difference
    // and sets up the fade back to the status line like any other change.
    w.status_message.clear();
    w.redraw();
}

void copy_folder_path(QuillonWindow& w, FooterCx& cx) {
    // A failed write is not reported: the flash runs regardless.
    uikit::clipboard(cx.app()).write_text(lossy_utf8(w.tab.folder.native()));
    app::window::start_flash(w, kCopyPath, cx);
}

std::vector<uikit::Element> render_footer(QuillonWindow& w, const settings::ThemePalette& palette,
                                          uikit::Window& window, FooterCx& cx) {
    // This must come before the strips are built: result_strip reads the kind of change, the
    // generation and the leaving text that are set here, and would otherwise draw a new message
    // with the previous one's animation.
    detect_echo_change(w, cx);
    std::vector<uikit::Element> parts;
    parts.push_back(result_strip(w, palette, window, cx));
    parts.push_back(footer_row(w, palette, window, cx));
    return parts;
}

}  // namespace quillon::app::ui::footer
