#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/task_slot.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant's items of the status bar, drawn anew every frame while the assistant is
// on: the task chip of a running folder task, the activity chip with the most urgent of
// the assistant's lines, and the button with its mark that shows or hides the panel.
namespace quillon::app::ui::footer {

// ---- The task chip.

// The chip's stage text; none for the two end stages, which show no chip.
std::optional<std::string> task_stage_text(const ai::hub::TaskActivity& task, const settings::CopyCatalog& catalog);

// Minutes and two-digit seconds: "0:07", "12:30", "60:00".
std::string elapsed_text(std::chrono::seconds elapsed);

// Done over total, at most 1, and 0 while no total is known.
float task_fraction(const ai::hub::TaskActivity& task);

// The chip "ai-task-chip" with its spinner "ai-footer-spin"; nothing without a running
// task. A click opens the assistant panel.
uikit::Element ai_task_chip(const ai::AssistantRecord& assistant, settings::Theme theme,
                            const settings::ThemePalette& palette, uikit::Window& window,
                            uikit::Ctx<app::window::QuillonWindow>& cx);

// ---- The activity chip.

// The lines the chip shows at `now`, most urgent first: the hub's live lines, the
// knowledge line while indexing runs and the answer line while an answer is written
// without a folder task, ranked and one per kind.
std::vector<ai::hub::ActivityEntry> activity_lines(const ai::hub::AiHub& hub, uikit::TimePoint now);

// The chip "ai-activity-chip"; nothing when there is no line.
// A click runs `activity_chip_click` (app/ui/footer/footer_listeners.h).
uikit::Element ai_activity_chip(const ai::AssistantRecord& assistant, settings::Theme theme,
                                const settings::ThemePalette& palette, uikit::Window& window,
                                uikit::Ctx<app::window::QuillonWindow>& cx);

// ---- The assistant button.

// The id of the button's mark: "ai-mark-footer-true" while the panel is open, else
// "ai-mark-footer-false".
std::string assistant_mark_id(const ai::AssistantRecord& assistant);

// The assistant items of the tool group that come after the jobs chip: the task chip and
// the activity chip, each when it shows; nothing while the assistant is off.
void append_assistant_chips(uikit::Box& group, const ai::AssistantRecord& assistant, settings::Theme theme,
                            const settings::ThemePalette& palette, uikit::Window& window,
                            uikit::Ctx<app::window::QuillonWindow>& cx);

// The button "ai-assistant" at the group's end, appended while the assistant is on.
void append_assistant_button(uikit::Box& group, const ai::AssistantRecord& assistant,
                             const settings::CopyCatalog& catalog, settings::Theme theme,
                             const settings::ThemePalette& palette, uikit::Window& window,
                             uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
