/*
 * Turns menu picks, bound keys and raw key events into changes to one window. bind_keys fills the
 * keymap and the menus with actions that carry a command number, and run_action carries a number
 * out: it deals with removal from a workspace, drops what the window's state forbids, sends text
 * edits to an input and switches on the rest. Cursor moves are worked out by cursor_destination
 * from the listing and layout alone, then applied by set_cursor_row. The masks, the text ranges
 * and the switch share the same numbers, so a renumbered command must change in all of them.
 */
#include "app/window/action_dispatch.h"
#include "app/places/cloud_guard.h"
#include "app/window/dialog_actions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "app/ai/assistant_record.h"
#include "app/ai/panel.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/browse/grid_lines.h"
#include "app/browse/info_card.h"
#include "app/browse/list_glue.h"
#include "app/browse/outline/outline.h"
#include "app/browse/preview_key.h"
#include "app/browse/tabs.h"
#include "app/files/archive_actions.h"
#include "app/files/batch_rename_job.h"
#include "app/files/checksum_dialog.h"
#include "app/files/clipboard.h"
#include "app/files/copy_list.h"
#include "app/files/jobs.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/secure_delete.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/files/undo_redo.h"
#include "app/places/network/servers.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/tag_picker.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_types.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/shortcuts.h"
#include "app/settings/tour_record.h"
#include "app/settings/view_options.h"
#include "app/ui/components/text_input.h"
#include "app/window/actions.h"
#include "app/window/commands.h"
#include "app/window/dialog_focus.h"
#include "app/window/icon_size_change.h"
#include "app/window/open_with_window.h"
#include "app/window/outline_host.h"
#include "app/window/overlay_menu.h"
#include "app/window/palette.h"
#include "app/window/search_host.h"
#include "app/window/server_host.h"
#include "app/window/settings_page.h"
#include "app/window/shortcut_map_state.h"
#include "app/window/state.h"
#include "app/window/terminal_panel.h"
#include "app/window/view_ops.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "core/utf8.h"
#include "search/walk_index.h"
#include "uikit/app.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/input/keymap.h"
#include "uikit/input/menu.h"

