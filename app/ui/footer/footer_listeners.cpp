/*
 * Turns pointer and keyboard events into changes of the window. The listener makers capture by
 * value what an event will need, such as a path or a crumb number, and receive the window itself
 * when the event arrives. Hosts built from that window then carry the call on to browsing, files,
 * storage or the assistant. Where a handler calls take_redraw and notify, they come after the
 * change. Some of the plain functions ask for no redraw themselves.
 */
#include "app/ui/footer/footer_listeners.h"

#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/panel.h"
#include "app/browse/breadcrumb.h"
#include "app/browse/browser.h"
#include "app/browse/folder_menu.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/places/storage/storage.h"
#include "app/ui/file_list/row_handlers.h"
#include "app/ui/jobs/jobs_list.h"
#include "app/ui/title_bar/toolbar.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;

uikit::HoverListener crumb_hover_listener(std::uint64_t number, FooterListenerCx& cx) {
    // The inner listener takes the flag by reference and the hover signature passes it by value,
    // so a small lambda adapts one to the other. It is mutable because it owns the listener it
    // calls.
    return [listener =
                cx.listener([number](QuillonWindow& w, const bool& entered, uikit::EventCx&, FooterListenerCx& wcx) {
                    // The result of the tracking decides on the redraw, so a report that yields
                    // false costs no new frame.
                    if (browse::track_crumb_hover(w.chrome->footer.crumb_hover, number, entered)) wcx.notify();
                })](bool entered, uikit::EventCx& ecx) mutable { listener(entered, ecx); };
}

uikit::Listener<uikit::ClickEvent> crumb_click_listener(std::filesystem::path folder, FooterListenerCx& cx) {
    // The folder is owned by the listener, since the segment it came from may be gone by the time
    // of the click.
    return cx.listener([folder = std::move(folder)](QuillonWindow& w, const uikit::ClickEvent& click,
                                                    uikit::EventCx& ecx, FooterListenerCx& wcx) {
        // The middle button has its own press listener; other buttons do nothing here.
        if (click.button != uikit::MouseButton::Left) return;
        // The whole click is passed on with the folder, so the browsing code can look at more of
        // it than the button.
        browse::crumb_click(app::window::hosts::browse_host(w).ref(), folder, click);
        // The crumbs change with the folder: the keys go to the list of the one opened.
        if (click.keyboard) ecx.window().focus(w.focus);
        w.take_redraw();
        wcx.notify();
    });
}

uikit::Listener<uikit::MouseDownEvent> crumb_middle_press_listener(std::filesystem::path folder, FooterListenerCx& cx) {
    return cx.listener([folder = std::move(folder)](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&,
                                                    FooterListenerCx& wcx) {
        // No button check is needed, because the crumb registers this listener for the middle
        // button alone.
        browse::crumb_middle_press(app::window::hosts::browse_host(w).ref(), folder);
        w.take_redraw();
        wcx.notify();
    });
}

uikit::Listener<uikit::ClickEvent> crumb_more_listener(std::vector<browse::BreadcrumbSegment> folded,
                                                       FooterListenerCx& cx) {
    return cx.listener([folded = std::move(folded)](QuillonWindow& w, const uikit::ClickEvent& click,
                                                    uikit::EventCx& ecx, FooterListenerCx&) {
        if (click.button != uikit::MouseButton::Left) return;
        // The anchor is worked out from this click and its event context, so the menu's position
        // belongs to the event and not to the frame that drew the button.
        browse::open_crumb_menu(app::window::hosts::browse_host(w).ref(), folded, title_bar::click_anchor(click, ecx));
    });
}

// Kept apart from its listener, which filters the button and asks for the redraw; a direct caller
// has to do both itself.
void click_jobs_chip(QuillonWindow& w, const uikit::ClickEvent& click) {
    app::window::hosts::tour_note_action(w, settings::tour::TourAction::footer_action);
    // The mark guards only the mouse click whose press closed the list.
    if (click.keyboard) w.files->jobs_list.just_closed = false;
    // Must follow the reset above: a keyboard click has no closing press before it, and a mark
    // left over from an earlier one would otherwise still be set when the toggle runs.
    jobs::toggle_jobs_list(w);
}

uikit::Listener<uikit::ClickEvent> jobs_chip_listener(FooterListenerCx& cx) {
    return cx.listener([](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx&, FooterListenerCx& wcx) {
        if (click.button != uikit::MouseButton::Left) return;
        click_jobs_chip(win, click);
        win.take_redraw();
        wcx.notify();
    });
}

uikit::Listener<uikit::ClickEvent> stop_jobs_listener(FooterListenerCx& cx) {
    return cx.listener(
        [](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx& ecx, FooterListenerCx& wcx) {
            if (click.button != uikit::MouseButton::Left) return;
            // The chip around the button neither opens nor closes the jobs list for it.
            ecx.stop_propagation();
            // The stop comes before take_jobs_changed and the redraw, so both follow the new state
            // of the jobs.
            files::stop_running_jobs(win);
            win.take_jobs_changed();
            win.take_redraw();
            wcx.notify();
        });
}

uikit::Listener<uikit::ClickEvent> copy_list_pill_listener(FooterListenerCx& cx) {
    return cx.listener([](QuillonWindow& win, const uikit::ClickEvent& click, uikit::EventCx&, FooterListenerCx& wcx) {
        if (click.button != uikit::MouseButton::Left) return;
        files::toggle_copy_list_tray(app::window::hosts::files_host(win).ref());
        win.take_redraw();
        wcx.notify();
    });
}

// Takes a weak handle, so a pending drop does not keep the window alive.
void copy_list_pill_drop(const uikit::WeakHandle<QuillonWindow>& weak, const scan::DraggedItems& dragged,
                         uikit::EventCx& ecx) {
    auto strong = weak.upgrade();
    // A window that is gone or a drag without items ends the drop silently. The items are
    // dereferenced below, so this test has to come first.
    if (!strong || !dragged.items) return;
    // The drop arrives with only an event context, so the window is entered through the app; the
    // strong handle keeps it alive during the update.
    ecx.app().update(*strong, [&](QuillonWindow& win, FooterListenerCx& wcx) {
        file_list::drop_on_copy_list_pill(win, *dragged.items);
        win.take_redraw();
        wcx.notify();
    });
}

void activity_chip_click(QuillonWindow& w, uikit::Window& window, FooterListenerCx& cx) {
    // The call below is a toggle, so without this guard a click while the panel is shown would
    // close it.
    if (w.assistant->panel_open) return;
    ai::toggle_ai_panel(app::window::hosts::ai_host(w, cx).ref(), window);
}

void menu_hover_listener(app::window::QuillonWindow& w, bool hovered, bool submenu) {
    (submenu ? w.chrome->menu.pointer_in_submenu : w.chrome->menu.pointer_in_menu) = hovered;
    // Computed from both flags after either changes. Moving from menu to submenu, "submenu
    // entered" then "menu left" gives true or true, then false or true: still hovered. In the
    // reverse order it is false only between the two reports.
    w.chrome->menu.hovered = w.chrome->menu.pointer_in_menu || w.chrome->menu.pointer_in_submenu;
}

void refresh_storage_click(app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx) {
    // The host is a local that lives until this function returns; the refresh receives it by
    // reference.
    app::window::hosts::WindowStorageHost host(w, cx);
    places::storage::refresh_network_shares(host);
}

}  // namespace quillon::app::ui::footer
