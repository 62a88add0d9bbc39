/*
 * Builds the command table at compile time and answers lookups and permission questions from it.
 * Small helpers start a row with its id, name, keys and scope, chained calls add what sets it
 * apart, and the result lands in one constant array whose position is the command's id.
 * Compile-time checks hold the order that the lookups rely on: indexing by id, and cutting off the
 * leading rows that have keys. Name and palette lookups keep pointer lists, sorted on first use,
 * into that same array. The guard at the end reads a row and the window's state and changes
 * neither.
 */
#include "app/settings/command_table.h"

#include <algorithm>
#include <vector>

#include "app/settings/command_ids.h"
#include "core/sys/panic.h"

namespace quillon::app::settings {
namespace {

using C = CommandId;

// The three masks are separate bits, so a row joins them with `|`, and masked() takes them apart
// again.
constexpr unsigned kLoading = 1;
// On its own this also drops a row on the settings page, because command_verdict tests the results
// mask there too. That is why rows marked kLoading | kResults do not add kSettingsPage.
constexpr unsigned kResults = 2;
// For rows that keep working over search results but not on the settings page, such as move_down
// and rename.
constexpr unsigned kSettingsPage = 4;

// A row as the table below writes it: where its keys work, then what sets it apart.
struct Row {
    // The row built so far. The calls below return a changed copy and leave this one alone, so
    // they can be chained in a constant expression.
    CommandRow row;

