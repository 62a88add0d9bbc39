#pragma once

#include "app/desktop/open_with.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The Open with section of the settings page: the code editor of the editor button, the
// terminal application, and the application of each of the eight kinds of file with the
// offer to make it the desktop's default. Built on every frame from the settings, the
// programs the window found installed when it was made and the desktop's defaults read
// when the page opened.
namespace quillon::app::ui::settings_view {

// An empty element when the words keep none of its rows.
uikit::Element render_open_with_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                        const SearchWords& words, uikit::Ctx<app::window::QuillonWindow>& cx);

// "Use everywhere…" of a kind: the confirmation of making the kind's chosen application
// the desktop's default for the kind's MIME type, naming the default it replaces, in the
// dialog slot. Nothing when the kind has no chosen application (any more).
void ask_use_everywhere(app::window::QuillonWindow& w, desktop::AppKind kind);

}  // namespace quillon::app::ui::settings_view
