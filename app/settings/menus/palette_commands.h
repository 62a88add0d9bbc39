#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/menus/menus.h"
#include "app/settings/setting_words.h"
#include "core/keystroke.h"

// Pieces shared by the command palette, the assistant's typed requests, the popup menus
// and the shortcut editor.
namespace quillon::app::settings::menus {

// A command the assistant may run, with its label.
struct NamedCommand {
    std::string name;
    std::string label;
    friend bool operator==(const NamedCommand&, const NamedCommand&) = default;
};

// The palette's commands that touch no file, which the assistant may run, in the
// palette's order, with their [commands] labels.
std::vector<NamedCommand> palette_commands(const CopyCatalog& catalog);

// The path a typed text names: "~" is the home folder, "~/rest" below it, "/…" as typed;
// anything else (empty, relative, "~user") names none.
std::optional<std::filesystem::path> expand_typed_path(std::string_view text, const std::filesystem::path& home);

// The names of the first `limit` subfolders of `folder` in directory order that the
// hidden mode keeps, converted to text lossily. The listing's own entry type decides; only
// an entry without one is looked up (following links). An unreadable folder yields none.
std::vector<std::string> subfolder_names(const std::filesystem::path& folder, std::size_t limit,
                                         HiddenMode hidden = HiddenMode::show);

inline constexpr std::size_t kPaletteSubfolderLimit = 5000;

// The key strings to keep when `stroke` is taken from an action: those that do not denote
// it; a string that does not parse stays only when a stroke is given.
std::vector<std::string> keys_without(std::span<const std::string> keys, const std::optional<Keystroke>& stroke);

// One entry of a popup menu made from a menu-bar menu.
struct PopupEntry {
    enum class Kind : std::uint8_t { entry, separator };
    Kind kind = Kind::entry;
    std::string label;
    std::optional<std::string> key_label;  // the shortcut shown beside the label
    CommandId command{};                   // what the entry runs

    bool is_separator() const { return kind == Kind::separator; }
    friend bool operator==(const PopupEntry&, const PopupEntry&) = default;
};

// The popup form of one menu's items: submenus and the desktop's hide and show-all items
// left out, separators only between entries, never two in a row.
std::vector<PopupEntry> popup_entries(std::span<const MenuItem> items, const EffectiveBindings& bindings);

// The popup form of the menu bar's menu at `index`; none past the last menu.
std::vector<PopupEntry> menu_as_popup(std::size_t index, const CopyCatalog& catalog, const EffectiveBindings& bindings);

// Whether a typed path is really an address ("sftp://host").
bool looks_like_url(std::string_view path);

}  // namespace quillon::app::settings::menus
