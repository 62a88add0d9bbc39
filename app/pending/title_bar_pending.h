#pragma once

#include <optional>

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

// Stand-ins for the title bar's parts that later work draws: the tab area's content and the
// assistant button. Each logs its first
// call at debug level under quillon::pending (they are drawn on every frame); the tag
// names the work that replaces it.
namespace quillon::app::pending {

using TitleBarCx = uikit::Ctx<state::QuillonWindow>;

// The folder title or the tab strip of the one pane shown: an empty row carrying the
// group "title-tabs" that the new-tab button's reveal follows. [WL4]
uikit::Box render_tab_block(state::QuillonWindow& w, const ThemePalette& palette, uikit::Window& window,
                            TitleBarCx& cx);
// The assistant button, present while the assistant can be opened; none yet. [WL6]
std::optional<uikit::Element> render_assistant_button(state::QuillonWindow& w, const ThemePalette& palette,
                                                      uikit::Window& window, TitleBarCx& cx);

}  // namespace quillon::app::pending