namespace quillon::app::window {

namespace {

constexpr std::string_view kCommands = "quillon::commands";

// Converts one entry and, for a submenu, its entries by recursion to any depth. The Action case
// leaves the switch and is built by the return at the end, which also serves a kind that matches
// no case.
uikit::MenuItem framework_item(const settings::MenuItem& item) {
    switch (item.kind) {
        case settings::MenuItemKind::Separator:
            return uikit::MenuItem::separator();
        case settings::MenuItemKind::Submenu: {
            // A system submenu is handed over by its label alone; items listed under it aren't
            // passed on.
            if (item.system) return uikit::MenuItem::system(item.label);
            std::vector<uikit::MenuItem> items;
            for (const settings::MenuItem& inner : item.items) items.push_back(framework_item(inner));
            return uikit::MenuItem::submenu(item.label, std::move(items));
        }
        case settings::MenuItemKind::Action:
            break;
    }
    return uikit::MenuItem::run(item.label, app_action(item.action, item.command));
}

}  // namespace

// Only RunCommand uses the command argument; the other actions carry no data, so whatever is
// passed with them is ignored.
uikit::AnyAction app_action(settings::AppAction action, settings::BindingCommand command) {
    switch (action) {
        case settings::AppAction::RunCommand:
            return RunCommand{command};
        case settings::AppAction::About:
            return About{};
        case settings::AppAction::CheckForUpdates:
            return CheckForUpdates{};
        case settings::AppAction::Hide:
            return Hide{};
        case settings::AppAction::HideOthers:
            return HideOthers{};
        case settings::AppAction::ShowAll:
            return ShowAll{};
        case settings::AppAction::Quit:
            return Quit{};
        case settings::AppAction::CloseWindow:
            return CloseWindow{};
        case settings::AppAction::Minimize:
            return Minimize{};
        case settings::AppAction::Zoom:
            return Zoom{};
        case settings::AppAction::OpenWebsite:
            return OpenWebsite{};
    }
    // Reached only when the value matches none of the cases, and then the command is run as an
    // ordinary one.
    return RunCommand{command};
}

// ---- The dispatcher.

namespace {

// Commands dropped while a newly opened folder is still loading.
constexpr std::array<std::uint8_t, 30> kMaskA = {9,  10, 11, 12, 14, 15, 16, 17, 18, 21, 22, 23, 28, 30, 31,
                                                 32, 34, 35, 46, 48, 50, 53, 54, 55, 57, 58, 59, 60, 69, 70};
// Commands dropped while a search or a virtual view shows, or the settings page is open.
constexpr std::array<std::uint8_t, 18> kMaskB = {14, 15, 16, 17, 18, 21, 22, 23, 28,
                                                 46, 48, 50, 57, 60, 69, 70, 71, 72};
// Commands dropped as well while the settings page is open.
constexpr std::array<std::uint8_t, 9> kMaskC = {9, 10, 11, 12, 30, 31, 32, 34, 35};

// A plain search through at most thirty numbers, so the masks don't have to stay sorted.
bool in_mask(std::span<const std::uint8_t> mask, std::uint8_t command) {
    return std::ranges::find(mask, command) != mask.end();
}

bool folder_loading(const QuillonWindow& w) {
    return w.tab.load_started.has_value();
}

// The result points into the window's own table of virtual views, so don't keep it across a call
// that may change or close the view.
const browse::VirtualView* shown_virtual_view(const QuillonWindow& w) {
    const auto found = w.browse->virtual_views.find(w.tab.id);
    return found == w.browse->virtual_views.end() ? nullptr : &found->second;
}

// A search shows: its results (or a virtual view's rows) replace the file list.
bool search_showing(const QuillonWindow& w) {
    return search::search_active(w);
}

// A tree search's results show: the results rule without the virtual views.
bool tree_search_showing(const QuillonWindow& w) {
    return shown_virtual_view(w) == nullptr && search::search_active(w);
}

// The selected row of the shown results, when it is one of them.
std::optional<std::size_t> selected_hit(const QuillonWindow& w) {
    // The stored index can outlive the results it was made for. With index 7 and a new list of 5
    // hits this gives none, which lets callers use the result as an index without a check of their
    // own.
    const scan::SearchState& state = w.tab.search;
    if (!state.selected_hit || !state.hits || *state.selected_hit >= state.hits->size()) return std::nullopt;
    return state.selected_hit;
}

bool has_hits(const QuillonWindow& w) {
    return w.tab.search.hits && !w.tab.search.hits->empty();
}

// Why a command is dropped in the window's present state; none when it runs.
bool dropped(const QuillonWindow& w, std::uint8_t command) {
    // The masks add up. Command 14 is in the first two, so loading, a search or the settings page
    // each drop it. Command 34 is in the first and third: it runs on search results but not while
    // a folder loads or the settings page is open. Command 19 is in none and gets through in every
    // state.
    if (folder_loading(w) && in_mask(kMaskA, command)) return true;
    if ((search_showing(w) || w.settings_open) && in_mask(kMaskB, command)) return true;
    return w.settings_open && in_mask(kMaskC, command);
}

// The cursor item's display row, when it is listed.
std::optional<std::size_t> cursor_row(const QuillonWindow& w) {
    // The model remembers the cursor as a name and not as a row, so it survives sorting and
    // regrouping. The row is looked up afresh on each call and is none when the name isn't listed.
    const std::optional<std::string>& focus = w.tab.model.focus();
    if (!focus) return std::nullopt;
    return scan::find_row_by_name(w.tab.shown_listing, *focus);
}

void select_all(QuillonWindow& w) {
    const scan::Listing& listing = w.tab.shown_listing;
    // The count is tested before one is taken from it, because an unsigned 0 - 1 would wrap to a
    // huge row number. Headings are rows too but yield no names: 12 rows with 2 headings select 10
    // items, and 10 is the number in the status message.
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

// The text-editing commands of the search field's scope, on the input they act on.
bool is_text_command(std::uint8_t command) {
    // The numbers 77 to 80 between the two ranges also belong to the search field, but they act on
    // the search and not on the text, so the switch in run_action handles them.
    return (command >= 73 && command <= 76) || (command >= 81 && command <= 90);
}

// With results showing, only a selected row opens and the file list's cursor is left alone.
// Otherwise the cursor's name is joined to the tab's folder; a name the model has no entry for is
// opened as a file.
void open_cursor_item(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    if (search_showing(w)) {
        if (const std::optional<std::size_t> hit = selected_hit(w)) open_search_hit(w, *hit, cx);
        return;
    }
    const std::optional<std::string>& name = w.tab.model.focus();
    if (!name) return;
    const FileEntry* entry = w.tab.model.find_entry(*name);
    const bool is_folder = entry && entry->kind == EntryKind::directory;
    files::open_item(w, w.tab.folder / *name, is_folder ? files::IsFolder::yes : files::IsFolder::no, cx);
}

}  // namespace

// The meaning of param depends on the command; for the ones with a direction, 1 is down, right,
// next or last and any other value is the opposite. The checks before the switch run in a fixed
// order, each one relying on those before it.
void run_action(QuillonWindow& w, settings::BindingCommand code, uikit::Window& window, WindowCx& cx) {
    const std::uint8_t command = code.command;
    const std::uint8_t param = code.param;
    const bool extend = code.extend != 0;

    // A Delete in a workspace view takes the selected row out of the workspace and
    // never trashes.
    if (command == 21 && !w.settings_open) {
        // This has to come before the dropped test: command 21 is in kMaskB, so with a virtual
        // view showing it would be swallowed there. The return is taken even when nothing is
        // selected or the folder is still loading, so the command can't go on to trash_selection
        // from a workspace.
        if (const browse::VirtualView* view = shown_virtual_view(w);
            view && view->kind == browse::VirtualView::Kind::workspace) {
            if (!folder_loading(w))
                if (const std::optional<std::size_t> hit = selected_hit(w))
                    places::remove_from_workspace(w, view->workspace_id, {(*w.tab.search.hits)[*hit].path}, cx);
            return;
        }
    }
    if (dropped(w, command)) return;

    if (is_text_command(command)) {
        // The target depends on which element holds the keyboard right now, so it is worked out
        // per key press. It may come back invalid, and then the key changes no text but is still
        // used up here.
        const uikit::Handle<ui::components::TextInput> input = text_input_target(w, window.focused(), cx);
        // The code is packed again under the SearchField scope whichever input was found, so
        // renames and dialog fields share the search field's editing bindings.
        if (input.is_valid())
            (void)ui::components::run_input_binding(
                cx.app(), input,
                settings::make_binding_code(settings::BindingScope::SearchField, code.extend, param, command));
        w.redraw();
        cx.notify();
        return;
    }

    switch (command) {
        case 0:
            scan::go_back(w);
            break;
        case 1:
            scan::go_forward(w);
            break;
        case 2:
            // The range is checked before the cast, so a param above 3 leaves the view as it is.
            if (param <= 3) set_view_mode(w, static_cast<settings::ViewMode>(param));
            break;
        case 3:
            cycle_group_mode(w, settings::next_group_mode(w.TabHost::view_options.group_mode), cx);
            break;
        case 4:
            cycle_sort_key(w, cx);
            break;
        case 5:
            // A toggle between two modes: hide becomes show, and whatever isn't hide becomes hide.
            window::set_hidden_mode(
                w, w.hidden == settings::HiddenMode::hide ? settings::HiddenMode::show : settings::HiddenMode::hide,
                cx);
            break;
        case 6:
            window::toggle_theme(w, cx);
            break;
        case 7: {
            // The automatic choice is passed on as an empty optional, which leaves the pick of a
            // program to the code that opens it. The terminal starts in the selected folder if
            // exactly one is selected, else in the folder of the tab.
            const std::uint8_t terminal = preferred_terminal(w);
            std::optional<quillon_linux::TerminalApp> app;
            if (terminal != kAutomaticTerminal) app = static_cast<quillon_linux::TerminalApp>(terminal);
            open_external(w, quillon_linux::OpenTerminal{app}, single_selected_folder(w).value_or(w.tab.folder), cx);
            break;
        }
        case 8:
            if (const std::optional<quillon_linux::CodeEditor> editor = editor_choice(w))
                open_external(w, quillon_linux::OpenEditor{*editor}, single_selected_folder(w).value_or(w.tab.folder),
                              cx);
            break;
        case 9:
            files::rename_selection(w, window, cx);
            break;
        case 10: {
            // Enter becomes either open (34) or rename (9). Results and virtual views open
            // whatever the setting says; in the plain file list the setting decides.
            const bool open = shown_virtual_view(w) != nullptr || tree_search_showing(w) ||
                              w.settings.enter_key == settings::EnterKeyAction::open;
            // Going through run_action again puts the chosen number through the dropped test as
            // well. It returns instead of breaking out of the switch because the inner call has
            // already dealt with the redraw.
            run_action(w, {static_cast<std::uint8_t>(open ? 34 : 9), 0, 0}, window, cx);
            return;
        }
        case 11:
            files::new_folder_command(w, window, cx);
            break;
        case 12:
            files::new_file_command(w, window, cx);
            break;
        case 13:
            window::toggle_settings(w, window, cx);
            break;
        case 14:
        case 15:
            files::copy_to_clipboard(w, w.browse->row_data.clipboard, w.catalog, command == 15, cx.app());
            break;
        case 16:
        case 48:
            files::paste_items(w, command == 48, cx);
            break;
        case 17:
            files::duplicate_selection(w);
            break;
        case 18:
            files::move_to_new_folder_command(w, window, cx);
            break;
        case 19:
            files::undo_last(w);
            break;
        case 20:
            files::redo_last(w);
            break;
        case 21:
            files::trash_selection(w);
            break;
        case 22:
            ask_delete_immediately(w);
            break;
        case 23:
            files::secure_delete_selection(w);
            break;
        case 24:
            files::empty_trash(w, cx);
            break;
        case 25: {
            WindowServerHost host(w, cx);
            places::network::open_connect_prompt(host);
            break;
        }
        case 26:
            open_palette(w, PalettePrefill::none, window, cx);
            break;
        case 27:
            open_palette(w, PalettePrefill::current_folder, window, cx);
            break;
        case 28:
            select_all(w);
            break;
        case 29:
            // On the settings page the first press goes to the page's own filter field.
            if (w.settings_open && w.settings_page->search.is_valid() &&
                !cx.app().read(w.settings_page->search).focus_handle.is_focused(window)) {
                ui::components::focus_search_input(window, w.settings_page->search);
                break;
            }
            // On the settings page this is reached by the second press, when the filter field
            // already has the focus. From here on active makes the search field the window's focus
            // target unless a rename or a dialog comes first.
            w.search_field->active = true;
            if (w.search_field->input.is_valid()) ui::components::focus_search_input(window, w.search_field->input);
            {
                WindowSearchHost host(w);
                search::run_tree_search(host);
            }
            break;
        case 30:
            // Results have a single selected row, so extend has no effect there; in the file list
            // it stretches the selection. An open preview follows in both cases.
            if (search_showing(w)) {
                WindowSearchHost host(w);
                search::select_adjacent_hit(host, param == 1 ? search::HitStep::down : search::HitStep::up);
            } else {
                move_cursor(w, param == 1 ? CursorMove::down : CursorMove::up, extend, cx);
            }
            browse::preview_follow_cursor(w);
            break;
        case 31:
            if (search_showing(w)) {
                WindowSearchHost host(w);
                search::select_edge_hit(host, param == 1);
            } else {
                cursor_to_end(w, param == 1, extend, cx);
            }
            break;
        case 32:
            // Left and right move between cards only in the plain grid. In other layouts, and
            // while results show, they go to the outline, and the preview follows only if the
            // outline used the key.
            if (w.view_mode == settings::ViewMode::grid && !search_showing(w)) {
                move_cursor(w, param == 1 ? CursorMove::right : CursorMove::left, extend, cx);
                browse::preview_follow_cursor(w);
            } else if (WindowOutlineHost host(w); browse::outline::outline_arrow_key(host, param == 1)) {
                browse::preview_follow_cursor(w);
            }
            break;
        case 33:
            window::step_icon_size(w, w.view_mode,
                                   settings::next_icon_size(w.settings.icon_size, w.view_mode, param == 1), cx);
            break;
        case 34:
            open_cursor_item(w, cx);
            break;
        case 35:
            browse::toggle_preview(w);
            break;
        case 36:
            browse::new_tab(w);
            break;
        case 37:
            browse::cycle_tab(w, param == 1 ? browse::TabCycle::next : browse::TabCycle::previous);
            break;
        case 38:
            browse::move_tab(w, w.tab.id, param == 1 ? browse::TabSide::right : browse::TabSide::left);
            break;
        case 39:
            // Numbers outside 1 to 9 are ignored here, before they reach the tab code.
            if (param >= 1 && param <= 9) browse::go_to_tab(w, param);
            break;
        case 40:
            places::toggle_pin_selection(w, cx);
            break;
        case 41:
            files::stop_all_jobs(w);
            break;
        case 42:
            files::paste_copy_list(w, param == 1);
            break;
        case 43:
            places::open_pin_number(w, param, cx);
            break;
        case 44:
            browse::toggle_split(w);
            break;
        case 45:
            browse::switch_pane(w);
            break;
        case 46:
            files::add_to_copy_list(w, selected_paths(w), cx);
            break;
        case 47:
            files::toggle_copy_list(w, cx);
            break;
        case 49:
            files::cancel_cut(w, w.browse->row_data.clipboard, w.catalog);
            break;
        case 50:
            places::open_tag_picker(w, std::nullopt, window, cx);
            break;
        case 51:
            toggle_shortcut_map(w, window, cx);
            break;
        case 52:
        case 53:
            files::copy_name_or_path(w, w.catalog, selected_paths(w),
                                     command == 52 ? files::PathTextKind::path : files::PathTextKind::name, cx.app());
            break;
        case 54: {
            const std::vector<std::filesystem::path> paths = selected_paths(w);
            // With several items selected only the first one is shown in the file manager.
            if (!paths.empty()) open_external(w, quillon_linux::OpenReveal{}, paths.front(), cx);
            break;
        }
        case 55:
            browse::show_info_card(w);
            break;
        case 56:
            places::open_workspace_manager(w, std::nullopt, window, cx);
            break;
        case 57:
            if (!w.tab.model.selection().empty()) files::compress_to_zip(w, selected_paths(w));
            break;
        case 58:
            for (const std::filesystem::path& folder : selected_folders(w)) browse::open_in_new_tab(w, folder);
            break;
        case 59:
            if (const std::optional<std::filesystem::path> folder = single_selected_folder(w))
                browse::open_in_other_pane(w, *folder);
            break;
        case 60:
            window::show_open_with(w, cx);
            break;
        case 61:
            // Checksums read whole files: items only in the cloud are asked about first.
            places::guard_cloud_items(w, cx, selected_paths(w),
                                      [](QuillonWindow& win, WindowCx&, std::vector<std::filesystem::path> items) {
                                          // The callback captures nothing and works on the window
                                          // it is given, since it may run after this call has
                                          // returned, once the question is answered.
                                          files::open_checksum_dialog(win, items);
                                      });
            break;
        case 62:
            window::start_terminal(w, window, cx);
            break;
        case 63:
            ai::toggle_ai_panel(w, window, cx);
            break;
        case 64:
            if (ai::assistant_state(w) == ai::kAssistantOn) ai::window::open_ai_window(cx.app());
            break;
        case 65:
            if (w.tour->guide) w.tour->guide->start(false);
            break;
        case 66:
            browse::close_other_tabs(w, w.tab.id);
            break;
        case 67:
            browse::move_tab_to_other_pane(w, w.tab.id);
            break;
        case 68:
            browse::swap_panes(w);
            break;
        case 69:
        case 70:
            files::transfer_across(w, command == 70 ? files::TransferOp::move : files::TransferOp::copy);
            break;
        case 71:
        case 72:
            files::transfer_to_other_pane(w, param, command == 72 ? files::TransferOp::move : files::TransferOp::copy);
            break;
        case 77: {
            WindowSearchHost host(w);
            search::cancel_search_command(host, window);
            break;
        }
        case 78:
            if (search_showing(w)) {
                // The focus moves to the file list first, so keys pressed afterwards act on the
                // list and not on the search text. With no selected row the first result opens,
                // and with no results nothing does.
                focus_file_list(w, window);
                if (const std::optional<std::size_t> hit = selected_hit(w))
                    open_search_hit(w, *hit, cx);
                else if (has_hits(w))
                    open_search_hit(w, 0, cx);
            } else {
                // With no search to act on, the key leaves the field. Clearing active matters as
                // much as moving the focus, because focus_target would otherwise name the field
                // again.
                w.search_field->active = false;
                focus_file_list(w, window);
            }
            break;
        case 79: {
            WindowSearchHost host(w);
            // When the search has no use for the step, the arrow moves the file list's cursor
            // while the search field keeps the keyboard. Extend is fixed to false, so the
            // selection becomes that one item.
            if (!search::step_search_command(host, param == 1 ? search::HitStep::down : search::HitStep::up))
                move_cursor(w, param == 1 ? CursorMove::down : CursorMove::up, false, cx);
            break;
        }
        case 80:
            if (search_showing(w))
                if (const std::optional<std::size_t> hit = selected_hit(w)) {
                    focus_file_list(w, window);
                    WindowSearchHost host(w);
                    search::open_result_at(host, *hit);
                }
            break;
        default:
            break;
    }
    // Every case that ends in break comes here, also when its command found nothing to do, so a
    // command doesn't have to report whether it changed anything.
    w.redraw();
    cx.notify();
}

// ---- Key targets.

namespace {

// Reading an input needs the app, which is reached through the window's own handle. Until that
// handle is set, or while the input hasn't been made, there is no focus to name.
std::optional<uikit::FocusHandle> input_focus(const QuillonWindow& w,
                                              const uikit::Handle<ui::components::TextInput>& input) {
    if (!input.is_valid() || !w.self.is_valid()) return std::nullopt;
    return w.self.app().read(input).focus_handle;
}

}  // namespace

// The order is the priority: an inline rename wins over a dialog, and a dialog over the search
// field. A rename or dialog that is open but has no focus handle yet doesn't block the ones after
// it.
std::optional<uikit::FocusHandle> focus_target(const QuillonWindow& w) {
    if (w.places->sidebar.workspace_rename)
        if (auto handle = input_focus(w, w.places->sidebar.workspace_rename->field)) return handle;
    if (auto handle = places::place_rename_focus(w)) return handle;
    if (w.tab.rename_field)
        if (auto handle = input_focus(w, w.tab.rename_field->input)) return handle;
    if (w.modal->holds_dialog() && w.self.is_valid())
        if (auto handle = dialog_focus_handle(*w.modal, w.self.app())) return handle;
    // This comes last because active may still be set under a rename or a dialog, and those must
    // get the keyboard first.
    if (w.search_field->active) return input_focus(w, w.search_field->input);
    return std::nullopt;
}

uikit::Handle<ui::components::TextInput> text_input_target(const QuillonWindow& w,
                                                           std::optional<uikit::FocusId> focused, WindowCx&) {
    // With nothing focused this is false for every input, so the first two steps find nothing and
    // the third one decides.
    const auto holds = [&](const uikit::Handle<ui::components::TextInput>& input) {
        const std::optional<uikit::FocusHandle> handle = input_focus(w, input);
        return focused && handle && handle->id() == *focused;
    };
    // 1. A text field of the window holds the keyboard.
    for (const uikit::Handle<ui::components::TextInput>* input : {&w.search_field->input, &w.settings_page->search})
        if (holds(*input)) return *input;
    if (w.places->sidebar.workspace_rename && holds(w.places->sidebar.workspace_rename->field))
        return w.places->sidebar.workspace_rename->field;
    if (w.tab.rename_field && holds(w.tab.rename_field->input)) return w.tab.rename_field->input;
    // 2. The focused input of the open dialog, when no inline rename is open.
    if (!w.places->sidebar.workspace_rename && !places::place_rename_focus(w) && !w.tab.rename_field &&
        w.modal->holds_dialog() && focused)
        for (const uikit::Handle<ui::components::TextInput>& input : dialog_inputs(*w.modal))
            if (holds(input)) return input;
    // 3. The input the focus target names, else the title-bar field.
    if (const std::optional<uikit::FocusHandle> target = focus_target(w)) {
        // Turns the focus handle back into the input it came from by comparing it with each
        // candidate. The rename of a place isn't among the candidates, so a target from there
        // matches nothing and the title-bar field is returned.
        if (w.places->sidebar.workspace_rename && input_focus(w, w.places->sidebar.workspace_rename->field) == target)
            return w.places->sidebar.workspace_rename->field;
        if (w.tab.rename_field && input_focus(w, w.tab.rename_field->input) == target) return w.tab.rename_field->input;
        for (const uikit::Handle<ui::components::TextInput>& input : dialog_inputs(*w.modal))
            if (input_focus(w, input) == target) return input;
    }
    // This handle can still be invalid if the field hasn't been made, so callers must test it, as
    // run_action does.
    return w.search_field->input;
}

bool type_to_filter(QuillonWindow& w, const uikit::KeyDownEvent& key, std::optional<uikit::FocusId> focused,
                    WindowCx& cx) {
    // The filter is told whether the list itself holds the focus, so it can tell typing over the
    // list from typing in a field. False means the key wasn't used and is still free for others.
    const bool list_focused = focused && *focused == w.focus.id();
    WindowSearchHost host(w);
    if (!search::quick_filter_key(host, key, list_focused)) return false;
    w.redraw();
    cx.notify();
    return true;
}

// ---- The file list's cursor.

std::vector<std::string> paths_in_row_range(const scan::Listing& listing, std::size_t a, std::size_t b) {
    // The two ends may come in either order and are clamped to the last row. With the rows
    // heading, a, b, heading, c and the ends 4 and 1, the loop runs from 1 to 4 and yields a, b,
    // c. The results are bare entry names, not full paths.
    std::vector<std::string> names;
    if (!listing.rows || !listing.entries || listing.rows->empty()) return names;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    const std::size_t last = rows.size() - 1;
    const std::size_t lo = std::min({a, b, last});
    const std::size_t hi = std::min(std::max(a, b), last);
    for (std::size_t i = lo; i <= hi; ++i) {
        // Headings are skipped, and so is a row whose index lies beyond the entries, which keeps
        // the lookup below in range.
        if (rows[i].kind != scan::DisplayRow::Kind::entry || rows[i].index >= listing.entries->size()) continue;
        names.emplace_back((*listing.entries)[rows[i].index].name);
    }
    return names;
}

std::optional<std::size_t> cursor_destination(const scan::Listing& listing, std::optional<std::size_t> cursor,
                                              CursorMove move, bool grid, std::span<const GridLayoutRow> layout) {
    // None comes back only when the listing holds no item at all. A move that has nowhere to go
    // returns the cursor's own row, which page_destination uses to notice the end.
    if (!listing.rows || listing.rows->empty()) return std::nullopt;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    const auto is_entry = [&](std::size_t i) { return rows[i].kind == scan::DisplayRow::Kind::entry; };
    // With no cursor, a stale row or a heading under it, the first item is the destination
    // whatever the direction, so the first arrow press always has a place to start.
    if (!cursor || *cursor >= rows.size() || !is_entry(*cursor)) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (is_entry(i)) return i;
        return std::nullopt;
    }
    const std::size_t at = *cursor;
    // Outside the grid left equals up and right equals down. In the grid, left and right use this
    // same walk through the rows, so moving right from the last card of a line goes on to the
    // first card of the next.
    if (!grid || move == CursorMove::left || move == CursorMove::right) {
        if (move == CursorMove::right || move == CursorMove::down) {
            for (std::size_t i = at + 1; i < rows.size(); ++i)
                if (is_entry(i)) return i;
        } else {
            // The test and the decrement are one step, so the unsigned index can't go below zero:
            // from 2 it visits 1 and 0, and from 0 it visits nothing.
            for (std::size_t i = at; i-- > 0;)
                if (is_entry(i)) return i;
        }
        return at;
    }
    // The layout row that holds the cursor: the last row starting at or before it.
    const auto holder = std::upper_bound(layout.begin(), layout.end(), at,
                                         [](std::size_t row, const GridLayoutRow& r) { return row < r.first; });
    // No layout row starts at or before the cursor, which is also the case for an empty layout, so
    // the cursor stays put.
    if (holder == layout.begin()) return at;
    const auto here = std::prev(holder);
    if (at >= here->end) return at;
    // The column is taken from the cursor on each move and not remembered. After landing on a
    // shorter line, the next move goes on from the column reached there.
    const std::size_t column = at - here->first;
    const auto land = [&](const GridLayoutRow& target) -> std::optional<std::size_t> {
        // An empty layout row is refused, which keeps end - 1 in the next line from pointing
        // before the row. With the cursor in column 3 and a target of rows 6 and 7 (end 8), the
        // result is min(9, 7), so the last card, 7.
        if (target.end <= target.first) return std::nullopt;
        return std::min(target.first + column, target.end - 1);
    };
    if (move == CursorMove::down) {
        // Lines without cards, such as headings, are passed over until one offers a place to land.
        for (auto it = std::next(here); it != layout.end(); ++it)
            if (it->cards)
                if (auto row = land(*it)) return row;
    } else {
        // The iterator steps back before it is read, because it starts on the cursor's own line
        // and the first line has none above it.
        for (auto it = here; it != layout.begin();) {
            --it;
            if (it->cards)
                if (auto row = land(*it)) return row;
        }
    }
    return at;
}

void move_cursor(QuillonWindow& w, CursorMove move, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows || listing.rows->empty()) return;
    const bool grid = w.view_mode == settings::ViewMode::grid;
    // Stays empty outside the grid, where cursor_destination doesn't look at it. In the grid it
    // must come from the same lines the view draws, or up and down would miss the card seen above
    // or below.
    std::vector<GridLayoutRow> layout;
    if (grid)
        for (const scan::GridLine& line : *browse::grid_lines(w.tab, w.settings))
            layout.push_back({line.kind != 0, line.first, browse::grid_line_end(line)});
    // The row may be the one the cursor is already on. It is still applied, so a plain arrow at
    // the end of the list reduces a larger selection to that one item.
    if (const std::optional<std::size_t> row = cursor_destination(listing, cursor_row(w), move, grid, layout))
        set_cursor_row(w, *row, extend, cx);
}

