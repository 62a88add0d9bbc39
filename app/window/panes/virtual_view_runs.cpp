/*
 * Puts a virtual view's rows into a tab and builds the menu of one result row. A reload enters the
 * view in the active tab, takes the view's sources and starts two coroutines: one asks for a late
 * redraw, the other gathers the rows on a background worker. What they bring back reaches the
 * window through a weak handle together with the tab id and, for rows, the view they belong to,
 * because the user may have switched tab or view meanwhile. For the Network view the second
 * coroutine goes on as a refresh loop.
 */
#include "app/window/panes/virtual_view_runs.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/places/workspace_rows.h"
#include "app/places/workspace_view.h"
#include "app/search/search_field_record.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/app.h"

namespace quillon::app::window::panes {
namespace {

namespace stdfs = std::filesystem;
namespace views = browse::virtual_views;
using browse::VirtualView;
using ::quillon::search::SearchHit;
using WindowCx = uikit::Ctx<QuillonWindow>;
using Kind = VirtualView::Kind;

// Notifies the window when one of the updates asked for a redraw.
void hand_redraw(QuillonWindow& w, WindowCx& cx) {
    // The view functions get the window without its context, so they can only ask through
    // w.redraw(); here that request becomes a notify.
    if (w.take_redraw()) cx.notify();
}

// Runs beside the gathering, not after it: once the delay is over it asks for a redraw only if the
// tab's view is still loading, so a quick gathering gets no extra one from here.
uikit::Task<void> virtual_view_setup_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                          std::uint64_t tab_id) {
    co_await acx.timer(views::kGatheringShownAfter);
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        views::redraw_if_view_loading(w, *w.browse, tab_id);
        hand_redraw(w, cx);
    });
}

// The parameters are taken by value so that they live in the coroutine's frame across every
// co_await; references would outlast the reload that passed them.
uikit::Task<void> virtual_view_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                    views::ViewSources sources, std::uint64_t tab_id) {
    const VirtualView view = sources.view;
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto gather = acx.background().spawn([sources] { return views::virtual_view_worker(sources); });
    views::ViewRows rows = co_await gather;
    // An update without a value means the window could not be reached, so there is nobody left to
    // refresh for.
    const bool applied = acx.update(weak,
                                    [&](QuillonWindow& w, WindowCx& cx) {
                                        apply_view_rows(w, tab_id, view, std::move(rows));
                                        hand_redraw(w, cx);
                                    })
                             .has_value();
    if (!applied || view.kind != Kind::network) co_return;
    // The wait comes first and the refresh is awaited before the next wait, so two refreshes of
    // one loop never overlap. Each round works from the sources taken at the reload.
    for (;;) {
        co_await acx.timer(views::kNetworkRefreshEvery);
        const auto shown = acx.update(
            weak, [&](QuillonWindow& w, WindowCx&) { return views::view_still_shown(w, *w.browse, tab_id, view); });
        // Two ways to end: no value when the window is gone, false when the tab no longer shows
        // this view. Asking before the spawn spares a worker whose rows nobody would see.
        if (!shown || !*shown) co_return;
        auto refresh = acx.background().spawn([sources] { return views::network_view_worker(sources); });
        std::vector<SearchHit> fresh = co_await refresh;
        const bool reached = acx.update(weak,
                                        [&](QuillonWindow& w, WindowCx& cx) {
                                            // The tab id and view go along again, since the view
                                            // may have changed while the worker ran, after the
                                            // check above.
                                            views::apply_network_refresh(w, *w.browse, tab_id, view, std::move(fresh));
                                            hand_redraw(w, cx);
                                        })
                                 .has_value();
        if (!reached) co_return;
    }
}

// Clears the title-bar field; its change event brings the tab's search along.
void clear_search_text(QuillonWindow& w, WindowCx& cx) {
    // The input may not exist yet, and a field that is already empty is left alone so that it
    // reports no change.
    if (!w.search_field->input.is_valid()) return;
    cx.update(w.search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        if (!input.text.empty()) input.clear_text(icx);
    });
}

}  // namespace

views::ViewSources view_sources(const QuillonWindow& w, const VirtualView& view) {
    return views::view_sources(view, w.home, *w.places, w.settings, w.catalog);
}

