#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/clipboard.h"
#include "app/files/convert.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"
#include "linux/exec.h"

// The submenus the file context menu builds itself: Copy as Text, whose rows copy the
// items' paths in one of four forms, a folder's Open With, which offers the code editor
// and the terminal, and Convert to, whose rows convert the items to one format.
namespace quillon::app::window::commands {

// The forms of Copy as Text and their texts are the clipboard's (app/files/clipboard.h).
using files::copy_paths_text;
using files::CopyPathForm;

// One Copy as Text row: the text of (`menu`, `key`) copying its own copy of `targets`.
OverlayMenuItem copy_path_entry(std::vector<std::filesystem::path> targets, std::string_view key, CopyPathForm form,
                                const settings::CopyCatalog& catalog);

// The four rows for `targets`; Copy Path and Copy Name show their current keys.
std::vector<OverlayMenuItem> copy_path_rows(const std::vector<std::filesystem::path>& targets,
                                            const settings::CopyCatalog& catalog,
                                            const settings::EffectiveBindings& bindings);
// The rows for the items a menu on `clicked` acts on.
std::vector<OverlayMenuItem> copy_path_submenu(const QuillonWindow& w, const std::filesystem::path& clicked);

// The folder's Open With rows: the heading, "Open in {editor}" when an editor is installed,
// then "Open in Terminal".
std::vector<OverlayMenuItem> open_with_submenu(const std::filesystem::path& path, bool is_file,
                                               const std::optional<std::string>& editor_setting,
                                               std::span<const quillon_linux::CodeEditor> editors,
                                               const settings::CopyCatalog& catalog,
                                               const settings::EffectiveBindings& bindings);
std::vector<OverlayMenuItem> open_with_submenu(const QuillonWindow& w, const std::filesystem::path& path, bool is_file);

// The convert command of the target, which names it by its extension and kind
// (files::convert_target_of reads it back).
CommandCall convert_command(std::vector<std::filesystem::path> items, files::ConvertTarget target);
// The Convert to submenu: one entry per target, then, when a picture target is among
// them, a separator and "Options…".
std::vector<OverlayMenuItem> convert_menu_items(const settings::CopyCatalog& catalog,
                                                const std::vector<std::filesystem::path>& items);

}  // namespace quillon::app::window::commands
