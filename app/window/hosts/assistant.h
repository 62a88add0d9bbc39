#pragma once

#include <string>

#include "app/ai/assistant_record.h"
#include "app/ai/fwd.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

// A main window's assistant: the hub every main window builds and keeps, and the copy of
// the hub's status the window draws from (the record is app/ai/assistant_record.h).
namespace quillon::app::window::hosts {

using WindowCx = uikit::Ctx<QuillonWindow>;

// Builds the window's hub (with the settings record and the knowledge set-up every hub of
// the same settings file shares, and the program's icon fetches), makes it the
// program-wide hub, watches it, links it to the window and sets its knowledge up. The
// window's status stays 0 until `read_hub_status`.
void create_window_hub(QuillonWindow& w, uikit::Window& window, WindowCx& cx);

// The hub's observer: copies its status into the window (the AI switch into the window's
// settings record, which is not saved), offers the assistant tour when the assistant
// has just become available, tells the tour that the assistant is on, and redraws.
void sync_from_ai_hub(QuillonWindow& w, const uikit::Handle<ai::hub::AiHub>& hub, WindowCx& cx);
// The first copy, made while the window is built.
void read_hub_status(QuillonWindow& w, WindowCx& cx);

// The hub follows the window's look and redraws.
void hand_look_to_hub(QuillonWindow& w, WindowCx& cx);
// The hub follows the AI switch: switched off it stops its answer and drops its runtime.
void hand_switch_to_hub(QuillonWindow& w, bool on, WindowCx& cx);

// The settings page's two settings that the hub keeps in ai.toml: the privacy mode and
// the knowledge default, each stored as the value sent.
void apply_ai_setting(QuillonWindow& w, const settings::SettingChoice& update, WindowCx& cx);

}  // namespace quillon::app::window::hosts
