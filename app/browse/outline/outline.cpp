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
#include "app/browse/search_shown.h"
#include "app/scan/navigation.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"

namespace quillon::app::browse::outline {

namespace {

// Whether folders may open in place now: a compact or details view of the folder's own
// rows, neither filtered nor replaced by search results or a special view.
bool opens_in_place(const window::QuillonWindow& w) {
    const bool listed = w.view_mode == settings::ViewMode::compact || w.view_mode == settings::ViewMode::details;
    return listed && unicode::trim_white_space(w.tab.query).empty() && !browse::search_active(w);
}

bool is_listed_folder(const window::QuillonWindow& w, const std::string& relative) {
    const FileEntry* entry = w.tab.model.find_entry(relative);
    return entry && entry->kind == EntryKind::directory;
}

// Whether the tab's folder lies on a network share, where folders are polled.
bool on_network_share(window::QuillonWindow& w) {
    return std::ranges::any_of(w.network_share_mounts(),
                               [&](const std::filesystem::path& mount) { return path_within(w.tab.folder, mount); });
}

void select_and_show(window::QuillonWindow& w, const std::string& name) {
    w.tab.model.select_only(name);
    if (auto row = scan::find_row_by_name(w.tab.shown_listing, name)) w.scroll_to_row(*row);
    w.redraw();
}

// The rows an Alt-click may still open: the limit less what open folders show.
std::uint64_t remaining_rows(const OutlineState& outline) {
    std::uint64_t shown = 0;
    for (const auto& [relative, folder] : outline.open_folders)
        shown += folder.children.size() + (folder.unreadable ? 1 : 0);
    return shown >= kOutlineRowLimit ? 0 : kOutlineRowLimit - shown;
}

void expand_subtree(window::QuillonWindow& w, const std::string& relative) {
    if (!opens_in_place(w) || !is_listed_folder(w, relative)) return;
    OutlineState& outline = w.tab.outline;
    OutlineReadRequest request;
    request.budget = remaining_rows(outline);
    outline.options_snapshot = w.listing_options();
    request.tab_id = w.tab.id;
    request.folder = w.tab.folder;
    request.relative = relative;
    request.sort = w.view_options.sort_spec();
    request.hidden = w.hidden;
    request.requested = std::chrono::steady_clock::now();
    outline_expand_all_task(window::WindowLink(w), std::move(request)).start_on(w.self.app().foreground()).detach();
}

// Orders each open folder's children anew from their entries, without reading them.
void reorder_children(window::QuillonWindow& w, const SortSpec& spec) {
    const FolderModel& model = w.tab.model;
    for (auto& [relative, folder] : w.tab.outline.open_folders) {
        // Sorted by their own names, as they were listed.
        std::vector<FileEntry> found;
        std::unordered_map<std::string, std::string> child_of;
        for (const std::string& child : folder.children)
            if (const FileEntry* entry = model.find_entry(child)) {
                FileEntry named = *entry;
                named.name = std::string(last_path_name(child));
                child_of[named.name] = child;
                found.push_back(std::move(named));
            }
        std::vector<std::string> ordered;
        ordered.reserve(found.size());
        for (const FileEntry& entry : sorted_entry_names(found, spec)) ordered.push_back(child_of[entry.name]);
        folder.children = std::move(ordered);
    }
}

}  // namespace

void toggle_outline_folder(window::QuillonWindow& w, const std::string& relative, const uikit::ClickEvent& click) {
    if (click.modifiers.alt && !click.keyboard) {
        expand_subtree(w, relative);
        return;
    }
    if (w.tab.outline.open_folders.contains(relative))
        collapse_outline_folder(w, relative);
    else
        expand_outline_folder(w, relative);
}

void expand_outline_folder(window::QuillonWindow& w, const std::string& relative) {
    if (!opens_in_place(w) || w.tab.held_listing || !is_listed_folder(w, relative)) return;
    OutlineState& outline = w.tab.outline;
    outline.options_snapshot = w.listing_options();
    const bool was_open = outline.open_folders.contains(relative);
    outline_load_folders(w, relative);
    if (!was_open) {
        const auto watched = std::ranges::count_if(outline.open_folders,
                                                   [](const auto& item) { return item.second.watch_task.is_valid(); });
        if (static_cast<std::size_t>(watched) < kMaxWatchedFolders) {
            auto task = outline_watch_task(window::WindowLink(w), w.tab.id, relative, w.tab.folder / relative,
                                           on_network_share(w));
            task.start_on(w.self.app().foreground());
            outline.open_folders.at(relative).watch_task = std::move(task);
        }
    }
    rebuild_outline_rows(w);
    w.redraw();
}

void collapse_outline_folder(window::QuillonWindow& w, const std::string& relative) {
    scan::TabState& tab = w.tab;
    if (!tab.outline.open_folders.contains(relative)) return;
    close_outline_subtree(w, relative);
    FolderModel& model = tab.model;
    const bool selected_inside = std::ranges::any_of(
        model.selection(), [&](const std::string& name) { return is_inside_folder(name, relative); });
    absl::erase_if(model.outline_entries, [&](const auto& item) { return is_inside_folder(item.first, relative); });
    model.note_outline_change();
    model.forget_missing_names();
    if (selected_inside) model.select_only(relative);
    rebuild_outline_rows(w);
    w.redraw();
}

void close_outline(window::QuillonWindow& w) {
    scan::TabState& tab = w.tab;
    OutlineState& outline = tab.outline;
    FolderModel& model = tab.held_listing ? tab.held_listing->model : tab.model;
    if (outline.open_folders.empty() && model.outline_entries.empty()) return;
    // Dropping the records stops their watches.
    (void)std::exchange(outline.open_folders, {});
    outline.options_snapshot.reset();
    outline.pending_select.reset();
    model.outline_entries.clear();
    model.note_outline_change();
    model.forget_missing_names();
    rebuild_outline_rows(w);
}

void reload_outline(window::QuillonWindow& w) {
    std::vector<std::string> open;
    open.reserve(w.tab.outline.open_folders.size());
    for (const auto& [relative, folder] : w.tab.outline.open_folders) open.push_back(relative);
    for (const std::string& relative : open) outline_load_folders(w, relative);
}

void refresh_outline_folder(window::QuillonWindow& w, const std::filesystem::path& folder) {
    const std::optional<std::string> relative = path_below(folder.native(), w.tab.folder.native());
    if (!relative || relative->empty()) return;
    if (w.tab.outline.open_folders.contains(*relative)) outline_load_folders(w, *relative);
}

bool outline_arrow_key(window::QuillonWindow& w, bool right) {
    if (!opens_in_place(w)) return false;
    const FolderModel& model = w.tab.model;
    if (!model.focus()) return false;
    const std::string focus = *model.focus();
    OutlineState& outline = w.tab.outline;

    if (auto open = outline.open_folders.find(focus); open != outline.open_folders.end()) {
        if (!right) {
            collapse_outline_folder(w, focus);
            return true;
        }
        // Nothing to move to while the folder loads, or when it is empty or unreadable.
        if (!is_listed_folder(w, focus) || open->second.children.empty()) return false;
        select_and_show(w, open->second.children.front());
        return true;
    }
    if (right) {
        if (!is_listed_folder(w, focus)) return false;
        expand_outline_folder(w, focus);
        return true;
    }
    const std::string_view parent = parent_folder(focus);
    if (parent.empty()) return false;
    select_and_show(w, std::string(parent));
    return true;
}

void outline_rows_refreshed(window::QuillonWindow& w) {
    OutlineState& outline = w.tab.outline;
    if (outline.open_folders.empty()) return;
    if (outline.options_snapshot) {
        const scan::ListingOptions now = w.listing_options();
        if (outline.options_snapshot->hidden != now.hidden) {
            outline.options_snapshot = now;
            reload_outline(w);
        } else if (outline.options_snapshot->view != now.view) {
            outline.options_snapshot->view = now.view;
            reorder_children(w, now.view.sort_spec());
        }
    }
    rebuild_outline_rows(w);
}

}  // namespace quillon::app::browse::outline