void reload_virtual_view(QuillonWindow& w, const VirtualView& view, WindowCx& cx) {
    // Taken once here, because the active tab can be another one by the time either coroutine
    // resumes.
    const std::uint64_t tab_id = w.tab.id;
    clear_search_text(w, cx);
    browse::VirtualViewFields& fields = views::enter_virtual_view(w, *w.browse, view, cx.app().now());

    views::ViewSources sources = view_sources(w, view);
    w.redraw();
    hand_redraw(w, cx);

    cx.spawn([tab_id](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return virtual_view_setup_task(std::move(weak), acx, tab_id);
      }).detach();
    // The gathering's task is kept in the view's fields, replacing the one an earlier reload left
    // there, while the short redraw task above is detached and runs out by itself.
    fields.virtual_view_task =
        cx.spawn([sources = std::move(sources), tab_id](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
            return virtual_view_task(std::move(weak), acx, sources, tab_id);
        });
}

void apply_view_rows(QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view, views::ViewRows rows) {
    // The callback turns a result's index into its row in the list, where the workspace entries
    // are grouped and so the two numbers can differ.
    views::apply_view_rows(w, *w.browse, tab_id, view, std::move(rows), [&w](std::size_t index) {
        return places::list_row_position(places::grouped_workspace_entries(app::window::hosts::places_host(w).ref()),
                                         places::shown_result_count(w.tab), index);
    });
}

// ---- The result row's menu.

std::vector<commands::OverlayMenuItem> network_item_menu(const QuillonWindow& w, const SearchHit& row) {
    const settings::CopyCatalog& catalog = w.catalog;
    const stdfs::path& path = row.path;
    const std::string text = lossy_utf8(path.native());
    const bool is_file = !row.is_dir;

    // A server is told from a file by "://" anywhere in its text. This works because a path keeps
    // its characters as given and does not fold the double slash. These rows return early: none of
    // the file entries below apply.
    if (text.find("://") != std::string::npos) {
        return {
            commands::menu_entry(catalog, "shared", "connect_server",
                                 commands::command_call("open_item", commands::payload::Entry{path, is_file})),
            commands::menu_entry(catalog, "shared", "copy_address",
                                 commands::command_call("copy_pathname", commands::payload::Entry{path, is_file})),
            commands::OverlayMenuItem::separator(),
            commands::menu_entry(catalog, "shared", "forget_server",
                                 commands::command_call("forget_server", commands::payload::Named{text})),
        };
    }

    // The six rows every non-server item starts with. Properties and its separator make eight; a
    // mounted share adds two and the workspace view four, so an item with both has fourteen.
    std::vector<commands::OverlayMenuItem> items = {
        commands::menu_entry(catalog, "actions", "open",
                             commands::command_call("open_item", commands::payload::Entry{path, is_file})),
        commands::menu_entry(catalog, "search", "show_in_folder",
                             commands::command_call("show_in_folder", commands::payload::Entry{path})),
        commands::menu_entry(catalog, "menu", "quick_look",
                             commands::command_call("quick_look", commands::payload::Entry{path, is_file})),
        commands::menu_entry(catalog, "menu", "copy_path",
                             commands::command_call("copy_pathname", commands::payload::Entry{path, is_file})),
        commands::OverlayMenuItem::separator(),
        commands::menu_entry(catalog, "menu", "add_to_copy_list",
                             commands::command_call("add_items_to_copy_list", commands::payload::Items{{path}})),
    };
    // Only the mount's own path counts: a folder inside a mounted share gets no Disconnect.
    const bool mounted_share =
        std::ranges::any_of(w.places->storage.drives, [&](const places::storage::DriveInfo& drive) {
            return drive.kind == places::storage::DriveKind::Network && same_path(drive.path, path);
        });
    if (mounted_share) {
        items.push_back(commands::OverlayMenuItem::separator());
        items.push_back(
            commands::menu_entry(catalog, "shared", "disconnect",
                                 commands::command_call("eject_drive", commands::payload::Named{path.string()})));
    }
    // Looked up with find, since the window is const and a tab outside the virtual views has no
    // entry. The workspace id for the delete command comes from this entry, not from the row.
    if (const auto view = w.browse->virtual_views.find(w.tab.id);
        view != w.browse->virtual_views.end() && view->second.kind == Kind::workspace) {
        items.push_back(commands::OverlayMenuItem::separator());
        items.push_back(commands::menu_entry(
            catalog, "menu", "organize", commands::command_call("organize_menu", commands::payload::Items{{path}})));
        items.push_back(commands::OverlayMenuItem::separator());
        items.push_back(commands::menu_entry(
            catalog, "menu", "delete_one",
            commands::command_call("delete_workspace_items",
                                   commands::payload::Numbered{view->second.workspace_id, {path}})));
    }
    items.push_back(commands::OverlayMenuItem::separator());
    items.push_back(commands::properties_item(w, path, is_file));
    return items;
}

}  // namespace quillon::app::window::panes