    // `label` is a catalogue key and may differ from the row's name: toggle_copy_list is offered
    // as "copy_list". `place` counts from 1, since palette_rows() takes 0 to mean that the row is
    // not listed.
    constexpr Row offered(std::string_view label, std::uint8_t place) const {
        Row out = *this;
        out.row.label = label;
        out.row.palette = place;
        return out;
    }
    // Sets reach, which is not the scope that window() sets. A row made by window() without this
    // call keeps the reach `files`, so its key is dropped while the user types in the assistant or
    // in a focused terminal.
    constexpr Row window_wide() const {
        Row out = *this;
        out.row.reach = CommandReach::window;
        return out;
    }
    // Writes the same field as window_wide(), so a row can have only one of the two; in a chain
    // the later call would win.
    constexpr Row edits_text() const {
        Row out = *this;
        out.row.reach = CommandReach::text;
        return out;
    }
    // Replaces the whole mask, so the states must be given in one call; a second call would forget
    // the first.
    constexpr Row masked(unsigned states) const {
        Row out = *this;
        // The order here must match the members of CommandMasks. For example kLoading |
        // kSettingsPage is 1 | 4 = 5, which gives {true, false, true}.
        out.row.masked = {(states & kLoading) != 0, (states & kResults) != 0, (states & kSettingsPage) != 0};
        return out;
    }
    // Checked before the reach, so a row that acts on files, such as copy_items, still answers its
    // key in a focused terminal.
    constexpr Row in_terminal(InTerminal form) const {
        Row out = *this;
        out.row.in_terminal = form;
        return out;
    }
    // Used only for a pick in the menu bar while a text input is the key target. A key needs no
    // such switch, as the text commands have key rows of their own.
    constexpr Row text_form(CommandId form) const {
        Row out = *this;
        out.row.text_form = form;
        return out;
    }
    // Needed only on delete_selection: delete_key reaches it through same_as.
    constexpr Row workspace_removes() const {
        Row out = *this;
        out.row.workspace_removes = true;
        return out;
    }
    // A mark for the code that carries the action; command_verdict does not look at it.
    constexpr Row app_wide() const {
        Row out = *this;
        out.row.app_wide = true;
        return out;
    }
    // Like app_wide, this does not change the verdict: a submenu row is guarded as any other row
    // is.
    constexpr Row submenu() const {
        Row out = *this;
        out.row.opens_submenu = true;
        return out;
    }
    // The guard then reads the other row's reach, masks and terminal form instead of this row's,
    // so delete_key needs no masks of its own. One step is followed and no more, so `command` must
    // be a row without a same_as.
    constexpr Row same_as(CommandId command) const {
        Row out = *this;
        out.row.same_as = command;
        return out;
    }
    // Implicit so that a finished chain can stand directly as an element of kTable, which holds
    // plain CommandRow values.
    constexpr operator CommandRow() const { return row; }  // NOLINT(google-explicit-constructor)
};

// The common start of the rows with keys. A single key such as {"cmd-["} leaves the second slot
// empty, which CommandRow::keys() reads as one key. Whatever is not set here keeps its default:
// reach `files`, no masks and no place in the palette.
constexpr Row keyed(CommandId id, std::string_view name, std::array<std::string_view, 2> keys, BindingScope scope) {
    CommandRow row{};
    row.id = id;
    row.name = name;
    row.key_slots = keys;
    row.scope = scope;
    return Row{row};
}
// Keys that work anywhere in the window.
constexpr Row window(CommandId id, std::string_view name, std::array<std::string_view, 2> keys) {
    // The scope says where the key is bound; whether the command may then run is decided by its
    // reach and masks. new_folder has this scope but still drops while a folder loads.
    return keyed(id, name, keys, BindingScope::Window);
}
// Keys of the file list.
constexpr Row list(CommandId id, std::string_view name, std::array<std::string_view, 2> keys) {
    // The same key may also stand in a field() row: "cmd-c" is copy_items here and search_copy in
    // the search field.
    return keyed(id, name, keys, BindingScope::FileList);
}
// Keys of the search field and the other text inputs; the user cannot change them.
constexpr Row field(CommandId id, std::string_view name, std::array<std::string_view, 2> keys) {
    // Reach stays `files` until edits_text() is added. search_up, search_down, search_commit and
    // search_cancel go without it, so the guard drops them for a key in an open dialog.
    return keyed(id, name, keys, BindingScope::SearchField);
}
// A command offered by name only, with no key.
constexpr Row unkeyed(CommandId id, std::string_view name) {
    // Both key slots stay empty, and has_keys() is the test for that, since keys() spans at least
    // one slot even then. These rows must follow the last row with keys, or the check on
    // keyed_rows() stops the build.
    CommandRow row{};
    row.id = id;
    row.name = name;
    return Row{row};
}

// The rows in id order. A row's masks name the states it is dropped in; `window_wide` rows
// touch no file, `edits_text` rows edit the focused input.
constexpr std::array<CommandRow, kCommandCount> kTable = {{
    window(C::go_back, "go_back", {"cmd-["}).offered("go_back", 21),
    window(C::go_forward, "go_forward", {"cmd-]"}).offered("go_forward", 22),
    list(C::go_back_key, "go_back_key", {"backspace"}).same_as(C::go_back),
    window(C::open_selected, "open_selected", {"cmd-o"}).masked(kLoading | kSettingsPage),
    window(C::reveal_selected, "reveal_selected", {"cmd-enter"}),
    window(C::go_to_path, "go_to_path", {"cmd-shift-g"}).offered("go_to_path", 19).window_wide(),
    window(C::connect, "connect", {"cmd-k"}).offered("connect", 4),
    window(C::palette, "palette", {"cmd-shift-p"}).window_wide(),
    window(C::search, "search", {"cmd-f"}).offered("search", 18),
    window(C::settings, "settings", {"cmd-,"}).offered("settings", 20).window_wide(),
    window(C::shortcut_map, "shortcut_map", {"cmd-/"}).window_wide(),
    window(C::new_folder, "new_folder", {"cmd-shift-n"}).offered("new_folder", 1).masked(kLoading | kSettingsPage),
    window(C::new_file, "new_file", {"cmd-alt-shift-n"}).offered("new_file", 2).masked(kLoading | kSettingsPage),
    list(C::copy_items, "copy_items", {"cmd-c"})
        .masked(kLoading | kResults)
        .in_terminal(InTerminal::copies_selection)
        .text_form(C::search_copy),
    list(C::cut_items, "cut_items", {"cmd-x"}).masked(kLoading | kResults).text_form(C::search_cut),
    list(C::paste_items, "paste_items", {"cmd-v"})
        .masked(kLoading | kResults)
        .in_terminal(InTerminal::pastes_text)
        .text_form(C::search_paste),
    list(C::move_items_here, "move_items_here", {"cmd-alt-v"}).masked(kLoading | kResults),
    list(C::copy_pathname, "copy_pathname", {"cmd-alt-c"}).offered("copy_pathname", 45),
    list(C::cancel_cut, "cancel_cut", {"escape"}),
    list(C::add_to_copy_list, "add_to_copy_list", {"cmd-shift-c"}).masked(kLoading | kResults),
    window(C::toggle_copy_list, "toggle_copy_list", {"cmd-shift-l"}).offered("copy_list", 26),
    list(C::duplicate, "duplicate", {"cmd-d"}).masked(kLoading | kResults),
    list(C::move_to_new_folder, "move_to_new_folder", {"cmd-alt-n"})
        .offered("move_to_new_folder", 3)
        .masked(kLoading | kResults),
    list(C::undo, "undo", {"cmd-z"}).offered("undo", 24),
    list(C::redo, "redo", {"cmd-shift-z"}),
    window(C::select_all, "select_all", {"cmd-a"})
        .offered("select_all", 23)
        .masked(kLoading | kResults)
        .text_form(C::search_select_all),
    window(C::delete_selection, "delete_selection", {"cmd-backspace", "cmd-delete"})
        .masked(kLoading | kResults)
        .workspace_removes(),
    list(C::delete_key, "delete_key", {"delete"}).same_as(C::delete_selection),
    window(C::delete_immediately, "delete_immediately", {"cmd-alt-backspace", "cmd-alt-delete"})
        .masked(kLoading | kResults),
    window(C::secure_delete, "secure_delete", {"cmd-alt-shift-backspace", "cmd-alt-shift-delete"})
        .offered("secure_delete", 44)
        .masked(kLoading | kResults),
    window(C::empty_trash, "empty_trash", {"cmd-shift-backspace", "cmd-shift-delete"}).offered("empty_trash", 5),
    list(C::rename, "rename", {"f2"}).masked(kLoading | kSettingsPage),
    list(C::enter_key, "enter_key", {"enter"}).masked(kLoading | kSettingsPage),
    list(C::preview, "preview", {"space"}).masked(kLoading | kSettingsPage),
    list(C::tag_selection, "tag_selection", {"alt-t"}).masked(kLoading | kResults),
    list(C::move_down, "move_down", {"down"}).masked(kLoading | kSettingsPage),
    list(C::move_up, "move_up", {"up"}).masked(kLoading | kSettingsPage),
    list(C::extend_down, "extend_down", {"shift-down"}).masked(kLoading | kSettingsPage),
    list(C::extend_up, "extend_up", {"shift-up"}).masked(kLoading | kSettingsPage),
    list(C::move_first, "move_first", {"home", "ctrl-up"}).masked(kLoading | kSettingsPage),
    list(C::move_last, "move_last", {"end", "ctrl-down"}).masked(kLoading | kSettingsPage),
    list(C::move_left, "move_left", {"left"}).masked(kLoading | kSettingsPage),
    list(C::move_right, "move_right", {"right"}).masked(kLoading | kSettingsPage),
    list(C::extend_left, "extend_left", {"shift-left"}).masked(kLoading | kSettingsPage),
    list(C::extend_right, "extend_right", {"shift-right"}).masked(kLoading | kSettingsPage),
    window(C::view_compact, "view_compact", {"cmd-alt-1"}).offered("view_compact", 8),
    window(C::view_details, "view_details", {"cmd-alt-2"}).offered("view_details", 9),
    window(C::view_preview, "view_preview", {"cmd-alt-3"}).offered("view_preview", 10),
    window(C::view_grid, "view_grid", {"cmd-alt-4"}).offered("view_grid", 11),
    window(C::icon_larger, "icon_larger", {"cmd-=", "cmd-+"}).offered("icon_larger", 12),
    window(C::icon_smaller, "icon_smaller", {"cmd--"}).offered("icon_smaller", 13),
    window(C::cycle_group, "cycle_group", {"cmd-g"}).offered("cycle_group", 15),
    window(C::cycle_sort, "cycle_sort", {"cmd-shift-s"}).offered("cycle_sort", 14),
    window(C::toggle_hidden, "toggle_hidden", {"cmd-shift-."}).offered("toggle_hidden", 6),
    window(C::toggle_theme, "toggle_theme", {"cmd-shift-a"}).offered("toggle_theme", 7).window_wide(),
    window(C::open_terminal, "open_terminal", {"cmd-alt-t"}).offered("open_terminal", 16).window_wide(),
    window(C::new_tab, "new_tab", {"cmd-t"}).offered("new_tab", 25).window_wide(),
    window(C::next_tab, "next_tab", {"cmd-shift-]"}).offered("next_tab", 31).window_wide(),
    window(C::previous_tab, "previous_tab", {"cmd-shift-["}).offered("previous_tab", 32).window_wide(),
    window(C::move_tab_left, "move_tab_left", {"cmd-alt-left"}).offered("move_tab_left", 33).window_wide(),
    window(C::move_tab_right, "move_tab_right", {"cmd-alt-right"}).offered("move_tab_right", 34).window_wide(),
    window(C::pin_toggle, "pin_toggle", {"cmd-alt-shift-t"}).offered("pin_toggle", 27),
    window(C::stop_all_jobs, "stop_all_jobs", {"cmd-."}).offered("stop_all_jobs", 28),
    list(C::copy_list_copy_here, "copy_list_copy_here", {"cmd-shift-v"}).offered("copy_list_copy_here", 29),
    list(C::copy_list_move_here, "copy_list_move_here", {"cmd-alt-shift-v"}).offered("copy_list_move_here", 30),
    window(C::open_pin_1, "open_pin_1", {"alt-1"}),
    window(C::open_pin_2, "open_pin_2", {"alt-2"}),
    window(C::open_pin_3, "open_pin_3", {"alt-3"}),
    window(C::open_pin_4, "open_pin_4", {"alt-4"}),
    window(C::open_pin_5, "open_pin_5", {"alt-5"}),
    window(C::open_pin_6, "open_pin_6", {"alt-6"}),
    window(C::open_pin_7, "open_pin_7", {"alt-7"}),
    window(C::open_pin_8, "open_pin_8", {"alt-8"}),
    window(C::open_pin_9, "open_pin_9", {"alt-9"}),
    window(C::tab_1, "tab_1", {"cmd-1"}).window_wide(),
    window(C::tab_2, "tab_2", {"cmd-2"}).window_wide(),
    window(C::tab_3, "tab_3", {"cmd-3"}).window_wide(),
    window(C::tab_4, "tab_4", {"cmd-4"}).window_wide(),
    window(C::tab_5, "tab_5", {"cmd-5"}).window_wide(),
    window(C::tab_6, "tab_6", {"cmd-6"}).window_wide(),
    window(C::tab_7, "tab_7", {"cmd-7"}).window_wide(),
    window(C::tab_8, "tab_8", {"cmd-8"}).window_wide(),
    window(C::last_tab, "last_tab", {"cmd-9"}).window_wide(),
    window(C::toggle_split, "toggle_split", {"cmd-alt-s"}).offered("toggle_split", 35).window_wide(),
    window(C::switch_pane, "switch_pane", {"ctrl-tab"}).offered("switch_pane", 37).window_wide(),
    list(C::copy_to_other_pane, "copy_to_other_pane", {"f5"})
        .offered("copy_to_other_pane", 38)
        .masked(kLoading | kResults),
    list(C::move_to_other_pane, "move_to_other_pane", {"f6"})
        .offered("move_to_other_pane", 39)
        .masked(kLoading | kResults),
    window(C::open_editor, "open_editor", {"cmd-e"}).offered("open_editor", 17),
    list(C::copy_name, "copy_name", {"cmd-alt-shift-c"}).offered("copy_name", 46).masked(kLoading),
    list(C::reveal_in_finder, "reveal_in_finder", {"cmd-r"}).offered("reveal_in_finder", 47).masked(kLoading),
    list(C::get_info, "get_info", {"cmd-i"}).offered("get_info", 48).masked(kLoading),
    window(C::manage_workspaces, "manage_workspaces", {"cmd-alt-shift-w"})
        .offered("manage_workspaces", 49)
        .window_wide(),
    list(C::compress, "compress", {"cmd-alt-z"}).offered("compress", 50).masked(kLoading | kResults),
    list(C::checksum, "checksum", {"cmd-alt-shift-k"}).offered("checksum", 51),
    window(C::toggle_terminal, "toggle_terminal", {"ctrl-`"}).offered("toggle_terminal", 52).window_wide(),
    window(C::toggle_ai, "toggle_ai", {"cmd-alt-a"}).offered("toggle_ai", 53).window_wide(),
    window(C::open_ai_window, "open_ai_window", {"cmd-alt-shift-a"}).offered("open_ai_window", 54).window_wide(),
    window(C::show_tour, "show_tour", {"cmd-alt-shift-/"}).offered("show_tour", 55).window_wide(),
    list(C::open_folder_in_new_tab, "open_folder_in_new_tab", {"cmd-shift-t"})
        .offered("open_folder_in_new_tab", 56)
        .masked(kLoading),
    list(C::open_in_other_pane, "open_in_other_pane", {"cmd-j"}).offered("open_in_other_pane", 57).masked(kLoading),
    list(C::show_open_with, "show_open_with", {"cmd-shift-o"})
        .offered("show_open_with", 58)
        .masked(kLoading | kResults),
    window(C::close_other_tabs, "close_other_tabs", {"cmd-alt-w"}).offered("close_other_tabs", 59).window_wide(),
    window(C::swap_panes, "swap_panes", {"cmd-alt-shift-s"}).offered("swap_panes", 36).window_wide(),
    window(C::move_tab_to_other_pane, "move_tab_to_other_pane", {"cmd-shift-j"})
        .offered("move_tab_to_other_pane", 60)
        .window_wide(),
    field(C::search_select_all, "search_select_all", {"cmd-a"}).edits_text(),
    field(C::search_copy, "search_copy", {"cmd-c"}).edits_text(),
    field(C::search_cut, "search_cut", {"cmd-x"}).edits_text(),
    field(C::search_paste, "search_paste", {"cmd-v"}).edits_text(),
    field(C::search_delete_to_start, "search_delete_to_start", {"cmd-backspace"}).edits_text(),
    field(C::search_cancel, "search_cancel", {"escape"}),
    field(C::search_commit, "search_commit", {"enter"}),
    field(C::search_up, "search_up", {"up"}),
    field(C::search_down, "search_down", {"down"}),
    field(C::search_backspace, "search_backspace", {"backspace"}).edits_text(),
    field(C::search_delete, "search_delete", {"delete"}).edits_text(),
    field(C::search_left, "search_left", {"left"}).edits_text(),
    field(C::search_right, "search_right", {"right"}).edits_text(),
    field(C::search_select_left, "search_select_left", {"shift-left"}).edits_text(),
    field(C::search_select_right, "search_select_right", {"shift-right"}).edits_text(),
    field(C::search_word_left, "search_word_left", {"ctrl-left"}).edits_text(),
    field(C::search_word_right, "search_word_right", {"ctrl-right"}).edits_text(),
    field(C::search_select_word_left, "search_select_word_left", {"ctrl-shift-left"}).edits_text(),
    field(C::search_select_word_right, "search_select_word_right", {"ctrl-shift-right"}).edits_text(),
    field(C::search_home, "search_home", {"home"}).edits_text(),
    field(C::search_end, "search_end", {"end"}).edits_text(),
    field(C::search_select_home, "search_select_home", {"shift-home"}).edits_text(),
    field(C::search_select_end, "search_select_end", {"shift-end"}).edits_text(),
    unkeyed(C::copy_to_left_pane, "copy_to_left_pane").offered("copy_to_left_pane", 40).masked(kLoading | kResults),
    unkeyed(C::copy_to_right_pane, "copy_to_right_pane").offered("copy_to_right_pane", 41).masked(kLoading | kResults),
    unkeyed(C::move_to_left_pane, "move_to_left_pane").offered("move_to_left_pane", 42).masked(kLoading | kResults),
    unkeyed(C::move_to_right_pane, "move_to_right_pane").offered("move_to_right_pane", 43).masked(kLoading | kResults),
    // The popup menus' own rows.
    unkeyed(C::open_item, "open_item"),
    unkeyed(C::add_items_to_copy_list, "add_items_to_copy_list"),
    unkeyed(C::open_with_menu, "open_with_menu").submenu(),
    unkeyed(C::open_with_app, "open_with_app"),
    unkeyed(C::pick_open_with_app, "pick_open_with_app"),
    unkeyed(C::pick_type_app, "pick_type_app"),
    unkeyed(C::set_type_app, "set_type_app"),
    unkeyed(C::kind_app_menu, "kind_app_menu"),
    unkeyed(C::go_to_folder, "go_to_folder"),
    unkeyed(C::quick_look, "quick_look"),
    unkeyed(C::show_in_folder, "show_in_folder"),
    unkeyed(C::properties, "properties"),
    unkeyed(C::set_search_scope, "set_search_scope"),
    unkeyed(C::set_hidden_mode, "set_hidden_mode"),
    unkeyed(C::rerun_search, "rerun_search"),
    unkeyed(C::batch_rename, "batch_rename"),
    unkeyed(C::rename_place, "rename_place"),
    unkeyed(C::rename_place_in_settings, "rename_place_in_settings"),
    unkeyed(C::reset_place_name, "reset_place_name"),
    unkeyed(C::mount_drive, "mount_drive"),
    unkeyed(C::eject_drive, "eject_drive"),
    unkeyed(C::share_to, "share_to"),
    unkeyed(C::forget_server, "forget_server"),
    unkeyed(C::app_menu, "app_menu").submenu(),
    unkeyed(C::menu_bar_action, "menu_bar_action"),
    unkeyed(C::put_back, "put_back"),
    unkeyed(C::disconnect_server, "disconnect_server"),
    unkeyed(C::extract_here, "extract_here"),
    unkeyed(C::extract_to, "extract_to"),
    unkeyed(C::compress_with_options, "compress_with_options"),
    unkeyed(C::hide_place, "hide_place"),
    unkeyed(C::sort_by, "sort_by"),
    unkeyed(C::sort_direction, "sort_direction"),
    unkeyed(C::group_by, "group_by"),
    unkeyed(C::folders_first, "folders_first"),
    unkeyed(C::reset_view, "reset_view"),
    unkeyed(C::activate_tab, "activate_tab"),
    unkeyed(C::duplicate_tab, "duplicate_tab"),
    unkeyed(C::merge_panes, "merge_panes"),
    unkeyed(C::close_tab, "close_tab"),
    unkeyed(C::close_tabs_to_right, "close_tabs_to_right"),
    unkeyed(C::unpin_selection, "unpin_selection"),
    unkeyed(C::copy_path_menu, "copy_path_menu").submenu(),
    unkeyed(C::copy_text, "copy_text"),
    unkeyed(C::tags_menu, "tags_menu").submenu(),
    unkeyed(C::toggle_tag, "toggle_tag"),
    unkeyed(C::remove_all_tags, "remove_all_tags"),
    unkeyed(C::rename_tag, "rename_tag"),
    unkeyed(C::set_tag_color, "set_tag_color"),
    unkeyed(C::delete_tag, "delete_tag"),
    unkeyed(C::unpin_place, "unpin_place"),
    unkeyed(C::rename_pin, "rename_pin"),
    unkeyed(C::share_with_menu, "share_with_menu").submenu(),
    unkeyed(C::share_menu, "share_menu").submenu(),
    unkeyed(C::assistant_selection_menu, "assistant_selection_menu").submenu(),
    unkeyed(C::assistant_folder_menu, "assistant_folder_menu").submenu(),
    unkeyed(C::assistant_action, "assistant_action"),
    unkeyed(C::services_menu, "services_menu").submenu(),
    unkeyed(C::organize_menu, "organize_menu").submenu(),
    unkeyed(C::convert_menu, "convert_menu").submenu(),
    unkeyed(C::convert_to, "convert_to"),
    unkeyed(C::set_wallpaper, "set_wallpaper"),
    unkeyed(C::edit_info, "edit_info"),
    unkeyed(C::strip_metadata, "strip_metadata"),
    unkeyed(C::convert_options, "convert_options"),
    unkeyed(C::run_service, "run_service"),
    unkeyed(C::send_bluetooth, "send_bluetooth"),
    unkeyed(C::service_settings, "service_settings"),
    unkeyed(C::workspace_menu, "workspace_menu").submenu(),
    unkeyed(C::add_to_workspace, "add_to_workspace"),
    unkeyed(C::new_workspace, "new_workspace"),
    unkeyed(C::remove_from_workspace, "remove_from_workspace"),
    unkeyed(C::rename_workspace, "rename_workspace"),
    unkeyed(C::export_workspace, "export_workspace"),
    unkeyed(C::delete_workspace, "delete_workspace"),
    unkeyed(C::delete_workspace_items, "delete_workspace_items"),
    unkeyed(C::send_to_sender, "send_to_sender"),
    unkeyed(C::share_failed, "share_failed"),
    unkeyed(C::set_kind_app, "set_kind_app"),
    unkeyed(C::ask_system_default, "ask_system_default"),
    // The application's own actions.
    unkeyed(C::about, "about").app_wide(),
    unkeyed(C::check_for_updates, "check_for_updates").app_wide(),
    unkeyed(C::hide_app, "hide_app").app_wide(),
    unkeyed(C::hide_others, "hide_others").app_wide(),
    unkeyed(C::show_all, "show_all").app_wide(),
    unkeyed(C::quit, "quit").app_wide(),
    unkeyed(C::close_window, "close_window").app_wide(),
    unkeyed(C::minimize, "minimize").app_wide(),
    unkeyed(C::zoom, "zoom").app_wide(),
    unkeyed(C::open_website, "open_website").app_wide(),
}};

// Compares each row's id with its position. Two swapped rows fail at the first of them. A
// forgotten row shifts the later ones down and leaves a zeroed row at the end, whose id is that of
// go_back, so it fails as well.
consteval bool rows_in_id_order() {
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i) return false;
    return true;
}
// command_row() uses the id as an index without looking at the row it finds, so a table out of
// order would quietly hand out another command's name, keys and guard.
static_assert(rows_in_id_order(), "the table lists every command once, in the order of CommandId");

// Counts the unbroken run of rows with keys at the start of the table, then makes sure that none
// comes later. The result 0 stands for a broken order.
consteval std::size_t keyed_rows() {
    std::size_t count = 0;
    while (count < kTable.size() && kTable[count].has_keys()) ++count;
    // Looks at the rows after the run. A row with keys among them would be missing from
    // binding_rows(), and its default keys with it, so it is reported instead of left out.
    for (std::size_t i = count; i < kTable.size(); ++i)
        if (kTable[i].has_keys()) return 0;
    return count;
}
// As the table stands, the run ends with search_select_end, and copy_to_left_pane is the first row
// without a key. A new command with a default key belongs before that point, both here and in
// CommandId.
static_assert(keyed_rows() > 0, "the rows with keys come first");

}  // namespace

