#pragma once

#include <cstddef>

#include "app/settings/copy.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/typed_dialog.h"
#include "app/window/modal.h"

// The prompts of drives and network places: a server address to connect to, the login a
// server asks for and the passphrase of an encrypted disk; their links and rows. Typed
// passwords go once to the connection or the mount and are never logged.
namespace quillon::app::ui::dialogs {

TypedDialog typed_content(const app::window::ConnectServer& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::NetworkCredentials& dialog, const settings::CopyCatalog& catalog);
TypedDialog typed_content(const app::window::UnlockDisk& dialog, const settings::CopyCatalog& catalog);

// A ("recent-server", index) row: the slot is emptied and that address is connected to,
// whatever the field holds.
void connect_recent_server(app::window::QuillonWindow& w, std::size_t index, uikit::Window& window, WindowCx& cx);

// "credentials-guest": the prompt is taken out and its address connected to as a guest
// with an empty password, whatever was typed.
void connect_as_guest(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// "password-reveal" of a server login or a disk: flips `reveal` and masks the field
// exactly while it is clear. With another kind open only the window redraws.
void toggle_password_reveal(app::window::QuillonWindow& w, WindowCx& cx);

}  // namespace quillon::app::ui::dialogs
