#pragma once

#include "app/settings/keybinding_types.h"
#include "app/settings/menus/menu_actions.h"
#include "app/settings/menus/menus.h"
#include "uikit/input/action.h"

// The menu bar's actions as the main window dispatches them. The types are the settings'
// (app/settings/menus/menu_actions.h), named here as the window's listeners name them.
namespace quillon::app::window::commands {

using settings::menus::About;
using settings::menus::CheckForUpdates;
using settings::menus::CloseWindow;
using settings::menus::Hide;
using settings::menus::HideOthers;
using settings::menus::Minimize;
using settings::menus::OpenWebsite;
using settings::menus::Quit;
using settings::menus::RunCommand;
using settings::menus::ShowAll;
using settings::menus::Zoom;

// The framework action of a menu item's command: an application-wide command's own
// action, else RunCommand with the command.
uikit::AnyAction app_action(settings::CommandId command);

}  // namespace quillon::app::window::commands
