#pragma once

#include "app/window/modal.h"

// The window's single slot for a dialog or a popup menu: opening one replaces the other,
// and emptying the slot closes whichever is open.
namespace quillon::app::window::dialogs {

using DialogSlot = window::Modal;

inline bool slot_is_empty(const DialogSlot& slot) {
    return slot.empty();
}

}  // namespace quillon::app::window::dialogs
