#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"

// The application's menu definition: seven fixed menus built from the catalogue, and the
// choice of the shortcut each item shows. Showing the menus is the window's.
namespace quillon::app::settings::menus {

inline constexpr std::string_view kRunCommandDescription = "A window command chosen from the menu bar.";

// The application keystrokes for quit and close-window; they never follow the user's keys.
inline constexpr std::string_view kQuitKeystroke = "ctrl-q";
inline constexpr std::string_view kCloseWindowKeystroke = "ctrl-w";

// The key context of the menu items' key bindings.
inline constexpr std::string_view kMenuKeyContext = "Workspace";

// A submenu the desktop fills in.
enum class SystemMenu : std::uint8_t { Services };

enum class MenuItemKind : std::uint8_t { Action, Separator, Submenu };

// One entry of a menu.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Separator;
    std::string label;
    CommandId command{};               // what an action item runs
    std::optional<SystemMenu> system;  // a submenu provided by the system
    std::vector<MenuItem> items;       // a submenu's own entries
};

// One menu of the menu bar.
struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

// The seven menus (the application menu, File, Edit, View, Go, Window, Help), built anew
// from the catalogue on every call.
std::vector<Menu> build_app_menus(const CopyCatalog& catalog);

// The window commands of the action items, submenus included, in menu order: the
// application's own actions left out.
std::vector<CommandId> menu_command_codes(std::span<const MenuItem> items);

// The key a menu shows for a command: the first current key of the first table row
// that runs it and has keys, when that key holds "cmd-" or "ctrl-"; plain, function and
// Alt-only keys are not menu shortcuts.
std::optional<std::string> menu_command_key(const EffectiveBindings& bindings, CommandId command);

// A framework key binding that lets the menu bar show an item's shortcut: the key string
// to `quillon::RunCommand` with the command, in kMenuKeyContext.
struct MenuKeyBinding {
    std::string keystroke;
    CommandId command{};
    friend bool operator==(const MenuKeyBinding&, const MenuKeyBinding&) = default;
};

// One binding for each command that has a menu key, in the order given.
std::vector<MenuKeyBinding> menu_key_bindings(const EffectiveBindings& bindings, std::span<const CommandId> commands);

// The shortcut an item shows: its command's menu key, the fixed keystrokes of Quit and
// Close Tab, none for the rest.
std::optional<std::string> menu_item_shortcut(const EffectiveBindings& bindings, const MenuItem& item);

}  // namespace quillon::app::settings::menus
