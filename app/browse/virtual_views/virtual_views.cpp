/*
 * Gives a tab rows that come from a view instead of a folder scan. enter_virtual_view marks the
 * active tab as loading, view_sources copies what the gathering needs, and a worker turns that
 * copy into rows without touching the tabs or the record. apply_view_rows or apply_network_refresh
 * then puts the rows into the tab's hits. The view and its fields are kept per tab id in the
 * browse record, and both apply functions first ask view_still_shown, so a result arriving after
 * the tab closed or moved on is dropped.
 */
#include "app/browse/virtual_views/virtual_views.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/places/workspaces.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/settings/aliases.h"
#include "app/settings/settings_types.h"
#include "core/path.h"
#include "linux/network_places.h"

namespace quillon::app::browse::virtual_views {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::search::SearchHit;
using Kind = VirtualView::Kind;

// The active tab is held apart from the others, so both places are searched.
bool has_tab(const scan::TabHost& tabs, std::uint64_t tab_id) {
    return tabs.tab.id == tab_id ||
           std::ranges::find(tabs.other_tabs, tab_id, &scan::TabState::id) != tabs.other_tabs.end();
}

// The name part of a row's label.
std::string_view row_name(const SearchHit& row) {
    // substr throws when the start lies past the end, so the start is clamped: a name_start of 9
    // in a 4-character label gives an empty name. The result points into the row's label and must
    // not outlive the row.
    const std::string_view label = row.label;
    return label.substr(std::min(row.name_start, label.size()));
}

// Rows are compared position by position, so a changed order counts as a difference. Only the path
// and the name part of the label are looked at; a change elsewhere in a row goes unnoticed.
bool same_rows(const std::vector<SearchHit>& a, const std::vector<SearchHit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_path(a[i].path, b[i].path) || row_name(a[i]) != row_name(b[i])) return false;
    return true;
}

// Needs search.hits to be set, as it is dereferenced without a check; apply_view_rows assigns it
// just before calling. With nothing pending, the present selection stays as it is.
void select_pending_row(scan::SearchState& search, const PendingViewSelection& pending,
                        const RowPosition& row_position) {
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
    // When the wanted path is gone, the selection falls to the row now at its old position, or to
    // the last one: index 7 in a list of 5 rows becomes 4. The empty list was handled above, so
    // size() - 1 cannot wrap around.
    const std::size_t index =
        found != rows.end() ? static_cast<std::size_t>(found - rows.begin()) : std::min(pending.index, rows.size() - 1);
    search.selected_hit = index;
    search.results_scroll.scroll_to_item(row_position(index), uikit::ScrollStrategy::Nearest);
}

}  // namespace

ViewSources view_sources(const VirtualView& view, const stdfs::path& home, const places::PlacesRecord& places,
                         const settings::Settings& settings, const settings::CopyCatalog& catalog) {
    ViewSources sources;
    sources.view = view;
    RowSources& rows = sources.rows;
    rows.home = home;
    for (const places::storage::DriveInfo& drive : places.storage.drives) {
        if (drive.kind != places::storage::DriveKind::Network) continue;
        rows.mounted_shares.push_back(
            {drive.path, settings::alias_or_default(settings.aliases, drive.path, drive.label)});
    }
    rows.recent_servers = settings.recent_servers;
    // The labels are matched by position, so their order here must follow the order of the fields
    // they fill.
    rows.labels = {
        settings::copy_text(catalog, "places", "icloud_drive"), settings::copy_text(catalog, "shared", "on_network"),
        settings::copy_text(catalog, "shared", "connected"),    settings::copy_text(catalog, "shared", "recent_server"),
        settings::copy_text(catalog, "shared", "discovered"),
    };
    if (view.kind == Kind::workspace) {
        // A workspace that is no longer in the list leaves the paths empty.
        if (const places::Workspace* workspace = places::workspace_list().find(view.workspace_id))
            rows.paths = workspace->items;
    } else if (view.kind == Kind::tag) {
        // Besides those found under the home folder: the items seen carrying the tag here.
        const auto& by_tag = places.tag_cache.by_tag;
        if (const auto found = by_tag.find(view.text); found != by_tag.end())
            rows.paths.assign(found->second.begin(), found->second.end());
    }
    return sources;
}

// Only a workspace is built from a fixed list of paths, and only it fills the missing set and the
// details; other views return both empty. The sources are taken by value, so the network places
// can be written into them here.
ViewRows virtual_view_worker(ViewSources sources) {
    if (sources.view.kind == Kind::workspace) {
        PathEntries entries = entries_for_paths(sources.rows.paths, sources.rows.home);
        return {std::move(entries.rows), std::move(entries.missing), std::move(entries.details)};
    }
    if (sources.view.kind == Kind::network) sources.rows.network_places = quillon_linux::list_network_places();
    return {virtual_view_rows(sources.view, sources.rows), {}, {}};
}

