#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "app/places/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "app/window/records_fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// The workspace manager's page for an existing workspace: its badge (settling into place
// when it was just made here), the name field and item count, a card with its colour and
// icon pickers, its contents, and a footer with Delete Workspace (asked inline), Export…
// and Open Workspace. Rebuilt on every frame; every control acts through the manager.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// A caption in capitals over `content`, 8 px apart.
uikit::Box manager_section(const std::string& caption, const settings::ThemePalette& palette, uikit::Element content);

// A right-hand page of the manager, "manager-page": `column` centred in a scroll area
// under `scroll_id` (at most 640 px wide, with the page's padding), and `footer` below it.
uikit::Box manager_page(const char* scroll_id, const uikit::ScrollHandle& scroll, uikit::Box column,
                        uikit::Element footer, const settings::ThemePalette& palette);

// "Nothing in it yet", "1 item", else "{count} items" without grouping.
std::string manager_items_text(const settings::CopyCatalog& catalog, std::size_t count);

// The page "manager-page" for `workspace` (a copy of the chosen one); `focused` is the
// focus handle holding the keyboard, for the name field's look, and the contents show
// folders under `home` from "~".
uikit::Box render_manager_editor(const settings::CopyCatalog& catalog, settings::Theme theme,
                                 const app::window::keys::CaretRecord& caret, const std::filesystem::path& home,
                                 const places::WorkspaceManagerState& m, const places::Workspace& workspace,
                                 const settings::ThemePalette& palette, std::optional<uikit::FocusId> focused,
                                 uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::workspace_manager
