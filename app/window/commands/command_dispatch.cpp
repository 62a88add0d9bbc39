#include "app/window/commands/command_dispatch.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/panel.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/browse_record.h"
#include "app/browse/info_card.h"
#include "app/browse/outline/outline.h"
#include "app/browse/preview_key.h"
#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_panel_layout.h"
#include "app/files/archive_actions.h"
#include "app/files/checksum_dialog.h"
#include "app/files/clipboard.h"
#include "app/files/copy_list.h"
#include "app/files/history/undo_redo.h"
#include "app/files/jobs.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/secure_delete.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/places/cloud_guard.h"
#include "app/places/network/servers.h"
#include "app/places/pins.h"
#include "app/places/tag_picker.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_types.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/command_ids.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_options.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/palette.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/panes/icon_size_change.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/panes/view_ops.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "search/walk_index.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::window::commands {
namespace {

using settings::CommandId;
using C = settings::CommandId;

// One command being run: the window, the frame it runs in and where it was asked for.
struct CommandRun {
    QuillonWindow& w;
    uikit::Window& window;
    WindowCx& cx;
    settings::CommandFrom from;
    CommandId id;
};

using CommandHandler = void (*)(CommandRun&);

const browse::VirtualView* shown_virtual_view(const QuillonWindow& w) {
    const auto found = w.browse->virtual_views.find(w.tab.id);
    return found == w.browse->virtual_views.end() ? nullptr : &found->second;
}

// A search shows: its results (or a virtual view's rows) replace the file list.
bool search_showing(const QuillonWindow& w) {
    return hosts::search_active(w);
}

// A tree search's results show: the results rule without the virtual views.
bool tree_search_showing(const QuillonWindow& w) {
    return shown_virtual_view(w) == nullptr && hosts::search_active(w);
}

// The selected row of the shown results, when it is one of them.
std::optional<std::size_t> selected_hit(const QuillonWindow& w) {
    const scan::SearchState& state = w.tab.search;
    if (!state.selected_hit || !state.hits || *state.selected_hit >= state.hits->size()) return std::nullopt;
    return state.selected_hit;
}

bool has_hits(const QuillonWindow& w) {
    return w.tab.search.hits && !w.tab.search.hits->empty();
}

void select_all(QuillonWindow& w) {
    const scan::Listing& listing = w.tab.shown_listing;
    const std::size_t count = listing.rows ? listing.rows->size() : 0;
    const std::vector<std::string> names =
        count == 0 ? std::vector<std::string>{} : paths_in_row_range(listing, 0, count - 1);
    w.tab.model.select_names(names);
    w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "status", "selected"), "{count}",
                                                  std::to_string(names.size()));
}

void focus_file_list(QuillonWindow& w, uikit::Window& window) {
    window.focus(w.focus);
}

void open_cursor_item(QuillonWindow& w, WindowCx& cx) {
    if (search_showing(w)) {
        if (const std::optional<std::size_t> hit = selected_hit(w)) hosts::open_search_hit(w, *hit, cx);
        return;
    }
    const std::optional<std::string>& name = w.tab.model.focus();
    if (!name) return;
    const FileEntry* entry = w.tab.model.find_entry(*name);
    const bool is_folder = entry && entry->kind == EntryKind::directory;
    files::open_item(app::window::hosts::files_host(w).ref(), w.tab.folder / *name,
                     is_folder ? files::IsFolder::yes : files::IsFolder::no);
}

// The text-editing commands act on the input the key target names.
void edit_text(CommandRun& run) {
    const uikit::Handle<ui::components::TextInput> input = text_input_target(run.w, run.window.focused(), run.cx);
    if (input.is_valid()) (void)ui::components::run_input_binding(run.cx.app(), input, run.id);
}

// The list's cursor one step up or down; over search results, the selected hit.
void step_vertically(CommandRun& run, bool down, bool extend) {
    QuillonWindow& w = run.w;
    if (search_showing(w)) {
        hosts::WindowSearchHost host(w);
        search::select_adjacent_hit(host, down ? search::HitStep::down : search::HitStep::up);
    } else {
        move_cursor(w, down ? CursorMove::down : CursorMove::up, extend, run.cx);
    }
    browse::preview_follow_cursor(app::window::hosts::browse_host(w).ref());
}

