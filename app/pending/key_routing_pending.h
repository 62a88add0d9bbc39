#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/settings/keybindings.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"

namespace quillon::uikit {
class Window;
template <typename T>
class Ctx;
}  // namespace quillon::uikit

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// Stand-ins for what the window's key-down listener hands keys to before their owners
// land. Each action logs its call at debug level under quillon::pending; the queries,
// asked on every key, answer quietly that nothing of theirs is open or focused. The tag
// names the work that replaces it.
namespace quillon::app::pending {

using KeyWindowCx = uikit::Ctx<window::QuillonWindow>;

// ---- The assistant.

// Whether the assistant panel is shown over the window; never yet. [WA10]
bool ai_panel_open(const window::QuillonWindow& w);
// Whether the chat view or one of its text inputs holds the keyboard focus; never yet.
// [WA10]
bool chat_has_focus(const window::QuillonWindow& w, std::optional<uikit::FocusId> focused);

}  // namespace quillon::app::pending
