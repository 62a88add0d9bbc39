/*
 * Draws the jobs chip and the copy-list pill, each of which is an empty Element when there is
 * nothing to show. Both first settle what to show, `jobs_chip_look` from the job lists and
 * `pill_pulse` from the pulse flag and the animation setting, and then build the element from that
 * result. They share `chip_frame`, which takes a focus handle; `footer_focus_stop` makes that
 * handle in the caller's `FooterFocus` on first use, and later frames find it there. Clicks and
 * drops are passed on to the footer's listeners.
 */
#include "app/ui/footer/footer_chips.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/files/copy_list_record.h"
#include "app/files/job_lists.h"
#include "app/scan/drags.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/footer/footer_listeners.h"
#include "app/window/footer_record.h"
#include "app/window/hosts/tour_anchor.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;
using FooterCx = uikit::Ctx<QuillonWindow>;

namespace {

using namespace std::chrono_literals;

constexpr float kChipHeight = 28;
constexpr float kTrackWidth = 72;
// Longer job labels are cut at this width, so a long name can't crowd out the bar and the stop
// button.
constexpr float kLabelMaxWidth = 220;
constexpr auto kTooltipDelay = 300ms;

// The quiet ink of the stop cross and the tray icon, and the problem dot's red.
uikit::Rgba icon_ink(bool dark) {
    return uikit::rgb8(dark ? 0xA29A8C : 0x88806F);
}
uikit::Rgba problem_red(bool dark) {
    return uikit::rgb8(dark ? 0xC97B6B : 0xB05543);
}

// The frame every chip of the status bar shares: a centred row 28 px high, rounded, with
// the pointing hand and the keyboard focus ring; its text is the footer row's.
uikit::Box chip_frame(std::string_view id, std::string label, const uikit::FocusHandle& focus,
                      const settings::ThemePalette& palette) {
    uikit::Box chip;
    chip.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(std::move(label))
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(kChipHeight))
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand);
    components::focus_ring(chip, focus, palette.accent);
    return chip;
}

// Caps the upper end alone, so the fraction must not be negative; `running_jobs_fraction` never
// gives less than 0. A value of 0.25 makes the fill 18 px of 72.
uikit::Box progress_track(float fraction, const settings::ThemePalette& palette) {
    uikit::Box fill;
    fill.id(uikit::ElementId("job-progress-fill"))
        .w(px(std::min(fraction, 1.0f) * kTrackWidth))
        .h(uikit::frac(1))
        .rounded(9999)
        .bg(palette.accent_opaque());
    uikit::Box track;
    track.id(uikit::ElementId("job-progress"))
        .w(px(kTrackWidth))
        .h(px(3))
        .shrink_0()
        .rounded(9999)
        .bg(palette.border)
        .child(std::move(fill));
    return track;
}

// Sits inside the jobs chip but has its own id, focus stop and listener, so the keyboard can reach
// it apart from the chip. The listener gets no job: the button is not tied to a single entry.
uikit::Element stop_button(const settings::CopyCatalog& catalog, settings::Theme theme, uikit::FocusHandle& stop,
                           const settings::ThemePalette& palette, uikit::Window& window, FooterCx& cx) {
    const bool dark = theme == settings::Theme::dark;
    // An owned string, because both the accessible name and the tooltip need the label.
    const std::string label(settings::copy_str(catalog, "archive", "job_cancel"));
    uikit::Box button;
    button.id(uikit::ElementId("job-stop"))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .size(px(20))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover()](uikit::StylePatch& p) { p.bg(fill); })
        .child(components::icon(fs::Icon::X, fs::IconWeight::Light, icon_ink(dark), 12));
    components::focus_ring(button, footer_focus_stop(stop, cx.app()), palette.accent);
    uikit::tooltip(window, button, uikit::ElementId("job-stop"), kTooltipDelay,
                   components::tooltip_builder(label, theme));
    button.on_click(stop_jobs_listener(cx));
    return button;
}

// The count after an addition: the accent fading to the muted text, or the accent held.
uikit::Element pill_count(std::uint64_t pulse, PillPulse look, std::size_t count, const settings::ThemePalette& palette,
                          uikit::Window& window) {
    uikit::Box number;
    number.shrink_0().child(uikit::Text(std::to_string(count)));
    switch (look) {
        case PillPulse::animated:
            // The pulse number is part of the animation's id, so another addition makes a new id
            // and the fade starts over, even if the last one was still running.
            return components::animate(
                window, std::move(number), uikit::ElementId(components::anim::copy_pulse_count.id, pulse),
                components::anim::copy_pulse_count.spec,
                [from = palette.accent_opaque(), to = palette.text_muted](uikit::Box box, float e) {
                    // `e` is the progress of the fade: the accent at its start, the muted text at
                    // its end.
                    box.text_color(app::settings::colour_shift(from, to, e));
                    return box;
                });
        case PillPulse::still:
            // Without motion the accent alone marks the addition, for as long as the pulse is
            // active.
            number.text_color(palette.accent_opaque());
            return number;
        // No colour is set, so the number keeps the one it inherits.
        case PillPulse::none:
            break;
    }
    return number;
}

