#pragma once

#include "app/settings/keybinding_types.h"
#include "app/settings/menu_actions.h"
#include "app/settings/menus.h"
#include "uikit/input/action.h"

// The menu bar's actions as the main window dispatches them. The types are the settings'
// (app/settings/menu_actions.h), named here as the window's listeners name them.
namespace quillon::app::window::commands {

using settings::About;
using settings::CheckForUpdates;
using settings::CloseWindow;
using settings::Hide;
using settings::HideOthers;
using settings::Minimize;
using settings::OpenWebsite;
using settings::Quit;
using settings::RunCommand;
using settings::ShowAll;
using settings::Zoom;

// The framework action of a menu item: its AppAction, with the command for RunCommand.
uikit::AnyAction app_action(settings::AppAction action, settings::CommandId command = {});

}  // namespace quillon::app::window::commands
