#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/browse/virtual_views/fwd.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// A workspace shown in a pane in place of a folder: a header with the workspace's badge,
// name and summary and the Group by folder, Add…, Export… and Manage pills, then the
// items as a virtualised list of rows (under one heading per folder when grouped) or a
// card that invites adding some. Dropped items and files join the workspace. Drawn
// anew on every frame from the active tab; the tab keeps the list's scroll offset.
namespace quillon::app::ui::workspace_manager {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// Fills `container` with the view of the workspace the active tab shows and hands it
// back; any other tab's container comes back as it was.
uikit::Element render_workspace_view(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                     uikit::Box container, uikit::Window& window, WindowCx& cx);

// "2 items · 1.5 KiB and folders · 1 not found" for the entries: the count, the sum of
// the known sizes when there is one (with "and folders" when a folder is there), and
// how many items are gone.
std::string summary_of(const settings::CopyCatalog& catalog,
                       std::span<const browse::virtual_views::PathDetails> entries);

// The summary of the active tab's workspace; empty while its items are gathered and
// none has arrived.
std::string workspace_summary(const app::window::QuillonWindow& w);

}  // namespace quillon::app::ui::workspace_manager
