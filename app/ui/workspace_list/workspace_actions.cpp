/*
 * Builds the handlers that a workspace view's elements carry, and holds the operations those
 * handlers run. A handler captures ids, indexes and paths by value when it is built and looks up
 * the host it needs from the window when it fires, so it keeps no pointer into window state
 * between frames. Handlers bound to a tab run their operation through scan::update_tab, then turn
 * a requested redraw into a notify. Adding through the chooser is asynchronous:
 * prompt_add_to_workspace starts a coroutine that returns to the window through a weak handle.
 */
#include "app/ui/workspace_list/workspace_actions.h"

#include <utility>

#include "app/browse/browser.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_view.h"
#include "app/scan/tab_host.h"
#include "app/settings/settings_ops.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/state.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_list {

namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;

// Gives the click handlers below one shape: fn receives the window, the click, the event context
// and the window context. fn is moved into the listener, so whatever it captured lives as long as
// the listener does.
template <typename F>
Click window_click(WindowCx& cx, F fn) {
    return cx.listener([fn = std::move(fn)](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx,
                                            WindowCx& wcx) mutable { fn(w, click, ecx, wcx); });
}

}  // namespace

ItemsDrop drop_items_on_workspace(WindowCx& cx, std::uint64_t workspace) {
    return cx.drop_listener([workspace](QuillonWindow& w, const scan::DraggedItems& drag, uikit::Modifiers,
                                        uikit::EventCx&, WindowCx& wcx) {
        // The item list is held by pointer and may be null, in which case the drop does nothing.
        if (!drag.items) return;
        const std::vector<stdfs::path> paths = *drag.items;
        places::add_to_workspace(app::window::hosts::places_host(w, wcx).ref(), workspace, paths);
    });
}

// Same path as drop_items_on_workspace, but the payload comes from outside the application and
// holds its paths directly, so there is no null list to check.
FilesDrop drop_files_on_workspace(WindowCx& cx, std::uint64_t workspace) {
    return cx.drop_listener([workspace](QuillonWindow& w, const uikit::ExternalPaths& dropped, uikit::Modifiers,
                                        uikit::EventCx&, WindowCx& wcx) {
        const std::vector<stdfs::path> paths = dropped.paths;
        places::add_to_workspace(app::window::hosts::places_host(w, wcx).ref(), workspace, paths);
    });
}

// The index and the missing flag are those of the frame that built the row. The callback ignores
// the TabHost it is given, because select_workspace_item reaches the tab through the window.
Click click_workspace_item(WindowCx& cx, std::uint64_t tab_id, std::size_t index, bool missing) {
    return window_click(cx, [tab_id, index, missing](QuillonWindow& w, const uikit::ClickEvent& click,
                                                     uikit::EventCx& ecx, WindowCx& wcx) {
        (void)scan::update_tab(
            w, tab_id, [&](scan::TabHost&) { select_workspace_item(w, index, missing, click, ecx.window(), wcx); });
        if (w.take_redraw()) wcx.notify();
    });
}

Click take_item_out_of_workspace(WindowCx& cx, stdfs::path item, std::uint64_t workspace) {
    return window_click(cx, [item = std::move(item), workspace](QuillonWindow& w, const uikit::ClickEvent&,
                                                                uikit::EventCx& ecx, WindowCx& wcx) {
        // The button sits inside the row, whose own click would select it.
        ecx.stop_propagation();
        // The braces make a list of one path, since the call takes several.
        places::remove_from_workspace(app::window::hosts::places_host(w, wcx).ref(), workspace, {item});
    });
}

Click reveal_workspace_item(WindowCx& cx, stdfs::path item) {
    return window_click(
        cx, [item = std::move(item)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
            // The chip also sits inside the row: without this the click would go on to the row's
            // own handler, and a double click on the chip could open the item as well.
            ecx.stop_propagation();
            browse::reveal_in_folder(app::window::hosts::browse_host(w).ref(), item);
            if (w.take_redraw()) wcx.notify();
        });
}

