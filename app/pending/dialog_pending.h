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

// Removes what an incomplete extraction left, in the background. [AR5]
void discard_extract_output(const std::filesystem::path& output);

// ---- What the dialogs with typed input hand their drawing and their work to.

// The compress dialog's body around the name and password fields the host drew; the
// stand-in stacks the two fields. [AR5]
uikit::Element render_compress_dialog(uikit::Element name_field, uikit::Element password_field, std::uint8_t format,
                                      std::uint8_t level, bool has_password, const CopyCatalog& catalog, bool dark,
                                      uikit::Ctx<state::QuillonWindow>& cx);

}  // namespace quillon::app::pending
