/*
 * Turns key presses into actions by looking up bindings, and runs the application-wide handlers of
 * an action. A key event first becomes a keystroke through `keystroke_of`; `match` then searches
 * the bindings from the innermost context outward, and `run_global` calls the handlers registered
 * for an action's type. Both binding lookups scan backwards, so the latest entry wins.
 */
#include "uikit/input/keymap.h"

#include "uikit/app.h"

namespace quillon::uikit {

std::expected<AnyAction, std::string> ActionRegistry::build(std::string_view name) const {
    auto it = names_.find(name);
    if (it == names_.end()) return std::unexpected(std::string(name) + " is not a known action");
    if (!it->second) return std::unexpected(std::string(name) + " cannot be built from JSON");
    return it->second();
}

Keystroke keystroke_of(const KeyDownEvent& event) {
    Keystroke k;
    k.key = event.key;
    // The platform key counts as Ctrl, so one binding written with Ctrl answers to either.
    k.ctrl = event.modifiers.ctrl || event.modifiers.platform;
    k.alt = event.modifiers.alt;
    k.shift = event.modifiers.shift;
    return k;
}

std::optional<AnyAction> Keymap::match(const Keystroke& keystroke, std::span<const std::string> contexts) const {
    auto latest = [&](const std::optional<std::string>& context) -> std::optional<AnyAction> {
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->context == context && it->keystroke == keystroke) return it->action;
        return std::nullopt;
    };
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it)
        if (auto action = latest(*it)) return action;
    return latest(std::nullopt);
}

std::optional<Keystroke> Keymap::keystroke_for_action(const AnyAction& action) const {
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->action == action) return it->keystroke;
    return std::nullopt;
}

bool Keymap::run_global(const AnyAction& action, App& app) const {
    bool ran = false;
    // The loop goes on after a match: several handlers for one type run in the order they were
    // registered.
    for (const auto& [type, fn] : global_)
        if (type == action.type()) {
            fn(action, app);
            ran = true;
        }
    return ran;
}

Keymap& keymap(App& app) {
    if (!app.has_global<Keymap>()) app.set_global(Keymap{});
    return app.global<Keymap>();
}

}  // namespace quillon::uikit
