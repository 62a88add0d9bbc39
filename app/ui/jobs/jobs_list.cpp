#include "app/ui/jobs/jobs_list.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "app/files/files_record.h"
#include "app/settings/copy.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/jobs/jobs_panel.h"
#include "app/window/state.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::jobs {
namespace {

using uikit::Box;
using uikit::ElementId;
using uikit::px;
using uikit::rem;
using uikit::Text;

// The problem dot: one blue for each look.
constexpr std::uint32_t kProblemDotLight = 0x4355B0;
constexpr std::uint32_t kProblemDotDark = 0x6B7BC9;

Text small_line(std::string text, uikit::Rgba colour) {
    Text line(std::move(text));
    line.truncate().text_color(colour);
    return line;
}

// The focus stops of a finished job's two buttons, made on first use and dropped with
// the job's row.
std::array<uikit::FocusHandle, 2>& outcome_focus(app::window::QuillonWindow& w, std::uint64_t id, uikit::App& app) {
    auto [it, made] = w.files->jobs_list.outcome_focus.try_emplace(id);
    if (made)
        for (uikit::FocusHandle& handle : it->second) handle = app.focus_handle();
    return it->second;
}

void forget_dropped_outcomes(app::window::QuillonWindow& w) {
    std::erase_if(w.files->jobs_list.outcome_focus, [&](const auto& entry) {
        return std::ranges::none_of(w.jobs->lists.outcomes,
                                    [&](const files::JobOutcome& o) { return o.id == entry.first; });
    });
}

Box finished_block(app::window::QuillonWindow& w, const files::JobOutcome& outcome,
                   const settings::ThemePalette& palette, JobsListCx& cx) {
    const std::uint64_t id = outcome.id;
    const bool has_problems = !outcome.problems.empty();
    const bool expanded = w.files->jobs_list.expanded_problems.contains(id);

    Box first;
    first.flex_row().items_center().gap(rem(0.5f));
    if (has_problems)
        first.child(Box()
                        .id(ElementId("job-problem-dot", id))
                        .w(px(6))
                        .h(px(6))
                        .shrink_0()
                        .rounded(9999)
                        .bg(uikit::rgb8(w.theme == settings::Theme::dark ? kProblemDotDark : kProblemDotLight)));
    Text label(outcome.label);
    label.grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .truncate()
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text);
    first.child(std::move(label));

    Box block;
    block.id(ElementId("job-finished", id)).flex_col().p(rem(0.5f)).gap(rem(0.25f)).child(std::move(first));
    if (!has_problems) return block;

    const std::array<uikit::FocusHandle, 2>& focus = outcome_focus(w, id, cx.app());
    std::string problems_label =
        expanded ? settings::copy_text(w.catalog, "jobs", "hide_problems")
                 : settings::fill_placeholder(
                       settings::counted_str(w.catalog, "jobs", "show_problems", outcome.problems.size()), "{count}",
                       std::to_string(outcome.problems.size()));
    Box problems = jobs_list_button(id, std::move(problems_label), "job-problems", focus[0], palette);
    problems.on_click(
        cx.listener([id](app::window::QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, JobsListCx& wcx) {
            toggle_job_problems(win, id);
            wcx.notify();
        }));
    Box copy =
        jobs_list_button(id, settings::copy_text(w.catalog, "jobs", "copy_details"), "job-copy", focus[1], palette);
    copy.on_click([details = job_details_text(outcome)](const uikit::ClickEvent&, uikit::EventCx& ecx) {
        copy_job_details(ecx.app(), details);
    });

    Box second;
    second.flex_row()
        .gap(rem(0.5f))
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .child(std::move(problems))
        .child(std::move(copy));
    block.child(std::move(second));

    if (expanded)
        for (const files::Problem& problem : outcome.problems) {
            Box entry;
            entry.flex_col()
                .pl(rem(0.75f))
                .text_size(rem(0.75f))
                .font_weight(400)
                .line_height(rem(1))
                .child(small_line(problem.path.native(), palette.text))
                .child(small_line(problem.reason, palette.text_muted));
            block.child(std::move(entry));
        }
    return block;
}

}  // namespace

JobsListPlace place_jobs_list(uikit::Size<float> area) {
    auto fit = [](float room, float offset, float length) {
        // The offset that keeps `length` inside `room` with the margin on both sides, and
        // the length left when even the margins alone leave too little room.
        const float most = std::max(0.0f, room - 2 * kJobsListEdgeMargin);
        const float shown = std::min(length, most);
        const float far = room - shown - kJobsListEdgeMargin;  // offset with the panel at the far margin
        return std::pair{std::clamp(offset, kJobsListEdgeMargin, std::max(kJobsListEdgeMargin, far)), shown};
    };
    const auto [right, width] = fit(area.width, kJobsListRight, kJobsListWidth);
    const auto [bottom, height] = fit(area.height, kJobsListBottom, kJobsListMaxHeight);
    return {right, bottom, width, height};
}

