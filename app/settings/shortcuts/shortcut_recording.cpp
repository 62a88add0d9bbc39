/*
 * Writes a key press as a key string and finds another action that already holds a stroke. The
 * string has a fixed modifier order, so the same press gives the same text, while the conflict
 * search compares parsed strokes instead of spellings.
 */
#include "app/settings/shortcuts/shortcut_recording.h"

#include <optional>

#include "app/settings/keybindings.h"

namespace quillon::app::settings::shortcuts {

std::string recorded_key_string(const uikit::KeyDownEvent& key) {
    const uikit::Modifiers& m = key.modifiers;
    std::string out;
    // Ctrl and Shift held with the key "a" give "ctrl-shift-a", whichever was pressed first.
    if (m.ctrl) out += "ctrl-";
    if (m.alt) out += "alt-";
    if (m.shift) out += "shift-";
    if (m.platform) out += "cmd-";
    out += key.key;
    return out;
}

std::optional<std::string_view> conflicting_action(const EffectiveBindings& bindings, std::string_view action,
                                                   const Keystroke& stroke) {
    const CommandRow* row = find_default_binding(action);
    if (!row) return std::nullopt;
    const bool search_field = row->scope == BindingScope::SearchField;
    for (const CommandRow& other : binding_rows()) {
        // The action's own keys never count: they are replaced anyway.
        if (other.name == action || (other.scope == BindingScope::SearchField) != search_field) continue;
        for (const std::string& key : keys_for_action(bindings, other.name))
            if (parse_binding_keys(key) == stroke) return other.name;
    }
    return std::nullopt;
}

}  // namespace quillon::app::settings::shortcuts
