#include "app/settings/keybindings.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/settings/copy.h"
#include "core/sys/panic.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

constexpr BindingCode code(std::uint8_t scope, std::uint8_t extend, std::uint8_t param, std::uint8_t command) {
    return make_binding_code(static_cast<BindingScope>(scope), extend, param, command);
}

// Action name, default keys, then scope, extend flag, parameter and command number.
constexpr std::array<DefaultBinding, kDefaultBindingCount> kTable = {{
    {"go_back", {"cmd-["}, code(0, 0, 0, 0)},
    {"go_forward", {"cmd-]"}, code(0, 0, 0, 1)},
    {"go_back_key", {"backspace"}, code(1, 0, 0, 0)},
    {"open_selected", {"cmd-o"}, code(0, 0, 0, 34)},
    {"reveal_selected", {"cmd-enter"}, code(0, 0, 0, 80)},
    {"go_to_path", {"cmd-shift-g"}, code(0, 0, 0, 27)},
    {"connect", {"cmd-k"}, code(0, 0, 0, 25)},
    {"palette", {"cmd-shift-p"}, code(0, 0, 0, 26)},
    {"search", {"cmd-f"}, code(0, 0, 0, 29)},
    {"settings", {"cmd-,"}, code(0, 0, 0, 13)},
    {"shortcut_map", {"cmd-/"}, code(0, 0, 0, 51)},
    {"new_folder", {"cmd-shift-n"}, code(0, 0, 0, 11)},
    {"new_file", {"cmd-alt-shift-n"}, code(0, 0, 0, 12)},
    {"copy_items", {"cmd-c"}, code(1, 0, 0, 14)},
    {"cut_items", {"cmd-x"}, code(1, 0, 0, 15)},
    {"paste_items", {"cmd-v"}, code(1, 0, 0, 16)},
    {"move_items_here", {"cmd-alt-v"}, code(1, 0, 0, 48)},
    {"copy_pathname", {"cmd-alt-c"}, code(1, 0, 0, 52)},
    {"cancel_cut", {"escape"}, code(1, 0, 0, 49)},
    {"add_to_copy_list", {"cmd-shift-c"}, code(1, 0, 0, 46)},
    {"toggle_copy_list", {"cmd-shift-l"}, code(0, 0, 0, 47)},
    {"duplicate", {"cmd-d"}, code(1, 0, 0, 17)},
    {"move_to_new_folder", {"cmd-alt-n"}, code(1, 0, 0, 18)},
    {"undo", {"cmd-z"}, code(1, 0, 0, 19)},
    {"redo", {"cmd-shift-z"}, code(1, 0, 0, 20)},
    {"select_all", {"cmd-a"}, code(0, 0, 0, 28)},
    {"delete_selection", {"cmd-backspace", "cmd-delete"}, code(0, 0, 0, 21)},
    {"delete_key", {"delete"}, code(1, 0, 0, 21)},
    {"delete_immediately", {"cmd-alt-backspace", "cmd-alt-delete"}, code(0, 0, 0, 22)},
    {"secure_delete", {"cmd-alt-shift-backspace", "cmd-alt-shift-delete"}, code(0, 0, 0, 23)},
    {"empty_trash", {"cmd-shift-backspace", "cmd-shift-delete"}, code(0, 0, 0, 24)},
    {"rename", {"f2"}, code(1, 0, 0, 9)},
    {"enter_key", {"enter"}, code(1, 0, 0, 10)},
    {"preview", {"space"}, code(1, 0, 0, 35)},
    {"tag_selection", {"alt-t"}, code(1, 0, 0, 50)},
    {"move_down", {"down"}, code(1, 0, 1, 30)},
    {"move_up", {"up"}, code(1, 0, 0, 30)},
    {"extend_down", {"shift-down"}, code(1, 1, 1, 30)},
    {"extend_up", {"shift-up"}, code(1, 1, 0, 30)},
    {"move_first", {"home", "ctrl-up"}, code(1, 0, 0, 31)},
    {"move_last", {"end", "ctrl-down"}, code(1, 0, 1, 31)},
    {"move_left", {"left"}, code(1, 0, 0, 32)},
    {"move_right", {"right"}, code(1, 0, 1, 32)},
    {"extend_left", {"shift-left"}, code(1, 1, 0, 32)},
    {"extend_right", {"shift-right"}, code(1, 1, 1, 32)},
    {"view_compact", {"cmd-alt-1"}, code(0, 0, 0, 2)},
    {"view_details", {"cmd-alt-2"}, code(0, 0, 1, 2)},
    {"view_preview", {"cmd-alt-3"}, code(0, 0, 2, 2)},
    {"view_grid", {"cmd-alt-4"}, code(0, 0, 3, 2)},
    {"icon_larger", {"cmd-=", "cmd-+"}, code(0, 0, 1, 33)},
    {"icon_smaller", {"cmd--"}, code(0, 0, 0, 33)},
    {"cycle_group", {"cmd-g"}, code(0, 0, 0, 3)},
    {"cycle_sort", {"cmd-shift-s"}, code(0, 0, 0, 4)},
    {"toggle_hidden", {"cmd-shift-."}, code(0, 0, 0, 5)},
    {"toggle_theme", {"cmd-shift-a"}, code(0, 0, 0, 6)},
    {"open_terminal", {"cmd-alt-t"}, code(0, 0, 0, 7)},
    {"new_tab", {"cmd-t"}, code(0, 0, 0, 36)},
    {"next_tab", {"cmd-shift-]"}, code(0, 0, 1, 37)},
    {"previous_tab", {"cmd-shift-["}, code(0, 0, 0, 37)},
    {"move_tab_left", {"cmd-alt-left"}, code(0, 0, 0, 38)},
    {"move_tab_right", {"cmd-alt-right"}, code(0, 0, 1, 38)},
    {"pin_toggle", {"cmd-alt-shift-t"}, code(0, 0, 0, 40)},
    {"stop_all_jobs", {"cmd-."}, code(0, 0, 0, 41)},
    {"copy_list_copy_here", {"cmd-shift-v"}, code(1, 0, 0, 42)},
    {"copy_list_move_here", {"cmd-alt-shift-v"}, code(1, 0, 1, 42)},
    {"open_pin_1", {"alt-1"}, code(0, 0, 1, 43)},
    {"open_pin_2", {"alt-2"}, code(0, 0, 2, 43)},
    {"open_pin_3", {"alt-3"}, code(0, 0, 3, 43)},
    {"open_pin_4", {"alt-4"}, code(0, 0, 4, 43)},
    {"open_pin_5", {"alt-5"}, code(0, 0, 5, 43)},
    {"open_pin_6", {"alt-6"}, code(0, 0, 6, 43)},
    {"open_pin_7", {"alt-7"}, code(0, 0, 7, 43)},
    {"open_pin_8", {"alt-8"}, code(0, 0, 8, 43)},
    {"open_pin_9", {"alt-9"}, code(0, 0, 9, 43)},
    {"tab_1", {"cmd-1"}, code(0, 0, 1, 39)},
    {"tab_2", {"cmd-2"}, code(0, 0, 2, 39)},
    {"tab_3", {"cmd-3"}, code(0, 0, 3, 39)},
    {"tab_4", {"cmd-4"}, code(0, 0, 4, 39)},
    {"tab_5", {"cmd-5"}, code(0, 0, 5, 39)},
    {"tab_6", {"cmd-6"}, code(0, 0, 6, 39)},
    {"tab_7", {"cmd-7"}, code(0, 0, 7, 39)},
    {"tab_8", {"cmd-8"}, code(0, 0, 8, 39)},
    {"last_tab", {"cmd-9"}, code(0, 0, 9, 39)},
    {"toggle_split", {"cmd-alt-s"}, code(0, 0, 0, 44)},
    {"switch_pane", {"ctrl-tab"}, code(0, 0, 0, 45)},
    {"copy_to_other_pane", {"f5"}, code(1, 0, 0, 69)},
    {"move_to_other_pane", {"f6"}, code(1, 0, 0, 70)},
    {"open_editor", {"cmd-e"}, code(0, 0, 0, 8)},
    {"copy_name", {"cmd-alt-shift-c"}, code(1, 0, 0, 53)},
    {"reveal_in_finder", {"cmd-r"}, code(1, 0, 0, 54)},
    {"get_info", {"cmd-i"}, code(1, 0, 0, 55)},
    {"manage_workspaces", {"cmd-alt-shift-w"}, code(0, 0, 0, 56)},
    {"compress", {"cmd-alt-z"}, code(1, 0, 0, 57)},
    {"checksum", {"cmd-alt-shift-k"}, code(1, 0, 0, 61)},
    {"toggle_terminal", {"ctrl-`"}, code(0, 0, 0, 62)},
    {"toggle_ai", {"cmd-alt-a"}, code(0, 0, 0, 63)},
    {"open_ai_window", {"cmd-alt-shift-a"}, code(0, 0, 0, 64)},
    {"show_tour", {"cmd-alt-shift-/"}, code(0, 0, 0, 65)},
    {"open_folder_in_new_tab", {"cmd-shift-t"}, code(1, 0, 0, 58)},
    {"open_in_other_pane", {"cmd-j"}, code(1, 0, 0, 59)},
    {"show_open_with", {"cmd-shift-o"}, code(1, 0, 0, 60)},
    {"close_other_tabs", {"cmd-alt-w"}, code(0, 0, 0, 66)},
    {"swap_panes", {"cmd-alt-shift-s"}, code(0, 0, 0, 68)},
    {"move_tab_to_other_pane", {"cmd-shift-j"}, code(0, 0, 0, 67)},
    {"search_select_all", {"cmd-a"}, code(2, 0, 0, 73)},
    {"search_copy", {"cmd-c"}, code(2, 0, 0, 74)},
    {"search_cut", {"cmd-x"}, code(2, 0, 0, 75)},
    {"search_paste", {"cmd-v"}, code(2, 0, 0, 76)},
    {"search_delete_to_start", {"cmd-backspace"}, code(2, 0, 0, 82)},
    {"search_cancel", {"escape"}, code(2, 0, 0, 77)},
    {"search_commit", {"enter"}, code(2, 0, 0, 78)},
    {"search_up", {"up"}, code(2, 0, 0, 79)},
    {"search_down", {"down"}, code(2, 0, 1, 79)},
    {"search_backspace", {"backspace"}, code(2, 0, 0, 81)},
    {"search_delete", {"delete"}, code(2, 0, 0, 83)},
    {"search_left", {"left"}, code(2, 0, 0, 84)},
    {"search_right", {"right"}, code(2, 0, 0, 85)},
    {"search_select_left", {"shift-left"}, code(2, 0, 0, 86)},
    {"search_select_right", {"shift-right"}, code(2, 0, 0, 87)},
    {"search_word_left", {"ctrl-left"}, code(2, 0, 0, 88)},
    {"search_word_right", {"ctrl-right"}, code(2, 0, 1, 88)},
    {"search_select_word_left", {"ctrl-shift-left"}, code(2, 1, 0, 88)},
    {"search_select_word_right", {"ctrl-shift-right"}, code(2, 1, 1, 88)},
    {"search_home", {"home"}, code(2, 0, 0, 89)},
    {"search_end", {"end"}, code(2, 0, 0, 90)},
    {"search_select_home", {"shift-home"}, code(2, 0, 1, 89)},
    {"search_select_end", {"shift-end"}, code(2, 0, 1, 90)},
}};

