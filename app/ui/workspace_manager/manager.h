#pragma once

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The workspace manager overlay: the window dimmed under a centred card with a header
// (title, New, Close) over a body that holds the workspace list beside the page in a wide
// card, or a strip of chips above it in a narrow one. The page makes a new workspace or
// edits the chosen one. Rebuilt on every frame from the window and the manager's state.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The card's size in a content area of `area`: 48 px narrower, within 420 … 880 px, and
// 72 px shorter, within 360 … 560 px.
uikit::Size<float> manager_card_size(uikit::Size<float> area);
// Below 720 px the card shows the strip in place of the list.
bool manager_is_narrow(float card_width);
// The list column: 0.3 of the card's width, within 220 … 300 px.
float manager_list_width(float card_width);

// The whole overlay while the dialog slot holds the manager; nothing otherwise.
uikit::Element render_workspace_manager(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                        uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
