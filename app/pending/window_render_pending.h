#pragma once

#include <optional>

#include "app/keybindings.h"
#include "uikit/element/element.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"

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

// Stand-ins for the regions and the steps the window render holds before
// later work supplies them. Each logs its call at debug level under quillon::pending (a
// region, drawn on every frame, only its first call); a region draws nothing and a
// question answers quietly that nothing waits. The tag names the work that replaces it.
namespace quillon::app::pending {

using RenderCx = uikit::Ctx<state::QuillonWindow>;

// ---- Regions.

// The settings page in place of the panes. [SV1]
uikit::Element render_settings_page(state::QuillonWindow& w, const ThemePalette& palette,
                                    std::optional<uikit::FocusId> focused, RenderCx& cx);

// ---- Steps and listener bodies.

// The modifier keys changed: the info key shows or hides the info card. [ST3]
void info_key_changed(state::QuillonWindow& w, const uikit::Modifiers& modifiers);

}  // namespace quillon::app::pending
