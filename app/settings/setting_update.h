#pragma once

#include "app/settings/settings_types.h"

// A change of one setting as the settings page's controls, the file jobs that follow
// moved folders and the assistant's accepted proposals hand it to the window
// (app/window/window_settings.h), and the range its value must lie in.
namespace quillon::app::settings {

// A change of `setting` to `value` (with the place flag `on` for 17 and 20), no text.
inline SettingChoice setting_change(SettingId setting, std::uint8_t value, bool on = false) {
    SettingChoice change;
    change.setting = setting;
    change.value = value;
    change.on = on;
    return change;
}

// Whether the choice's value lies in its setting's range (texts are not checked).
bool setting_value_in_range(const SettingChoice& choice);

}  // namespace quillon::app::settings
