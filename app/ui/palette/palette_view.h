#pragma once

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The command palette's drawing: a dim layer over the window with a panel near its top
// holding the field and the rows the palette's model builds for the field's text.
namespace quillon::app::ui::palette {

// The palette while `modal`, the window's dialog slot, holds it; no element otherwise. Its
// rows are the entries of the window `w`; `show_caret` is the window's caret flag.
uikit::Element render_palette(app::window::QuillonWindow& w, const app::window::Modal& modal,
                              const settings::CopyCatalog& catalog, settings::Theme theme, bool show_caret,
                              const settings::ThemePalette& palette, uikit::Window& window,
                              uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::palette
