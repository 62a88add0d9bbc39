#pragma once

#include "uikit/element/element.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app::settings {
struct ThemePalette;
}  // namespace quillon::app::settings
namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window
namespace quillon::app::window {
struct AiSheet;
}  // namespace quillon::app::window

// Stand-ins for the overlays above the panes whose owners land later. Each draws nothing
// and logs its first call at debug level under quillon::pending (they run on every
// frame); the tag names the work that replaces it.
namespace quillon::app::pending {

using OverlayCx = uikit::Ctx<window::QuillonWindow>;

// The assistant's panel over the window, while the assistant is on and its panel open.
// [WL6]
uikit::Element render_ai_panel(window::QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                               OverlayCx& cx);

// Dismissing an assistant sheet: the organize and clean-up sheets first ask the
// assistant to stop the folder task they show. [WL6]
void cancel_sheet_folder_task(window::QuillonWindow& w, const window::AiSheet& sheet);

}  // namespace quillon::app::pending
