#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/job_lists.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/input/focus.h"

// The floating list that the status bar's jobs chip opens above the window's bottom right:
// the running jobs, the jobs waiting for a drive and the jobs that finished a moment ago,
// whose failed items can be listed and copied.
namespace quillon::app::ui::jobs {

using JobsListCx = uikit::Ctx<app::window::QuillonWindow>;

inline constexpr float kJobsListWidth = 380;
inline constexpr float kJobsListMaxHeight = 420;
inline constexpr float kJobsListRight = 16;
inline constexpr float kJobsListBottom = 96;
// How close to the window's edges the list may come when the window is too small for it.
inline constexpr float kJobsListEdgeMargin = 8;

// Where the list sits in a window area of `area` size: 16 px from the right and 96 px
// from the bottom; in an area too small for the whole panel it moves toward the edges,
// no closer than 8 px, and is made narrower and shorter where even that does not fit.
struct JobsListPlace {
    float right = kJobsListRight;
    float bottom = kJobsListBottom;
    float width = kJobsListWidth;
    float max_height = kJobsListMaxHeight;
    friend bool operator==(const JobsListPlace&, const JobsListPlace&) = default;
};
JobsListPlace place_jobs_list(uikit::Size<float> area);

// A finished job's problems as plain text: "item: reason" lines joined by a line feed,
// none after the last.
std::string job_details_text(const files::JobOutcome& outcome);

// The small text button of a finished job: id "{prefix}-{job id}", a focus stop whose
// focus look is a 1 px accent border.
uikit::Box jobs_list_button(std::uint64_t job_id, std::string label, std::string_view prefix,
                            const uikit::FocusHandle& focus, const settings::ThemePalette& palette);

// The list for this frame: nothing unless it is open and has a job to show. The focus
// stops of finished jobs' buttons are kept in the window while their rows stay.
uikit::Element render_jobs_list(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, JobsListCx& cx);

// The status bar's jobs chip: opens or closes the list, except right after a press
// outside closed it, when it only clears that mark.
void toggle_jobs_list(app::window::QuillonWindow& w);
// A press outside the open list closes it and marks it just closed.
void close_jobs_list_outside(app::window::QuillonWindow& w);
// Shows or hides a finished job's problems.
void toggle_job_problems(app::window::QuillonWindow& w, std::uint64_t job_id);
// Puts a finished job's details on the system clipboard as plain text.
void copy_job_details(uikit::App& app, const std::string& details);

}  // namespace quillon::app::ui::jobs
