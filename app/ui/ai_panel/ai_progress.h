#pragma once

#include <string>
#include <string_view>

#include "app/ai/hub/task_slot.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The folder task's status line and the assistant views' thin progress bar.
namespace quillon::app::ai {
struct ChatView;
}  // namespace quillon::app::ai

namespace quillon::app::ui::ai_panel {

// The one-line status of the running folder task, in the view's catalogue: the stage's
// text, with the counts for planning and pictures; a failure's own reason as it stands.
std::string task_progress_text(const ai::ChatView& view, const ai::hub::TaskActivity& task);

enum class ProgressMode : std::uint8_t { Determinate, Indeterminate };

// The track under `id` (6 px high, fully round, its overflow hidden), filled to `fraction`
// (clamped to 0…1) under the key "fill", or crossed by a segment a third of the track wide
// sweeping every 1.2 s under the key "sweep". With the desktop's animations off the
// indeterminate bar is the bare track.
uikit::Element ai_progress_bar(uikit::Window& window, std::string_view id, ProgressMode mode,
                               const settings::ExtendedPalette& palette, float fraction);

}  // namespace quillon::app::ui::ai_panel
