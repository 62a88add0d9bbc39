#pragma once

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Appearance section of the settings page: the theme, the icon style, striped rows
// and the time format.
namespace quillon::app::ui::settings_view {

// The section with the rows the words keep; an empty element when none is kept.
uikit::Element render_appearance_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                         const SearchWords& words, uikit::Window& window,
                                         uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
