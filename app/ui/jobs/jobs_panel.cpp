/*
 * Turns a job entry into a panel row, with one shape for running jobs and another for waiting
 * ones. Status text, bar width and the set of buttons are worked out from the entry on each call,
 * and nothing is kept here between calls. A click does not act on the entry that was drawn: the
 * button holds the job's id and the host's job link, and hands its action to the board through
 * that link. Wording comes from the "jobs" section of the copy catalog, with numbers filled into
 * its placeholders.
 */
#include "app/ui/jobs/jobs_panel.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "app/settings/format.h"
#include "app/ui/components/surfaces.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::jobs {
namespace {

using uikit::Box;
using uikit::ElementId;
using uikit::px;
using uikit::rem;
using uikit::Text;

constexpr std::string_view kSeparator = " · ";

// A rate or a count as a whole number: the fraction dropped, negatives 0, beyond the
// range the largest value.
std::uint64_t whole(double value) {
    // The negated test also catches NaN, for which `value > 0` is false, so NaN gives 0.
    if (!(value > 0)) return 0;
    // The bound is 2^64, the first double too large for the type; converting it or anything above
    // is undefined behaviour. The type's own maximum, 2^64 - 1, has no exact double and so cannot
    // serve as the bound.
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::string size_text(const settings::CopyCatalog& catalog, std::uint64_t bytes) {
    return settings::format_size(bytes, settings::size_labels(catalog), "");
}

// `key` picks the sentence, so the same two steps serve sizes ("of") and item counts ("items").
// Both values arrive already formatted.
std::string done_of_total(const settings::CopyCatalog& catalog, std::string_view key, const std::string& done,
                          const std::string& total) {
    std::string text = settings::copy_text(catalog, "jobs", key);
    text = settings::fill_placeholder(std::move(text), "{done}", done);
    return settings::fill_placeholder(std::move(text), "{total}", total);
}

// Label text: one line, cut with "…".
Text label_text(const app::files::JobEntry& entry, const settings::ThemePalette& palette) {
    // A minimum width of 0 lets the label shrink below its text's natural width. Without it a long
    // name would push the buttons of a running row's header aside instead of being cut.
    Text label(entry.label);
    label.flex_1()
        .min_w(px(0))
        .truncate()
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .font_weight(400)
        .text_color(palette.text);
    return label;
}

// A row's small button; the click runs `action` on the host's job board when the job is
// still known there (every action looks its job up by id).
Box job_button(std::string_view name, const app::files::JobEntry& entry, app::files::JobButton which,
               std::string caption, const app::files::JobHost& host, const settings::ThemePalette& palette,
               std::function<void(app::files::JobHost&)> action) {
    const std::uint64_t id = entry.id;
    // The colours are copied out so that the style lambdas hold values, not references into a
    // palette that need not outlive this call.
    const uikit::Rgba hover = palette.hover_fill();
    const uikit::Rgba accent = palette.accent;
    Box button;
    // A keyboard focus stop whose focus look is the accent as border colour.
    if (const uikit::FocusHandle& focus = entry.focus[static_cast<std::size_t>(which)]; focus.is_valid())
        button.track_focus(focus).focus_visible([accent](uikit::StylePatch& s) { s.border_color(accent); });
    // The element id joins the button's name with the job's id, so the "job-stop" buttons of two
    // rows do not clash. The caption is copied for the accessible name first and moved into the
    // visible text last; the other way round, the accessible name would come from a moved-from
    // string.
    button.id(ElementId(name, id))
        .role(uikit::Role::Button)
        .accessible_name(caption)
        .flex_row()
        .items_center()
        .padding_x(rem(0.5f))
        .h(px(22))
        .rounded(6)
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); })
        .on_click([link = host.job_link, action = std::move(action)](const uikit::ClickEvent&, uikit::EventCx&) {
            link.with(action);
        })
        .child(Text(std::move(caption)));
    return button;
}

// The common frame of both kinds of row, which keeps their padding, gap and font alike.
Box row_column() {
    Box column;
    column.flex_col().p(rem(0.5f)).gap(rem(0.25f)).rounded(6).font_family("Inter");
    return column;
}

}  // namespace

float done_fraction(const app::files::JobEntry& entry) {
    const std::uint64_t total = entry.progress.total();
    // A total of 0 gives an empty bar instead of a division by zero. The cap below covers a done
    // amount beyond the total: 150 of 100 would be 1.5 and comes back as 1.
    if (total == 0) return 0;
    const float fraction = static_cast<float>(entry.progress.done()) / static_cast<float>(total);
    return std::min(fraction, 1.0f);
}

