#include "app/browse/virtual_views/virtual_views.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/places/workspace_rows.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/file_menu_rows.h"
#include "app/window/overlay_menu.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/utf8.h"
#include "linux/network_places.h"
#include "uikit/app.h"

namespace quillon::app::browse::virtual_views {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::search::SearchHit;
using window::OverlayMenuItem;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
using Kind = VirtualView::Kind;

bool has_tab(const QuillonWindow& w, std::uint64_t tab_id) {
    return w.tab.id == tab_id || std::ranges::find(w.other_tabs, tab_id, &scan::TabState::id) != w.other_tabs.end();
}

// Notifies the window when one of the updates asked for a redraw.
void hand_redraw(QuillonWindow& w, WindowCx& cx) {
    if (w.take_redraw()) cx.notify();
}

// The name part of a row's label.
std::string_view row_name(const SearchHit& row) {
    const std::string_view label = row.label;
    return label.substr(std::min(row.name_start, label.size()));
}

bool same_rows(const std::vector<SearchHit>& a, const std::vector<SearchHit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_path(a[i].path, b[i].path) || row_name(a[i]) != row_name(b[i])) return false;
    return true;
}

uikit::Task<void> virtual_view_setup_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                          std::uint64_t tab_id) {
    co_await acx.timer(kGatheringShownAfter);
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        redraw_if_view_loading(w, tab_id);
        hand_redraw(w, cx);
    });
}

uikit::Task<void> virtual_view_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx, ViewSources sources,
                                    std::uint64_t tab_id) {
    const VirtualView view = sources.view;
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto gather = acx.background().spawn([sources] { return virtual_view_worker(sources); });
    ViewRows rows = co_await gather;
    const bool applied = acx.update(weak,
                                    [&](QuillonWindow& w, WindowCx& cx) {
                                        apply_view_rows(w, tab_id, view, std::move(rows));
                                        hand_redraw(w, cx);
                                    })
                             .has_value();
    if (!applied || view.kind != Kind::network) co_return;
    for (;;) {
        co_await acx.timer(kNetworkRefreshEvery);
        const auto shown =
            acx.update(weak, [&](QuillonWindow& w, WindowCx&) { return view_still_shown(w, tab_id, view); });
        if (!shown || !*shown) co_return;
        auto refresh = acx.background().spawn([sources] { return network_view_worker(sources); });
        std::vector<SearchHit> fresh = co_await refresh;
        const bool reached = acx.update(weak,
                                        [&](QuillonWindow& w, WindowCx& cx) {
                                            apply_network_refresh(w, tab_id, view, std::move(fresh));
                                            hand_redraw(w, cx);
                                        })
                                 .has_value();
        if (!reached) co_return;
    }
}

// Clears the title-bar field; its change event brings the tab's search along.
void clear_search_text(QuillonWindow& w, WindowCx& cx) {
    if (!w.search_field->input.is_valid()) return;
    cx.update(w.search_field->input, [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
        if (!input.text.empty()) input.clear_text(icx);
    });
}

void select_pending_row(QuillonWindow& w, const PendingViewSelection& pending) {
    scan::SearchState& search = w.tab.search;
    switch (pending.kind) {
        case PendingViewSelection::Kind::nothing:
            return;
        case PendingViewSelection::Kind::clear:
            search.selected_hit.reset();
            return;
        case PendingViewSelection::Kind::select:
            break;
    }
    const std::vector<SearchHit>& rows = *search.hits;
    if (rows.empty()) {
        search.selected_hit.reset();
        return;
    }
    const auto found =
        std::ranges::find_if(rows, [&](const SearchHit& row) { return same_path(row.path, pending.path); });
    const std::size_t index =
        found != rows.end() ? static_cast<std::size_t>(found - rows.begin()) : std::min(pending.index, rows.size() - 1);
    search.selected_hit = index;
    search.results_scroll.scroll_to_item(places::list_row_position(w, index), uikit::ScrollStrategy::Nearest);
}

}  // namespace

