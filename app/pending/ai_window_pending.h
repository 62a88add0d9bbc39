#pragma once

#include "uikit/element/element.h"

namespace quillon::uikit {
class App;
class Window;
}  // namespace quillon::uikit
namespace quillon::app::settings {
struct ThemePalette;
}  // namespace quillon::app::settings
namespace quillon::app::ai::window {
struct AiWindow;
}  // namespace quillon::app::ai::window

// Parts of the AI window that later work supplies. Each logs its first call at debug
// level under quillon::pending and draws nothing.
namespace quillon::app::pending {

// The knowledge page. [KN20]
uikit::Element render_knowledge_page(ai::window::AiWindow& w, uikit::Window& window,
                                     const settings::ThemePalette& palette, uikit::App& app);

}  // namespace quillon::app::pending
