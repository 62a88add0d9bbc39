/*
 * Holds the fixed table that ties palette names to numbered commands, along with the helpers that
 * work on typed paths, key strings and popup menus. palette_command_table exposes the whole table,
 * while palette_commands filters it by the assistant's list and adds catalogue labels. On the
 * popup side, menu_as_popup builds the menus afresh, picks one and hands its items to
 * popup_entries. The table is constant and the functions share no changing state.
 */
#include "app/settings/palette_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "app/settings/keybindings.h"
#include "core/categories.h"
#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

// Packs a command number and its parameter into a BindingCommand whose last field is 0 for all
// rows. Commands without a variant leave `param` out and get 0, which equals an explicit 0 as in
// view_compact.
constexpr PaletteCommand row(std::string_view name, std::uint8_t command, std::uint8_t param = 0) {
    return {name, BindingCommand{command, param, 0}};
}

// The row order is the order in which palette_commands lists its results. Each name is also the
// key of its label in the catalogue's `commands` section, so a rename must be made in both. The
// array size is fixed by kPaletteCommandCount: a row too many does not compile, but a row too few
// does and leaves an empty-initialised entry at the end, so count and rows must change together.
constexpr std::array<PaletteCommand, kPaletteCommandCount> kTable = {
    row("new_folder", 11),
    row("new_file", 12),
    row("move_to_new_folder", 18),
    row("connect", 25),
    row("empty_trash", 24),
    row("toggle_hidden", 5),
    row("toggle_theme", 6),
    row("view_compact", 2, 0),
    row("view_details", 2, 1),
    row("view_preview", 2, 2),
    row("view_grid", 2, 3),
    row("icon_larger", 33, 1),
    row("icon_smaller", 33, 0),
    row("cycle_sort", 4),
    row("cycle_group", 3),
    row("open_terminal", 7),
    row("open_editor", 8),
    row("search", 29),
    row("go_to_path", 27),
    row("settings", 13),
    row("go_back", 0),
    row("go_forward", 1),
    row("select_all", 28),
    row("undo", 19),
    row("new_tab", 36),
    row("copy_list", 47),
    row("pin_toggle", 40),
    row("stop_all_jobs", 41),
    row("copy_list_copy_here", 42, 0),
    row("copy_list_move_here", 42, 1),
    row("next_tab", 37, 1),
    row("previous_tab", 37, 0),
    row("move_tab_left", 38, 0),
    row("move_tab_right", 38, 1),
    row("toggle_split", 44),
    row("swap_panes", 68),
    row("switch_pane", 45),
    row("copy_to_other_pane", 69),
    row("move_to_other_pane", 70),
    row("copy_to_left_pane", 71, 0),
    row("copy_to_right_pane", 71, 1),
    row("move_to_left_pane", 72, 0),
    row("move_to_right_pane", 72, 1),
    row("secure_delete", 23),
    row("copy_pathname", 52),
    row("copy_name", 53),
    row("reveal_in_finder", 54),
    row("get_info", 55),
    row("manage_workspaces", 56),
    row("compress", 57),
    row("checksum", 61),
    row("toggle_terminal", 62),
    row("toggle_ai", 63),
    row("open_ai_window", 64),
    row("show_tour", 65),
    row("open_folder_in_new_tab", 58),
    row("open_in_other_pane", 59),
    row("show_open_with", 60),
    row("close_other_tabs", 66),
    row("move_tab_to_other_pane", 67),
};

// Window-level commands that touch no file, so the assistant may run them.
constexpr std::array<std::uint8_t, 20> kAssistantCommands = {6,  7,  13, 26, 27, 36, 37, 38, 39, 44,
                                                             45, 51, 56, 62, 63, 64, 65, 66, 67, 68};

