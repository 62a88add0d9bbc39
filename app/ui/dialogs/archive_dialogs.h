#pragma once

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"

// The dialogs extraction opens: a locked archive's password, with a link that shows it in
// clear, and an archive that ended early, whose whole items are kept or discarded.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::ArchivePassword& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::ArchiveIncomplete& dialog, const settings::CopyCatalog& catalog);

// "password-reveal" of the archive password: flips `password_shown` and masks the field
// exactly while it is clear. With another kind open only the window redraws.
void toggle_password_shown(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
