#pragma once

#include <cstdint>

#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// Changing the window's icon sizes, one view mode's at a time or all four at once: what
// the settings page's icon size card and the window's keys do.
namespace quillon::app::window::panes {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Stores the mode's preset nearest `size` (of two equally near, the smaller) and shows the
// mode in the card's preview. A changed size makes the grids cut their lines anew, keeps
// the focused item in view when the mode is the window's, and is saved; a changed preset
// records the slide of the mode's thumb. The window redraws.
void step_icon_size(QuillonWindow& w, settings::ViewMode mode, std::int64_t size, WindowCx& cx);

// "Reset all": the four sizes go back to their defaults at once with no slide, the preview
// shows the window's view mode, the focused item stays in view, and the settings are saved.
void reset_all_icon_sizes(QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::window::panes