// The type from the directory listing settles most cases without another system call. DT_UNKNOWN
// is what some file systems report for entries they do not classify, and only then is the path
// looked up.
bool is_folder(const std::filesystem::path& folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    // An entry that cannot be looked up, such as one removed since it was listed, counts as no
    // folder and does not stop the listing.
    if (::stat((folder / entry.d_name).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

}  // namespace

// The span views a constant with static storage, so it stays valid for the whole run and callers
// need not copy it.
std::span<const PaletteCommand> palette_command_table() {
    return kTable;
}

std::vector<NamedCommand> palette_commands(const CopyCatalog& catalog) {
    std::vector<NamedCommand> out;
    for (const PaletteCommand& entry : kTable) {
        // Matches on the command number alone, so allowing a number allows all its variants: 37
        // admits both next_tab and previous_tab. The number 2 is not listed, which leaves out the
        // four view rows together.
        if (std::ranges::find(kAssistantCommands, entry.command.command) == kAssistantCommands.end()) continue;
        out.push_back({std::string(entry.name), copy_text(catalog, "commands", entry.name)});
    }
    return out;
}

std::optional<std::filesystem::path> expand_typed_path(std::string_view text, const std::filesystem::path& home) {
    if (text == "~") return home;
    // Both characters are cut so that "~/docs" joins as "docs". Joining "/docs" instead would
    // replace the home folder, because an absolute right-hand path wins in std::filesystem.
    if (text.starts_with("~/")) return home / text.substr(2);
    if (text.starts_with('/')) return std::filesystem::path(text);
    return std::nullopt;
}

std::vector<std::string> subfolder_names(const std::filesystem::path& folder, std::size_t limit, HiddenMode hidden) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (names.size() < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        // The view points into the entry that readdir returned, which the next readdir call on
        // this stream may overwrite, so it must not be kept beyond this pass.
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // For ".git", `only` compares true with true and keeps it, while a mode that is neither
        // `show` nor `only` compares true with false and skips it.
        if (hidden != HiddenMode::show && is_hidden_name(name) != (hidden == HiddenMode::only)) continue;
        if (is_folder(folder, *entry)) names.push_back(lossy_utf8(name));
    }
    ::closedir(dir);
    return names;
}

std::vector<std::string> keys_without(std::span<const std::string> keys, const std::optional<Keystroke>& stroke) {
    std::vector<std::string> kept;
    for (const std::string& key : keys) {
        const std::optional<Keystroke> parsed = parse_binding_keys(key);
        // Keys are compared as parsed strokes, so two spellings that parse alike both go. If no
        // stroke is given, the unparsable strings are the ones removed.
        const bool keep = parsed ? !(stroke && *parsed == *stroke) : stroke.has_value();
        if (keep) kept.push_back(key);
    }
    return kept;
}

std::vector<PopupEntry> popup_entries(std::span<const MenuItem> items, const EffectiveBindings& bindings) {
    std::vector<PopupEntry> out;
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItemKind::Submenu:
                break;
            case MenuItemKind::Separator:
                if (!out.empty() && !out.back().is_separator()) {
                    PopupEntry separator;
                    separator.kind = PopupEntry::Kind::separator;
                    out.push_back(std::move(separator));
                }
                break;
            case MenuItemKind::Action: {
                // This break leaves the switch, not the loop: the item is dropped and the walk
                // goes on with the next one.
                if (item.action == AppAction::Hide || item.action == AppAction::HideOthers ||
                    item.action == AppAction::ShowAll)
                    break;
                PopupEntry entry;
                entry.label = item.label;
                entry.action = item.action;
                // Only a RunCommand item carries a command of its own. For other actions `command`
                // keeps its default and no key is looked up, so readers of an entry must check
                // `action` before using `command`.
                if (item.action == AppAction::RunCommand) {
                    entry.command = item.command;
                    const std::optional<std::string_view> key = first_key(keys_for_command(bindings, item.command));
                    if (key) entry.key_label = keystroke_label(*key);
                }
                out.push_back(std::move(entry));
                break;
            }
        }
    }
    // A separator is added before it is known whether anything follows, so a menu ending in
    // dropped items can leave one at the end.
    if (!out.empty() && out.back().is_separator()) out.pop_back();
    return out;
}

std::vector<PopupEntry> menu_as_popup(std::size_t index, const CopyCatalog& catalog,
                                      const EffectiveBindings& bindings) {
    const std::vector<Menu> menus = build_app_menus(catalog);
    // The index is unsigned, so this one comparison covers all bad values; with seven menus, 6 is
    // the last that gives entries.
    if (index >= menus.size()) return {};
    return popup_entries(menus[index].items, bindings);
}

bool looks_like_url(std::string_view path) {
    return path.find("://") != std::string_view::npos;
}

}  // namespace quillon::app::settings
