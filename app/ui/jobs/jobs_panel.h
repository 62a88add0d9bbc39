#pragma once

#include <optional>
#include <string>

#include "app/files/jobs.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "uikit/element/element.h"

// The rows of the jobs panel: one per running job with its bar, amounts, speed, time
// left, Pause/Resume and Stop; one per waiting job with its place in the drive queue,
// Start Now, Move Up, Move Down and Remove. The frame around them is the window's.
namespace quillon::app::ui::jobs {

// The row of a running job; its buttons act on the host's job board through its job link.
uikit::Element render_jobs_running(const app::files::JobHost& host, const settings::CopyCatalog& catalog,
                                   const app::files::JobEntry& entry, const settings::ThemePalette& palette);
// The row of a waiting job; `first` and `last` place it in the waiting order.
uikit::Element render_jobs_waiting(const app::files::JobHost& host, const settings::CopyCatalog& catalog,
                                   const app::files::JobEntry& entry, bool first, bool last,
                                   const settings::ThemePalette& palette);

// The status line of a running row.
std::string running_status_text(const settings::CopyCatalog& catalog, const app::files::JobEntry& entry);
// The status text of a waiting row.
std::string waiting_status_text(const settings::CopyCatalog& catalog, const app::files::JobLists& lists,
                                const app::files::JobEntry& entry);
// "about 90 s left", "about 2 min left"; none without a speed above 1 per second.
std::optional<std::string> time_left_text(const settings::CopyCatalog& catalog, const app::files::JobEntry& entry);
// The part of the bar a job has done, 0 to 1.
float done_fraction(const app::files::JobEntry& entry);

}  // namespace quillon::app::ui::jobs
