#pragma once

#include <optional>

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

// Stand-ins for the title bar's parts that later work draws: the assistant button. It logs
// its first call at debug level under quillon::pending (it is drawn on every frame); the
// tag names the work that replaces it.
namespace quillon::app::pending {

using TitleBarCx = uikit::Ctx<window::QuillonWindow>;

// The assistant button, present while the assistant can be opened; none yet. [WL6]
std::optional<uikit::Element> render_assistant_button(window::QuillonWindow& w, const settings::ThemePalette& palette,
                                                      uikit::Window& window, TitleBarCx& cx);

}  // namespace quillon::app::pending
