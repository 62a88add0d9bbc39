#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/element/element.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the file list's body hands work to before its owners land. Each logs
// its call at debug level under quillon::pending; the tag names the work that replaces it.
namespace quillon::app::pending {

// Closes the info card of the active tab. [ST3]
void close_info_card(state::QuillonWindow& w);

}  // namespace quillon::app::pending
