#pragma once

#include "uikit/element/element.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app {
struct ThemePalette;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for the regions the panes and the window render hold before later work
// supplies them. Each logs its call at debug level under quillon::pending and draws
// nothing else; the tag names the work that replaces it.
namespace quillon::app::pending {

// The terminal panel under the current tab's list; nothing yet. [TM3]
uikit::Element render_terminal_panel(state::QuillonWindow& w, const ThemePalette& palette, float viewport_height,
                                     uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
