#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/files/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// Two items of the status bar's tool group, drawn anew every frame: the jobs chip, which
// tells what the file jobs are doing, stops the running ones and opens the jobs list; and
// the copy-list pill, which counts the copy list, pulses on every addition, takes dropped
// items and opens the tray.
namespace quillon::app::ui::footer {

// A focus stop of the status bar, kept by the window and made on first use.
const uikit::FocusHandle& footer_focus_stop(uikit::FocusHandle& handle, uikit::App& app);

// ---- The jobs chip.

// What the chip tells: its label, the running jobs' share done (none while nothing runs)
// and whether a finished job still listed had problems.
struct JobsChipLook {
    std::string label;
    std::optional<float> fraction;
    bool problems = false;
};

// The look for the window's job lists; none when nothing runs, waits or is listed as
// finished. One running job gives its label, more give "{count} jobs", either followed by
// " · {count} waiting" while jobs wait; with none running the first waiting job in queue
// order names it, else the newest finished job.
std::optional<JobsChipLook> jobs_chip_look(const files::JobLists& lists, const settings::CopyCatalog& catalog);

// The running jobs' done amounts over their totals, at most 1, and 0 while no total is known.
float running_jobs_fraction(const files::JobLists& lists);

// The fraction as a whole percentage rounded half away from zero: "43%".
std::string percent_text(float fraction);

// The chip "job-chip" with its bar, percentage and stop button "job-stop", its focus
// stops kept in `focus`; nothing when there is no look. A click runs `click_jobs_chip`
// (app/ui/footer/footer_listeners.h).
uikit::Element jobs_chip(const files::JobState& jobs, const settings::CopyCatalog& catalog, settings::Theme theme,
                         app::window::FooterFocus& focus, const settings::ThemePalette& palette, uikit::Window& window,
                         uikit::Ctx<app::window::QuillonWindow>& cx);

// ---- The copy-list pill.

// How the pill's pulse after an addition is drawn: not at all, moving, or, with the
// desktop's animations off, as the count in the accent colour.
enum class PillPulse : std::uint8_t { none, animated, still };
PillPulse pill_pulse(bool pulse_active, bool animations_off);

// The pill "copy-list-pill" in its tour anchor "tour-copy-list"; nothing while the copy
// list is empty.
uikit::Element copy_list_pill(const files::CopyListRecord& copy_list, const settings::CopyCatalog& catalog,
                              settings::Theme theme, app::window::FooterFocus& focus,
                              const settings::ThemePalette& palette, uikit::Window& window,
                              uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
