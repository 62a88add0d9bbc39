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

}  // namespace quillon::app::ui::dialogs
