#include "app/scan/tab_tasks.h"

#include <utility>

#include "core/log.h"
#include "core/utf8.h"

namespace quillon::app::scan {

namespace {

constexpr std::string_view kLog = "quillon::scan";

// Size and modification time decide whether an item changed; its birth time and kind
// do not.
bool has_changed(const EntryMetadata& before, const EntryMetadata& after) {
    return before.size != after.size || before.modified != after.modified;
}

}  // namespace

uikit::Task<void> metadata_task(HostLink link, std::vector<EntryName> names, std::filesystem::path folder,
                                std::uint64_t generation, std::uint64_t tab_id) {
    auto job = link.app().background().spawn([names = std::move(names), folder = std::move(folder), generation] {
        return fs::metadata_worker(names, folder, generation);
    });
    auto results = co_await job;
    (void)update_tab(link, tab_id,
                     [&](TabHost& host) { apply_metadata_results(host, std::move(results), generation); });
}

void apply_metadata_results(TabHost& host, std::vector<fs::MetadataResult> results, std::uint64_t generation) {
    TabState& tab = host.tab;
    if (generation != tab.scan_generation) return;
    bool changed = false;
    for (fs::MetadataResult& result : results) {
        if (auto pending = tab.metadata_pending.find(result.name); pending != tab.metadata_pending.end())
            tab.metadata_pending.erase(pending);
        if (!result.result) {
            QLOG_WARN(kLog, "metadata {}: {}", lossy_utf8(result.name), result.result.error().text);
            tab.metadata_failed.emplace(result.name);
            continue;
        }
        const FileEntry* entry = tab.model.find_entry(result.name);
        if (entry && entry->metadata && has_changed(*entry->metadata, *result.result)) {
            std::filesystem::path item = tab.folder / result.name.view();
            if (host.has_thumbnail(item)) tab.stale_thumbnails.insert(std::move(item));
            changed = true;
        }
        tab.model.set_entry_metadata(generation, result.name, *result.result);
    }
    if (changed) tab.laid_out_rows.reset();
    host.redraw();
}

void merge_sorted_listing(SortedListing& into, SortedListing newer) {
    ResortFlags flags = into.flags;
    flags |= newer.flags;
    into = std::move(newer);
    into.flags = flags;
}

uikit::Task<void> listing_refresh_task(HostLink link, uikit::Receiver<SortedListing> listings, std::uint64_t tab_id) {
    while (auto first = co_await listings.recv()) {
        SortedListing merged = std::move(*first);
        while (auto more = listings.try_receive()) merge_sorted_listing(merged, std::move(*more));
        const TabReach reach =
            update_tab(link, tab_id, [&](TabHost& host) { host.take_sorted_listing(std::move(merged)); });
        if (reach == TabReach::window_gone) co_return;
    }
}

}  // namespace quillon::app::scan
