#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/copy.h"
#include "app/ui/dialogs/modal.h"
#include "linux/fstab.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the dialogs call before its owners land; each logs under
// quillon::pending (those drawn or read every frame only their first call) and the tag
// names the work that replaces it.
namespace quillon::app::pending {

// ---- What the dialogs with typed input hand their drawing and their work to.

// Takes the hidden info out of the pictures: in place, or into clean copies. [TL6]
void start_strip_metadata(state::QuillonWindow& w, std::vector<std::filesystem::path> items, bool in_place);

}  // namespace quillon::app::pending
