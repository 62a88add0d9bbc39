#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uikit/input/action.h"

// The application's menus, as a desktop with a global menu bar or a dock would show them.
// Linux has neither: the layer keeps them for the window, which draws its own menu bar
// from the same definition.
namespace quillon::uikit {

struct MenuItem {
    // System: a submenu the desktop fills in, named by `name` ("Services").
    enum class Kind : std::uint8_t { Action, Separator, Submenu, System };
    Kind kind = Kind::Separator;
    std::string name;
    std::optional<AnyAction> action;  // what an Action item runs
    std::vector<MenuItem> items;      // a Submenu's entries

    static MenuItem separator() { return {}; }
    static MenuItem run(std::string name, AnyAction action) {
        return {Kind::Action, std::move(name), std::move(action), {}};
    }
    static MenuItem submenu(std::string name, std::vector<MenuItem> items) {
        return {Kind::Submenu, std::move(name), std::nullopt, std::move(items)};
    }
    static MenuItem system(std::string name) { return {Kind::System, std::move(name), std::nullopt, {}}; }
};

// One menu of the menu bar.
struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};

}  // namespace quillon::uikit
