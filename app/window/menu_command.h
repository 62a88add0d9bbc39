#pragma once

#include "app/settings/keybinding_types.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// A window command chosen from the menu bar, as the window's root element receives it: it
// acts as its key would.
namespace quillon::app::window {

// Copy and Paste go to a terminal that holds the keyboard; while a text input should hold
// it, Copy, Cut, Paste and Select All act on its text; anything else runs through the
// window's action dispatcher.
void run_menu_command(window::QuillonWindow& w, settings::BindingCommand command, uikit::Window& window,
                      uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::window
