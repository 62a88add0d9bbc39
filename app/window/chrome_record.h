#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/settings/icons/icon_preparation.h"
#include "app/window/commands/menu_record.h"
#include "app/window/commands/palette_memory.h"
#include "app/window/footer_record.h"
#include "app/window/keys/caret_record.h"
#include "app/window/title_bar_record.h"
#include "uikit/entity/entity.h"

namespace quillon::app::window {

// The short highlight of a control after its action: the control's element id, the
// flash's sequence number and its state (1 shown, 0 fading back, 2 no flash), and the
// source of sequence numbers, raised before each use (app/window/flash.h).
struct FlashRecord {
    std::string id;
    std::uint64_t sequence = 0;
    std::uint8_t state = 2;
    std::uint64_t counter = 0;
};

// The window's own controls around the panes: the title bar, menus, the status bar, the
// text caret, the palette's memory, the flashing control, the icons the views draw, the
// dialog slot's frame-to-frame state and the subscriptions to the fields and to the file
// lists' record.
struct ChromeRecord {
    TitleBarRecord title_bar;
    commands::MenuRecord menu;
    FooterRecord footer;
    keys::CaretRecord caret;
    commands::PaletteMemory palette_memory;
    FlashRecord flash;
    settings::icons::IconImages icons;
    std::uint64_t dialog_press_serial = 0;  // the slot's serial when the last dialog button was pressed
    // One-shot: the next frame gives the keyboard to the open dialog's input.
    bool focus_dialog_once = false;
    // The window's subscriptions to its title-bar search field and settings filter field.
    std::array<uikit::Subscription, 2> input_subscriptions;
    // The window's holds on its assistant's record: its changes (a redraw) and its events
    // (app/window/hosts/ai_events.h).
    uikit::Subscription assistant_changes;
    uikit::Subscription assistant_events;
    // The window's watch of the file lists' record and its subscription to their events.
    std::array<uikit::Subscription, 2> browse_subscriptions;
    // The window's watch of its file operations' record: its changes and its events.
    std::array<uikit::Subscription, 2> files_subscriptions;
    // The window's watch of its places record's changes and its subscriptions to the
    // record's events and storage events (app/window/hosts/places_events.h).
    uikit::Subscription places_seen;
    uikit::Subscription places_events;
    uikit::Subscription storage_events;
    // Raised by drags that change a saved size (the sidebar, a column, the terminal
    // panel): the settings are written once when the pointer is released, not on every move.
    bool settings_save_pending = false;
};

}  // namespace quillon::app::window
