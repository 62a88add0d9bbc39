#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/undo/file_ops.h"
#include "core/sys/system_error.h"
#include "uikit/app.h"

// New Folder, New File and Move Selection to New Folder: the item is made at once in the
// active tab's folder under a free default name, in the background; the result comes
// back to that tab as one result line and one undo step, and the inline rename opens on
// the new item once the folder's listing holds it.
namespace quillon::app::files {

class FilesHost;

inline constexpr std::string_view kNewFolderLog = "quillon::new_folder";

// The commands. None does anything while the tab shows a virtual view or search
// results, and the move nothing without a selection.
void new_folder_command(FilesHost& host, uikit::Window& window);
void new_file_command(FilesHost& host, uikit::Window& window);
void move_to_new_folder_command(FilesHost& host, uikit::Window& window);

// What a command made: the new item's name and, for the move, the (old, new) path of
// every item moved, in the transfer's order.
struct NewItem {
    std::string name;
    undo::PathPairs moves;
};
using NewItemResult = std::expected<NewItem, SystemError>;

// The move's background body: a free folder name, then the items moved into it with
// every taken name skipped. When nothing moved, the folder goes again and the error says
// why: "nothing was moved", or the first problem the transfer met.
NewItemResult move_into_new_folder(const std::filesystem::path& folder, std::string_view name,
                                   const std::vector<std::filesystem::path>& items);

// A result in the tab it belongs to, now in the active place; `folder` is the folder the
// command ran in. Success: the result line, the undo step and, while the tab still shows
// `folder`, the rename waiting for the new item; failure: the warning and the command's
// error line.
void new_folder_finished(FilesHost& host, const std::filesystem::path& folder, NewItemResult result);
void new_file_finished(FilesHost& host, const std::filesystem::path& folder, NewItemResult result);
void move_to_new_folder_finished(FilesHost& host, const std::filesystem::path& folder, NewItemResult result);

}  // namespace quillon::app::files
