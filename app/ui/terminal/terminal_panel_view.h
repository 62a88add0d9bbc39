#pragma once

#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The terminal panel as the main window draws it under the file list: the resizable edge,
// the header with the folder's name, "cd here", "Open in {app}", Collapse and Close, and
// the view of the tab's terminal.
namespace quillon::app::ui::terminal {

// The current tab's panel, or nothing while it has no terminal or is collapsed.
uikit::Element render_terminal_panel(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                     float viewport_height, uikit::Window& window,
                                     uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::terminal
