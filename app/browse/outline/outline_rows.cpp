/*
 * Takes in the listings that reads bring back and weaves them into the tab's rows. Starting a read
 * stamps the folder's record with a new generation, and a listing is accepted only while that
 * stamp still matches; it then replaces the folder's children and their entries in the model. The
 * rows on show are afterwards built anew from the tab's sorted listing, the open folders and the
 * model, leaving the sorted listing itself unchanged. A selection that waits for an item comes
 * last, because it looks for its row in the rebuilt listing.
 */
#include "app/browse/outline/outline_rows.h"

#include <chrono>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/browse/outline/outline_state.h"
#include "app/browse/outline/outline_tasks.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "core/path.h"
#include "core/unicode.h"

namespace quillon::app::browse::outline {

namespace {

// The fixed number the capped message names, whatever the budget left.
constexpr std::string_view kRowLimitText = "2000";

// Selects the item a rename inside an open folder waits for, once the model holds it.
void select_waiting_item(scan::TabHost& tabs) {
    scan::TabState& tab = tabs.tab;
    std::optional<std::string>& waiting = tab.outline.pending_select;
    // The name goes on waiting until a listing that contains it has been taken in.
    if (!waiting || !tab.model.has_entry(*waiting)) return;
    std::string name = *std::exchange(waiting, std::nullopt);
    tab.model.select_only(name);
    if (auto row = scan::find_row_by_name(tab.shown_listing, name)) tabs.scroll_to_row(*row);
}

// The listing's steps up to the rows; false when it is not wanted any more.
bool take_listing(OutlineHost& host, const std::string& relative, std::uint64_t generation, OutlineListing listing) {
    scan::TabState& tab = host.tabs().tab;
    OutlineState& outline = tab.outline;
    auto found = outline.open_folders.find(relative);
    // A closed folder has no record, and a newer read has raised the stamp: once read 5 has begun,
    // the listing of read 4 is dropped here.
    if (found == outline.open_folders.end() || found->second.generation != generation) return false;

    OutlineFolder& folder = found->second;
    folder.loading = false;
    folder.unreadable = !listing.has_value();
    // After a failed read the list stays empty, so all former children count as gone and any of
    // them that were open are closed below.
    std::vector<std::string> old_children = std::exchange(folder.children, {});
    if (listing) {
        folder.children.reserve(listing->size());
        for (const FileEntry& entry : *listing) folder.children.emplace_back(entry.name);
    }
    // Only entries of other folders are closed below, so `folder` stays in place.
    const std::unordered_set<std::string_view> fresh(folder.children.begin(), folder.children.end());
    // If "docs" listed "a" and "b" before and only "a" now, an open "docs/b" closes along with the
    // folders open inside it.
    for (const std::string& child : old_children)
        if (!fresh.contains(child)) close_outline_subtree(host, child);

    FolderModel& model = tab.model;
    // Has to follow the closing above. Direct children stay if the new listing names them, and
    // deeper items stay while their parent is open, so "docs/b/x" goes once "docs/b" has closed.
    absl::erase_if(model.outline_entries, [&](const auto& item) {
        const std::string_view parent = parent_folder(item.first);
        if (parent == relative) return !fresh.contains(item.first);
        return !outline.open_folders.contains(parent);
    });
    model.forget_missing_names();
    if (listing)
        for (FileEntry& entry : *listing) {
            // The key is copied out beforehand because the entry is moved away in the same call.
            std::string key(entry.name);
            model.outline_entries.insert_or_assign(std::move(key), std::move(entry));
        }
    model.note_outline_change();
    return true;
}

// Appends the rows of the open folder `relative` and, depth first, of the open folders
// among its children.
void append_folder_rows(const OutlineState& outline, const FolderModel& model, const std::string& relative,
                        const OutlineFolder& folder, std::vector<FileEntry>& entries,
                        std::vector<scan::DisplayRow>& rows, std::vector<std::string>& notices) {
    if (folder.unreadable) {
        // The row carries an index into `notices`, where the folder's path is stored at that
        // position, so the row must be added before the path.
        rows.push_back(scan::DisplayRow::notice_at(notices.size()));
        notices.push_back(relative);
    }
    for (const std::string& child : folder.children) {
        // The size before the push is the index the entry is about to get.
        rows.push_back(scan::DisplayRow::entry_at(entries.size()));
        if (const FileEntry* entry = model.find_entry(child)) {
            entries.push_back(*entry);
        } else {
            // A child the model does not hold still gets an entry with just its name, so that the
            // row's index points at something.
            FileEntry bare;
            bare.name = child;
            entries.push_back(std::move(bare));
        }
        if (auto open = outline.open_folders.find(child); open != outline.open_folders.end())
            append_folder_rows(outline, model, child, open->second, entries, rows, notices);
    }
}

}  // namespace

// Registers a read and returns the stamp its listing must bring back. The counter is shared by all
// folders of the tab, so a folder closed and opened again gets a number that an earlier read
// cannot match. A record that exists keeps its children, which stay on show until the new listing
// is applied.
std::uint64_t begin_outline_read(OutlineHost& host, const std::string& relative) {
    OutlineState& outline = host.tabs().tab.outline;
    const std::uint64_t generation = ++outline.next_generation;
    if (auto found = outline.open_folders.find(relative); found != outline.open_folders.end()) {
        found->second.loading = true;
        found->second.generation = generation;
        return generation;
    }
    OutlineFolder folder;
    folder.generation = generation;
    folder.loading = true;
    outline.open_folders.emplace(relative, std::move(folder));
    return generation;
}

// Includes the folder itself, unlike the strict test used when items are removed. Only the records
// go, and with them their watches; the items in the model are left for the caller to remove.
void close_outline_subtree(OutlineHost& host, const std::string& relative) {
    std::erase_if(host.tabs().tab.outline.open_folders,
                  [&](const auto& item) { return path_within(item.first, relative); });
}

void apply_outline_listing(OutlineHost& host, const std::string& relative, std::uint64_t generation,
                           OutlineListing listing) {
    const auto started = std::chrono::steady_clock::now();
    if (!take_listing(host, relative, generation, std::move(listing))) return;
    rebuild_outline_rows(host);
    if (startup::perf::PerfStats* perf = host.perf())
        perf->outline_apply_ui_thread.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    scan::TabHost& tabs = host.tabs();
    select_waiting_item(tabs);
    tabs.redraw();
}

void apply_outline_subtree(OutlineHost& host, SubtreeListing subtree) {
    // The rows are built once for the whole subtree, not once per folder.
    for (auto& [relative, listing] : subtree.folders) {
        // Opens the folder if needed and takes a fresh stamp, so the listing is accepted right
        // away and a read of the same folder still under way becomes outdated.
        const std::uint64_t generation = begin_outline_read(host, relative);
        (void)take_listing(host, relative, generation, std::move(listing));
    }
    rebuild_outline_rows(host);
    scan::TabHost& tabs = host.tabs();
    select_waiting_item(tabs);
    if (subtree.capped)
        tabs.status_message =
            settings::fill_placeholder(host.copy_text("layout", "outline_capped"), "{count}", kRowLimitText);
    tabs.redraw();
}

void outline_watch_changed(OutlineHost& host, const std::string& relative) {
    if (host.tabs().tab.outline.open_folders.contains(relative)) outline_load_folders(host, relative);
}

void rebuild_outline_rows(OutlineHost& host) {
    scan::TabState& tab = host.tabs().tab;
    // While a filter is typed its matches are the rows, without the outline's.
    if (!unicode::trim_white_space(tab.query).empty()) return;
    // Reset ahead of the early return, as the shown listing is replaced on both paths.
    tab.laid_out_rows.reset();
    const OutlineState& outline = tab.outline;
    if (outline.open_folders.empty()) {
        tab.shown_listing = tab.listing;
        return;
    }

    const scan::Listing& sorted = tab.listing;
    // Used only to reserve room; the rows themselves do not depend on it.
    std::size_t extra = 0;
    for (const auto& [relative, folder] : outline.open_folders)
        extra += folder.children.size() + (folder.unreadable ? 1 : 0);
    auto entries = std::make_shared<std::vector<FileEntry>>();
    auto rows = std::make_shared<std::vector<scan::DisplayRow>>();
    auto notices = std::make_shared<std::vector<std::string>>();
    entries->reserve(sorted.entry_count() + extra);
    rows->reserve((sorted.rows ? sorted.rows->size() : 0) + extra);
    // The tab's own entries keep their positions at the front, so copied rows stay valid and
    // outline items are numbered after them. With 5 entries and the second one an open folder of 2
    // items, the rows point at 0, 1, 5, 6, 2, 3, 4.
    if (sorted.entries) entries->assign(sorted.entries->begin(), sorted.entries->end());
    if (sorted.rows)
        for (const scan::DisplayRow& row : *sorted.rows) {
            rows->push_back(row);
            // Rows that are not entries, or whose index lies beyond the entries, are copied as
            // they are and have no folder to open.
            if (row.kind != scan::DisplayRow::Kind::entry || row.index >= sorted.entry_count()) continue;
            const EntryName& name = (*sorted.entries)[row.index].name;
            if (auto open = outline.open_folders.find(name); open != outline.open_folders.end())
                append_folder_rows(outline, tab.model, std::string(name), open->second, *entries, *rows, *notices);
        }
    // Puts new vectors in place rather than editing the old ones, so a holder of the previous
    // listing's shared data still sees it unchanged.
    tab.shown_listing = scan::Listing{std::make_shared<const scan::ListedEntries>(std::move(*entries)), std::move(rows),
                                      std::move(notices)};
}

}  // namespace quillon::app::browse::outline
