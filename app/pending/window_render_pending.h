#pragma once

#include "uikit/input/events.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for the steps the window render and its root listeners hold before later
// work supplies them. Each logs its call at debug level under quillon::pending. The tag
// names the work that replaces it.
namespace quillon::app::pending {

// ---- Steps and listener bodies.

// The modifier keys changed: the info key shows or hides the info card. [ST3]
void info_key_changed(state::QuillonWindow& w, const uikit::Modifiers& modifiers);

}  // namespace quillon::app::pending
