#pragma once

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Browsing section of the settings page (how listings look and are ordered, the
// info-card and Enter keys, the swipe and how the next start opens) and the Search
// section (where the title-bar search looks).
namespace quillon::app::ui::settings_view {

// Each an empty element when the words keep none of its rows.
uikit::Element render_browsing_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                       const SearchWords& words, uikit::Window& window,
                                       uikit::Ctx<app::window::QuillonWindow>& cx);
uikit::Element render_search_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                     const SearchWords& words, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