void step_to_end(CommandRun& run, bool last) {
    QuillonWindow& w = run.w;
    if (search_showing(w)) {
        hosts::WindowSearchHost host(w);
        search::select_edge_hit(host, last);
    } else {
        cursor_to_end(w, last, false, run.cx);
    }
}

// Left and right: the grid's cursor, else the outline's folding.
void step_sideways(CommandRun& run, bool right, bool extend) {
    QuillonWindow& w = run.w;
    if (w.view_mode == settings::ViewMode::grid && !search_showing(w)) {
        move_cursor(w, right ? CursorMove::right : CursorMove::left, extend, run.cx);
        browse::preview_follow_cursor(app::window::hosts::browse_host(w).ref());
    } else if (panes::WindowOutlineHost host(w); browse::outline::outline_arrow_key(host, right)) {
        browse::preview_follow_cursor(app::window::hosts::browse_host(w).ref());
    }
}

void step_icon_size(CommandRun& run, bool larger) {
    QuillonWindow& w = run.w;
    window::panes::step_icon_size(w, w.view_mode, settings::next_icon_size(w.settings.icon_size, w.view_mode, larger),
                                  run.cx);
}

void transfer_to_pane(CommandRun& run, std::uint8_t pane, files::TransferOp op) {
    files::transfer_to_other_pane(app::window::hosts::files_host(run.w).ref(), pane, op);
}

void copy_path_text(CommandRun& run, files::PathTextKind kind) {
    files::copy_name_or_path(run.w, run.w.catalog, panes::selected_paths(run.w), kind, run.cx.app());
}

struct HandlerRow {
    CommandId id;
    CommandHandler run;  // null for another key row of a command, which runs that command's
};

