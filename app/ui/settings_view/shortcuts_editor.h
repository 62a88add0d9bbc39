#pragma once

#include <string>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The keyboard page's shortcut editor: every action the user may bind, in the shortcut
// map's five groups, with the keys it has now, the recording field, the plain-key hint
// and the notice of a refused or conflicting recording, a reset per changed row, reset
// all and the shortcut map button. Built from the window on every frame; the recording
// and its answers are app/window/keys/shortcut_editing.h's.
namespace quillon::app::ui::settings_view {

using EditorCx = uikit::Ctx<app::window::QuillonWindow>;

// The notice texts' colour in the dark or the light look.
uikit::Rgba shortcut_notice_colour(bool dark);

// A small button of a notice line: 22 px high, its label in `text` at the line's size,
// `hover` behind it under the pointer. The caller attaches its click.
uikit::Box notice_button(uikit::ElementId id, std::string label, uikit::Rgba text, uikit::Rgba hover);

// The editor's column "shortcuts-editor".
uikit::Element render_shortcuts_editor(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                       EditorCx& cx);

}  // namespace quillon::app::ui::settings_view
