#pragma once

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/base/element_id.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant's panel over the main window: its chat view in a floating card above the
// dimmed window (a sheet along the bottom edge of a narrow window), sized from the
// window and rising into place at every opening unless the desktop has animations off.
// Every frame it is drawn it hands the chat view the window's context: the suggestion
// chips, the selected paths, the folder, the look and the wide-size flag.
namespace quillon::app::ui::ai_panel {

using PanelCx = uikit::Ctx<app::window::QuillonWindow>;

// Below this width the panel is a sheet the window's width.
inline constexpr float kNarrowWidth = 700;

// The card's size in a window of `viewport` size, at its wide size when `expanded`.
uikit::Size<float> panel_size(uikit::Size<float> viewport, bool expanded);

// The id of the panel's entrance animation, new at every opening.
uikit::ElementId ai_panel_enter_id(const app::window::QuillonWindow& w);

// The "ai-overlay" layer while the assistant is on and its panel open; nothing otherwise.
uikit::Element render_ai_panel(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                               uikit::Window& window, PanelCx& cx);

}  // namespace quillon::app::ui::ai_panel