// Each command's handler, in the command table's order.
constexpr HandlerRow kHandlers[] = {
    {C::go_back, [](CommandRun& r) { scan::go_back(r.w); }},
    {C::go_forward, [](CommandRun& r) { scan::go_forward(r.w); }},
    {C::go_back_key, nullptr},
    {C::open_selected, [](CommandRun& r) { open_cursor_item(r.w, r.cx); }},
    {C::reveal_selected,
     [](CommandRun& r) {
         QuillonWindow& w = r.w;
         if (!search_showing(w)) return;
         if (const std::optional<std::size_t> hit = selected_hit(w)) {
             focus_file_list(w, r.window);
             hosts::WindowSearchHost host(w);
             search::open_result_at(host, *hit);
         }
     }},
    {C::go_to_path, [](CommandRun& r) { open_palette(r.w, PalettePrefill::current_folder, r.window, r.cx); }},
    {C::connect,
     [](CommandRun& r) {
         hosts::WindowServerHost host(r.w, r.cx);
         places::network::open_connect_prompt(host);
     }},
    {C::palette, [](CommandRun& r) { open_palette(r.w, PalettePrefill::none, r.window, r.cx); }},
    {C::search,
     [](CommandRun& r) {
         QuillonWindow& w = r.w;
         // On the settings page the first press goes to the page's own filter field.
         if (w.settings_open && w.settings_page->search.is_valid() &&
             !r.cx.app().read(w.settings_page->search).focus_handle.is_focused(r.window)) {
             ui::components::focus_search_input(r.window, w.settings_page->search);
             return;
         }
         w.search_field->active = true;
         if (w.search_field->input.is_valid()) ui::components::focus_search_input(r.window, w.search_field->input);
         hosts::WindowSearchHost host(w);
         search::run_tree_search(host);
     }},
    {C::settings, [](CommandRun& r) { window::toggle_settings(r.w, r.window, r.cx); }},
    {C::shortcut_map, [](CommandRun& r) { keys::toggle_shortcut_map(r.w, r.window, r.cx); }},
    {C::new_folder, [](CommandRun& r) { files::new_folder_command(hosts::files_host(r.w).ref(), r.window); }},
    {C::new_file, [](CommandRun& r) { files::new_file_command(hosts::files_host(r.w).ref(), r.window); }},
    {C::copy_items,
     [](CommandRun& r) {
         files::copy_to_clipboard(r.w, r.w.browse->row_data.clipboard, r.w.catalog, false, r.cx.app());
     }},
    {C::cut_items,
     [](CommandRun& r) { files::copy_to_clipboard(r.w, r.w.browse->row_data.clipboard, r.w.catalog, true, r.cx.app()); }},
    {C::paste_items, [](CommandRun& r) { files::paste_items(app::window::hosts::files_host(r.w).ref(), false); }},
    {C::move_items_here, [](CommandRun& r) { files::paste_items(app::window::hosts::files_host(r.w).ref(), true); }},
    {C::copy_pathname, [](CommandRun& r) { copy_path_text(r, files::PathTextKind::path); }},
    {C::cancel_cut, [](CommandRun& r) { files::cancel_cut(r.w, r.w.browse->row_data.clipboard, r.w.catalog); }},
    {C::add_to_copy_list, [](CommandRun& r) { files::add_to_copy_list(app::window::hosts::files_host(r.w).ref(), panes::selected_paths(r.w)); }},
    {C::toggle_copy_list, [](CommandRun& r) { files::toggle_copy_list(app::window::hosts::files_host(r.w).ref()); }},
    {C::duplicate, [](CommandRun& r) { files::duplicate_selection(app::window::hosts::files_host(r.w).ref()); }},
    {C::move_to_new_folder, [](CommandRun& r) { files::move_to_new_folder_command(hosts::files_host(r.w).ref(), r.window); }},
    {C::undo, [](CommandRun& r) { files::history::undo_last(app::window::hosts::files_host(r.w).ref()); }},
    {C::redo, [](CommandRun& r) { files::history::redo_last(app::window::hosts::files_host(r.w).ref()); }},
    {C::select_all, [](CommandRun& r) { select_all(r.w); }},
    {C::delete_selection, [](CommandRun& r) { files::trash_selection(app::window::hosts::files_host(r.w).ref()); }},
    {C::delete_key, nullptr},
    {C::delete_immediately, [](CommandRun& r) { dialogs::ask_delete_immediately(r.w); }},
    {C::secure_delete, [](CommandRun& r) { files::secure_delete_selection(app::window::hosts::files_host(r.w).ref()); }},
    {C::empty_trash, [](CommandRun& r) { files::empty_trash(app::window::hosts::files_host(r.w).ref()); }},
    {C::rename, [](CommandRun& r) { files::rename_selection(hosts::files_host(r.w).ref(), r.window); }},
    {C::enter_key,
     [](CommandRun& r) {
         const QuillonWindow& w = r.w;
         const bool open = shown_virtual_view(w) != nullptr || tree_search_showing(w) ||
                           w.settings.enter_key == settings::EnterKeyAction::open;
         dispatch_command(r.w, open ? C::open_selected : C::rename, r.from, r.window, r.cx);
     }},
    {C::preview, [](CommandRun& r) { browse::toggle_preview(app::window::hosts::browse_host(r.w).ref()); }},
    {C::tag_selection, [](CommandRun& r) { places::open_tag_picker(app::window::hosts::places_host(r.w, r.cx).ref(), std::nullopt, r.window); }},
    {C::move_down, [](CommandRun& r) { step_vertically(r, true, false); }},
    {C::move_up, [](CommandRun& r) { step_vertically(r, false, false); }},
    {C::extend_down, [](CommandRun& r) { step_vertically(r, true, true); }},
    {C::extend_up, [](CommandRun& r) { step_vertically(r, false, true); }},
    {C::move_first, [](CommandRun& r) { step_to_end(r, false); }},
    {C::move_last, [](CommandRun& r) { step_to_end(r, true); }},
    {C::move_left, [](CommandRun& r) { step_sideways(r, false, false); }},
    {C::move_right, [](CommandRun& r) { step_sideways(r, true, false); }},
    {C::extend_left, [](CommandRun& r) { step_sideways(r, false, true); }},
    {C::extend_right, [](CommandRun& r) { step_sideways(r, true, true); }},
    {C::view_compact, [](CommandRun& r) { panes::set_view_mode(r.w, settings::ViewMode::compact); }},
    {C::view_details, [](CommandRun& r) { panes::set_view_mode(r.w, settings::ViewMode::details); }},
    {C::view_preview, [](CommandRun& r) { panes::set_view_mode(r.w, settings::ViewMode::preview); }},
    {C::view_grid, [](CommandRun& r) { panes::set_view_mode(r.w, settings::ViewMode::grid); }},
    {C::icon_larger, [](CommandRun& r) { step_icon_size(r, true); }},
    {C::icon_smaller, [](CommandRun& r) { step_icon_size(r, false); }},
    {C::cycle_group,
     [](CommandRun& r) {
         panes::cycle_group_mode(r.w, settings::next_group_mode(r.w.TabHost::view_options.group_mode), r.cx);
     }},
    {C::cycle_sort, [](CommandRun& r) { panes::cycle_sort_key(r.w, r.cx); }},
    {C::toggle_hidden,
     [](CommandRun& r) {
         const bool hidden = r.w.hidden == settings::HiddenMode::hide;
         window::set_hidden_mode(r.w, hidden ? settings::HiddenMode::show : settings::HiddenMode::hide, r.cx);
     }},
    {C::toggle_theme, [](CommandRun& r) { window::toggle_theme(r.w, r.cx); }},
    {C::open_terminal,
     [](CommandRun& r) {
         QuillonWindow& w = r.w;
         const std::uint8_t terminal = panes::preferred_terminal(w);
         std::optional<quillon_linux::TerminalApp> app;
         if (terminal != panes::kAutomaticTerminal) app = static_cast<quillon_linux::TerminalApp>(terminal);
         open_external(w, quillon_linux::OpenTerminal{app}, panes::single_selected_folder(w).value_or(w.tab.folder), r.cx);
     }},
    {C::new_tab, [](CommandRun& r) { browse::new_tab(app::window::hosts::browse_host(r.w).ref()); }},
    {C::next_tab, [](CommandRun& r) { browse::cycle_tab(app::window::hosts::browse_host(r.w).ref(), browse::TabCycle::next); }},
    {C::previous_tab, [](CommandRun& r) { browse::cycle_tab(app::window::hosts::browse_host(r.w).ref(), browse::TabCycle::previous); }},
    {C::move_tab_left, [](CommandRun& r) { browse::move_tab(app::window::hosts::browse_host(r.w).ref(), r.w.tab.id, browse::TabSide::left); }},
    {C::move_tab_right, [](CommandRun& r) { browse::move_tab(app::window::hosts::browse_host(r.w).ref(), r.w.tab.id, browse::TabSide::right); }},
    {C::pin_toggle, [](CommandRun& r) { places::toggle_pin_selection(app::window::hosts::places_host(r.w, r.cx).ref()); }},
    {C::stop_all_jobs, [](CommandRun& r) { files::stop_all_jobs(r.w); }},
    {C::copy_list_copy_here, [](CommandRun& r) { files::paste_copy_list(app::window::hosts::files_host(r.w).ref(), false); }},
    {C::copy_list_move_here, [](CommandRun& r) { files::paste_copy_list(app::window::hosts::files_host(r.w).ref(), true); }},
    {C::open_pin_1, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 1); }},
    {C::open_pin_2, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 2); }},
    {C::open_pin_3, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 3); }},
    {C::open_pin_4, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 4); }},
    {C::open_pin_5, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 5); }},
    {C::open_pin_6, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 6); }},
    {C::open_pin_7, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 7); }},
    {C::open_pin_8, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 8); }},
    {C::open_pin_9, [](CommandRun& r) { places::open_pin_number(app::window::hosts::places_host(r.w, r.cx).ref(), 9); }},
    {C::tab_1, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 1); }},
    {C::tab_2, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 2); }},
    {C::tab_3, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 3); }},
    {C::tab_4, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 4); }},
    {C::tab_5, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 5); }},
    {C::tab_6, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 6); }},
    {C::tab_7, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 7); }},
    {C::tab_8, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 8); }},
    {C::last_tab, [](CommandRun& r) { browse::go_to_tab(app::window::hosts::browse_host(r.w).ref(), 9); }},
    {C::toggle_split, [](CommandRun& r) { browse::toggle_split(app::window::hosts::browse_host(r.w).ref()); }},
    {C::switch_pane, [](CommandRun& r) { browse::switch_pane(app::window::hosts::browse_host(r.w).ref()); }},
    {C::copy_to_other_pane, [](CommandRun& r) { files::transfer_across(app::window::hosts::files_host(r.w).ref(), files::TransferOp::copy); }},
    {C::move_to_other_pane, [](CommandRun& r) { files::transfer_across(app::window::hosts::files_host(r.w).ref(), files::TransferOp::move); }},
    {C::open_editor,
     [](CommandRun& r) {
         QuillonWindow& w = r.w;
         if (const std::optional<quillon_linux::CodeEditor> editor = panes::editor_choice(w))
             open_external(w, quillon_linux::OpenEditor{*editor}, panes::single_selected_folder(w).value_or(w.tab.folder),
                           r.cx);
     }},
    {C::copy_name, [](CommandRun& r) { copy_path_text(r, files::PathTextKind::name); }},
    {C::reveal_in_finder,
     [](CommandRun& r) {
         const std::vector<std::filesystem::path> paths = panes::selected_paths(r.w);
         if (!paths.empty()) open_external(r.w, quillon_linux::OpenReveal{}, paths.front(), r.cx);
     }},
    {C::get_info, [](CommandRun& r) { browse::show_info_card(app::window::hosts::browse_host(r.w).ref()); }},
    {C::manage_workspaces, [](CommandRun& r) { places::open_workspace_manager(app::window::hosts::places_host(r.w, r.cx).ref(), std::nullopt, r.window); }},
    {C::compress,
     [](CommandRun& r) {
         if (!r.w.tab.model.selection().empty()) files::compress_to_zip(app::window::hosts::files_host(r.w).ref(), panes::selected_paths(r.w));
     }},
    {C::checksum,
     [](CommandRun& r) {
         // Checksums read whole files: items only in the cloud are asked about first.
         places::guard_cloud_items(
             app::window::hosts::places_host(r.w, r.cx).ref(), panes::selected_paths(r.w),
             [](places::PlacesHost& host, std::vector<std::filesystem::path> items) {
                 QuillonWindow& win = app::window::hosts::window_host(host).window();
                 files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items);
             });
     }},
    {C::toggle_terminal, [](CommandRun& r) { window::panes::start_terminal(r.w, r.window, r.cx); }},
    {C::toggle_ai, [](CommandRun& r) { ai::toggle_ai_panel(hosts::ai_host(r.w, r.cx).ref(), r.window); }},
    {C::open_ai_window,
     [](CommandRun& r) {
         if (ai::assistant_state(*r.w.assistant) == ai::kAssistantOn) ai::window::open_ai_window(r.cx.app());
     }},
    {C::show_tour,
     [](CommandRun& r) {
         if (r.w.tour->guide) r.w.tour->guide->start(false);
     }},
    {C::open_folder_in_new_tab,
     [](CommandRun& r) {
         for (const std::filesystem::path& folder : panes::selected_folders(r.w)) browse::open_in_new_tab(app::window::hosts::browse_host(r.w).ref(), folder);
     }},
    {C::open_in_other_pane,
     [](CommandRun& r) {
         if (const std::optional<std::filesystem::path> folder = panes::single_selected_folder(r.w))
             browse::open_in_other_pane(app::window::hosts::browse_host(r.w).ref(), *folder);
     }},
    {C::show_open_with, [](CommandRun& r) { window::secondary::show_open_with(r.w, r.cx); }},
    {C::close_other_tabs, [](CommandRun& r) { browse::close_other_tabs(app::window::hosts::browse_host(r.w).ref(), r.w.tab.id); }},
    {C::swap_panes, [](CommandRun& r) { browse::swap_panes(app::window::hosts::browse_host(r.w).ref()); }},
    {C::move_tab_to_other_pane, [](CommandRun& r) { browse::move_tab_to_other_pane(app::window::hosts::browse_host(r.w).ref(), r.w.tab.id); }},
    {C::search_select_all, edit_text},
    {C::search_copy, edit_text},
    {C::search_cut, edit_text},
    {C::search_paste, edit_text},
    {C::search_delete_to_start, edit_text},
    {C::search_cancel,
     [](CommandRun& r) {
         hosts::WindowSearchHost host(r.w);
         search::cancel_search_command(host, r.window);
     }},
    {C::search_commit,
     [](CommandRun& r) {
         QuillonWindow& w = r.w;
         if (search_showing(w)) {
             // Without hits the keyboard stays in the field, over the search's notice.
             std::optional<std::size_t> hit = selected_hit(w);
             if (!hit && has_hits(w)) hit = 0;
             if (!hit) return;
             focus_file_list(w, r.window);
             hosts::open_search_hit(w, *hit, r.cx);
         } else {
             w.search_field->active = false;
             focus_file_list(w, r.window);
         }
     }},
    {C::search_up,
     [](CommandRun& r) {
         hosts::WindowSearchHost host(r.w);
         if (!search::step_search_command(host, search::HitStep::up)) move_cursor(r.w, CursorMove::up, false, r.cx);
     }},
    {C::search_down,
     [](CommandRun& r) {
         hosts::WindowSearchHost host(r.w);
         if (!search::step_search_command(host, search::HitStep::down))
             move_cursor(r.w, CursorMove::down, false, r.cx);
     }},
    {C::search_backspace, edit_text},
    {C::search_delete, edit_text},
    {C::search_left, edit_text},
    {C::search_right, edit_text},
    {C::search_select_left, edit_text},
    {C::search_select_right, edit_text},
    {C::search_word_left, edit_text},
    {C::search_word_right, edit_text},
    {C::search_select_word_left, edit_text},
    {C::search_select_word_right, edit_text},
    {C::search_home, edit_text},
    {C::search_end, edit_text},
    {C::search_select_home, edit_text},
    {C::search_select_end, edit_text},
    {C::copy_to_left_pane, [](CommandRun& r) { transfer_to_pane(r, 0, files::TransferOp::copy); }},
    {C::copy_to_right_pane, [](CommandRun& r) { transfer_to_pane(r, 1, files::TransferOp::copy); }},
    {C::move_to_left_pane, [](CommandRun& r) { transfer_to_pane(r, 0, files::TransferOp::move); }},
    {C::move_to_right_pane, [](CommandRun& r) { transfer_to_pane(r, 1, files::TransferOp::move); }},
};