ViewSources view_sources(const QuillonWindow& w, const VirtualView& view) {
    ViewSources sources;
    sources.view = view;
    RowSources& rows = sources.rows;
    rows.home = w.home;
    for (const places::storage::DriveInfo& drive : w.places->storage.drives) {
        if (drive.kind != places::storage::DriveKind::Network) continue;
        rows.mounted_shares.push_back({drive.path, alias_or_default(w.settings.aliases, drive.path, drive.label)});
    }
    rows.recent_servers = w.settings.recent_servers;
    rows.labels = {
        settings::copy_text(w.catalog, "places", "icloud_drive"),
        settings::copy_text(w.catalog, "shared", "on_network"),
        settings::copy_text(w.catalog, "shared", "connected"),
        settings::copy_text(w.catalog, "shared", "recent_server"),
        settings::copy_text(w.catalog, "shared", "discovered"),
    };
    if (view.kind == Kind::workspace) {
        if (const places::Workspace* workspace = places::workspace_list().find(view.workspace_id))
            rows.paths = workspace->items;
    } else if (view.kind == Kind::tag) {
        // Besides those found under the home folder: the items seen carrying the tag here.
        const auto& by_tag = w.places->tag_cache.by_tag;
        if (const auto found = by_tag.find(view.text); found != by_tag.end())
            rows.paths.assign(found->second.begin(), found->second.end());
    }
    return sources;
}

ViewRows virtual_view_worker(ViewSources sources) {
    if (sources.view.kind == Kind::workspace) {
        PathEntries entries = entries_for_paths(sources.rows.paths, sources.rows.home);
        return {std::move(entries.rows), std::move(entries.missing), std::move(entries.details)};
    }
    if (sources.view.kind == Kind::network) sources.rows.network_places = quillon_linux::list_network_places();
    return {virtual_view_rows(sources.view, sources.rows), {}, {}};
}

std::vector<SearchHit> network_view_worker(const ViewSources& sources) {
    RowSources rows = sources.rows;
    rows.network_places = quillon_linux::list_network_places();
    return virtual_view_rows(sources.view, rows);
}

void reload_virtual_view(QuillonWindow& w, const VirtualView& view, WindowCx& cx) {
    const std::uint64_t tab_id = w.tab.id;
    clear_search_text(w, cx);

    w.browse->virtual_views[tab_id] = view;
    VirtualViewFields& fields = w.browse->virtual_view_fields[tab_id];
    fields.virtual_view_loading = true;
    fields.virtual_view_started = cx.app().now();

    scan::TabState& tab = w.tab;
    if (tab.scan_error) fields.rescan_on_leave = true;
    tab.scan_error.reset();
    tab.failure_kind.reset();
    tab.needs_access.reset();

    if (fields.pending_view_selection.kind == PendingViewSelection::Kind::nothing) {
        w.reset_listing();
        tab.search.results_scroll.set_offset(0);
    }

    ViewSources sources = view_sources(w, view);
    w.redraw();
    hand_redraw(w, cx);

    cx.spawn([tab_id](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
          return virtual_view_setup_task(std::move(weak), acx, tab_id);
      }).detach();
    fields.virtual_view_task =
        cx.spawn([sources = std::move(sources), tab_id](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
            return virtual_view_task(std::move(weak), acx, sources, tab_id);
        });
}

bool leave_virtual_view(QuillonWindow& w) {
    const auto view = w.browse->virtual_views.find(w.tab.id);
    if (view == w.browse->virtual_views.end()) return false;
    w.browse->virtual_views.erase(view);
    bool rescan = false;
    if (const auto fields = w.browse->virtual_view_fields.find(w.tab.id);
        fields != w.browse->virtual_view_fields.end()) {
        rescan = fields->second.rescan_on_leave;
        // Dropping the fields drops the task: a gathering or a refresh in progress ends.
        w.browse->virtual_view_fields.erase(fields);
    }
    w.reset_listing();
    if (rescan) scan::rescan_folder(w);
    return true;
}

