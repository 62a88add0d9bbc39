#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/keystroke.h"
#include "uikit/input/action.h"
#include "uikit/input/events.h"

namespace quillon::uikit {

class App;
class Window;

using quillon::Keystroke;

// The keystroke a key-down event is, in the form bindings are written in.
Keystroke keystroke_of(const KeyDownEvent& event);

struct KeyBinding {
    Keystroke keystroke;
    AnyAction action;
    std::optional<std::string> context;  // none: everywhere
};

// The key bindings and the application-wide action handlers. Lookups run against the
// key contexts on the focus path. There are no chords: a binding is one keystroke.
class Keymap {
public:
    void clear() { bindings_.clear(); }
    void bind(std::vector<KeyBinding> bindings) {
        for (auto& b : bindings) bindings_.push_back(std::move(b));
    }
    // `contexts` from the root to the focused element. The deepest context decides first,
    // and a later binding wins over an earlier one in the same context; bindings without
    // a context come last.
    std::optional<AnyAction> match(const Keystroke& keystroke, std::span<const std::string> contexts) const;
    // The keystroke bound to this action, for menu labels: the latest binding wins.
    std::optional<Keystroke> keystroke_for_action(const AnyAction& action) const;

    ActionRegistry& actions() { return registry_; }
    const ActionRegistry& actions() const { return registry_; }

    // Runs when no listener on the focus path handled an action of type A.
    template <ActionType A>
    void on_action(std::function<void(const A&, App&)> fn) {
        registry_.add<A>();
        global_.emplace_back(typeid(A), [fn = std::move(fn)](const AnyAction& a, App& app) { fn(*a.get<A>(), app); });
    }
    // Runs the global handlers of the action's type; answers whether there was one.
    bool run_global(const AnyAction& action, App& app) const;

private:
    std::vector<KeyBinding> bindings_;
    ActionRegistry registry_;
    std::vector<std::pair<std::type_index, std::function<void(const AnyAction&, App&)>>> global_;
};

// The application's keymap (an app global, made on first use).
Keymap& keymap(App& app);

// Sends an action along the focus path of the window (deepest first), then to the global
// handlers when no listener on the path handled it. Answers whether anyone handled it.
bool dispatch_action(Window& window, const AnyAction& action);

}  // namespace quillon::uikit