// Needs no redraw check: the click only starts the chooser, and the paths arrive later through
// add_prompt_task.
Click click_workspace_add(WindowCx& cx, std::uint64_t workspace) {
    return window_click(cx, [workspace](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        prompt_add_to_workspace(w, workspace, wcx);
    });
}

Click toggle_workspace_group(WindowCx& cx, std::uint64_t tab_id) {
    return window_click(cx, [tab_id](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) { switch_workspace_grouping(w, wcx); });
        if (w.take_redraw()) wcx.notify();
    });
}

Click click_workspace_export(WindowCx& cx, std::uint64_t workspace) {
    return window_click(cx, [workspace](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
        places::ask_export_workspace(app::window::hosts::places_host(w, wcx).ref(), workspace);
    });
}

// ---- The operations.

void select_workspace_item(QuillonWindow& w, std::size_t index, bool missing, const uikit::ClickEvent& click,
                           uikit::Window& window, WindowCx& cx) {
    window.focus(w.focus);
    // The row builder compares this index with its own to draw the selection. Opening needs all
    // three conditions below: a pointer click with click_count 1 only selects, one with 2 or more
    // opens, and a keyboard click only selects whatever its count.
    w.tab.search.selected_hit = index;
    // A missing item is selected like the others but there is nothing to open.
    if (!click.keyboard && click.click_count >= 2 && !missing) app::window::hosts::open_search_hit(w, index, cx);
    w.redraw();
}

void switch_workspace_grouping(QuillonWindow& w, WindowCx&) {
    // Two-way switch: folder becomes none, and a value other than folder becomes folder.
    const settings::WorkspaceGroup next = w.settings.workspace_group == settings::WorkspaceGroup::folder
                                              ? settings::WorkspaceGroup::none
                                              : settings::WorkspaceGroup::folder;
    // The selection and the scroll position belong to the old arrangement of rows, so both are
    // reset before the list is drawn in the new one.
    w.tab.search.selected_hit.reset();
    w.tab.search.results_scroll.scroll_to_item(0, uikit::ScrollStrategy::Top);
    // The callback assigns the value worked out above instead of flipping the setting again, so
    // applying it twice would give the same result.
    app::settings::save_settings(w, [next](settings::Settings& settings) { settings.workspace_group = next; });
    w.redraw();
}

void prompt_add_to_workspace(QuillonWindow& w, std::uint64_t id, WindowCx& cx) {
    uikit::App& app = cx.app();
    uikit::PathPromptOptions options;
    options.files = true;
    options.dirs = false;
    options.multiple = true;
    options.prompt = settings::copy_text(w.catalog, "workspaces", "add_prompt");
    // Only a weak handle goes into the task, so an open chooser does not keep the window alive.
    uikit::Task<void> task = add_prompt_task(app, cx.weak_handle(), id, app.prompt_for_paths(std::move(options)));
    task.start_on(app.foreground());
    // The task is a local of this function; detaching lets the wait go on after the function
    // returns.
    task.detach();
}

// The handle, the id and the answer are taken by value and so live in the coroutine's own frame
// across the wait. The application is a reference and must outlive the task.
uikit::Task<void> add_prompt_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, std::uint64_t workspace,
                                  uikit::Task<uikit::PathPromptAnswer> answer) {
    const uikit::PathPromptAnswer chosen = co_await answer;
    // The answer is wrapped twice, and either layer may be empty, as may the list inside. The
    // tests must keep this order, since each one reads through what the one before it has checked.
    if (!chosen || !*chosen || (*chosen)->empty()) co_return;
    // Upgraded only after the wait, so a window closed while the chooser was open is noticed here.
    auto strong = weak.upgrade();
    if (!strong) co_return;
    // The callback borrows the coroutine's locals by reference, so it must run before this
    // coroutine ends.
    app.update(*strong, [&](QuillonWindow& w, WindowCx& cx) { add_prompted_paths(w, workspace, **chosen, cx); });
}

void add_prompted_paths(QuillonWindow& w, std::uint64_t workspace, const std::vector<stdfs::path>& paths,
                        WindowCx& cx) {
    places::add_to_workspace(app::window::hosts::places_host(w, cx).ref(), workspace, paths);
}

}  // namespace quillon::app::ui::workspace_list