void set_cursor_row(QuillonWindow& w, std::size_t row, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows || !listing.entries || row >= listing.rows->size()) return;
    // The row must show an item; a heading or a row without an entry changes nothing, neither the
    // selection nor the scroll position.
    const scan::DisplayRow& target = (*listing.rows)[row];
    if (target.kind != scan::DisplayRow::Kind::entry || target.index >= listing.entries->size()) return;
    std::string name((*listing.entries)[target.index].name);
    if (!extend) {
        w.tab.model.select_only(std::move(name));
    } else {
        // The anchor is the fixed end of the range. With the anchor on row 3, extending to row 6
        // selects 3 to 6, and extending then to row 2 selects 2 to 3. If the anchor is no longer
        // listed, the new row takes its place and only that item is selected.
        std::optional<std::size_t> anchor_row;
        if (const std::optional<std::string>& anchor = w.tab.model.anchor())
            anchor_row = scan::find_row_by_name(listing, *anchor);
        const std::size_t from = anchor_row.value_or(row);
        const std::vector<std::string> names = paths_in_row_range(listing, from, row);
        const scan::DisplayRow& anchor_display = (*listing.rows)[from];
        std::string anchor_name((*listing.entries)[anchor_display.index].name);
        w.tab.model.select_range(std::move(anchor_name), std::move(name), names);
    }
    w.scroll_to_row(row);
    w.redraw();
    cx.notify();
}

