#include "app/browse/visible_rows.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_size_tasks.h"
#include "app/browse/thumbnail_tasks.h"
#include "app/scan/tab_tasks.h"
#include "app/settings/state_file.h"
#include "core/path.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;

namespace {

// The name of an entry row; none for headings, notices and rows past the entries.
const EntryName* entry_name(const scan::Listing& listing, std::size_t row) {
    const scan::DisplayRow& r = (*listing.rows)[row];
    if (r.kind != scan::DisplayRow::Kind::entry || r.index >= listing.entry_count()) return nullptr;
    return &(*listing.entries)[r.index].name;
}

void read_ahead(BrowseHost& host, const scan::Listing& listing, std::size_t s, std::size_t e) {
    scan::TabHost& w = host.tabs();
    scan::TabState& tab = w.tab;
    const std::size_t len = listing.rows->size();
    const std::size_t n = e - s;
    const auto widened = [&](std::size_t k) { return std::pair{s > k ? s - k : 0, std::min(e + k, len)}; };
    if (const auto& last = tab.read_ahead_window; last && last->listing.lock() == listing.rows && last->length == len) {
        const auto [lo, hi] = widened(n / 2);
        if (last->first <= lo && hi <= last->end) return;
    }
    const auto [lo, hi] = widened(2 * n);
    tab.read_ahead_window = scan::ReadAheadWindow{listing.rows, len, lo, hi};

    std::vector<EntryName> names;
    for (std::size_t row = lo; row < hi; ++row) {
        const EntryName* name = entry_name(listing, row);
        if (!name) continue;
        const FileEntry* entry = tab.model.find_entry(*name);
        const bool unread = (entry && !entry->metadata) || tab.model.stale_metadata().contains(*name);
        if (unread && !tab.metadata_pending.contains(*name) && !tab.metadata_failed.contains(*name))
            names.push_back(*name);
    }
    if (names.empty()) return;
    for (const EntryName& name : names) tab.metadata_pending.emplace(name);
    if (startup::perf::PerfStats* perf = host.perf(); perf && perf->measuring) ++perf->metadata_batches_during_scroll;
    if (!w.self.is_valid()) return;
    scan::metadata_task(w.self, std::move(names), tab.folder, tab.scan_generation, tab.id)
        .start_on(w.self.app().foreground())
        .detach();
}

}  // namespace

void prepare_visible_rows(BrowseHost& host, std::size_t first, std::size_t end) {
    scan::TabState& tab = host.tab();
    const scan::Listing& listing = tab.shown_listing;
    FolderModel& shown_model = tab.held_listing ? tab.held_listing->model : tab.model;
    const std::size_t len = listing.rows->size();
    const std::size_t s = std::min(first, len);
    const std::size_t e = std::min(end, len);

    // 1. The first entry in view is where the view stands.
    for (std::size_t row = s; row < e; ++row) {
        const EntryName* name = entry_name(listing, row);
        if (!name) continue;
        if (shown_model.tracked_name != *name && shown_model.has_entry(*name)) shown_model.tracked_name = *name;
        break;
    }

    // 2. The same rows of the same listing laid out again ask for nothing more.
    const scan::RowRange range{s, e};
    if (tab.laid_out_rows == range && tab.laid_out_listing.lock() == listing.rows) return;
    tab.laid_out_rows = range;
    tab.laid_out_listing = listing.rows;

    // 3. Metadata, two screens ahead on each side.
    if (first < e) read_ahead(host, listing, s, e);

    // 4. The folders in view.
    std::vector<stdfs::path> folders;
    for (std::size_t row = s; row < e; ++row) {
        const EntryName* name = entry_name(listing, row);
        if (!name) continue;
        const FileEntry* entry = shown_model.find_entry(*name);
        if (entry && entry->kind == EntryKind::directory) folders.push_back(tab.folder / name->view());
    }

    // 5. Folder sizes.
    if (host.settings().folder_sizes && host.view_mode() == settings::ViewMode::details)
        folder_sizes::prepare_folder_sizes(host, folders, first, s, e);

    // 6. The sharing marks of the folders in view: the network share list at most once a
    // minute and never twice at once, cloud folders' answers once each.
    host.request_shared_marks(folders);

    // 7. Repository marks, each folder checked once.
    if (host.settings().git_status) host.request_repository_marks(std::move(folders));

    // 8. Thumbnails and item counts, one screen ahead on each side.
    if (host.view_mode() == settings::ViewMode::preview || host.view_mode() == settings::ViewMode::grid) {
        const std::size_t n = e - s;
        std::vector<thumbnails::ThumbnailRequest> requests;
        for (std::size_t row = s > n ? s - n : 0; row < std::min(e + n, len); ++row) {
            const EntryName* name = entry_name(listing, row);
            if (!name) continue;
            const FileEntry* entry = shown_model.find_entry(*name);
            if (entry && entry->kind == EntryKind::directory)
                requests.push_back({tab.folder / name->view(), true});
            else if (settings::file_extension(name->view()))
                requests.push_back({tab.folder / name->view(), false});
        }
        (void)thumbnails::request_thumbnails(host, std::move(requests));
    }

    // 9. Tags of the rows in view.
    std::vector<stdfs::path> paths;
    for (std::size_t row = s; row < e; ++row)
        if (const EntryName* name = entry_name(listing, row)) paths.push_back(tab.folder / name->view());
    host.load_tags(std::move(paths));
}

}  // namespace quillon::app::browse
