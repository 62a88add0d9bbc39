#pragma once

#include <optional>

#include "app/places/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "core/grouping.h"
#include "fs/icons.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The workspace manager's page for a workspace about to be made, and its welcome when
// there is none yet: the badge in the picked look, a title and a note, the name field,
// three suggestions while the name is blank, the colour and icon pickers, and Cancel and
// Create at the foot.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// The page for a workspace of `color` and `icon` (none: Stack); `focused` is the focus
// handle holding the keyboard, for the name field's look.
uikit::Box render_manager_welcome(const settings::CopyCatalog& catalog, settings::Theme theme,
                                  const app::window::keys::CaretRecord& caret, const places::WorkspaceManagerState& m,
                                  TagColor color, std::optional<fs::Icon> icon, const settings::ThemePalette& palette,
                                  std::optional<uikit::FocusId> focused, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