const std::vector<std::string> kNoKeys;

bool holds_white_space(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const DecodedChar c = decode_utf8(text, pos);
        if (unicode::is_white_space(c.code_point)) return true;
        pos += c.length;
    }
    return false;
}

// The scopes whose keys a row's key would clash with.
std::span<const BindingScope> clashing_scopes(BindingScope scope) {
    static constexpr BindingScope kSearch[] = {BindingScope::SearchField};
    static constexpr BindingScope kWindowAndList[] = {BindingScope::Window, BindingScope::FileList};
    if (scope == BindingScope::SearchField) return kSearch;
    return kWindowAndList;
}

// Checks one override; the warning that refuses it, or nothing.
std::optional<std::string> refuse_override(std::string_view action, const std::vector<std::string>& keys) {
    const DefaultBinding* row = find_default_binding(action);
    if (!row) return fmt::format("[keys] {}: no such command", action);
    if (row->scope() == BindingScope::SearchField)
        return fmt::format("[keys] {}: the search field's keys are fixed", action);
    for (const std::string& key : keys)
        if (!parse_binding_keys(key)) return fmt::format("[keys] {}: \"{}\" is not a key", action, key);
    for (const std::string& key : keys)
        if (is_reserved_keystroke(key)) return fmt::format("[keys] {}: \"{}\" is reserved", action, key);
    return std::nullopt;
}

