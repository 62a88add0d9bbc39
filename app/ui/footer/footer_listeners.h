#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/scan/drags.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

// Listener bodies of the status bar, the ones that change the window: its crumbs', its
// chips' and its pill's, and those other views attach, the popup menu's hover and the
// Refresh button of the sidebar's Storage section. (The git pill's click,
// `copy_branch_name`, lives with the pill.)
namespace quillon::app::ui::footer {

using FooterListenerCx = uikit::Ctx<app::window::QuillonWindow>;

// ---- The crumbs.

// Crumb `number` of the row, from 1: the pointer entering it marks it hovered, leaving
// it clears the mark.
uikit::HoverListener crumb_hover_listener(std::uint64_t number, FooterListenerCx& cx);
// A left click on a crumb opens its folder; from the keyboard, the keys then go to the
// list of the folder opened. Other buttons do nothing (the middle one has its press).
uikit::Listener<uikit::ClickEvent> crumb_click_listener(std::filesystem::path folder, FooterListenerCx& cx);
// A middle press on a crumb opens its folder in a new tab.
uikit::Listener<uikit::MouseDownEvent> crumb_middle_press_listener(std::filesystem::path folder, FooterListenerCx& cx);
// A left click on "…" opens the menu of the folded folders at the click.
uikit::Listener<uikit::ClickEvent> crumb_more_listener(std::vector<browse::BreadcrumbSegment> folded,
                                                       FooterListenerCx& cx);

// ---- The chips and the pill.

// The jobs chip's click: the guided tour hears of it, then the jobs list opens or closes,
// except that the mouse click after the press that closed the list leaves it closed.
void click_jobs_chip(app::window::QuillonWindow& w, const uikit::ClickEvent& click);
// The chip's listener: a left click runs `click_jobs_chip`.
uikit::Listener<uikit::ClickEvent> jobs_chip_listener(FooterListenerCx& cx);
// The stop button's: a left click stops the running jobs, and the chip around the button
// neither opens nor closes the jobs list for it.
uikit::Listener<uikit::ClickEvent> stop_jobs_listener(FooterListenerCx& cx);
// The copy-list pill's: a left click opens or closes the tray.
uikit::Listener<uikit::ClickEvent> copy_list_pill_listener(FooterListenerCx& cx);
// Items dropped on the pill join the copy list of the window while it lives.
void copy_list_pill_drop(const uikit::WeakHandle<app::window::QuillonWindow>& weak, const scan::DraggedItems& dragged,
                         uikit::EventCx& ecx);
// The assistant's activity chip's click: the panel opens when it is hidden; a shown
// panel stays as it is.
void activity_chip_click(app::window::QuillonWindow& w, uikit::Window& window, FooterListenerCx& cx);

// ---- For other views.

// The pointer entered or left the popup menu's box, or its submenu's: `menu_hovered`
// answers for either box, so a move from the menu into its submenu keeps it set whatever
// order the two boxes report in. Asks for no redraw.
void menu_hover_listener(app::window::QuillonWindow& w, bool hovered, bool submenu);

// The Storage section's "refresh-storage": the mounted network shares are looked for
// again in the background.
void refresh_storage_click(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::footer