void cursor_to_end(QuillonWindow& w, bool last, bool extend, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    if (!listing.rows) return;
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Counts from the end that was asked for: with 5 rows and last set, it looks at 4, 3, 2
        // and so on. Headings are passed over, and a list without items leaves the cursor alone.
        const std::size_t at = last ? rows.size() - 1 - i : i;
        if (rows[at].kind == scan::DisplayRow::Kind::entry) {
            found = at;
            break;
        }
    }
    if (found) set_cursor_row(w, *found, extend, cx);
}

std::optional<std::size_t> page_destination(const scan::Listing& listing, std::optional<std::size_t> cursor, bool down,
                                            std::size_t steps, bool grid, std::span<const GridLayoutRow> layout) {
    // A page is a series of single moves, so it skips headings and keeps to grid columns as the
    // arrows do. The first move is made before the loop, so steps of 10 means that one and up to
    // nine more.
    const CursorMove move = down ? CursorMove::down : CursorMove::up;
    const std::optional<std::size_t> first = cursor_destination(listing, cursor, move, grid, layout);
    if (!first) return std::nullopt;
    // Without a cursor on an item the key lands on the first item, as an arrow key does.
    const std::vector<scan::DisplayRow>& rows = *listing.rows;
    if (!cursor || *cursor >= rows.size() || rows[*cursor].kind != scan::DisplayRow::Kind::entry) return first;
    std::size_t at = *first;
    for (std::size_t step = 1; step < steps; ++step) {
        const std::optional<std::size_t> next = cursor_destination(listing, at, move, grid, layout);
        // A move that returns its own row means the end was reached, so a long page stops at the
        // last or first line instead of failing.
        if (!next || *next == at) break;
        at = *next;
    }
    return at;
}

