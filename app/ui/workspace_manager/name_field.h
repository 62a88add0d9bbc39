#pragma once

#include <optional>

#include "app/places/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// The workspace manager's one name field: the chosen workspace's name in its editor, the
// new name on the new-workspace page. Only its look is here; typing is the text input's,
// committing is the manager's rename.
namespace quillon::app::ui::workspace_manager {

// The field row "manager-name": a 2 px underline in the accent text colour while the field
// holds the keyboard (`focused`, the id of the focused handle), in the border colour
// otherwise; the caret follows the window's blink, the underline does not.
uikit::Box render_workspace_name(const settings::CopyCatalog& catalog, const app::window::keys::CaretRecord& caret,
                                 const places::WorkspaceManagerState& m, const settings::ThemePalette& palette,
                                 std::optional<uikit::FocusId> focused, uikit::App& app);

}  // namespace quillon::app::ui::workspace_manager