std::string job_details_text(const files::JobOutcome& outcome) {
    std::string text;
    for (const files::Problem& problem : outcome.problems) {
        if (!text.empty()) text += '\n';
        text += problem.path.native();
        text += ": ";
        text += problem.reason;
    }
    return text;
}

uikit::Box jobs_list_button(std::uint64_t job_id, std::string label, std::string_view prefix,
                            const uikit::FocusHandle& focus, const settings::ThemePalette& palette) {
    const uikit::Rgba hover = palette.surface_hover();
    const uikit::Rgba accent = palette.accent;
    Box button;
    if (focus.is_valid())
        button.track_focus(focus).focus_visible([accent](uikit::StylePatch& s) { s.border_color(accent); });
    button.id(ElementId(std::string(prefix), job_id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .padding_x(rem(0.25f))
        .rounded(4)
        .border(1)
        .border_color(uikit::Rgba{0, 0, 0, 0})
        .text_color(palette.text_muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); })
        .child(Text(std::move(label)));
    return button;
}

uikit::Element render_jobs_list(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, JobsListCx& cx) {
    forget_dropped_outcomes(w);
    const files::JobLists& lists = w.jobs->lists;
    if (!w.jobs->jobs_list_open || (lists.running.empty() && lists.waiting.empty() && lists.outcomes.empty()))
        return {};

    Box content;
    content.flex_col()
        .gap(rem(0.25f))
        .p(rem(0.5f))
        .font_family("Inter")
        .font_fallbacks({"Vazirmatn"})
        .text_color(palette.text);
    Text heading(settings::copy_text(w.catalog, "jobs", "title"));
    heading.padding_x(rem(0.5f))
        .pt(rem(0.25f))
        .pb(rem(0.5f))
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.text_muted);
    content.child(std::move(heading));
    for (const files::JobEntry& entry : lists.running) content.child(render_jobs_running(w, w.catalog, entry, palette));
    const std::vector<const files::JobEntry*> waiting = files::waiting_job_order(lists);
    for (std::size_t i = 0; i < waiting.size(); ++i)
        content.child(render_jobs_waiting(w, w.catalog, *waiting[i], i == 0, i + 1 == waiting.size(), palette));
    for (auto it = lists.outcomes.rbegin(); it != lists.outcomes.rend(); ++it)
        content.child(finished_block(w, *it, palette, cx));

    const uikit::Edges<float> insets = components::frame_insets(window.decorations());
    const JobsListPlace place = place_jobs_list(components::content_size(window.viewport_size(), insets));

    components::ScrollBox rows("jobs-list-rows", w.files->jobs_list.scroll, std::move(content));
    rows.shrink(1).min_h(px(0));
    Box panel;
    panel.id("jobs-list")
        .flex_col()
        .w(px(place.width))
        .max_h(px(place.max_height))
        .overflow_hidden()
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .rounded(8)
        .shadow(components::large_shadow())
        .child(std::move(rows));

    Box wrapper;
    wrapper.id("jobs-list-frame")
        .absolute()
        .right(px(insets.right + place.right))
        .bottom(px(insets.bottom + place.bottom))
        .occlude()
        .on_mouse_down_outside(cx.listener(
            [](app::window::QuillonWindow& win, const uikit::MouseDownEvent&, uikit::EventCx&, JobsListCx& wcx) {
                if (!win.jobs->jobs_list_open) return;
                close_jobs_list_outside(win);
                wcx.notify();
            }))
        .child(std::move(panel));
    Box cover;
    cover.size_full().child(std::move(wrapper));
    return cover;
}

void toggle_jobs_list(app::window::QuillonWindow& w) {
    if (std::exchange(w.files->jobs_list.just_closed, false)) return;
    w.jobs->jobs_list_open = !w.jobs->jobs_list_open;
    w.redraw();
}

void close_jobs_list_outside(app::window::QuillonWindow& w) {
    if (!w.jobs->jobs_list_open) return;
    w.jobs->jobs_list_open = false;
    w.files->jobs_list.just_closed = true;
    w.redraw();
}

void toggle_job_problems(app::window::QuillonWindow& w, std::uint64_t job_id) {
    if (!w.files->jobs_list.expanded_problems.erase(job_id)) w.files->jobs_list.expanded_problems.insert(job_id);
    w.redraw();
}

void copy_job_details(uikit::App& app, const std::string& details) {
    uikit::clipboard(app).write_text(details);
}

}  // namespace quillon::app::ui::jobs