std::size_t page_steps(const QuillonWindow& w) {
    // A view not laid out yet counts as this high.
    constexpr float kUnmeasuredHeight = 600;
    // With a height of 500 and rows 24 high, 500 / 24 is 20.8, and only the 20 whole rows count.
    // The row height is kept at 1 or more, so the division can't be by zero.
    const float height = w.tab.list_viewport.height > 0 ? w.tab.list_viewport.height : kUnmeasuredHeight;
    const float step = browse::list_row_height(w.view_mode, w.settings.icon_size.of(w.view_mode));
    const float whole = std::floor(height / std::max(step, 1.0f));
    // A view lower than a single row still gives one step, so the key always moves.
    return whole >= 1 ? static_cast<std::size_t>(whole) : 1;
}

bool page_key(QuillonWindow& w, const uikit::KeyDownEvent& key, WindowCx& cx) {
    const KeyModifiers& held = key.modifiers;
    // False leaves the key to other handlers. Shift isn't in this test because it extends the
    // selection further down.
    if (held.ctrl || held.alt || held.platform || (key.key != "pageup" && key.key != "pagedown")) return false;
    if (search_showing(w) || w.settings_open) return false;
    const scan::Listing& listing = w.tab.shown_listing;
    // An empty list still uses the key up, so it doesn't go on to act on something else.
    if (!listing.rows || listing.rows->empty()) return true;
    const bool grid = w.view_mode == settings::ViewMode::grid;
    std::vector<GridLayoutRow> layout;
    if (grid)
        for (const scan::GridLine& line : *browse::grid_lines(w.tab, w.settings))
            layout.push_back({line.kind != 0, line.first, browse::grid_line_end(line)});
    if (const std::optional<std::size_t> row =
            page_destination(listing, cursor_row(w), key.key == "pagedown", page_steps(w), grid, layout)) {
        set_cursor_row(w, *row, held.shift, cx);
        browse::preview_follow_cursor(w);
    }
    return true;
}