std::vector<SearchHit> network_view_worker(const ViewSources& sources) {
    // The sources are const here, so the rows' part is copied before the fresh network places go
    // in.
    RowSources rows = sources.rows;
    rows.network_places = quillon_linux::list_network_places();
    return virtual_view_rows(sources.view, rows);
}

VirtualViewFields& enter_virtual_view(scan::TabHost& tabs, BrowseRecord& browse, const VirtualView& view,
                                      uikit::TimePoint now) {
    const std::uint64_t tab_id = tabs.tab.id;
    browse.virtual_views[tab_id] = view;
    VirtualViewFields& fields = browse.virtual_view_fields[tab_id];
    fields.virtual_view_loading = true;
    fields.virtual_view_started = now;

    scan::TabState& tab = tabs.tab;
    // The flag is only ever set here, never cleared: reloading the view finds no scan error any
    // more, yet the folder must still be rescanned on leaving. It has to be read before the reset
    // below.
    if (tab.scan_error) fields.rescan_on_leave = true;
    tab.scan_error.reset();
    tab.failure_kind.reset();
    tab.needs_access.reset();

    // With a selection pending, the old rows and scroll offset stay until apply_view_rows replaces
    // them, so the list does not go blank or jump during the reload.
    if (fields.pending_view_selection.kind == PendingViewSelection::Kind::nothing) {
        tabs.reset_listing();
        tab.search.results_scroll.set_offset(0);
    }
    return fields;
}

bool leave_virtual_view(scan::TabHost& tabs, BrowseRecord& browse) {
    const auto view = browse.virtual_views.find(tabs.tab.id);
    if (view == browse.virtual_views.end()) return false;
    browse.virtual_views.erase(view);
    bool rescan = false;
    if (const auto fields = browse.virtual_view_fields.find(tabs.tab.id); fields != browse.virtual_view_fields.end()) {
        // Copied out first, because erasing the fields destroys the flag.
        rescan = fields->second.rescan_on_leave;
        // Dropping the fields drops the task: a gathering or a refresh in progress ends.
        browse.virtual_view_fields.erase(fields);
    }
    tabs.reset_listing();
    if (rescan) scan::rescan_folder(tabs);
    return true;
}

void apply_view_rows(scan::TabHost& tabs, BrowseRecord& browse, std::uint64_t tab_id, const VirtualView& view,
                     ViewRows rows, const RowPosition& row_position) {
    if (!view_still_shown(tabs, browse, tab_id, view)) return;
    (void)scan::update_tab(tabs, tab_id, [&](scan::TabHost&) {
        // The fields are looked up by tab_id, while the hits are written through tabs.tab, which
        // inside this callback has to be the tab being updated.
        VirtualViewFields& fields = browse.virtual_view_fields[tab_id];
        tabs.tab.search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(rows.rows));
        tabs.tab.search.hits_query = tabs.tab.query;
        fields.view_missing = std::make_shared<const std::set<stdfs::path>>(std::move(rows.missing));
        fields.view_details = std::make_shared<const std::vector<PathDetails>>(std::move(rows.details));
        fields.virtual_view_loading = false;
        // exchange resets the pending selection as it is used, so it applies to one result only
        // and the next reload starts from an empty list again. It runs after the hits are
        // replaced, since the path is searched in the new rows.
        select_pending_row(tabs.tab.search, std::exchange(fields.pending_view_selection, {}), row_position);
        tabs.redraw();
    });
}

void apply_network_refresh(scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id,
                           const VirtualView& view, std::vector<SearchHit> rows) {
    if (!view_still_shown(tabs, browse, tab_id, view)) return;
    (void)scan::update_tab(tabs, tab_id, [&](scan::TabHost&) {
        const auto& shown = tabs.tab.search.hits;
        // Unchanged rows keep the present hits object and cause no redraw. Hits that are not set
        // yet count as changed. The loading flag and the selection are left alone in either case.
        if (shown && same_rows(*shown, rows)) return;
        tabs.tab.search.hits = std::make_shared<const std::vector<SearchHit>>(std::move(rows));
        tabs.redraw();
    });
}

bool view_still_shown(const scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id,
                      const VirtualView& view) {
    if (!has_tab(tabs, tab_id)) return false;
    const auto shown = browse.virtual_views.find(tab_id);
    // The whole view is compared, not just its presence, so rows gathered for one view are refused
    // after the tab has switched to another.
    return shown != browse.virtual_views.end() && shown->second == view;
}

void redraw_if_view_loading(scan::TabHost& tabs, const BrowseRecord& browse, std::uint64_t tab_id) {
    if (!has_tab(tabs, tab_id)) return;
    const auto fields = browse.virtual_view_fields.find(tab_id);
    // Once the rows have arrived the flag is false, and a late call draws nothing.
    if (fields != browse.virtual_view_fields.end() && fields->second.virtual_view_loading) tabs.redraw();
}

}  // namespace quillon::app::browse::virtual_views
