/*
 * Supplies the command list, typed-path handling, folder listing, key filtering and popup menus
 * that several input surfaces share. The popup path runs from build_app_menus through
 * menu_as_popup to popup_entries, which flattens one menu and attaches key labels. The functions
 * keep no state; subfolder_names is the one that reads the disk.
 */
#include "app/settings/menus/palette_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "core/categories.h"
#include "core/utf8.h"

namespace quillon::app::settings::menus {
namespace {

// A symbolic link reported as such is not a folder here, even if it points to one. Only an entry
// of unknown type costs a stat call, which does follow links.
bool is_folder(const std::filesystem::path& folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat st {};
    if (::stat((folder / entry.d_name).c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<NamedCommand> palette_commands(const CopyCatalog& catalog) {
    std::vector<NamedCommand> out;
    for (const CommandRow* row : palette_rows()) {
        // `reach` decides what is offered, so a row given window reach in the command table
        // appears here without a change to this function.
        if (row->reach != CommandReach::window) continue;
        out.push_back({std::string(row->label), copy_text(catalog, "commands", row->label)});
    }
    return out;
}

std::optional<std::filesystem::path> expand_typed_path(std::string_view text, const std::filesystem::path& home) {
    if (text == "~") return home;
    if (text.starts_with("~/")) return home / text.substr(2);
    if (text.starts_with('/')) return std::filesystem::path(text);
    return std::nullopt;
}

std::vector<std::string> subfolder_names(const std::filesystem::path& folder, std::size_t limit, HiddenMode hidden) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    // The limit counts names kept, not entries read, so skipped files do not use it up. A limit of
    // 0 reads nothing.
    while (names.size() < limit) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // In `only` mode a name is dropped unless hidden; in the remaining mode other than `show`
        // it is dropped if hidden.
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
        // With a stroke, a key is dropped only if it parses to that stroke. Without one, parsed
        // keys stay and unparsable ones go.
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
                // Compares with the last entry kept, not the last item seen, so dropped items
                // cannot leave doubled separators. The application menu's four shrink to two once
                // Services and the hide group are gone.
                if (!out.empty() && !out.back().is_separator()) {
                    PopupEntry separator;
                    separator.kind = PopupEntry::Kind::separator;
                    out.push_back(std::move(separator));
                }
                break;
            case MenuItemKind::Action: {
                if (item.command == CommandId::hide_app || item.command == CommandId::hide_others ||
                    item.command == CommandId::show_all)
                    break;
                PopupEntry entry;
                entry.label = item.label;
                entry.command = item.command;
                const std::optional<std::string_view> key = first_key(keys_for_command(bindings, item.command));
                if (key) entry.key_label = keystroke_label(*key);
                out.push_back(std::move(entry));
                break;
            }
        }
    }
    // One pop is enough, because the loop never adds two separators in a row.
    if (!out.empty() && out.back().is_separator()) out.pop_back();
    return out;
}

std::vector<PopupEntry> menu_as_popup(std::size_t index, const CopyCatalog& catalog,
                                      const EffectiveBindings& bindings) {
    const std::vector<Menu> menus = build_app_menus(catalog);
    if (index >= menus.size()) return {};
    return popup_entries(menus[index].items, bindings);
}

bool looks_like_url(std::string_view path) {
    return path.find("://") != std::string_view::npos;
}

}  // namespace quillon::app::settings::menus