uikit::Point<float> keyboard_menu_point(uikit::Bounds<float> item) {
    constexpr float kInset = 24;
    // The point lies on the item's lower edge, so the menu leaves its name readable. The inset
    // never passes the middle: an item 200 wide gives 24, one 30 wide gives 15.
    return {item.origin.x + std::min(kInset, item.size.width / 2), item.origin.y + item.size.height};
}

bool context_menu_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, WindowCx& cx) {
    const KeyModifiers& held = key.modifiers;
    if (held.ctrl || held.alt || held.platform) return false;
    // The two keys are exact: the menu key counts only without Shift, and F10 only with it.
    const bool menu = key.key == "menu" && !held.shift;
    const bool shift_f10 = key.key == "f10" && held.shift;
    if (!menu && !shift_f10) return false;
    if (search_showing(w) || w.settings_open) return false;
    const uikit::Frame& frame = window.frame();
    // With two panes each draws its own rows: the focused pane's are the ones meant.
    std::optional<uikit::Bounds<float>> pane;
    if (w.panes.size() > 1)
        if (const uikit::FoundElement* found = frame.find(uikit::ElementId("pane", w.focused_pane)))
            pane = found->bounds;
    // An element belongs to the pane that holds its centre. With a single pane, or when the pane's
    // element isn't found, every element is accepted.
    const auto in_pane = [&](uikit::Bounds<float> b) {
        return !pane || pane->contains({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    };
    // The menu opens at the row as it was last drawn. If the cursor's row is scrolled out of view
    // and so has no element, the search finds nothing and the folder's own menu opens instead.
    if (const std::optional<std::size_t> row = cursor_row(w)) {
        for (const uikit::FoundElement* found : frame.find_all(uikit::ElementId("row", *row))) {
            if (!in_pane(found->bounds)) continue;
            browse::row_context_menu(w, *w.tab.model.focus(), keyboard_menu_point(found->bounds), false, cx);
            return true;
        }
    }
    // The point stays at the window's corner if no list body is found in the pane; otherwise it is
    // set a little inside the body's top left corner.
    uikit::Point<float> at{0, 0};
    for (const uikit::FoundElement* found : frame.find_all("file-view-body"))
        if (in_pane(found->bounds)) {
            at = {found->bounds.origin.x + 16, found->bounds.origin.y + 16};
            break;
        }
    browse::folder_background_menu(w, at, cx);
    return true;
}

// ---- Outside programs.

void open_external(QuillonWindow& w, quillon_linux::OpenKind kind, std::filesystem::path path, WindowCx& cx) {
    // The name is only for messages, so bytes that aren't valid UTF-8 may be replaced in it while
    // the path itself keeps them. A path such as / has no file name and is shown whole.
    std::string item = lossy_utf8(path.filename().native());
    if (item.empty()) item = lossy_utf8(path.native());
    // The keys stand in the order of the alternatives of OpenKind, whose index picks one. An
    // alternative added or moved there needs the same change here.
    static constexpr std::array<std::string_view, 6> kFailureKeys = {"external_open_failed", "terminal_unavailable",
                                                                     "open_failed",          "editor_unavailable",
                                                                     "open_failed",          "run_failed"};
    const std::string_view failure_key = kFailureKeys[kind.index()];
    if (std::holds_alternative<quillon_linux::OpenReveal>(kind)) {
        w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "echo", "reveal"), "{item}", item);
        w.redraw();
        cx.notify();
    }
    // The log line comes first because the next statement moves kind and path away. The failure
    // key may travel with the request, since it views a string literal that lasts as long as the
    // program.
    QLOG_DEBUG(kCommands, "open {} {}", request_kind_name(kind), path.string());
    command_task(w, ExternalRequest{std::move(kind), std::move(path), std::move(item), failure_key}, cx);
}