consteval bool handlers_match_the_table() {
    if (std::size(kHandlers) != settings::kCommandCount) return false;
    for (std::size_t i = 0; i < std::size(kHandlers); ++i)
        if (static_cast<std::size_t>(kHandlers[i].id) != i) return false;
    return true;
}
static_assert(handlers_match_the_table(), "one handler row per command, in the order of CommandId");

// The terminal that holds the keyboard, or none.
std::shared_ptr<terminal::TerminalSession> focused_terminal(const QuillonWindow& w, const uikit::Window& window,
                                                            uikit::App& app) {
    return desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), app);
}

bool copy_terminal_selection(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    const std::shared_ptr<terminal::TerminalSession> session = focused_terminal(w, window, app);
    if (!session) return false;
    if (auto text = terminal::selection_text(*session)) uikit::clipboard(app).write_text(*text);
    return true;
}

bool paste_into_terminal(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    const std::shared_ptr<terminal::TerminalSession> session = focused_terminal(w, window, app);
    if (!session) return false;
    if (auto text = uikit::clipboard(app).read_text()) (void)terminal::paste_text(*session, *text);
    return true;
}

void remove_from_shown_workspace(QuillonWindow& w, WindowCx& cx) {
    const browse::VirtualView* view = shown_virtual_view(w);
    if (!view) return;
    if (const std::optional<std::size_t> hit = selected_hit(w))
        places::remove_from_workspace(app::window::hosts::places_host(w, cx).ref(), view->workspace_id,
                                      {(*w.tab.search.hits)[*hit].path});
}