void apply_view_rows(QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view, ViewRows rows) {
    if (!view_still_shown(w, tab_id, view)) return;
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        VirtualViewFields& fields = w.browse->virtual_view_fields[tab_id];
        w.tab.search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(rows.rows));
        w.tab.search.hits_query = w.tab.query;
        fields.view_missing = std::make_shared<const std::set<stdfs::path>>(std::move(rows.missing));
        fields.view_details = std::make_shared<const std::vector<PathDetails>>(std::move(rows.details));
        fields.virtual_view_loading = false;
        select_pending_row(w, std::exchange(fields.pending_view_selection, {}));
        w.redraw();
    });
}

void apply_network_refresh(QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view,
                           std::vector<SearchHit> rows) {
    if (!view_still_shown(w, tab_id, view)) return;
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        const auto& shown = w.tab.search.hits;
        if (shown && same_rows(*shown, rows)) return;
        w.tab.search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(rows));
        w.redraw();
    });
}

bool view_still_shown(const QuillonWindow& w, std::uint64_t tab_id, const VirtualView& view) {
    if (!has_tab(w, tab_id)) return false;
    const auto shown = w.browse->virtual_views.find(tab_id);
    return shown != w.browse->virtual_views.end() && shown->second == view;
}

void redraw_if_view_loading(QuillonWindow& w, std::uint64_t tab_id) {
    if (!has_tab(w, tab_id)) return;
    const auto fields = w.browse->virtual_view_fields.find(tab_id);
    if (fields != w.browse->virtual_view_fields.end() && fields->second.virtual_view_loading) w.redraw();
}

// ---- The result row's menu.

std::vector<OverlayMenuItem> network_item_menu(const QuillonWindow& w, const SearchHit& row) {
    using window::menu_entry;
    namespace command = window::command;
    const settings::CopyCatalog& catalog = w.catalog;
    const stdfs::path& path = row.path;
    const std::string text = lossy_utf8(path.native());
    const bool is_file = !row.is_dir;

    if (text.find("://") != std::string::npos) {
        return {
            menu_entry(catalog, "shared", "connect_server", window::command::Open{path, is_file}),
            menu_entry(catalog, "shared", "copy_address", window::command::CopyPath{path, is_file}),
            OverlayMenuItem::separator(),
            menu_entry(catalog, "shared", "forget_server", window::command::ForgetServer{text}),
        };
    }

    std::vector<OverlayMenuItem> items = {
        menu_entry(catalog, "actions", "open", window::command::Open{path, is_file}),
        menu_entry(catalog, "search", "show_in_folder", window::command::ShowInFolder{path}),
        menu_entry(catalog, "menu", "quick_look", window::command::QuickLook{path, is_file}),
        menu_entry(catalog, "menu", "copy_path", window::command::CopyPath{path, is_file}),
        OverlayMenuItem::separator(),
        menu_entry(catalog, "menu", "add_to_copy_list", window::command::AddToCopyList{{path}}),
    };
    const bool mounted_share =
        std::ranges::any_of(w.places->storage.drives, [&](const places::storage::DriveInfo& drive) {
            return drive.kind == places::storage::DriveKind::Network && same_path(drive.path, path);
        });
    if (mounted_share) {
        items.push_back(OverlayMenuItem::separator());
        items.push_back(menu_entry(catalog, "shared", "disconnect", window::command::Eject{path.string()}));
    }
    if (const auto view = w.browse->virtual_views.find(w.tab.id);
        view != w.browse->virtual_views.end() && view->second.kind == Kind::workspace) {
        items.push_back(OverlayMenuItem::separator());
        items.push_back(menu_entry(catalog, "menu", "organize", window::command::OrganizeMenu{{path}}));
        items.push_back(OverlayMenuItem::separator());
        items.push_back(menu_entry(catalog, "menu", "delete_one",
                                   window::command::DeleteWorkspaceItems{view->second.workspace_id, {path}}));
    }
    items.push_back(OverlayMenuItem::separator());
    items.push_back(window::properties_item(w, path, is_file));
    return items;
}

}  // namespace quillon::app::browse::virtual_views
