#pragma once

#include "app/settings/settings_types.h"
#include "app/window/fwd.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}

// The one road by which a changed setting reaches a main window: the settings page's
// controls, the file jobs that follow moved folders and the assistant's accepted
// proposals all hand their change here. It stores the value, brings the open views in
// line with it, saves settings.toml and redraws the window.
namespace quillon::app::settings {

// A change of `setting` to `value` (with the place flag `on` for 17 and 20), no text.
inline SettingChoice setting_change(SettingId setting, std::uint8_t value, bool on = false) {
    SettingChoice change;
    change.setting = setting;
    change.value = value;
    change.on = on;
    return change;
}

// The window's live view values and facts, as `setting_has_value` compares them.
LiveSettingValues live_setting_values(const window::QuillonWindow& w);

// Whether the window holds the choice now: the checked state of every settings control.
bool setting_has_value(const window::QuillonWindow& w, const SettingChoice& choice);

// Whether the choice's value lies in its setting's range (texts are not checked).
bool setting_value_in_range(const SettingChoice& choice);

// Applies one change to the window and ends with a redraw, also when nothing changed.
// A value outside its setting's range is logged at Warn and changes nothing.
void apply_setting(window::QuillonWindow& w, const SettingChoice& update, uikit::Ctx<window::QuillonWindow>& cx);

}  // namespace quillon::app::settings
