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

// A command as its background work and its finish see it: what it makes, in which
// folder under which free name, the items the move takes and the tab it ran in.
enum class NewKind : std::uint8_t { folder, file, move };
struct NewRequest {
    NewKind kind = NewKind::folder;
    std::filesystem::path folder;
    std::string name;
    std::vector<std::filesystem::path> items;
    std::uint64_t tab = 0;
};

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

// The background work of `request` ended: its finish runs in the tab it belongs to while
// the platform window `window` is open; a closed tab drops it.
void new_item_finished(FilesHost& host, uikit::WindowId window, const NewRequest& request, NewItemResult result);

}  // namespace quillon::app::files
