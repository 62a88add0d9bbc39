#pragma once

#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "app/window/modal.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The checksum dialog drawn from its state: title, algorithm chips, the values with the
// copy button, and for one file the expected field with its note, verdict and hint.
namespace quillon::app::ui::dialogs {

// The whole dialog card ("checksum-dialog") with the button row of the dialog frame.
uikit::Element render_checksum_dialog(const app::window::ChecksumDialog& state, const settings::CopyCatalog& catalog,
                                      bool dark, bool show_caret, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::dialogs