// The ring that grows out of the pill and fades, drawn beneath its icon and count.
uikit::Element pill_ring(std::uint64_t pulse, const settings::ThemePalette& palette, uikit::Window& window) {
    uikit::Box ring;
    // Placed absolutely, the ring takes no room in the row. It starts on the edges of the pill,
    // which `copy_list_pill` makes its reference with `relative()`.
    ring.absolute().inset(px(0)).rounded(8).border(2).border_color(palette.accent_opaque());
    return components::animate(
        window, std::move(ring), uikit::ElementId(components::anim::copy_pulse_ring.id, pulse),
        components::anim::copy_pulse_ring.spec, [](uikit::Box box, float e) {
            const app::settings::RingBurst burst = app::settings::ring_burst(e);
            // A negative inset moves the edges outwards: an outset of 6 becomes an inset of -6,
            // and the ring is then 6 px larger on each side.
            box.inset(px(static_cast<float>(-burst.outset))).opacity(static_cast<float>(burst.opacity));
            return box;
        });
}

}  // namespace

// Fills an empty handle once and afterwards returns the same one. The handle must live longer than
// the frame: with a new one at each draw, the chip would lose the keyboard focus.
const uikit::FocusHandle& footer_focus_stop(uikit::FocusHandle& handle, uikit::App& app) {
    if (!handle.is_valid()) handle = app.focus_handle();
    return handle;
}

// ---- The jobs chip.

float running_jobs_fraction(const files::JobLists& lists) {
    // Adds up the amounts before dividing, so large jobs weigh more: 10 of 100 and 300 of 300 give
    // 310 of 400, or 0.775, not the mean of the two shares.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    for (const files::JobEntry& entry : lists.running) {
        done += entry.progress.done();
        total += entry.progress.total();
    }
    // No running job, or none with a known total: 0 instead of a division by zero.
    if (total == 0) return 0;
    // Divided as doubles, which keep more digits of large 64-bit counts than a float, and capped
    // at 1 in case more is done than was announced.
    return static_cast<float>(std::min(static_cast<double>(done) / static_cast<double>(total), 1.0));
}

std::string percent_text(float fraction) {
    // Rounds to the nearest whole number, halves upwards: 0.125 becomes 12.5 and then 13.
    const double percent = std::round(static_cast<double>(fraction) * 100);
    const double max = std::numeric_limits<std::uint32_t>::max();
    // NaN is replaced before the clamp, which would let it through. The clamp has to come before
    // the cast, because converting a double outside the integer's range is undefined.
    const auto whole = static_cast<std::uint32_t>(std::clamp(std::isnan(percent) ? 0.0 : percent, 0.0, max));
    return fmt::format("{}%", whole);
}

std::optional<JobsChipLook> jobs_chip_look(const files::JobLists& lists, const settings::CopyCatalog& catalog) {
    const std::size_t running = lists.running.size();
    const std::size_t waiting = lists.waiting.size();
    // This test also covers the last branch below: when nothing runs or waits, there is at least
    // one outcome, so `back()` is valid.
    if (running == 0 && waiting == 0 && lists.outcomes.empty()) return std::nullopt;

    JobsChipLook look;
    if (running > 0) {
        // A single running job shows its own label, several show their count. Waiting jobs are
        // added after a middle dot, so 2 running and 3 waiting give both numbers.
        look.label = running == 1 ? lists.running.front().label
                                  : settings::fill_placeholder(settings::copy_str(catalog, "archive", "jobs_many"),
                                                               "{count}", settings::format_count(running));
        if (waiting > 0)
            look.label += " \u00B7 " + settings::fill_placeholder(settings::copy_str(catalog, "jobs", "queued_count"),
                                                                  "{count}", settings::format_count(waiting));
        // Set in this branch alone. `jobs_chip` takes a missing fraction as the sign to leave out
        // the bar, the percentage and the stop button.
        look.fraction = running_jobs_fraction(lists);
    } else if (waiting > 0) {
        // Takes the first job in waiting order, which need not be the first one stored in the
        // list.
        look.label = files::waiting_job_order(lists).front()->label;
    } else {
        look.label = lists.outcomes.back().label;
    }
    // Looks at all outcomes whatever the label shows, so an earlier problem stays marked while new
    // jobs run.
    look.problems =
        std::ranges::any_of(lists.outcomes, [](const files::JobOutcome& outcome) { return !outcome.problems.empty(); });
    return look;
}

