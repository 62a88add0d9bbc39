#pragma once

#include <cstdint>
#include <functional>

#include "app/settings/setting_words.h"
#include "app/window/fwd.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// What a changed setting asks of the areas that show it. The settings call these and
// never the areas themselves; the window, which wires the areas together, gives them.
namespace quillon::app::settings {

struct LiveSettingValues;
struct SettingChoice;

struct SettingsEffects {
    using Window = window::QuillonWindow;
    using Cx = uikit::Ctx<window::QuillonWindow>;

    // An icon size changed: the list lays its rows out anew, then shows the focused row.
    std::function<void(Window&)> reset_list_layout;
    std::function<void(Window&)> scroll_to_focus;
    // The hidden entries changed: the thumbnails made are forgotten, the listing is sorted
    // anew, and a search runs again.
    std::function<void(Window&)> forget_thumbnails;
    std::function<void(Window&)> resort_listing;
    std::function<void(Window&)> run_search;
    std::function<void(Window&, SearchScope)> set_search_scope;
    // The folder sizes setting changed: measuring starts or stops, in every tab.
    std::function<void(Window&, bool)> set_folder_sizes;
    // The assistant follows the look, the AI switch and its own two settings.
    std::function<void(Window&, Cx&)> hand_look_to_hub;
    std::function<void(Window&, bool, Cx&)> hand_switch_to_hub;
    std::function<void(Window&, const SettingChoice&, Cx&)> apply_ai_setting;
    // The assistant's two settings as the window last copied them from its hub, written
    // into the live values the settings' controls compare with.
    std::function<void(const Window&, LiveSettingValues&)> read_ai_settings;
    // The page opens: the system's default apps and the default-manager state are read
    // for it. The default-manager switch.
    std::function<void(Window&, Cx&)> read_desktop_state;
    std::function<void(Window&, Cx&, bool)> switch_default_manager;
    // The default-manager state read last, which the page's switch shows.
    std::function<std::uint8_t(const Window&)> default_manager_state;
    // The page's search field is emptied, with its report; when `quiet_when_empty`, a
    // field that is empty already is emptied without one.
    std::function<void(Window&, Cx&, bool quiet_when_empty)> clear_page_search;
};

}  // namespace quillon::app::settings
