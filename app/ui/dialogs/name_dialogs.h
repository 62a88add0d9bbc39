#pragma once

#include "app/settings/copy.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"

// The dialogs that name or remove what the user made: a tag's new name, a new
// workspace's name and the question before a workspace goes.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::RenameTag& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::NewWorkspace& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::DeleteWorkspace& dialog, const settings::CopyCatalog& catalog);

}  // namespace quillon::app::ui::dialogs