std::string piece_label(std::string_view piece) {
    if (piece == "cmd" || piece == "ctrl" || piece == "super") return "Ctrl";
    if (piece == "alt") return "Alt";
    if (piece == "shift") return "Shift";
    if (piece == "backspace") return "Backspace";
    return unicode::to_upper_full(piece);
}

// The text up to its first ". ", else without one final ".".
std::string_view lead_of(std::string_view text) {
    const std::size_t stop = text.find(". ");
    if (stop != std::string_view::npos) return text.substr(0, stop);
    if (text.ends_with('.')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::span<const DefaultBinding> default_binding_table() {
    return kTable;
}

const DefaultBinding* find_default_binding(std::string_view action) {
    for (const DefaultBinding& row : kTable)
        if (row.action == action) return &row;
    return nullptr;
}

ActionKeys default_bindings() {
    ActionKeys out;
    out.reserve(kTable.size());
    for (const DefaultBinding& row : kTable) {
        const auto keys = row.keys();
        out.emplace(std::string(row.action), std::vector<std::string>(keys.begin(), keys.end()));
    }
    return out;
}

std::optional<Keystroke> parse_binding_keys(std::string_view key_string) {
    if (key_string.empty() || holds_white_space(key_string)) return std::nullopt;
    std::optional<Keystroke> stroke = Keystroke::parse(key_string);
    if (!stroke || stroke->key.empty()) return std::nullopt;
    return stroke;
}

bool is_reserved_keystroke(std::string_view key_string) {
    static const Keystroke kQuit = *Keystroke::parse("cmd-q");
    const std::optional<Keystroke> stroke = parse_binding_keys(key_string);
    return stroke && *stroke == kQuit;
}

bool bind_one_key(BindingKeyMap& key_map, std::vector<std::string>& warnings, const DefaultBinding& row,
                  std::string_view key_string) {
    std::optional<Keystroke> stroke = parse_binding_keys(key_string);
    if (!stroke) panic("checked above");
    for (BindingScope scope : clashing_scopes(row.scope())) {
        if (key_map.contains(BindingKey{scope, *stroke})) {
            warnings.push_back(fmt::format("[keys] {}: \"{}\" is already in use", row.action, key_string));
            return false;
        }
    }
    key_map.emplace(BindingKey{row.scope(), std::move(*stroke)}, row.command());
    return true;
}

EffectiveBindings effective_bindings(const KeyOverrides& overrides) {
    EffectiveBindings out;
    out.action_map = default_bindings();
    for (const auto& [action, keys] : overrides) {
        if (std::optional<std::string> warning = refuse_override(action, keys)) {
            out.warnings.push_back(std::move(*warning));
            continue;
        }
        out.action_map.find(action)->second = keys;
    }
    for (const DefaultBinding& row : kTable) {
        const auto entry = out.action_map.find(row.action);
        if (entry == out.action_map.end()) panic("every binding has keys");
        std::vector<std::string> kept;
        for (std::string& key : entry->second)
            if (bind_one_key(out.key_map, out.warnings, row, key)) kept.push_back(std::move(key));
        entry->second = std::move(kept);
    }
    return out;
}

BindingCommand binding_for(const EffectiveBindings& bindings, std::string_view key, KeyModifiers modifiers,
                           bool search_focused) {
    const bool ctrl = modifiers.ctrl || modifiers.platform;
    BindingKey lookup{BindingScope::Window, Keystroke{std::string(key), ctrl, modifiers.alt, modifiers.shift}};
    const BindingScope order[2] = {search_focused ? BindingScope::SearchField : BindingScope::Window,
                                   search_focused ? BindingScope::Window : BindingScope::FileList};
    for (BindingScope scope : order) {
        lookup.scope = scope;
        if (const auto found = bindings.key_map.find(lookup); found != bindings.key_map.end()) return found->second;
    }
    return {};
}

const std::vector<std::string>& keys_for_action(const EffectiveBindings& bindings, std::string_view action) {
    if (const auto found = bindings.action_map.find(action); found != bindings.action_map.end()) return found->second;
    if (find_default_binding(action)) panic("every binding has keys");
    return kNoKeys;
}

const std::vector<std::string>& keys_for_command(const EffectiveBindings& bindings, BindingCommand command) {
    for (const DefaultBinding& row : kTable) {
        if (row.scope() == BindingScope::SearchField || row.command() != command) continue;
        const std::vector<std::string>& keys = keys_for_action(bindings, row.action);
        if (!keys.empty()) return keys;
    }
    return kNoKeys;
}

std::string keystroke_label(std::string_view key_string) {
    if (key_string.empty()) return {};
    // Read as the bindings read it, so "super" counts as ctrl and "cmd--" is the minus key.
    std::optional<Keystroke> stroke = Keystroke::parse(key_string);
    std::string key;
    if (stroke) {
        key = piece_label(stroke->key);
    } else {
        // Not one keystroke: a key the bindings cannot take ("ctrl-menu") still shows its
        // modifiers; the lone modifier of the catalogue's "{cmd}" is one piece.
        stroke.emplace();
        std::string_view rest = key_string;
        for (std::size_t dash = rest.find('-'); dash != std::string_view::npos && dash > 0 && dash + 1 < rest.size();
             dash = rest.find('-')) {
            const std::string_view word = rest.substr(0, dash);
            if (word == "cmd" || word == "ctrl" || word == "super")
                stroke->ctrl = true;
            else if (word == "alt")
                stroke->alt = true;
            else if (word == "shift")
                stroke->shift = true;
            else
                break;
            rest.remove_prefix(dash + 1);
        }
        key = piece_label(rest);
    }
    std::string out;
    if (stroke->ctrl) out += "Ctrl+";
    if (stroke->alt) out += "Alt+";
    if (stroke->shift) out += "Shift+";
    out += key;
    return out;
}

std::optional<std::string_view> first_key(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    return keys.front();
}

std::string fill_key_placeholders(std::string_view text, std::span<const KeyPlaceholder> placeholders) {
    const bool all_bound = std::all_of(placeholders.begin(), placeholders.end(),
                                       [](const KeyPlaceholder& p) { return p.key.has_value(); });
    if (!all_bound) return std::string(lead_of(text));
    std::string out(text);
    for (const KeyPlaceholder& p : placeholders)
        out = fill_placeholder(out, fmt::format("{{{}}}", p.name), keystroke_label(*p.key));
    return out;
}

}  // namespace quillon::app::settings
