#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/scan/tab.h"
#include "core/sys/system_error.h"
#include "uikit/app.h"

// Renaming one item in place: the item's row turns into a text field holding its name;
// Enter renames the item in its folder in the background, never replacing another item,
// and the result comes back to the tab it started in as one result line, the field
// reopened with the reason under it, or the item selected under its new name with an
// undo step.
namespace quillon::app::files {

class FilesHost;

inline constexpr std::string_view kRenameLog = "quillon::rename";

// The item a rename field opens on.
struct RenameTarget {
    std::filesystem::path path;
    bool is_folder = false;
};

// F2: nothing without a selection, the batch rename for several items, else the field on
// the focused item.
void rename_selection(FilesHost& host, uikit::Window& window);

// Opens the field in the active tab with the name's stem selected (the whole name of a
// folder or of a name without another dot than a leading one), drops any field already
// open there and gives it the keyboard. A name that is not UTF-8 opens nothing: the
// result line says it can't be edited here.
void start_rename(FilesHost& host, const RenameTarget& item, uikit::Window& window);

// Escape: closes the field and gives the keyboard back to the list.
void cancel_rename(FilesHost& host, uikit::Window& window);

// Enter: the typed name, trimmed, is checked; an invalid one keeps the field open with
// the reason under it, an unchanged one closes it, any other starts the rename.
void commit_rename(FilesHost& host, uikit::Window& window);

// The background body: folder/old_name becomes folder/new_name, nothing replaced.
std::expected<void, SystemError> rename_worker(const std::filesystem::path& folder, std::string_view old_name,
                                               std::string_view new_name);

// A finished rename as it comes back to the window.
struct RenameResult {
    scan::RenameField field;
    std::filesystem::path folder;
    std::string old_name;
    std::string new_name;
    std::uint64_t tab = 0;
    std::expected<void, SystemError> outcome;
};

// Applies a result to the tab it started in (dropped when that tab is gone): the result
// line and undo step and the renamed item selected once listed; or the failure's line,
// its log line and, while the tab still shows the item's folder, the field back with the
// text as typed and the reason under it.
void rename_finished(FilesHost& host, RenameResult result, uikit::Window& window);

}  // namespace quillon::app::files