// ---- The framework keymap and the menus.

void bind_keys(const settings::EffectiveBindings& bindings, const settings::CopyCatalog& catalog, uikit::App& app) {
    uikit::Keymap& keymap = uikit::keymap(app);
    // Clearing first makes the function repeatable: rebind_shortcuts calls it again, and the old
    // keys would otherwise stay bound beside the new ones.
    keymap.clear();
    keymap.actions().add<Quit>();
    keymap.actions().add<CloseWindow>();
    keymap.actions().add<RunCommand>();

    std::vector<uikit::KeyBinding> keys;
    // These two keystrokes are constants and are read without a check, so they must parse. They
    // carry no key context, unlike the menu keys below, which are bound under kMenuKeyContext.
    keys.push_back({*settings::parse_binding_keys(settings::kQuitKeystroke), Quit{}, std::nullopt});
    keys.push_back({*settings::parse_binding_keys(settings::kCloseWindowKeystroke), CloseWindow{}, std::nullopt});

    const std::vector<settings::Menu> menus = settings::build_app_menus(catalog);
    std::vector<uikit::Menu> installed;
    installed.reserve(menus.size());
    for (const settings::Menu& menu : menus) {
        // Only commands that occur in a menu get a key here; a binding for any other command isn't
        // put into this keymap.
        const std::vector<settings::BindingCommand> codes = settings::menu_command_codes(menu.items);
        for (settings::MenuKeyBinding& binding : settings::menu_key_bindings(bindings, codes)) {
            const std::optional<Keystroke> stroke = settings::parse_binding_keys(binding.keystroke);
            // A shortcut that can't be parsed is left out and the rest are still bound, so one bad
            // entry in the settings doesn't cost the others.
            if (!stroke) continue;
            keys.push_back({*stroke, RunCommand{binding.command}, std::string(settings::kMenuKeyContext)});
        }
        uikit::Menu out{menu.name, {}};
        for (const settings::MenuItem& item : menu.items) out.items.push_back(framework_item(item));
        installed.push_back(std::move(out));
    }
    // Keys and menus are collected from all the menus first and then installed in one go each.
    keymap.bind(std::move(keys));
    app.set_menus(std::move(installed));
}

void rebind_shortcuts(QuillonWindow& w, WindowCx& cx) {
    // The order matters: the effective bindings come from the settings, and the keymap and menus
    // from those bindings. Bound earlier, the keymap would still hold the old keys.
    w.bindings = settings::apply_shortcuts(w.settings.keys);
    bind_keys(w.bindings, w.catalog, cx.app());
    // The lambda holds its own copy of the keys, so it writes these values even if the window's
    // settings change before it runs.
    settings::save_settings(w, [keys = w.settings.keys](settings::Settings& settings) { settings.keys = keys; });
    w.redraw();
    cx.notify();
}

std::optional<std::pair<std::size_t, Command>> highlighted_menu_command(const OverlayMenu& menu) {
    // The highlight is an index that may be older than the items, so it is checked against their
    // number before use.
    if (!menu.highlighted || *menu.highlighted >= menu.items.size()) return std::nullopt;
    const OverlayMenuItem& item = menu.items[*menu.highlighted];
    // Rows that aren't entries and disabled entries give none, so confirming on them runs nothing.
    if (!item.is_entry() || !item.enabled) return std::nullopt;
    return std::pair{*menu.highlighted, item.command};
}

}  // namespace quillon::app::window
