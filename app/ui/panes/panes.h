#pragma once

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The folders' part of the main window: one pane, or two side by side with their tab rows,
// the focus bar, the draggable divider and the copy and move buttons over the divider.
namespace quillon::app::ui::panes {

// The "panes" row for the main row of the window render, drawn while the settings page
// is not shown; with two panes the transfer bar floats over the divider.
uikit::Element render_panes(app::window::QuillonWindow& w, const settings::ThemePalette& palette, float viewport_height,
                            uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::panes
