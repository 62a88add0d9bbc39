#pragma once

#include <cstddef>
#include <cstdint>

// Every named command, in the command table's order (command_table.cpp). A name is also
// the command's row name: the name of a user's key override in settings `keys`, which
// files written by every earlier version keep using, so a name is never changed. Only the
// sources that name a particular command include this header; the rest pass the values on
// through keybinding_types.h.
namespace quillon::app::settings {

enum class CommandId : std::uint8_t {
    go_back, go_forward, go_back_key, open_selected, reveal_selected, go_to_path, connect, palette, search, settings,
    shortcut_map, new_folder, new_file, copy_items, cut_items, paste_items, move_items_here, copy_pathname, cancel_cut,
    add_to_copy_list, toggle_copy_list, duplicate, move_to_new_folder, undo, redo, select_all, delete_selection,
    delete_key, delete_immediately, secure_delete, empty_trash, rename, enter_key, preview, tag_selection, move_down,
    move_up, extend_down, extend_up, move_first, move_last, move_left, move_right, extend_left, extend_right,
    view_compact, view_details, view_preview, view_grid, icon_larger, icon_smaller, cycle_group, cycle_sort,
    toggle_hidden, toggle_theme, open_terminal, new_tab, next_tab, previous_tab, move_tab_left, move_tab_right,
    pin_toggle, stop_all_jobs, copy_list_copy_here, copy_list_move_here, open_pin_1, open_pin_2, open_pin_3,
    open_pin_4, open_pin_5, open_pin_6, open_pin_7, open_pin_8, open_pin_9, tab_1, tab_2, tab_3, tab_4, tab_5, tab_6,
    tab_7, tab_8, last_tab, toggle_split, switch_pane, copy_to_other_pane, move_to_other_pane, open_editor, copy_name,
    reveal_in_finder, get_info, manage_workspaces, compress, checksum, toggle_terminal, toggle_ai, open_ai_window,
    show_tour, open_folder_in_new_tab, open_in_other_pane, show_open_with, close_other_tabs, swap_panes,
    move_tab_to_other_pane, search_select_all, search_copy, search_cut, search_paste, search_delete_to_start,
    search_cancel, search_commit, search_up, search_down, search_backspace, search_delete, search_left, search_right,
    search_select_left, search_select_right, search_word_left, search_word_right, search_select_word_left,
    search_select_word_right, search_home, search_end, search_select_home, search_select_end, copy_to_left_pane,
    copy_to_right_pane, move_to_left_pane, move_to_right_pane,
};

inline constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandId::move_to_right_pane) + 1;

}  // namespace quillon::app::settings
