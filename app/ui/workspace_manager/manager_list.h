#pragma once

#include <string>

#include "app/places/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "app/window/platform_record.h"
#include "core/entry.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The workspace manager's left column in its wide layout: one row per workspace with its
// badge, name and "3 items · opened yesterday", chosen by a click, reordered by dragging a
// row onto another, joined by files dropped on it; under the rows the Undo bar of a
// workspace just deleted here, or a hint.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// "Nothing in it yet", "1 item" or "{count} items", then " · opened {when}" with the
// relative time of the last opening as of `now` at `utc_offset`, in lower case, when there
// was one that is a point in time.
std::string manager_subtitle(const settings::CopyCatalog& catalog, app::window::UtcOffset utc_offset,
                             const places::Workspace& workspace, FileTime now);

// The column, `width` px wide.
uikit::Box render_manager_list(const settings::CopyCatalog& catalog, settings::Theme theme,
                               app::window::UtcOffset utc_offset, const places::WorkspaceManagerState& m,
                               const settings::ThemePalette& palette, float width, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
