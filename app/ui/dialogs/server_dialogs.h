#pragma once

#include <cstddef>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"

// The prompts of drives and network places: a server address to connect to, the login a
// server asks for and the passphrase of an encrypted disk, with their links and rows; what
// those do to the window is in the host. Typed passwords go once to the connection or the
// mount and are never logged.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::ConnectServer& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::NetworkCredentials& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::UnlockDisk& dialog, const settings::CopyCatalog& catalog);

}  // namespace quillon::app::ui::dialogs
