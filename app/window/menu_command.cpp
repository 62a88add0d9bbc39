/*
 * Sends a menu command to a terminal, to the text input's form of it, or on to run_action
 * unchanged. The terminal check comes first and passes the command on with its original number;
 * only afterwards may the number be translated for a text field.
 */
#include "app/window/menu_command.h"

#include "app/desktop/desktop_record.h"
#include "app/window/action_dispatch.h"
#include "app/window/state.h"
#include "app/window/terminal_panel.h"

namespace quillon::app::window {
namespace {

constexpr std::uint8_t kCopyItems = 14;
constexpr std::uint8_t kCutItems = 15;
constexpr std::uint8_t kPasteItems = 16;
constexpr std::uint8_t kSelectAll = 28;

// The text-field form of a file command; the command itself when it has none.
std::uint8_t text_field_form(std::uint8_t command) {
    // Copy, 14, becomes 74 and Select All, 28, becomes 73. Other numbers pass through, so the
    // caller need not check first.
    switch (command) {
        case kCopyItems:
            return 74;
        case kCutItems:
            return 75;
        case kPasteItems:
            return 76;
        case kSelectAll:
            return 73;
        default:
            return command;
    }
}

}  // namespace

void run_menu_command(QuillonWindow& w, settings::BindingCommand command, uikit::Window& window,
                      uikit::Ctx<QuillonWindow>& cx) {
    // Cut and Select All are not offered to a terminal, even one with the focus; they take the
    // path below.
    if (command.command == kCopyItems || command.command == kPasteItems) {
        if (const auto terminal =
                desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), cx.app())) {
            window::terminal_command(w, command, *terminal, window, cx);
            return;
        }
    }
    if (focus_target(w)) command.command = text_field_form(command.command);
    run_action(w, command, window, cx);
    w.redraw();
    cx.notify();
}

}  // namespace quillon::app::window