// The window's state as the guard reads it.
settings::CommandState command_state(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    const browse::VirtualView* view = shown_virtual_view(w);
    settings::CommandState state;
    state.loading = w.tab.load_started.has_value();
    state.results = search_showing(w);
    state.settings_page = w.settings_open;
    state.workspace_view = view && view->kind == browse::VirtualView::Kind::workspace;
    state.terminal_focused = focused_terminal(w, window, app) != nullptr;
    state.text_target = focus_target(w).has_value();
    return state;
}

}  // namespace

bool dispatch_command(QuillonWindow& w, CommandId command, settings::CommandFrom from, uikit::Window& window,
                      WindowCx& cx) {
    const settings::CommandRow& row = settings::command_row(settings::command_row(command).runs());
    CommandId runs = row.id;
    switch (settings::command_verdict(row, from, command_state(w, window, cx.app()))) {
        case settings::CommandVerdict::dropped:
            return false;
        case settings::CommandVerdict::runs:
            break;
        case settings::CommandVerdict::runs_text_form:
            runs = *row.text_form;
            break;
        case settings::CommandVerdict::copies_terminal:
            return copy_terminal_selection(w, window, cx.app());
        case settings::CommandVerdict::pastes_terminal:
            return paste_into_terminal(w, window, cx.app());
        case settings::CommandVerdict::removes_from_workspace:
            remove_from_shown_workspace(w, cx);
            return true;
    }
    CommandRun run{w, window, cx, from, runs};
    kHandlers[static_cast<std::size_t>(runs)].run(run);
    w.redraw();
    cx.notify();
    return true;
}

}  // namespace quillon::app::window::commands
