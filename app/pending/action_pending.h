#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/tour.h"
#include "app/window/action_dispatch.h"
#include "fs/transfer_records.h"
#include "linux/gio_mount.h"

// Stand-ins for what the action and command dispatchers call before its owners land.
// Each logs its call at debug level under quillon::pending and does nothing else (a
// question answers the empty or the negative answer); the tag names the work that
// replaces it.
namespace quillon::app::pending {

// ---- The file list.

// Opens the quick view on the item and loads it; `properties` marks one opened by a file
// command. On the item already shown it is left as it is. [TL7]
void open_quick_view(state::QuillonWindow& w, const std::filesystem::path& path, bool properties);
// Whether the quick view shown was opened by a file command; never yet. [TL7]
bool quick_view_from_command(const state::QuillonWindow& w);
// Opens the quick view on the item in its information form. [TL7]
void open_quick_view_info(state::QuillonWindow& w, const std::filesystem::path& target);
// Shows the info card of the selection. [ST3]
void show_info_card(state::QuillonWindow& w);

// ---- Files: open and put back.
// Opens an item by its kind: a folder is entered, an archive extracted, any other file opened. [AR5]
void open_item(state::QuillonWindow& w, const std::filesystem::path& path, bool is_file);
// Puts the items back from the trash in the background. [CB6]
void put_back(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);

// ---- Clipboard and copy list.

// ---- Tags.
// Opens the tag picker for the items. [DG5]
void open_tag_picker(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);
// Shows the Tags submenu for the items. [TG1]
void tags_menu(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);
// Takes every tag off the items. [TG1]
void remove_all_tags(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);
// Opens the rename-tag dialog. [TG1]
void ask_rename_tag(state::QuillonWindow& w, const std::string& tag);

// ---- Archives and file tools.
// Compresses the selection into a zip beside it. [AR5]
void compress_to_zip(state::QuillonWindow& w);
// Opens the compress dialog for the selected paths. [AR5]
void open_compress_dialog(state::QuillonWindow& w);
// Extracts the archive beside itself as a job. [AR5]
void start_extract_job(state::QuillonWindow& w, const std::filesystem::path& archive);
// Asks for a folder and extracts there. [AR5]
void extract_to_chosen_folder(state::QuillonWindow& w, const std::filesystem::path& archive);
// Shows the conversion choices for the items. [TL6]
void open_convert_options(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);
// Checks the items for cloud-only files, then starts the conversion. [TL6]
void convert_to(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items, const std::string& format,
                std::uint8_t option);
// Checks the items for cloud-only files, then opens the strip-metadata dialog. [TL6]
void open_strip_metadata(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);
// Opens the convert options dialog with its quality field. [TL6]
void open_convert_quality(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items);

// ---- Open With, sharing and services.
// Checks the picture for a cloud-only file, then sets it as the desktop (0) or lock-screen (1) picture. [DI1]
void set_wallpaper(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items, std::uint8_t where);

// ---- Menus, overlays and the rest.
// Hands a sentence typed into the palette to the assistant as a request. [WA10]
void build_intent_request(state::QuillonWindow& w, const std::string& sentence);
// Opens or closes the assistant panel. [WA10]
void toggle_ai_panel(state::QuillonWindow& w);
// The hub's status as last copied; 0 (off) yet. [WA10]
std::uint8_t assistant_status(const state::QuillonWindow& w);
// Opens the assistant window. [WA10]
void open_ai_window(state::QuillonWindow& w);
// Runs the assistant's action for the items. [WA10]
void ai_context_menu(state::QuillonWindow& w, std::uint8_t action, const std::vector<std::filesystem::path>& items);

}  // namespace quillon::app::pending
