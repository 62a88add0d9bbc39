#pragma once

#include <string>
#include <string_view>

#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The main window's frame: a fixed round of housekeeping (title, focus rules, eased
// scrolling, the pending rename, the caret's blink, waiting conflict questions), then the
// root "quillon-window" with the title bar, the main row (sidebar, then the settings page
// or the panes), the terminal panel under a single pane, the status bar, the hand-offs
// other features left for the frame, and the layers drawn above it all with the tour's
// card among them.
namespace quillon::app::ui::window {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// How long the caret stays shown or hidden.
inline constexpr int kCaretBlinkMs = 530;

// The window title for a folder label: "{label} — Quillon".
std::string window_title(std::string_view folder_label);

// The steps every frame runs before it builds elements, in their fixed order.
void run_housekeeping(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The whole frame: the housekeeping, then the root element.
uikit::Element render_window(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::window
