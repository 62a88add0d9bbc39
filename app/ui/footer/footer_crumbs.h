#pragma once

#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The status bar's breadcrumbs: the active tab's place as a row of crumbs with "›"
// between them, its middle folded into the "…" button when the row is short of room, the
// crumbs right of the hovered one dimmed. The row takes the room the tool group leaves
// and reports its width after layout, so the folding follows a resize one frame later.
namespace quillon::app::ui::footer {

// The row of `segments` (the active tab's place), folded to the room `footer` measured.
uikit::Element crumb_row(const std::vector<browse::BreadcrumbSegment>& segments, app::window::FooterRecord& footer,
                         const settings::ThemePalette& palette, uikit::Window& window,
                         uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
