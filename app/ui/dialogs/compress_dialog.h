#pragma once

#include <cstdint>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "archive/compress.h"
#include "uikit/element/element.h"

// The compress dialog's body: the name field, the format and level chips, and for zip
// and 7z the password field, with the zip note once a password is typed.
namespace quillon::app::ui::dialogs {

// The body around the two field elements the host built. It changes nothing.
uikit::Element render_compress_dialog(uikit::Element name_field, uikit::Element password_field,
                                      archive::ArchiveFormat format, archive::CompressLevel level, bool has_password,
                                      const settings::CopyCatalog& catalog, bool dark, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
