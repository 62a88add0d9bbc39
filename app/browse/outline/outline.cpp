/*
 * Opens, closes, re-reads and walks folders in place within the active tab. The tab's outline
 * state keeps a record of each open folder, keyed by its path relative to the tab's folder, while
 * the items inside them live in the model's outline entries. Reads are only started here; their
 * listings arrive later through the functions of outline_rows.cpp. Closing changes both stores,
 * then has the model note the change and forget names it no longer holds, and last rebuilds the
 * rows from what is left.
 */
#include "app/browse/outline/outline.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/browse/browser.h"
#include "app/browse/outline/outline_rows.h"
#include "app/browse/outline/outline_state.h"
#include "app/browse/outline/outline_tasks.h"
#include "app/scan/navigation.h"
#include "core/path.h"
#include "core/unicode.h"

namespace quillon::app::browse::outline {

namespace {

// Whether folders may open in place now: a compact or details view of the folder's own
// rows, neither filtered nor replaced by search results or a special view.
bool opens_in_place(OutlineHost& host) {
    const settings::ViewMode mode = host.view_mode();
    const bool listed = mode == settings::ViewMode::compact || mode == settings::ViewMode::details;
    return listed && unicode::trim_white_space(host.tabs().tab.query).empty() && !host.search_shown();
}

// The model's lookup covers items inside open folders as well as the tab's own, so a nested path
// such as "docs/img" can be opened too.
bool is_listed_folder(const scan::TabHost& tabs, const std::string& relative) {
    const FileEntry* entry = tabs.tab.model.find_entry(relative);
    return entry && entry->kind == EntryKind::directory;
}

// Whether the tab's folder lies on a network share, where folders are polled.
bool on_network_share(scan::TabHost& tabs) {
    return std::ranges::any_of(tabs.network_share_mounts(),
                               [&](const std::filesystem::path& mount) { return path_within(tabs.tab.folder, mount); });
}

void select_and_show(scan::TabHost& tabs, const std::string& name) {
    tabs.tab.model.select_only(name);
    if (auto row = scan::find_row_by_name(tabs.tab.shown_listing, name)) tabs.scroll_to_row(*row);
    tabs.redraw();
}

// The rows an Alt-click may still open: the limit less what open folders show.
std::uint64_t remaining_rows(const OutlineState& outline) {
    std::uint64_t shown = 0;
    for (const auto& [relative, folder] : outline.open_folders)
        shown += folder.children.size() + (folder.unreadable ? 1 : 0);
    // The comparison comes first because the subtraction is unsigned: 1,996 rows shown leave 4,
    // while 2,100 would wrap to a huge budget instead of 0.
    return shown >= kOutlineRowLimit ? 0 : kOutlineRowLimit - shown;
}

void expand_subtree(OutlineHost& host, const std::string& relative) {
    scan::TabHost& tabs = host.tabs();
    if (!opens_in_place(host) || !is_listed_folder(tabs, relative)) return;
    OutlineState& outline = tabs.tab.outline;
    OutlineReadRequest request;
    request.budget = remaining_rows(outline);
    // Remembers the options this read is made under; outline_rows_refreshed compares them with the
    // current ones to choose between reading again and re-ordering.
    outline.options_snapshot = tabs.listing_options();
    request.tab_id = tabs.tab.id;
    request.folder = tabs.tab.folder;
    request.relative = relative;
    request.sort = tabs.view_options.sort_spec();
    request.hidden = tabs.hidden;
    request.requested = std::chrono::steady_clock::now();
    // The request carries copies of all it needs, as the detached task outlives this call and no
    // outline record holds it.
    outline_expand_all_task(host.link(), std::move(request)).start_on(tabs.self.app().foreground()).detach();
}

// Orders each open folder's children anew from their entries, without reading them.
void reorder_children(scan::TabHost& tabs, const SortSpec& spec) {
    const FolderModel& model = tabs.tab.model;
    for (auto& [relative, folder] : tabs.tab.outline.open_folders) {
        // Sorted by their own names, as they were listed.
        std::vector<FileEntry> found;
        // Leads from a child's own name back to its path: "docs/b.txt" is sorted as "b.txt" and
        // then put back as "docs/b.txt". Own names are unique within one folder, so no two
        // children share a key.
        std::unordered_map<std::string, std::string> child_of;
        for (const std::string& child : folder.children)
            if (const FileEntry* entry = model.find_entry(child)) {
                // A copy, so that the model's entry keeps its full relative path as its name.
                FileEntry named = *entry;
                named.name = std::string(last_path_name(child));
                child_of[std::string(named.name)] = child;
                found.push_back(std::move(named));
            }
        std::vector<std::string> ordered;
        ordered.reserve(found.size());
        for (const FileEntry& entry : sorted_entry_names(found, spec))
            ordered.push_back(child_of[std::string(entry.name)]);
        folder.children = std::move(ordered);
    }
}

}  // namespace

void toggle_outline_folder(OutlineHost& host, const std::string& relative, const uikit::ClickEvent& click) {
    // Tested before the open state, so an Alt-click on a folder that is already open reads its
    // subtree again instead of closing it.
    if (click.modifiers.alt && !click.keyboard) {
        expand_subtree(host, relative);
        return;
    }
    if (host.tabs().tab.outline.open_folders.contains(relative))
        collapse_outline_folder(host, relative);
    else
        expand_outline_folder(host, relative);
}

void expand_outline_folder(OutlineHost& host, const std::string& relative) {
    scan::TabHost& tabs = host.tabs();
    if (!opens_in_place(host) || tabs.tab.held_listing || !is_listed_folder(tabs, relative)) return;
    OutlineState& outline = tabs.tab.outline;
    outline.options_snapshot = tabs.listing_options();
    // Must be asked before the load, which puts the folder's record in place; the `at` below
    // depends on that record. A folder that was open already is read again but gets no second
    // watch.
    const bool was_open = outline.open_folders.contains(relative);
    outline_load_folders(host, relative);
    if (!was_open) {
        // Counts live watches rather than open folders. With 16 running, the next folder still
        // opens and is read, just without a watch of its own.
        const auto watched = std::ranges::count_if(outline.open_folders,
                                                   [](const auto& item) { return item.second.watch_task.is_valid(); });
        if (static_cast<std::size_t>(watched) < kMaxWatchedFolders) {
            auto task = outline_watch_task(host.link(), tabs.tab.id, relative, tabs.tab.folder / relative,
                                           on_network_share(tabs));
            task.start_on(tabs.self.app().foreground());
            // The record owns the task, so closing the folder ends the watch with it.
            outline.open_folders.at(relative).watch_task = std::move(task);
        }
    }
    // Shows the folder as open at once, before its listing has come.
    rebuild_outline_rows(host);
    tabs.redraw();
}

void collapse_outline_folder(OutlineHost& host, const std::string& relative) {
    scan::TabHost& tabs = host.tabs();
    scan::TabState& tab = tabs.tab;
    if (!tab.outline.open_folders.contains(relative)) return;
    close_outline_subtree(host, relative);
    FolderModel& model = tab.model;
    // Worked out before the model forgets the names of the removed items, which would lose the
    // selection this test looks at.
    const bool selected_inside = std::ranges::any_of(
        model.selection(), [&](const std::string& name) { return path_strictly_within(name, relative); });
    // Strictly within, because the closed folder keeps its own row: closing "docs/img" drops
    // "docs/img/a.png" but leaves "docs/img", itself an item of "docs".
    absl::erase_if(model.outline_entries, [&](const auto& item) { return path_strictly_within(item.first, relative); });
    model.note_outline_change();
    model.forget_missing_names();
    if (selected_inside) model.select_only(relative);
    rebuild_outline_rows(host);
    tabs.redraw();
}

void close_outline(OutlineHost& host) {
    scan::TabState& tab = host.tabs().tab;
    OutlineState& outline = tab.outline;
    // While a held listing exists, the outline's items are cleared from the model it carries, not
    // from the tab's own.
    FolderModel& model = tab.held_listing ? tab.held_listing->model : tab.model;
    if (outline.open_folders.empty() && model.outline_entries.empty()) return;
    // Dropping the records stops their watches.
    (void)std::exchange(outline.open_folders, {});
    outline.options_snapshot.reset();
    outline.pending_select.reset();
    model.outline_entries.clear();
    model.note_outline_change();
    model.forget_missing_names();
    rebuild_outline_rows(host);
}

void reload_outline(OutlineHost& host) {
    const scan::TabState& tab = host.tabs().tab;
    // The paths are copied first, so the loop does not depend on what a load does to the map of
    // open folders.
    std::vector<std::string> open;
    open.reserve(tab.outline.open_folders.size());
    for (const auto& [relative, folder] : tab.outline.open_folders) open.push_back(relative);
    for (const std::string& relative : open) outline_load_folders(host, relative);
}

void refresh_outline_folder(OutlineHost& host, const std::filesystem::path& folder) {
    const scan::TabState& tab = host.tabs().tab;
    const std::optional<std::string> relative = path_below(folder.native(), tab.folder.native());
    // An empty remainder means the tab's folder itself, which has no record in the outline.
    if (!relative || relative->empty()) return;
    if (tab.outline.open_folders.contains(*relative)) outline_load_folders(host, *relative);
}

bool outline_arrow_key(OutlineHost& host, bool right) {
    if (!opens_in_place(host)) return false;
    scan::TabHost& tabs = host.tabs();
    const FolderModel& model = tabs.tab.model;
    if (!model.focus()) return false;
    // A copy, because closing a folder or selecting a row below changes the focus while the name
    // is still in use.
    const std::string focus = *model.focus();
    OutlineState& outline = tabs.tab.outline;

    if (auto open = outline.open_folders.find(focus); open != outline.open_folders.end()) {
        if (!right) {
            collapse_outline_folder(host, focus);
            return true;
        }
        // Nothing to move to while the folder loads, or when it is empty or unreadable.
        if (!is_listed_folder(tabs, focus) || open->second.children.empty()) return false;
        select_and_show(tabs, open->second.children.front());
        return true;
    }
    if (right) {
        if (!is_listed_folder(tabs, focus)) return false;
        expand_outline_folder(host, focus);
        return true;
    }
    // Left on anything that is not an open folder goes to the row of its parent: from "docs/a.txt"
    // or a closed "docs/img" to "docs". An item of the tab's own folder has no parent row, so the
    // key is left unused.
    const std::string_view parent = parent_folder(focus);
    if (parent.empty()) return false;
    select_and_show(tabs, std::string(parent));
    return true;
}

void outline_rows_refreshed(OutlineHost& host) {
    scan::TabHost& tabs = host.tabs();
    OutlineState& outline = tabs.tab.outline;
    if (outline.open_folders.empty()) return;
    if (outline.options_snapshot) {
        const scan::ListingOptions now = tabs.listing_options();
        // Items the hidden mode rules out are dropped while reading and exist nowhere in memory,
        // so a changed mode needs new reads. A changed sort order can work with the entries at
        // hand.
        if (outline.options_snapshot->hidden != now.hidden) {
            outline.options_snapshot = now;
            reload_outline(host);
        } else if (outline.options_snapshot->view != now.view) {
            outline.options_snapshot->view = now.view;
            reorder_children(tabs, now.view.sort_spec());
        }
    }
    // Runs whether or not the options changed, since the tab's own rows that the outline is woven
    // into are new.
    rebuild_outline_rows(host);
}

}  // namespace quillon::app::browse::outline
