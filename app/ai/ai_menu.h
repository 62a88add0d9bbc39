#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/config.h"
#include "app/menus/command_types.h"
#include "app/menus/menu_rows.h"
#include "uikit/fwd.h"

// The assistant's submenu of the file menu and of the folder's own menu, and the
// commands its entries run: a fresh chat about the items in the panel, maybe with a first
// question; the pictures' text; knowledge added or removed; the organize, clean-up and
// rename tasks; the apps sheet; the folder's rule for the assistant. Everything runs on
// the main thread.
namespace quillon::app::ai {

class AiHost;

// What the file command "AI" does, declared beside the command (app/menus/command_types.h).
using menus::AiMenuAction;

// Whether `path` is the current folder or a folder entry directly in its listing.
bool is_folder_item(AiHost& host, const std::filesystem::path& path);

// The entry label of `verb` ("ask", "summarize" or "rename") for `paths`: the single form
// below two paths, else the count of "Files" or, with a folder among them, of "Items".
std::string ai_menu_label(AiHost& host, std::string_view verb, const std::vector<std::filesystem::path>& paths);

// The entries of the submenu of the selection `paths`, in order; the knowledge entry asks
// the hub which of the three applies.
std::vector<menus::OverlayMenuItem> ai_selection_menu(AiHost& host, const std::vector<std::filesystem::path>& paths);
// The entries of the submenu of `folder`: its six tasks, then the three rules for the
// assistant, the folder's own `rule` checked.
std::vector<menus::OverlayMenuItem> ai_folder_menu(AiHost& host, const std::filesystem::path& folder,
                                                   std::optional<::quillon::ai::FolderAccess> rule);

// The file command "AI": the two menu actions show their submenu (beside the open menu's
// row, or at the pointer); every other action empties the dialog slot and runs its
// command, "find apps" through the host's apps sheet.
void ai_context_menu(AiHost& host, AiMenuAction action, std::vector<std::filesystem::path> items,
                     uikit::Window& window);

// A fresh chat about `items` in the opened panel, asking `question` when one is given.
// With the assistant off the panel opens on no new chat and nothing is asked.
void ask_about_items(AiHost& host, std::vector<std::filesystem::path> items, std::optional<std::string> question,
                     uikit::Window& window);

// A fresh empty chat before a folder task, while the assistant is on.
void start_fresh_chat(AiHost& host);

}  // namespace quillon::app::ai
