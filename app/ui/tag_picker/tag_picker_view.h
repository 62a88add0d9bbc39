#pragma once

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The tag picker's drawing: a card near the top of the window holding the filter field,
// the rows for its text with each tag's state on the items, and the colour swatches, on a
// clear backdrop that a press closes.
namespace quillon::app::ui::tag_picker {

// The picker while the dialog slot holds it; no element otherwise.
uikit::Element render_tag_picker(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                 uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::tag_picker
