#pragma once

#include <optional>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"

// The settings page in place of the panes: its header (back, title, search field), the
// sections in their fixed order filtered by the query, the Keyboard section, the empty
// result and the scrolling body; and the listener bodies of its frame. It is rebuilt from
// the window on every frame.
namespace quillon::app::ui::settings_view {

using SettingsCx = uikit::Ctx<app::window::QuillonWindow>;

// ---- Listener bodies of the frame.

// The back button: from the editor to the list, from the list back to the files.
void settings_back(app::window::QuillonWindow& w, uikit::Window& window, SettingsCx& cx);
// Empties the query and puts the caret in the search field.
void clear_settings_search(app::window::QuillonWindow& w, uikit::Window& window, SettingsCx& cx);
// The Keyboard section's button: the editor, with the body back at its top.
void open_shortcuts_editor(app::window::QuillonWindow& w, SettingsCx& cx);
// A key in the search field: Escape empties a query, other keys go to the field's own
// editing. Answers whether the key was used (it then goes no further).
bool settings_search_key_down(app::window::QuillonWindow& w, const uikit::KeyDownEvent& key, SettingsCx& cx);

// The page root "settings-page"; `focused` is the window's focused element.
uikit::Element render_settings_page(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                    std::optional<uikit::FocusId> focused, uikit::Window& window, SettingsCx& cx);

}  // namespace quillon::app::ui::settings_view