// The span points into a constant array that lives as long as the program, so callers may keep it,
// and pointers to its rows too.
std::span<const CommandRow> command_table() {
    return kTable;
}

std::span<const CommandRow> binding_rows() {
    // keyed_rows() is evaluated by the compiler, so nothing is counted at run time. The count
    // cannot exceed the table's size, as first() requires.
    return std::span<const CommandRow>(kTable).first(keyed_rows());
}

// Gives the row as written, without following same_as: the row of delete_key is its own, not that
// of delete_selection.
const CommandRow& command_row(CommandId id) {
    const auto index = static_cast<std::size_t>(id);
    // Must come before the indexing: an enum class value can hold any number of its underlying
    // type, not only the listed ones, for instance after a cast.
    if (index >= kTable.size()) panic("a command outside the table");
    return kTable[index];
}

// A binary search that matches the whole name, with case. The pointer it returns refers to the
// same row that command_row() gives for that id.
const CommandRow* find_command(std::string_view name) {
    // Sorted by name once: the menus' rows name their commands as they are built, some of
    // them in every frame that shows them.
    static const std::vector<const CommandRow*> by_name = [] {
        // Pointers are sorted rather than rows, so the table itself keeps its id order. The list
        // is built on the first call, and the language makes that safe when several threads call
        // at once.
        std::vector<const CommandRow*> rows;
        for (const CommandRow& row : kTable) rows.push_back(&row);
        std::ranges::sort(rows, {}, &CommandRow::name);
        return rows;
    }();
    // lower_bound needs the list in the same order as the sort above, so both compare by `name`.
    const auto found = std::ranges::lower_bound(by_name, name, {}, &CommandRow::name);
    // The search gives the first name that is not smaller, which need not be equal: "copy" lands
    // on "copy_items" and so gives null. The test for the end comes first because a name after the
    // last one has no row to read.
    return found != by_name.end() && (*found)->name == name ? *found : nullptr;
}

