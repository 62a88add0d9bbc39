#pragma once

#include <cstdint>
#include <variant>

// The window's single slot for a dialog or a popup menu: opening one replaces the other,
// and emptying the slot closes whichever is open.
namespace quillon::app::state {

// An open dialog, by its kind (0 to 33).
struct Modal {
    std::uint8_t kind = 0;
};

// An open popup or context menu.
struct OverlayMenu {};

using DialogSlot = std::variant<std::monostate, Modal, OverlayMenu>;

inline bool slot_is_empty(const DialogSlot& slot) {
    return std::holds_alternative<std::monostate>(slot);
}

}  // namespace quillon::app::state
