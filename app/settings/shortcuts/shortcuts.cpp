/*
 * Stores or drops one action's key override, and computes the resulting bindings with their
 * warnings logged.
 */
#include "app/settings/shortcuts/shortcuts.h"

#include <algorithm>

#include "app/settings/keybindings.h"
#include "core/log.h"

namespace quillon::app::settings::shortcuts {

void set_shortcut(KeyOverrides& keys, std::string_view action, std::vector<std::string> new_keys) {
    const CommandRow* row = find_default_binding(action);
    // An action missing from the table counts as having no defaults, so an empty list for it
    // equals them and erases its entry instead of storing one.
    const std::span<const std::string_view> defaults = row ? row->keys() : std::span<const std::string_view>{};
    if (std::ranges::equal(new_keys, defaults)) {
        keys.erase(std::string(action));
        return;
    }
    keys.insert_or_assign(std::string(action), std::move(new_keys));
}

void log_binding_warnings(const EffectiveBindings& bindings, std::string_view target) {
    for (const std::string& warning : bindings.warnings) QLOG_WARN(target, "settings: {}", warning);
}

EffectiveBindings apply_shortcuts(const KeyOverrides& keys) {
    EffectiveBindings bindings = effective_bindings(keys);
    log_binding_warnings(bindings, "quillon::shortcuts");
    return bindings;
}

}  // namespace quillon::app::settings::shortcuts
