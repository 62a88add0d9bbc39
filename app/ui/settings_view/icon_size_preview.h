#pragma once

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/settings/setting_words.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The icon size card's live preview: three fixed sample items drawn by the file list's
// own row and card builders as one view mode draws them, at that mode's icon size, in the
// window's look and icon style, above a caption naming the mode and the size. Nothing in
// it answers the pointer; it is drawn anew every frame.
namespace quillon::app::ui::settings_view {

// The frame "icon-size-preview", 260 px wide, clipping what does not fit.
// The samples read the icon sizes and the icon style of `settings` and draw the prepared
// `icons`; `w` is handed on to the file list's builders.
uikit::Element render_icon_size_preview(app::window::QuillonWindow& w, const settings::Settings& settings,
                                        settings::Theme theme, const settings::icons::IconImages& icons,
                                        const settings::CopyCatalog& catalog, const settings::ThemePalette& palette,
                                        settings::ViewMode mode, uikit::Window& window,
                                        uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
