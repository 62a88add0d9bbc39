/*
 * Merges the user's key overrides with the command table, answers key presses from the result and
 * writes keys as labels. Overrides are checked first and replace whole key lists; then the rows
 * claim their keystrokes in table order, so an earlier row wins a clash. The same pass fills the
 * key map and trims the action map, which keeps the keys shown in step with the keys that work.
 * Lookups return references into the merged bindings, so those must outlive the results.
 */
#include "app/settings/keybindings.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "core/sys/panic.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

// Lets the lookups return a reference even when there are no keys.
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
    // Search-field keys clash only among themselves, so one may repeat a window key; binding_for
    // tries the search field first while it has focus. Window and file-list keys are checked
    // against each other, because both are tried when it has not.
    static constexpr BindingScope kSearch[] = {BindingScope::SearchField};
    static constexpr BindingScope kWindowAndList[] = {BindingScope::Window, BindingScope::FileList};
    if (scope == BindingScope::SearchField) return kSearch;
    return kWindowAndList;
}

// Checks one override; the warning that refuses it, or nothing.
std::optional<std::string> refuse_override(std::string_view action, const std::vector<std::string>& keys) {
    // A row without default keys counts as unknown here, so it cannot be given a key by an
    // override.
    const CommandRow* row = find_default_binding(action);
    if (!row) return fmt::format("[keys] {}: no such command", action);
    if (row->scope == BindingScope::SearchField)
        return fmt::format("[keys] {}: the search field's keys are fixed", action);
    // One bad key refuses the whole list, not just that key. All keys are parsed before any is
    // compared with the reserved one, so for "cmd-q" followed by "a b" the warning names "a b".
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
    // "Press this. Then that." gives "Press this", and "Press this." gives the same. A dot without
    // a space after it, as in "state.toml", does not end the lead.
    const std::size_t stop = text.find(". ");
    if (stop != std::string_view::npos) return text.substr(0, stop);
    if (text.ends_with('.')) text.remove_suffix(1);
    return text;
}

}  // namespace

const CommandRow* find_default_binding(std::string_view action) {
    const CommandRow* row = find_command(action);
    return row && row->has_keys() ? row : nullptr;
}

ActionKeys default_bindings() {
    ActionKeys out;
    out.reserve(binding_rows().size());
    for (const CommandRow& row : binding_rows()) {
        const auto keys = row.keys();
        out.emplace(std::string(row.name), std::vector<std::string>(keys.begin(), keys.end()));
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
    // Comparing parsed keystrokes instead of text makes "ctrl-q" and "super-q" match as well.
    static const Keystroke kQuit = *Keystroke::parse("cmd-q");
    const std::optional<Keystroke> stroke = parse_binding_keys(key_string);
    return stroke && *stroke == kQuit;
}

bool bind_one_key(BindingKeyMap& key_map, std::vector<std::string>& warnings, const CommandRow& row,
                  std::string_view key_string) {
    std::optional<Keystroke> stroke = parse_binding_keys(key_string);
    // Callers must pass only keys that parse; effective_bindings has them from the table or from
    // overrides that passed refuse_override.
    if (!stroke) panic("checked above");
    // Both scopes are looked at before anything is entered, so a refused key leaves the map
    // untouched.
    for (BindingScope scope : clashing_scopes(row.scope)) {
        if (key_map.contains(BindingKey{scope, *stroke})) {
            warnings.push_back(fmt::format("[keys] {}: \"{}\" is already in use", row.name, key_string));
            return false;
        }
    }
    key_map.emplace(BindingKey{row.scope, std::move(*stroke)}, row.runs());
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
        // The entry is used without a check, so every command that refuse_override lets through
        // must be among binding_rows(). The list is replaced, not extended: an empty override
        // removes the default keys.
        out.action_map.find(action)->second = keys;
    }
    // Binding waits until all overrides are in place, so a key freed by one override can be taken
    // by another, whatever their name order. If an override gives an earlier row the default key
    // of a later one, the later row loses that key and gets the warning. A key listed twice for
    // one action is kept once and warned about once.
    for (const CommandRow& row : binding_rows()) {
        const auto entry = out.action_map.find(row.name);
        if (entry == out.action_map.end()) panic("every binding has keys");
        std::vector<std::string> kept;
        for (std::string& key : entry->second)
            if (bind_one_key(out.key_map, out.warnings, row, key)) kept.push_back(std::move(key));
        entry->second = std::move(kept);
    }
    return out;
}

std::optional<CommandId> binding_for(const EffectiveBindings& bindings, std::string_view key, KeyModifiers modifiers,
                                     bool search_focused) {
    // Parsed bindings hold Super as ctrl, so the pressed modifiers have to be folded the same way
    // or the lookup would miss.
    const bool ctrl = modifiers.ctrl || modifiers.platform;
    BindingKey lookup{BindingScope::Window, Keystroke{std::string(key), ctrl, modifiers.alt, modifiers.shift}};
    // File-list keys are left out while a text input has focus, so they cannot act on the list
    // during typing.
    const BindingScope order[2] = {search_focused ? BindingScope::SearchField : BindingScope::Window,
                                   search_focused ? BindingScope::Window : BindingScope::FileList};
    for (BindingScope scope : order) {
        lookup.scope = scope;
        if (const auto found = bindings.key_map.find(lookup); found != bindings.key_map.end()) return found->second;
    }
    return std::nullopt;
}

const std::vector<std::string>& keys_for_action(const EffectiveBindings& bindings, std::string_view action) {
    if (const auto found = bindings.action_map.find(action); found != bindings.action_map.end()) return found->second;
    // An action with default keys must have an entry, even an empty one; its absence means the
    // bindings were not built by effective_bindings.
    if (find_default_binding(action)) panic("every binding has keys");
    return kNoKeys;
}

const std::vector<std::string>& keys_for_command(const EffectiveBindings& bindings, CommandId command) {
    for (const CommandRow& row : binding_rows()) {
        // Several rows may run one command, so a row whose keys were all removed or lost is passed
        // over in favour of the next.
        if (row.scope == BindingScope::SearchField || row.runs() != command) continue;
        const std::vector<std::string>& keys = keys_for_action(bindings, row.name);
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
        // A dash at the very start or end is not a separator, which keeps a minus key in one
        // piece. "ctrl-menu" splits at index 4, sets ctrl and leaves "menu", giving "Ctrl+MENU";
        // an unknown first word stops the loop and the rest is labelled whole.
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
    // Modifiers come out in this fixed order however they were written, so "shift-cmd-g" and
    // "cmd-shift-g" get the same label.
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
    // One missing key drops the hint entirely, so no raw placeholder or half-filled sentence is
    // shown. With no placeholders at all the text comes back unchanged.
    if (!all_bound) return std::string(lead_of(text));
    std::string out(text);
    for (const KeyPlaceholder& p : placeholders)
        out = fill_placeholder(out, fmt::format("{{{}}}", p.name), keystroke_label(*p.key));
    return out;
}

}  // namespace quillon::app::settings
