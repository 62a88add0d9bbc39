#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/config.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// The assistant's submenu of the file menu and of the folder's own menu, and the
// commands its entries run: a fresh chat about the items in the panel, maybe with a first
// question; the pictures' text; knowledge added or removed; the organize, clean-up and
// rename tasks; the apps sheet; the folder's rule for the assistant. Everything runs on
// the main thread.
namespace quillon::app::ai {

using MenuWindowCx = uikit::Ctx<window::QuillonWindow>;

// What the file command "AI" does, declared beside the command (app/menus/command_types.h).
using window::commands::command::AiMenuAction;

// Whether `path` is the current folder or a folder entry directly in its listing.
bool is_folder_item(const window::QuillonWindow& w, const std::filesystem::path& path);

// The entry label of `verb` ("ask", "summarize" or "rename") for `paths`: the single form
// below two paths, else the count of "Files" or, with a folder among them, of "Items".
std::string ai_menu_label(const window::QuillonWindow& w, std::string_view verb,
                          const std::vector<std::filesystem::path>& paths);

// The entries of the submenu of the selection `paths`, in order; the knowledge entry asks
// the hub which of the three applies.
std::vector<window::commands::OverlayMenuItem> ai_selection_menu(window::QuillonWindow& w,
                                                                 const std::vector<std::filesystem::path>& paths,
                                                                 MenuWindowCx& cx);
// The entries of the submenu of `folder`: its six tasks, then the three rules for the
// assistant, the folder's own `rule` checked.
std::vector<window::commands::OverlayMenuItem> ai_folder_menu(const window::QuillonWindow& w,
                                                              const std::filesystem::path& folder,
                                                              std::optional<::quillon::ai::FolderAccess> rule);

// Opens the apps sheet for one file; the sheet's area, above the menu, provides it.
using OpenAppsSheet =
    std::function<void(window::QuillonWindow&, const std::filesystem::path&, uikit::Window&, MenuWindowCx&)>;

// The file command "AI": the two menu actions show their submenu (beside the open menu's
// row, or at the pointer); every other action empties the dialog slot and runs its
// command, "find apps" through `open_apps_sheet`.
void ai_context_menu(window::QuillonWindow& w, AiMenuAction action, std::vector<std::filesystem::path> items,
                     uikit::Window& window, MenuWindowCx& cx, const OpenAppsSheet& open_apps_sheet);

// A fresh chat about `items` in the opened panel, asking `question` when one is given.
// With the assistant off the panel opens on no new chat and nothing is asked.
void ask_about_items(window::QuillonWindow& w, std::vector<std::filesystem::path> items,
                     std::optional<std::string> question, uikit::Window& window, MenuWindowCx& cx);

// A fresh empty chat before a folder task, while the assistant is on.
void start_fresh_chat(window::QuillonWindow& w, MenuWindowCx& cx);

}  // namespace quillon::app::ai