// For names written in the code. A name that may be unknown, such as one read from a file, belongs
// with find_command(), which answers null instead of panicking.
CommandId command_named(std::string_view name) {
    const CommandRow* row = find_command(name);
    if (!row) panic("no command of that name");
    // The row's own id, not runs(): "go_back_key" gives go_back_key, and the guard follows same_as
    // later.
    return row->id;
}

// Built once, like the name list, and kept in a static, so the returned span stays valid.
std::span<const CommandRow* const> palette_rows() {
    static const std::vector<const CommandRow*> rows = [] {
        std::vector<const CommandRow*> out;
        for (const CommandRow& row : kTable)
            if (row.palette != 0) out.push_back(&row);
        // Sorted by place, not by id: new_folder (1), new_file (2), move_to_new_folder (3),
        // connect (4). The sort is not stable, so two rows with the same place would have no fixed
        // order; a new row needs a place of its own.
        std::ranges::sort(out, {}, &CommandRow::palette);
        return out;
    }();
    return rows;
}

// Decides in two steps. First the origin of the request may drop the command or turn it into a
// terminal or text action; then the window's state is held against the row's masks. The order of
// the tests matters, because the first one that matches gives the answer.
CommandVerdict command_verdict(const CommandRow& asked, CommandFrom from, const CommandState& state,
                               bool on_named_items) {
    // From here on the row of the command that really runs is used. The backspace row go_back_key
    // is judged as go_back, and delete_key as delete_selection with its masks and workspace rule.
    const CommandRow& row = asked.same_as ? command_row(*asked.same_as) : asked;
    switch (from) {
        case CommandFrom::key_in_dialog:
            // Keeps file commands from acting behind an open dialog: search_copy passes, while
            // copy_items and even new_tab are dropped.
            if (row.reach != CommandReach::text) return CommandVerdict::dropped;
            break;
        case CommandFrom::key_typing:
            // Drops the text commands as well as the file commands; only a row marked
            // window_wide(), such as new_tab, goes on.
            if (row.reach != CommandReach::window) return CommandVerdict::dropped;
            break;
        case CommandFrom::key_in_terminal:
            // The two terminal forms come before the reach test, which would otherwise drop
            // copy_items and paste_items, as their reach is `files`.
            if (row.in_terminal == InTerminal::copies_selection) return CommandVerdict::copies_terminal;
            if (row.in_terminal == InTerminal::pastes_text) return CommandVerdict::pastes_terminal;
            if (row.reach != CommandReach::window) return CommandVerdict::dropped;
            break;
        case CommandFrom::menu_bar:
            // A pick in the menu bar has no reach test, unlike a key. It needs the state to know
            // that a terminal has the keyboard, whereas key_in_terminal already says so.
            if (state.terminal_focused && row.in_terminal == InTerminal::copies_selection)
                return CommandVerdict::copies_terminal;
            if (state.terminal_focused && row.in_terminal == InTerminal::pastes_text)
                return CommandVerdict::pastes_terminal;
            // Comes after the terminal forms, so a focused terminal wins for copy and paste. With
            // an input as the target, a pick of cut_items ends here and runs as search_cut, before
            // any mask is read.
            if (state.text_target && row.text_form) return CommandVerdict::runs_text_form;
            break;
        case CommandFrom::key:
        case CommandFrom::context_menu:
        case CommandFrom::palette:
        case CommandFrom::listener:
            // These origins set no condition on the reach, so only the window's state can still
            // drop the command.
            break;
    }
    // Returns before the workspace rule and the other masks. With items given, open_selected runs
    // while the folder is loading but is dropped on the settings page, because its mask has
    // kSettingsPage.
    if (on_named_items)
        return state.settings_page && row.masked.settings_page ? CommandVerdict::dropped : CommandVerdict::runs;
    // Must come before the masks: a workspace can count as results, and the results mask of
    // delete_selection would drop it there. On the settings page this is skipped, and that same
    // mask then drops the command.
    if (row.workspace_removes && state.workspace_view && !state.settings_page)
        return state.loading ? CommandVerdict::dropped : CommandVerdict::removes_from_workspace;
    // Only rows with kLoading wait for the folder; go_back has no masks, so the user can leave a
    // folder that is still loading.
    if (state.loading && row.masked.loading) return CommandVerdict::dropped;
    // One mask for two states: duplicate, marked kLoading | kResults, is dropped over search
    // results and on the settings page alike.
    if ((state.results || state.settings_page) && row.masked.results) return CommandVerdict::dropped;
    // Matters for rows with kSettingsPage but not kResults. move_down therefore still moves
    // through search results, yet does nothing to the list behind the settings page.
    if (state.settings_page && row.masked.settings_page) return CommandVerdict::dropped;
    return CommandVerdict::runs;
}

}  // namespace quillon::app::settings
