#pragma once

#include "uikit/element/element.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app {
struct ThemePalette;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the results area calls before the workspace view lands. The calls log at debug level under
// quillon::pending; the tag names the work that replaces each.
namespace quillon::app::pending {

// The workspace view in place of the results area; hands the container back empty. [WM1]
uikit::Element render_workspace_view(state::QuillonWindow& w, const ThemePalette& palette, uikit::Box container,
                                     uikit::Window& window, uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
