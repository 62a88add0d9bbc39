#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/settings/keybinding_types.h"

// The table of named commands: one row per command with its name, default keys, labels,
// place in the palette and guard. The key bindings, the palette, the menus, the shortcut
// map and editor and the assistant all read it; the window's handlers are joined to it
// by the command's id (app/window/command_handlers.cpp).
namespace quillon::app::settings {

// Where the keyboard is when a key asks for a command, as the guard reads it.
enum class CommandReach : std::uint8_t {
    files,   // acts on the files or the list: only over the file list or the search field
    window,  // touches no file: also while typing in a text field and from a focused terminal
    text,    // edits the focused text input: also in an open dialog or an inline editor
};

// What a command does when a terminal holds the keyboard, or when it is picked in the menu
// bar while one does.
enum class InTerminal : std::uint8_t {
    dropped,           // nothing, unless the reach lets it run
    copies_selection,  // copies the terminal's selected text
    pastes_text,       // pastes the clipboard's text into the terminal
};

// The window states a command is dropped in, besides the keyboard's place.
struct CommandMasks {
    bool loading = false;        // a newly opened folder is still loading
    bool results = false;        // search results or a virtual view replace the list, or the settings page is open
    bool settings_page = false;  // the settings page is open
};

// One row of the command table.
struct CommandRow {
    CommandId id;
    // The row's name: its label key in catalogue section `shortcuts`, the name of a user's
    // key override and what tests and logs call it.
    std::string_view name;
    std::array<std::string_view, 2> key_slots;  // one or two default keys; an unused slot is empty
    BindingScope scope = BindingScope::Window;
    // The command's label key in catalogue section `commands`, the name the palette and the
    // assistant use; empty for a command offered by keys only.
    std::string_view label;
    std::uint8_t palette = 0;  // its place in the palette's list, from 1; 0: not in the palette
    CommandReach reach = CommandReach::files;
    CommandMasks masked;
    InTerminal in_terminal = InTerminal::dropped;
    // The text-editing command a menu-bar pick becomes while a text input is the key target
    // (Copy copies the field's text).
    std::optional<CommandId> text_form;
    // In a workspace view the command takes the selected row out of the workspace instead.
    bool workspace_removes = false;
    // Another key row of that command: this row runs it, and its keys stand in for the
    // command's where that row has none.
    std::optional<CommandId> same_as;
    // A popup menu's row of this command opens a submenu beside it, built when it is
    // chosen or hovered, instead of running.
    bool opens_submenu = false;
    // An action of the application rather than of a window (About, Quit, Minimize): the UI
    // framework carries it as an action of its own to the window or the application that
    // answers it, so it also runs with no main window.
    bool app_wide = false;

    std::span<const std::string_view> keys() const { return {key_slots.data(), key_slots[1].empty() ? 1u : 2u}; }
    constexpr bool has_keys() const { return !key_slots[0].empty(); }
    // The command this row runs: its own, or the one it is another key of.
    constexpr CommandId runs() const { return same_as.value_or(id); }
};

// Every row, in id order: the rows with keys first, then the commands the palette offers
// without a key, then those of the popup menus' rows.
std::span<const CommandRow> command_table();

// The rows that carry default keys, in table order (the key map, the shortcut map and its
// editor walk them so); the first clash of a key keeps its earlier row.
std::span<const CommandRow> binding_rows();

// The row of a command.
const CommandRow& command_row(CommandId id);

// The row of that exact name, or null.
const CommandRow* find_command(std::string_view name);

// The command of that name; a name that is not in the table is a programming error.
CommandId command_named(std::string_view name);

// The palette's rows in the order it lists them.
std::span<const CommandRow* const> palette_rows();

// Where the asking key or pick came from, as the guard sees it.
enum class CommandFrom : std::uint8_t {
    key,              // a key over the file list or the search field
    key_in_dialog,    // a key in an open dialog or an inline editor, with an input to edit
    key_typing,       // a key typed in the assistant's fields or the settings page's filter
    key_in_terminal,  // a key in a focused terminal
    menu_bar,         // a row of the menu bar or of its popup form
    context_menu,     // a row of an item's or a folder's menu
    palette,          // picked in the command palette
    listener,         // a button, a gesture, the assistant's hand-off or another element's listener
};

// The window's state as a command's guard reads it.
struct CommandState {
    bool loading = false;
    bool results = false;
    bool settings_page = false;
    bool workspace_view = false;  // a workspace's rows are shown
    bool terminal_focused = false;
    bool text_target = false;  // a text input is the key target (an inline editor, a dialog's field)
};

// What the dispatcher does with a command.
enum class CommandVerdict : std::uint8_t {
    runs,
    dropped,
    runs_text_form,   // runs the row's text-editing form instead
    copies_terminal,  // copies the focused terminal's selection
    pastes_terminal,  // pastes into the focused terminal
    removes_from_workspace,
};

// The guard of `row` for a command asked for from `from` in `state`; checked once, by the
// window's dispatcher, for every key, menu row, palette pick and listener, and by the
// menus, which grey out a row it drops. A command given the items it acts on (a menu row's
// entry, a tab, a tag) does not read the list, so a loading folder and results that
// replace the list do not drop it (`on_named_items`); the settings page still does.
CommandVerdict command_verdict(const CommandRow& row, CommandFrom from, const CommandState& state,
                               bool on_named_items = false);

}  // namespace quillon::app::settings
