#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/scan/tab_host.h"
#include "app/scan/tab_types.h"
#include "fs/metadata.h"
#include "uikit/exec/channel.h"
#include "uikit/exec/task.h"

// The foreground tasks that bring background results to the tab they were started for.
namespace quillon::app::scan {

// Reads the metadata of `names` in the background and applies it to the tab.
uikit::Task<void> metadata_task(HostLink link, std::vector<EntryName> names, std::filesystem::path folder,
                                std::uint64_t generation, std::uint64_t tab_id);
// Stores metadata results read for `generation` in the active tab.
void apply_metadata_results(TabHost& host, std::vector<fs::MetadataResult> results, std::uint64_t generation);

// Carries the sort worker's listings to the tab, merging those that piled up.
uikit::Task<void> listing_refresh_task(HostLink link, uikit::Receiver<SortedListing> listings, std::uint64_t tab_id);
// Folds a newer listing into an older one: the newer values win, the flags are OR-ed.
void merge_sorted_listing(SortedListing& into, SortedListing newer);

}  // namespace quillon::app::scan
