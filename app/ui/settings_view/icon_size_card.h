#pragma once

#include <string>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "app/window/panes/icon_size_change.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The settings page's icon size card, between Browsing and Search: one row per view mode
// with its name, the S, M, L and XL pills over a sliding thumb, the size in points and a
// reset button; "Reset all"; and the live preview of one mode. Every change of one
// mode's size goes through `app::window::step_icon_size` (app/window/panes/icon_size_change.h),
// from the card and from the window's keys.
namespace quillon::app::ui::settings_view {

using SettingsCx = uikit::Ctx<app::window::QuillonWindow>;

// The name of a view mode as the card shows it ("Compact", "Details", "Preview", "Grid").
std::string view_mode_label(const settings::CopyCatalog& catalog, settings::ViewMode mode);

// The card. `reset_all` is the click listener of its "Reset all" button, which is drawn
// invisible and takes no click while every size is its default.
uikit::Element render_icon_size_card(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                     uikit::Listener<uikit::ClickEvent> reset_all, uikit::Window& window,
                                     SettingsCx& cx);

}  // namespace quillon::app::ui::settings_view
