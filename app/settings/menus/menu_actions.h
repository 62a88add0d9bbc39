#pragma once

#include <string_view>

#include "app/settings/keybinding_types.h"
#include "app/settings/menus/menus.h"
#include "uikit/input/action.h"

// The application's actions as the UI framework knows them: RunCommand, which carries a
// window command of the menu bar to the window, and one type for each of the table's
// application-wide commands (command_table.h, `app_wide`), which the framework carries to
// the window or the application that answers it.
namespace quillon::app::settings::menus {

struct RunCommand {
    static constexpr std::string_view action_name = "quillon::RunCommand";
    static constexpr std::string_view description = kRunCommandDescription;
    CommandId command{};
    friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct About {
    static constexpr std::string_view action_name = "quillon::About";
};
struct CheckForUpdates {
    static constexpr std::string_view action_name = "quillon::CheckForUpdates";
};
struct Hide {
    static constexpr std::string_view action_name = "quillon::Hide";
};
struct HideOthers {
    static constexpr std::string_view action_name = "quillon::HideOthers";
};
struct ShowAll {
    static constexpr std::string_view action_name = "quillon::ShowAll";
};
struct Quit {
    static constexpr std::string_view action_name = "quillon::Quit";
};
struct CloseWindow {
    static constexpr std::string_view action_name = "quillon::CloseWindow";
};
struct Minimize {
    static constexpr std::string_view action_name = "quillon::Minimize";
};
struct Zoom {
    static constexpr std::string_view action_name = "quillon::Zoom";
};
struct OpenWebsite {
    static constexpr std::string_view action_name = "quillon::OpenWebsite";
};

}  // namespace quillon::app::settings::menus