uikit::Element jobs_chip(const files::JobState& jobs, const settings::CopyCatalog& catalog, settings::Theme theme,
                         app::window::FooterFocus& focus, const settings::ThemePalette& palette, uikit::Window& window,
                         FooterCx& cx) {
    std::optional<JobsChipLook> look = jobs_chip_look(jobs.lists, catalog);
    if (!look) return {};
    const bool dark = theme == settings::Theme::dark;

    // The label is copied here, not moved, since the visible text below needs it too.
    uikit::Box chip = chip_frame("job-chip", look->label, footer_focus_stop(focus.job_chip, cx.app()), palette);
    chip.gap(rem(0.5f)).mr(rem(0.5f)).hover([fill = palette.hover()](uikit::StylePatch& p) { p.bg(fill); });
    // The chip keeps a filled background while its list is open.
    if (jobs.jobs_list_open) chip.bg(palette.surface);

    if (look->problems) {
        uikit::Box dot;
        dot.id(uikit::ElementId("job-chip-dot")).size(px(6)).shrink_0().rounded(9999).bg(problem_red(dark));
        chip.child(std::move(dot));
    }
    uikit::Box label;
    // The zero minimum width lets the label shrink below its text, which is then cut.
    label.min_w(px(0)).max_w(px(kLabelMaxWidth)).overflow_hidden().truncate().child(uikit::Text(look->label));
    chip.child(std::move(label));
    if (look->fraction) {
        chip.child(progress_track(*look->fraction, palette));
        uikit::Box percent;
        // The fixed width and the equally wide digits keep the stop button from shifting as the
        // number grows from 9% to 10%.
        percent.w(px(32))
            .shrink_0()
            .text_align(uikit::TextAlign::Right)
            .font_features(components::tabular_figures())
            .child(uikit::Text(percent_text(*look->fraction)));
        chip.child(std::move(percent));
        chip.child(stop_button(catalog, theme, focus.job_stop, palette, window, cx));
    }
    chip.on_click(jobs_chip_listener(cx));
    return chip;
}

// ---- The copy-list pill.

PillPulse pill_pulse(bool pulse_active, bool animations_off) {
    // An inactive pulse wins over the animation setting; that setting just decides between moving
    // and still.
    if (!pulse_active) return PillPulse::none;
    return animations_off ? PillPulse::still : PillPulse::animated;
}

uikit::Element copy_list_pill(const files::CopyListRecord& copy_list, const settings::CopyCatalog& catalog,
                              settings::Theme theme, app::window::FooterFocus& focus,
                              const settings::ThemePalette& palette, uikit::Window& window, FooterCx& cx) {
    const std::size_t count = copy_list.items.size();
    if (count == 0) return {};
    // Read once per draw, so ring, icon and count agree even if the setting changes in the
    // meantime.
    const PillPulse look = pill_pulse(copy_list.pulse, app::settings::animations_off.load(std::memory_order_relaxed));
    const std::uint64_t pulse = copy_list.pulse_generation;

    std::string label = settings::fill_placeholder(settings::counted_str(catalog, "copy_list", "pill", count),
                                                   "{count}", std::to_string(count));
    // The full wording goes into the accessible name; on screen the pill shows just the icon and
    // the number.
    uikit::Box pill =
        chip_frame("copy-list-pill", std::move(label), footer_focus_stop(focus.copy_list_pill, cx.app()), palette);
    // `relative()` makes the pill the frame of reference for the absolutely placed ring.
    pill.relative().gap(rem(0.25f)).mr(rem(0.25f)).font_features(components::tabular_figures());
    if (copy_list.open) pill.bg(palette.surface);
    // The tint while dragging answers to the same type as the drop handler below, so the pill
    // lights up for the items it takes.
    pill.hover([fill = palette.hover()](uikit::StylePatch& p) { p.bg(fill); })
        .drag_over<scan::DraggedItems>([fill = palette.accent_tint()](uikit::StylePatch& p) { p.bg(fill); });

    // Added before the icon and the count, because later children are drawn over earlier ones.
    if (look == PillPulse::animated) pill.child(pill_ring(pulse, palette, window));
    uikit::Svg tray =
        components::icon(fs::Icon::Tray, fs::IconWeight::Light, icon_ink(theme == settings::Theme::dark), 16);
    if (look == PillPulse::animated)
        pill.child(components::with_icon_motion(window, std::move(tray),
                                                uikit::ElementId(components::anim::copy_pulse_glyph.id, pulse),
                                                components::anim::copy_pulse_glyph.spec, app::settings::pop));
    else
        pill.child(std::move(tray));
    pill.child(pill_count(pulse, look, count, palette, window));

    pill.on_click(copy_list_pill_listener(cx));
    // The handler holds a weak handle, so a pill that is still on screen does not keep the
    // window's state alive.
    pill.on_drop<scan::DraggedItems>(
        [weak = cx.weak_handle()](const scan::DraggedItems& dragged, uikit::Modifiers, uikit::EventCx& ecx) {
            copy_list_pill_drop(weak, dragged, ecx);
        });
    // Wraps the finished pill and takes it by move, so this has to be the last step.
    return app::window::hosts::with_tour_anchor(std::move(pill), "tour-copy-list", cx.handle());
}

}  // namespace quillon::app::ui::footer
