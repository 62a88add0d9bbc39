#pragma once

#include "app/copy.h"
#include "app/ui/dialogs/modal.h"
#include "app/ui/dialogs/typed_dialog.h"

// The dialogs that name or remove what the user made: a tag's new name, a new
// workspace's name and the question before a workspace goes.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const RenameTag& dialog, const CopyCatalog& catalog);
TypedDialog typed_content(const NewWorkspace& dialog, const CopyCatalog& catalog);
TypedDialog typed_content(const DeleteWorkspace& dialog, const CopyCatalog& catalog);

}  // namespace quillon::app::ui::dialogs