std::optional<std::string> time_left_text(const settings::CopyCatalog& catalog, const app::files::JobEntry& entry) {
    // The negated test turns away a NaN speed too. A speed of exactly 1 gives no estimate either.
    if (!entry.speed || !(*entry.speed > 1.0)) return std::nullopt;
    const std::uint64_t done = entry.progress.done();
    const std::uint64_t total = entry.progress.total();
    // Both amounts are unsigned, so subtracting a done amount larger than the total would wrap
    // round to a huge remainder.
    const std::uint64_t remaining = done > total ? 0 : total - done;
    const double seconds = static_cast<double>(remaining) / *entry.speed;
    // Both units round up. 89.2 s shows as 90 seconds, while exactly 90 s takes the minutes
    // branch, where 1.5 becomes 2, so a count of 1 minute cannot occur. With nothing remaining the
    // seconds count is 0 and is raised to 1.
    if (seconds < 90) {
        const std::uint64_t count = std::max<std::uint64_t>(whole(std::ceil(seconds)), 1);
        return settings::fill_placeholder(settings::copy_text(catalog, "jobs", "left_seconds"), "{count}",
                                          std::to_string(count));
    }
    const std::uint64_t count = whole(std::ceil(seconds / 60));
    return settings::fill_placeholder(settings::copy_text(catalog, "jobs", "left_minutes"), "{count}",
                                      std::to_string(count));
}

std::string running_status_text(const settings::CopyCatalog& catalog, const app::files::JobEntry& entry) {
    // The order of these checks decides which state wins: a job both stopping and paused reads as
    // stopping. None of the three early texts carries amounts, and a total of 0 counts as still
    // measuring.
    if (entry.control.is_stopping()) return settings::copy_text(catalog, "jobs", "stopping");
    if (entry.control.is_paused()) return settings::copy_text(catalog, "jobs", "paused");
    const std::uint64_t done = entry.progress.done();
    const std::uint64_t total = entry.progress.total();
    if (total == 0) return settings::copy_text(catalog, "jobs", "measuring");

    std::vector<std::string> parts;
    // The form decides the units. With `own_items` the amounts are items, and speed and time left
    // are omitted; otherwise they are shown as sizes, and `shared` may add an item count.
    const app::files::ProgressForm form = entry.progress.form();
    if (form == app::files::ProgressForm::own_items) {
        if (total == 1)
            parts.push_back(settings::fill_placeholder(settings::copy_text(catalog, "jobs", "items_one"), "{done}",
                                                       std::to_string(done)));
        else
            parts.push_back(done_of_total(catalog, "items", std::to_string(done), std::to_string(total)));
    } else {
        parts.push_back(done_of_total(catalog, "of", size_text(catalog, done), size_text(catalog, total)));
        if (form == app::files::ProgressForm::shared) {
            // Relies on the `shared` form having a progress object behind it. The item total is
            // loaded once, so the test and the text use the same number even if it changes in
            // between.
            const fs::JobProgress& shared = *entry.progress.progress();
            const std::uint64_t total_items = shared.total_items.load();
            if (total_items >= 2)
                parts.push_back(done_of_total(catalog, "items", std::to_string(shared.done_items.load()),
                                              std::to_string(total_items)));
        }
        // Below 1.0 the speed would be cut to 0, so it is left out. At exactly 1.0 the speed
        // appears without a time left, because time_left_text asks for more than 1.0.
        if (entry.speed && *entry.speed >= 1.0)
            parts.push_back(settings::fill_placeholder(settings::copy_text(catalog, "jobs", "speed"), "{size}",
                                                       size_text(catalog, whole(*entry.speed))));
        if (auto left = time_left_text(catalog, entry)) parts.push_back(std::move(*left));
    }
    // The separator goes in front of each part after the first: parts a, b and c become "a · b ·
    // c".
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += kSeparator;
        line += part;
    }
    return line;
}

std::string waiting_status_text(const settings::CopyCatalog& catalog, const app::files::JobLists& lists,
                                const app::files::JobEntry& entry) {
    // A job without a place in the queue gets the "queued_finding" text, with no number in it.
    if (auto place = app::files::queue_place(lists, entry.id))
        return settings::fill_placeholder(settings::copy_text(catalog, "jobs", "queued"), "{position}",
                                          settings::format_count(*place));
    return settings::copy_text(catalog, "jobs", "queued_finding");
}

