#pragma once

#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The one road by which a changed setting reaches a main window: the settings page's
// controls, the file jobs that follow moved folders and the assistant's accepted
// proposals all hand their change here. It stores the value, brings the open views in
// line with it, saves settings.toml and redraws the window. Beside it, the window-wide
// switches a key, a menu or the settings page flips, each kept with a save: the theme,
// the hidden-items mode and the assistant switch.
namespace quillon::app::window {

using WindowCx = uikit::Ctx<QuillonWindow>;

// The window's live view values and facts, as `setting_has_value` compares them.
settings::LiveSettingValues live_setting_values(const QuillonWindow& w);

// Whether the window holds the choice now: the checked state of every settings control.
bool setting_has_value(const QuillonWindow& w, const settings::SettingChoice& choice);

// Applies one change to the window and ends with a redraw, also when nothing changed.
// A value outside its setting's range is logged at Warn and changes nothing.
void apply_setting(QuillonWindow& w, const settings::SettingChoice& update, WindowCx& cx);

// Flips between the light and the dark look, saves, and hands the look to the assistant.
void toggle_theme(QuillonWindow& w, WindowCx& cx);

// Shows hidden items, hides them, or shows only them. The current mode changes nothing.
// Selected names the new mode hides leave the selection; the result line says what
// changed; the settings are saved, the active tab re-sorted, and a search with a query
// runs again.
void set_hidden_mode(QuillonWindow& w, settings::HiddenMode mode, WindowCx& cx);

// Switches the assistant features on or off and saves (the live view values are not
// copied: the switch is the only change).
void set_ai_enabled(QuillonWindow& w, bool on, WindowCx& cx);

}  // namespace quillon::app::window
