#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/setting_words.h"
#include "core/entry.h"
#include "core/ordering.h"
#include "core/sys/system_error.h"
#include "fs/scan.h"

// Reading the folders the outline opens, on a background thread: one folder with the
// tab's hidden-items rule, metadata and order, or a whole subtree breadth first within a
// budget of rows. Nothing here touches the window.
namespace quillon::app::browse::outline {

// One folder's items in display order, each named by its path relative to the tab's
// folder, or the error that kept the folder from being listed.
using OutlineListing = std::expected<std::vector<FileEntry>, SystemError>;

// The folders a subtree read listed, in the order read, and whether the budget left
// queued folders unread.
struct SubtreeListing {
    std::vector<std::pair<std::string, OutlineListing>> folders;
    bool capped = false;
};

// Lists `base`/`relative` in one pass: entries kept by the hidden mode (a name hidden
// by itself or by the folder's ".hidden"), kinds from the listing (links not followed;
// asked of the item where the file system does not say), metadata read for the whole
// folder at once, ordered by `spec` without groups. An entry that cannot be listed is
// left out; one whose metadata cannot be read is listed without it.
OutlineListing read_outline_folder(const std::filesystem::path& base, const std::string& relative, const SortSpec& spec,
                                   settings::HiddenMode hidden, const fs::ScanCalls& calls = fs::ScanCalls::system());

// Lists `relative` and the folders below it breadth first, each folder's sub-folders
// queued in listing order (links to folders are never followed), until the queue is
// empty or the rows listed so far reach `budget`; the last folder read may pass it. A
// budget of 0 reads nothing and is capped.
SubtreeListing read_outline_subtree(const std::filesystem::path& base, const std::string& relative,
                                    std::uint64_t budget, const SortSpec& spec, settings::HiddenMode hidden,
                                    const fs::ScanCalls& calls = fs::ScanCalls::system());

}  // namespace quillon::app::browse::outline