uikit::Element render_jobs_running(const app::files::JobHost& host, const settings::CopyCatalog& catalog,
                                   const app::files::JobEntry& entry, const settings::ThemePalette& palette) {
    const std::uint64_t id = entry.id;
    Box header;
    header.flex_row().items_center().gap(rem(0.5f)).child(label_text(entry, palette));
    // Pause and Resume are one button with one element id and one focus slot; only the caption
    // changes, so the keyboard stop stays the same after a press. A job that cannot be paused has
    // no such button.
    if (entry.control.is_pausable()) {
        const char* caption = entry.control.is_paused() ? "resume" : "pause";
        header.child(job_button("job-pause", entry, app::files::JobButton::pause,
                                settings::copy_text(catalog, "jobs", caption), host, palette,
                                [id](app::files::JobHost& h) { app::files::toggle_job_pause(h, id); }));
    }
    header.child(job_button("job-stop", entry, app::files::JobButton::stop,
                            settings::copy_text(catalog, "jobs", "stop"), host, palette,
                            [id](app::files::JobHost& h) { app::files::cancel_job(h, id); }));

    Box fill;
    // The width is a share of the track: 250 of 1000 done fills a quarter of it, whatever the
    // panel's width.
    fill.id(ElementId("job-bar-fill", id))
        .h(uikit::frac(1))
        .w(uikit::frac(done_fraction(entry)))
        .rounded(9999)
        .bg(palette.accent_solid);
    Box bar;
    bar.id(ElementId("job-bar", id))
        .flex_row()
        .items_start()
        .w(uikit::frac(1))
        .h(px(3))
        .rounded(9999)
        .bg(palette.border)
        .child(std::move(fill));

    // Tabular figures give the digits equal widths, so the line does not jitter while the amounts
    // change.
    Text status(running_status_text(catalog, entry));
    status.text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted)
        .font_features(components::tabular_figures());

    Box row = row_column();
    row.id(ElementId("job-running", id)).child(std::move(header)).child(std::move(bar)).child(std::move(status));
    return row;
}

uikit::Element render_jobs_waiting(const app::files::JobHost& host, const settings::CopyCatalog& catalog,
                                   const app::files::JobEntry& entry, bool first, bool last,
                                   const settings::ThemePalette& palette) {
    const std::uint64_t id = entry.id;
    // The same lookup as in waiting_status_text, so the move buttons go with a numbered place. A
    // job without one gets only Start Now and Remove.
    const bool queued = app::files::queue_place(host.board().lists, id).has_value();

    Text status(waiting_status_text(catalog, host.board().lists, entry));
    // The status may shrink and be cut, which leaves the room on this line to the buttons.
    status.min_w(px(0))
        .shrink()
        .truncate()
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted);

    Box buttons;
    buttons.flex_row().items_center().gap(rem(0.25f));
    buttons.child(job_button("job-start", entry, app::files::JobButton::start,
                             settings::copy_text(catalog, "jobs", "start_now"), host, palette,
                             [id](app::files::JobHost& h) { app::files::start_waiting_job_now(h, id); }));
    // `first` and `last` drop the moves that would lead nowhere; a queued job that is both gets
    // neither button. The last argument of move_waiting_job is true for up and false for down.
    if (queued && !first)
        buttons.child(job_button("job-up", entry, app::files::JobButton::up,
                                 settings::copy_text(catalog, "jobs", "move_up"), host, palette,
                                 [id](app::files::JobHost& h) { app::files::move_waiting_job(h, id, true); }));
    if (queued && !last)
        buttons.child(job_button("job-down", entry, app::files::JobButton::down,
                                 settings::copy_text(catalog, "jobs", "move_down"), host, palette,
                                 [id](app::files::JobHost& h) { app::files::move_waiting_job(h, id, false); }));
    // Remove is offered with or without a place in the queue and makes the same cancel_job call as
    // a running row's Stop.
    buttons.child(job_button("job-remove", entry, app::files::JobButton::remove,
                             settings::copy_text(catalog, "jobs", "remove"), host, palette,
                             [id](app::files::JobHost& h) { app::files::cancel_job(h, id); }));

    Box line;
    line.flex_row().items_center().justify_between().gap(rem(0.5f)).child(std::move(status)).child(std::move(buttons));

    Box row = row_column();
    row.id(ElementId("job-waiting", id)).child(label_text(entry, palette)).child(std::move(line));
    return row;
}

}  // namespace quillon::app::ui::jobs
