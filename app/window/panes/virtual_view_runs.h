#pragma once

#include <cstdint>
#include <vector>

#include "app/browse/virtual_views/virtual_views.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The virtual views as tasks of the main window: a reload that gathers a view's rows and
// keeps the Network view current, the rows reaching the tab they were gathered for, and
// the menu of a result row, whose entries are the window's commands.
namespace quillon::app::window::panes {

// Shows `view` in the active tab, or gathers its rows again when it is shown already. The
// shown rows stay until the new ones arrive when a selection is pending, and go at once
// otherwise.
void reload_virtual_view(QuillonWindow& w, const browse::VirtualView& view, uikit::Ctx<QuillonWindow>& cx);

// The sources of `view` as the window holds them now.
browse::virtual_views::ViewSources view_sources(const QuillonWindow& w, const browse::VirtualView& view);

// A gathering's rows reaching the tab with `tab_id`, while it still shows `view`.
void apply_view_rows(QuillonWindow& w, std::uint64_t tab_id, const browse::VirtualView& view,
                     browse::virtual_views::ViewRows rows);

// The entries of a result row's menu: Connect, Copy Address and Forget Server for a server
// address; otherwise the item's entries, with Disconnect for a mounted network share and
// the workspace's entries in the workspace view.
std::vector<commands::OverlayMenuItem> network_item_menu(const QuillonWindow& w,
                                                         const ::quillon::search::SearchHit& row);

}  // namespace quillon::app::window::panes
