/*
 * Turns a command id, with whatever the command carries, into work on the main window.
 * dispatch_command resolves the id to a row of the command table, checks the payload against what
 * the handler takes, asks settings::command_verdict what may happen in the window's present state,
 * and then calls the handler at the same index of kHandlers. Handlers capture nothing and get
 * everything through one CommandRun. The window entity is being updated while a handler runs, so
 * application-wide and menu-bar commands wait for the next frame and go out as framework actions
 * made by app_action. command_allowed puts the same questions without running anything.
 */
#include "app/window/commands/command_dispatch.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/ai_menu.h"
#include "app/ai/assistant_record.h"
#include "app/ai/panel.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/browse_record.h"
#include "app/browse/info_card.h"
#include "app/browse/outline/outline.h"
#include "app/browse/preview_key.h"
#include "app/browse/quick_view.h"
#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_panel_layout.h"
#include "app/files/archive_actions.h"
#include "app/files/batch_rename_job.h"
#include "app/files/checksum_dialog.h"
#include "app/files/clipboard.h"
#include "app/files/convert.h"
#include "app/files/copy_list.h"
#include "app/files/history/undo_redo.h"
#include "app/files/jobs.h"
#include "app/files/metadata_dialog.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/secure_delete.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/places/cloud_guard.h"
#include "app/places/network/servers.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/storage/eject.h"
#include "app/places/storage/mount.h"
#include "app/places/tag_menu.h"
#include "app/places/tag_picker.h"
#include "app/places/tags.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_types.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/command_ids.h"
#include "app/settings/menus/palette_commands.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_options.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/file_submenus.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/commands/palette.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/modal.h"
#include "app/window/panes/icon_size_change.h"
#include "app/window/panes/outline_host.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/panes/view_ops.h"
#include "app/window/quit.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/secondary/share_services_window.h"
#include "app/window/secondary/wallpaper_window.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "core/sys/panic.h"
#include "core/utf8.h"
#include "search/walk_index.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"
#include "uikit/input/keymap.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::window::commands {
namespace {

// The log category of the dispatcher's warnings and debug lines.
constexpr std::string_view kCommands = "quillon::commands";

using settings::CommandId;
using C = settings::CommandId;

namespace payload = menus::payload;
using menus::CommandItems;
using menus::CommandPayload;

// One command being run: the window, the frame it runs in, where it was asked for and
// what it carries.
struct CommandRun {
    // The run holds references and lives on dispatch_command's stack. A handler that puts work off
    // must copy what the work needs, as run_app_wide copies the id, and must not let a callback
    // keep the run itself.
    QuillonWindow& w;
    uikit::Window& window;
    WindowCx& cx;
    // A handler that dispatches a second command passes this on, as enter_key does, so that the
    // guard judges the second command as asked for in the same place.
    settings::CommandFrom from;
    // The command that really runs, after key rows and text forms have been resolved, so it can
    // differ from the id that was asked for. edit_text and run_app_wide each serve many rows and
    // tell them apart by it.
    CommandId id;
    // Alternative 0 of the variant stands for a command that carries nothing.
    const CommandPayload& payload;

    // What the command carries; the dispatcher has checked that its handler takes it.
    template <class P>
    const P& carried() const {
        // std::get throws when the variant holds another alternative. A row marked needs<P> rules
        // that out beforehand, because fits refuses both an empty payload and one of a different
        // shape, so use this only in such rows.
        return std::get<P>(payload);
    }
    // What the command carries when it may carry that, or null.
    template <class P>
    const P* given() const {
        // Null here means an empty payload: in a row marked may<P>, fits lets through nothing but
        // index 0 and P itself. The handler then falls back to the selection, the active tab or
        // the current folder.
        return std::get_if<P>(&payload);
    }
    // The hosts are returned by value, so in r.files().ref() the host is a temporary that lasts
    // until the end of the full expression. Pass the result straight into a call; keep a named
    // host if it is needed for longer.
    hosts::WindowFilesHost files() { return hosts::files_host(w); }
    hosts::WindowBrowseHost browse() { return hosts::browse_host(w); }
    hosts::WindowPlacesHost places() { return hosts::places_host(w, cx); }
};

using CommandHandler = void (*)(CommandRun&);

// The place of payload P among the payloads.
template <class P, class Payloads = CommandPayload>
struct PayloadIndex;
// Matches the payload variant and takes its alternatives apart into Ts, so that P can be compared
// with each of them in order.
template <class P, class... Ts>
struct PayloadIndex<P, std::variant<Ts...>> {
    // Computes at compile time the number that std::variant::index() returns while P is held. For
    // alternatives (A, B, C) and P = C, same is {false, false, true} and the loop returns 2.
    static constexpr std::size_t value = [] {
        constexpr bool same[] = {std::is_same_v<P, Ts>...};
        for (std::size_t i = 0; i < sizeof...(Ts); ++i)
            if (same[i]) return i;
        // One past the last index, meaning that P is none of the alternatives. takes_payload turns
        // this value into a build error.
        return sizeof...(Ts);
    }();
};

// What a handler takes beside its id: nothing, or payload `shape`, which it may go
// without (it then acts on the selection, the active tab or the current folder).
struct Takes {
    // The payload's index within CommandPayload, compared directly with payload.index() in fits. 0
    // means that the handler takes nothing.
    std::size_t shape = 0;
    // A handler row without a third entry keeps both defaults. It accepts an empty payload and
    // refuses any other, since no other payload has index 0.
    bool optional = true;
};
// Being consteval, this runs while kHandlers is compiled, so a row that names a type outside
// CommandPayload stops the build rather than failing when the command is first used.
template <class P>
consteval Takes takes_payload(bool optional) {
    static_assert(PayloadIndex<P>::value < std::variant_size_v<CommandPayload>, "one of the payloads");
    return {PayloadIndex<P>::value, optional};
}
// For handlers that cannot work without their payload. An empty one is refused before the handler
// is called, which is what makes carried<P>() usable there.
template <class P>
constexpr Takes needs = takes_payload<P>(false);
// Lets an empty payload through as well, so a handler that reads the payload has to look with
// given<P>() and cope with null.
template <class P>
constexpr Takes may = takes_payload<P>(true);

// An empty payload passes unless the handler needs one; any other payload must have exactly the
// handler's shape. For a handler that needs shape 3, index 0 gives false, 3 gives true and 2 gives
// false. If shape 3 is optional, index 0 gives true as well.
bool fits(Takes takes, const CommandPayload& payload) {
    if (payload.index() == 0) return takes.shape == 0 || takes.optional;
    return payload.index() == takes.shape;
}

// The tab a tab command acts on: the one its row was opened on, else the active tab.
std::uint64_t tab_of(const CommandRun& r) {
    // The number is a tab's id, the same kind of value as w.tab.id, and not a position in the row
    // of tabs as in the go_to_tab calls.
    const payload::Numbered* tab = r.given<payload::Numbered>();
    return tab ? tab->number : r.w.tab.id;
}

// Runs `then` on the items once any of them only in the cloud was asked about: whole
// files are read.
template <class Then>
void after_cloud_check(CommandRun& r, CommandItems items, Then then) {
    // `then` receives a places host and the items as arguments. The callbacks given here capture
    // plain values at most and find the window again through window_host(host), so they hold
    // nothing of the CommandRun or its payload, both of which may be gone if the answer comes
    // after the dispatch has returned.
    places::guard_cloud_items(r.places().ref(), std::move(items), std::move(then));
}

void open_terminal_at(CommandRun& r, const std::filesystem::path& folder) {
    // An empty `app` stands for the automatic choice. The setting's marker for automatic has to be
    // tested before the cast, because static_cast would turn it into a TerminalApp like any other
    // number.
    const std::uint8_t terminal = panes::preferred_terminal(r.w);
    std::optional<quillon_linux::TerminalApp> app;
    if (terminal != panes::kAutomaticTerminal) app = static_cast<quillon_linux::TerminalApp>(terminal);
    open_external(r.w, quillon_linux::OpenTerminal{app}, folder, r.cx);
}

// An application-menu group as rows: the menu bar's menu in its popup form, each entry
// running its menu-bar action.
std::vector<OverlayMenuItem> app_menu_rows(const QuillonWindow& w, std::size_t menu) {
    std::vector<OverlayMenuItem> rows;
    for (settings::menus::PopupEntry& entry : settings::menus::menu_as_popup(menu, w.catalog, w.bindings)) {
        if (entry.is_separator()) {
            rows.push_back(OverlayMenuItem::separator());
            continue;
        }
        // The row does not call the entry's command directly but wraps it in menu_bar_action. That
        // handler waits for the next frame and offers the command to the action listeners before
        // the window runs it itself, so a row here and the menu bar take the same route.
        OverlayMenuItem row = OverlayMenuItem::entry(
            std::move(entry.label), menus::command_call(CommandId::menu_bar_action, payload::MenuBar{entry.command}));
        row.shortcut = std::move(entry.key_label);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Virtual views are kept by tab id, so this finds the active tab's view, or gives null when the
// tab has none. The pointer leads into the map: use it before anything can change virtual_views.
const browse::VirtualView* shown_virtual_view(const QuillonWindow& w) {
    const auto found = w.browse->virtual_views.find(w.tab.id);
    return found == w.browse->virtual_views.end() ? nullptr : &found->second;
}

// A search shows: its results (or a virtual view's rows) replace the file list.
bool search_showing(const QuillonWindow& w) {
    // The cursor commands branch on this. While it is true they move or open the selected hit;
    // otherwise they work with the file list's own cursor in w.tab.model.
    return hosts::search_active(w);
}

// A tree search's results show: the results rule without the virtual views.
bool tree_search_showing(const QuillonWindow& w) {
    // search_active is true for a virtual view's rows too, so the view has to be ruled out
    // separately to leave just the results of a search.
    return shown_virtual_view(w) == nullptr && hosts::search_active(w);
}

// The selected row of the shown results, when it is one of them.
std::optional<std::size_t> selected_hit(const QuillonWindow& w) {
    // The stored index is checked against the present hits, since the list may have become shorter
    // or gone since it was set. With 5 hits, index 4 is returned and index 5 gives nothing.
    // remove_from_shown_workspace relies on this and indexes the hits without a test of its own.
    const scan::SearchState& state = w.tab.search;
    if (!state.selected_hit || !state.hits || *state.selected_hit >= state.hits->size()) return std::nullopt;
    return state.selected_hit;
}

// False both when there is no list of hits and when the list is empty. Only a true answer lets
// search_commit fall back to hit 0.
bool has_hits(const QuillonWindow& w) {
    return w.tab.search.hits && !w.tab.search.hits->empty();
}

void select_all(QuillonWindow& w) {
    const scan::Listing& listing = w.tab.shown_listing;
    const std::size_t count = listing.rows ? listing.rows->size() : 0;
    // paths_in_row_range takes an inclusive range, so an empty listing needs its own case: count
    // is unsigned, and 0 - 1 would wrap round to the largest size_t. With 3 rows the range is 0 to
    // 2.
    const std::vector<std::string> names =
        count == 0 ? std::vector<std::string>{} : paths_in_row_range(listing, 0, count - 1);
    // An empty listing is not skipped. The model is given an empty list of names, and the status
    // message reports 0 instead of keeping an older text.
    w.tab.model.select_names(names);
    w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "status", "selected"), "{count}",
                                                  std::to_string(names.size()));
}

void focus_file_list(QuillonWindow& w, uikit::Window& window) {
    // w.focus is the window's own focus handle. reveal_selected and search_commit call this before
    // they open a hit, so the keyboard is with the window rather than in the search field by then.
    window.focus(w.focus);
}

void open_cursor_item(QuillonWindow& w, WindowCx& cx) {
    if (search_showing(w)) {
        // While results show, the list's cursor is not consulted at all. Without a selected hit
        // nothing opens, rather than an entry of the list that the results have replaced.
        if (const std::optional<std::size_t> hit = selected_hit(w)) hosts::open_search_hit(w, *hit, cx);
        return;
    }
    const std::optional<std::string>& name = w.tab.model.focus();
    if (!name) return;
    // The cursor is stored as a name, and its entry can be missing from the model. The item is
    // then passed on as not being a folder, and opening it still goes ahead.
    const FileEntry* entry = w.tab.model.find_entry(*name);
    const bool is_folder = entry && entry->kind == EntryKind::directory;
    files::open_item(app::window::hosts::files_host(w).ref(), w.tab.folder / *name,
                     is_folder ? files::IsFolder::yes : files::IsFolder::no);
}

// The text-editing commands act on the input the key target names.
void edit_text(CommandRun& run) {
    // run.id tells run_input_binding which edit to make, so all the editing rows share this one
    // handler. When no text input is the key target the handle is invalid and the command does
    // nothing.
    const uikit::Handle<ui::components::TextInput> input = text_input_target(run.w, run.window.focused(), run.cx);
    if (input.is_valid()) (void)ui::components::run_input_binding(run.cx.app(), input, run.id);
}

// The list's cursor one step up or down; over search results, the selected hit.
void step_vertically(CommandRun& run, bool down, bool extend) {
    // `extend` reaches move_cursor alone. Over search results extend_down therefore does the same
    // as move_down, one hit being selected at a time.
    QuillonWindow& w = run.w;
    if (search_showing(w)) {
        hosts::WindowSearchHost host(w);
        search::select_adjacent_hit(host, down ? search::HitStep::down : search::HitStep::up);
    } else {
        move_cursor(w, down ? CursorMove::down : CursorMove::up, extend, run.cx);
    }
    // Comes after the move in both branches, because the preview is to follow the cursor to its
    // new position and not to the one it has just left.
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
    // Only a grid that no results cover has a cursor that moves sideways. In every other case the
    // key is offered to the outline, and the preview follows only if outline_arrow_key reports
    // that it used the key. The host is declared in the condition so that it lives just as long as
    // that test and its branch.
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

// `pane` is 0 for the left pane and 1 for the right, as the four copy and move rows below pass it.
void transfer_to_pane(CommandRun& run, std::uint8_t pane, files::TransferOp op) {
    files::transfer_to_other_pane(app::window::hosts::files_host(run.w).ref(), pane, op);
}

void copy_path_text(CommandRun& run, files::PathTextKind kind) {
    files::copy_name_or_path(run.w, run.w.catalog, panes::selected_paths(run.w), kind, run.cx.app());
}

// An application-wide command: its framework action goes to the window's elements and the
// application before the next frame, as the menu bar's would (this entity is being
// updated now, and its listeners update it).
void run_app_wide(CommandRun& r) {
    // The id is copied into the callback because the run no longer exists by the next frame. The
    // result of the dispatch is dropped: unlike menu_bar_action, this has no second way to run the
    // command when nothing answers the action.
    r.window.on_next_frame([code = r.id](uikit::Window& win) { (void)uikit::dispatch_action(win, app_action(code)); });
}

struct HandlerRow {
    // Read only by handlers_match_the_table. dispatch_command finds a row by its position, so this
    // field is what lets the build prove that the positions are right.
    CommandId id;
    // dispatch_command calls this without a null test. It relies on CommandRow::runs() having led
    // from a key row such as go_back_key to the command that the row stands for.
    CommandHandler run;  // null for another key row of a command, which runs that command's
    Takes takes{};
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
         // This command is about hits. Over the plain file list it does nothing, although
         // dispatch_command still reports it as run.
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
         // Reached on the settings page as well, once the page's filter already has the keyboard:
         // the condition above fails, and a second press goes on to the window's own field. The
         // field is marked active even while its input handle is not yet valid; just the focus
         // depends on the handle.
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
         // The flag tells a cut (true) from a copy (false). Both note their items in the same
         // clipboard record under row_data, which is the one cancel_cut is given to undo a cut.
         files::copy_to_clipboard(r.w, r.w.browse->row_data.clipboard, r.w.catalog, false, r.cx.app());
     }},
    {C::cut_items,
     [](CommandRun& r) { files::copy_to_clipboard(r.w, r.w.browse->row_data.clipboard, r.w.catalog, true, r.cx.app()); }},
    {C::paste_items, [](CommandRun& r) { files::paste_items(app::window::hosts::files_host(r.w).ref(), false); }},
    {C::move_items_here, [](CommandRun& r) { files::paste_items(app::window::hosts::files_host(r.w).ref(), true); }},
    {C::copy_pathname,
     [](CommandRun& r) {
         // A menu row brings the entry it was opened on, and selection_or_item makes the list of
         // items from it. Without an entry the selected paths are copied. Both ways end in the
         // same function and the same kind of text.
         if (const auto* entry = r.given<payload::Entry>())
             files::copy_name_or_path(r.w, r.w.catalog, selection_or_item(r.w, entry->target), files::PathTextKind::path, r.cx.app());
         else
             copy_path_text(r, files::PathTextKind::path);
     },
     may<payload::Entry>},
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
    {C::rename,
     [](CommandRun& r) {
         // start_rename is given the opposite of the entry's is_file, hence the negation: for a
         // folder is_file is false and the value passed is true.
         if (const auto* entry = r.given<payload::Entry>())
             files::start_rename(r.files().ref(), {entry->target, !entry->is_file}, r.window);
         else
             files::rename_selection(r.files().ref(), r.window);
     },
     may<payload::Entry>},
    {C::enter_key,
     [](CommandRun& r) {
         const QuillonWindow& w = r.w;
         // Over a virtual view or search results Enter opens the item whatever the setting says.
         // The enter_key setting decides only for the plain file list.
         const bool open = shown_virtual_view(w) != nullptr || tree_search_showing(w) ||
                           w.settings.enter_key == settings::EnterKeyAction::open;
         // The chosen command goes through the dispatcher again instead of being called here, so
         // the guard also judges open_selected or rename by its own row and not merely enter_key.
         dispatch_command(r.w, open ? C::open_selected : C::rename, r.from, r.window, r.cx);
     }},
    {C::preview, [](CommandRun& r) { browse::toggle_preview(app::window::hosts::browse_host(r.w).ref()); }},
    {C::tag_selection,
     [](CommandRun& r) {
         // Left unset when no entry was named, which differs from an empty list: it tells the
         // picker that the caller named no items at all.
         std::optional<CommandItems> items;
         if (const auto* entry = r.given<payload::Entry>()) items = selection_or_item(r.w, entry->target);
         places::open_tag_picker(r.places().ref(), std::move(items), r.window);
     },
     may<payload::Entry>},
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
         // cycle_group_mode sets the mode it is given, and the step to the next one is worked out
         // here. That is why group_by can hand the same function a mode picked from a menu.
         panes::cycle_group_mode(r.w, settings::next_group_mode(r.w.TabHost::view_options.group_mode), r.cx);
     }},
    {C::cycle_sort, [](CommandRun& r) { panes::cycle_sort_key(r.w, r.cx); }},
    {C::toggle_hidden,
     [](CommandRun& r) {
         // HiddenMode has more values than this toggle uses. hide turns into show, and any other
         // mode, `only` included, turns back into hide.
         const bool hidden = r.w.hidden == settings::HiddenMode::hide;
         window::set_hidden_mode(r.w, hidden ? settings::HiddenMode::show : settings::HiddenMode::hide, r.cx);
     }},
    {C::toggle_theme, [](CommandRun& r) { window::toggle_theme(r.w, r.cx); }},
    {C::open_terminal,
     [](CommandRun& r) {
         const auto* entry = r.given<payload::Entry>();
         // The folder is chosen in a fixed order: the entry the menu was opened on, then a single
         // selected folder, then the tab's current folder. The last always exists as a fallback,
         // so the command needs no selection.
         open_terminal_at(r, entry ? entry->target : panes::single_selected_folder(r.w).value_or(r.w.tab.folder));
     },
     may<payload::Entry>},
    {C::new_tab, [](CommandRun& r) { browse::new_tab(app::window::hosts::browse_host(r.w).ref()); }},
    {C::next_tab, [](CommandRun& r) { browse::cycle_tab(app::window::hosts::browse_host(r.w).ref(), browse::TabCycle::next); }},
    {C::previous_tab, [](CommandRun& r) { browse::cycle_tab(app::window::hosts::browse_host(r.w).ref(), browse::TabCycle::previous); }},
    {C::move_tab_left, [](CommandRun& r) { browse::move_tab(r.browse().ref(), tab_of(r), browse::TabSide::left); },
     may<payload::Numbered>},
    {C::move_tab_right, [](CommandRun& r) { browse::move_tab(r.browse().ref(), tab_of(r), browse::TabSide::right); },
     may<payload::Numbered>},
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
         const auto* entry = r.given<payload::Entry>();
         // Without an editor to choose nothing opens. With one, the folder is picked in the same
         // order as for open_terminal: entry, single selected folder, current folder.
         if (const std::optional<quillon_linux::CodeEditor> editor = panes::editor_choice(w))
             open_external(w, quillon_linux::OpenEditor{*editor},
                           entry ? entry->target : panes::single_selected_folder(w).value_or(w.tab.folder), r.cx);
     },
     may<payload::Entry>},
    {C::copy_name, [](CommandRun& r) { copy_path_text(r, files::PathTextKind::name); }},
    {C::reveal_in_finder,
     [](CommandRun& r) {
         if (const auto* entry = r.given<payload::Entry>()) {
             open_external(r.w, quillon_linux::OpenReveal{}, entry->target, r.cx);
             return;
         }
         // Of several selected paths just the first is revealed. The test for an empty list must
         // come before front(), which is undefined on an empty vector.
         const std::vector<std::filesystem::path> paths = panes::selected_paths(r.w);
         if (!paths.empty()) open_external(r.w, quillon_linux::OpenReveal{}, paths.front(), r.cx);
     },
     may<payload::Entry>},
    {C::get_info, [](CommandRun& r) { browse::show_info_card(app::window::hosts::browse_host(r.w).ref()); }},
    {C::manage_workspaces,
     [](CommandRun& r) {
         // Stays unset when no number was carried, so the manager can be opened with no particular
         // workspace in mind.
         std::optional<std::uint64_t> workspace;
         if (const auto* shown = r.given<payload::Numbered>()) workspace = shown->number;
         places::open_workspace_manager(r.places().ref(), workspace, r.window);
     },
     may<payload::Numbered>},
    {C::compress,
     [](CommandRun& r) {
         if (!r.w.tab.model.selection().empty()) files::compress_to_zip(app::window::hosts::files_host(r.w).ref(), panes::selected_paths(r.w));
     }},
    {C::checksum,
     [](CommandRun& r) {
         const auto* given = r.given<payload::Items>();
         // Items named by a menu take the place of the selection. The checksum dialog is opened by
         // the callback, after the question about cloud items, since computing a checksum reads
         // each file whole.
         after_cloud_check(r, given ? given->items : panes::selected_paths(r.w),
                           [](places::PlacesHost& host, CommandItems items) {
                               QuillonWindow& win = app::window::hosts::window_host(host).window();
                               files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items);
                           });
     },
     may<payload::Items>},
    {C::toggle_terminal, [](CommandRun& r) { window::panes::start_terminal(r.w, r.window, r.cx); }},
    {C::toggle_ai, [](CommandRun& r) { ai::toggle_ai_panel(hosts::ai_host(r.w, r.cx).ref(), r.window); }},
    {C::open_ai_window,
     [](CommandRun& r) {
         // Tests the assistant's state itself and does nothing in any state but kAssistantOn.
         if (ai::assistant_state(*r.w.assistant) == ai::kAssistantOn) ai::window::open_ai_window(r.cx.app());
     }},
    {C::show_tour,
     [](CommandRun& r) {
         if (r.w.tour->guide) r.w.tour->guide->start(false);
     }},
    {C::open_folder_in_new_tab,
     [](CommandRun& r) {
         if (const auto* entry = r.given<payload::Entry>()) {
             browse::open_in_new_tab(r.browse().ref(), entry->target);
             return;
         }
         // One tab opens for each selected folder. The range is evaluated once, before the first
         // tab opens; asked again later, selected_folders could answer for a newly opened tab
         // instead.
         for (const std::filesystem::path& folder : panes::selected_folders(r.w))
             browse::open_in_new_tab(r.browse().ref(), folder);
     },
     may<payload::Entry>},
    {C::open_in_other_pane,
     [](CommandRun& r) {
         if (const auto* entry = r.given<payload::Entry>())
             browse::open_in_other_pane(r.browse().ref(), entry->target);
         else if (const std::optional<std::filesystem::path> folder = panes::single_selected_folder(r.w))
             browse::open_in_other_pane(r.browse().ref(), *folder);
     },
     may<payload::Entry>},
    {C::show_open_with,
     [](CommandRun& r) {
         // Three cases: no payload opens the chooser window for the selection, a payload with
         // items opens the menu for the first of them, and a payload with an empty list does
         // nothing.
         const auto* given = r.given<payload::Items>();
         if (!given) {
             window::secondary::show_open_with(r.w, r.cx);
         } else if (!given->items.empty()) {
             // The list opens as a popup of its own, not in the place of a row.
             r.w.chrome->menu.parent.reset();
             window::secondary::open_with_menu(r.w, given->items.front(), r.cx);
         }
     },
     may<payload::Items>},
    {C::close_other_tabs, [](CommandRun& r) { browse::close_other_tabs(r.browse().ref(), tab_of(r)); },
     may<payload::Numbered>},
    {C::swap_panes, [](CommandRun& r) { browse::swap_panes(app::window::hosts::browse_host(r.w).ref()); }},
    {C::move_tab_to_other_pane, [](CommandRun& r) { browse::move_tab_to_other_pane(r.browse().ref(), tab_of(r)); },
     may<payload::Numbered>},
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
             // With hits but none selected, the first is taken: for 4 hits and no selection, hit
             // becomes 0. The emptiness test matters because index 0 is handed on as it is.
             if (!hit && has_hits(w)) hit = 0;
             if (!hit) return;
             focus_file_list(w, r.window);
             hosts::open_search_hit(w, *hit, r.cx);
         } else {
             // No results are showing, so committing means leaving the field: it stops being
             // active and the keyboard returns to the window.
             w.search_field->active = false;
             focus_file_list(w, r.window);
         }
     }},
    {C::search_up,
     [](CommandRun& r) {
         // step_search_command reports whether it took the step itself. If not, the key moves the
         // file list's cursor, so the arrows stay useful while the keyboard is in the search
         // field.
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
    // The popup menus' rows.
    {C::open_item,
     [](CommandRun& r) {
         const payload::Entry& entry = r.carried<payload::Entry>();
         // An entry's target can hold a server's address instead of a path, so it is tested as
         // text first. Path bytes need not be valid UTF-8, hence the lossy conversion. A real path
         // is opened from entry.target itself, since the converted text might no longer name the
         // same file.
         const std::string text = lossy_utf8(entry.target.native());
         if (settings::menus::looks_like_url(text)) {
             hosts::WindowServerHost host(r.w, r.cx);
             places::network::connect_server(host, text);
         } else {
             files::open_item(r.files().ref(), entry.target, entry.is_file ? files::IsFolder::no : files::IsFolder::yes);
         }
     },
     needs<payload::Entry>},
    {C::add_items_to_copy_list,
     [](CommandRun& r) { files::add_to_copy_list(r.files().ref(), r.carried<payload::Items>().items); },
     needs<payload::Items>},
    {C::open_with_menu,
     [](CommandRun& r) {
         const payload::Entry& entry = r.carried<payload::Entry>();
         // Nothing opens for an empty target. A file gets the menu of applications, while a folder
         // gets rows built here and shown in the window's popup menu.
         if (entry.target.empty()) return;
         if (entry.is_file)
             window::secondary::open_with_menu(r.w, entry.target, r.cx);
         else
             show_menu_rows(r.w, open_with_submenu(r.w, entry.target, false), r.cx);
     },
     needs<payload::Entry>},
    {C::open_with_app,
     [](CommandRun& r) {
         const payload::Named& app = r.carried<payload::Named>();
         // Only the first item is used. A payload of the right type can still carry an empty list,
         // so this handler and the later ones that call front() test for that first.
         if (!app.items.empty()) window::secondary::open_with_app(r.w, app.name, app.items.front(), r.cx);
     },
     needs<payload::Named>},
    {C::pick_open_with_app,
     [](CommandRun& r) {
         const CommandItems& items = r.carried<payload::Items>().items;
         if (!items.empty()) window::secondary::pick_open_with_app(r.w, items.front(), r.cx);
     },
     needs<payload::Items>},
    {C::pick_type_app,
     [](CommandRun& r) {
         // The value chooses the desktop's default (1) over this program's own (0).
         const payload::Choice& choice = r.carried<payload::Choice>();
         if (choice.items.empty()) return;
         window::secondary::open_type_app_menu(
             r.w, choice.items.front(),
             choice.value != 0 ? window::secondary::TypeMenu::desktop_default : window::secondary::TypeMenu::always,
             r.cx);
     },
     needs<payload::Choice>},
    {C::set_type_app,
     [](CommandRun& r) {
         // No name gives the type back to the desktop's default.
         const payload::Choice& choice = r.carried<payload::Choice>();
         if (choice.items.empty()) return;
         // The default belongs to a file type, which is known here only by the first item's
         // extension. An item that yields none names no type, and nothing is set.
         const std::optional<std::string> extension = desktop::lower_extension(choice.items.front());
         if (!extension) return;
         std::optional<std::filesystem::path> app;
         if (choice.name) app = std::filesystem::path(*choice.name);
         window::secondary::set_type_default_app(r.w, *extension, app);
     },
     needs<payload::Choice>},
    {C::kind_app_menu,
     [](CommandRun& r) {
         // The value is the kind, in AppKind's order; the chooser opens where the menu was asked for.
         if (const std::optional<desktop::AppKind> kind = desktop::app_kind_at(r.carried<payload::Choice>().value))
             window::secondary::open_with_app_items(r.w, *kind, r.w.chrome->menu.anchor, r.cx);
     },
     needs<payload::Choice>},
    {C::go_to_folder, [](CommandRun& r) { scan::navigate_to(r.w, r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::quick_look, [](CommandRun& r) { browse::open_preview(r.browse().ref(), r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::show_in_folder,
     [](CommandRun& r) { browse::reveal_in_folder(r.browse().ref(), r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::properties,
     [](CommandRun& r) { browse::open_quick_view(r.browse().ref(), r.carried<payload::Entry>().target, true); },
     needs<payload::Entry>},
    {C::set_search_scope,
     [](CommandRun& r) {
         const std::uint8_t scope = r.carried<payload::Choice>().value;
         // The scope arrives as a bare byte, and a cast would accept any number. Values past
         // `home` are ignored, so this bound has to move if a scope is ever added after it. The
         // hidden mode, sort key, grouping, path text and tag color below are guarded in the same
         // way by their own bounds.
         if (scope > static_cast<std::uint8_t>(settings::SearchScope::home)) return;
         hosts::WindowSearchHost host(r.w);
         search::set_search_scope(host, static_cast<settings::SearchScope>(scope));
     },
     needs<payload::Choice>},
    {C::set_hidden_mode,
     [](CommandRun& r) {
         const std::uint8_t mode = r.carried<payload::Choice>().value;
         if (mode <= static_cast<std::uint8_t>(settings::HiddenMode::only))
             window::set_hidden_mode(r.w, static_cast<settings::HiddenMode>(mode), r.cx);
     },
     needs<payload::Choice>},
    {C::rerun_search,
     [](CommandRun& r) {
         hosts::WindowSearchHost host(r.w);
         search::rerun_search(host);
     }},
    {C::batch_rename, [](CommandRun& r) { files::open_batch_rename(r.files().ref(), r.window); }},
    {C::rename_place,
     [](CommandRun& r) {
         // The same rename can begin in three places, and the site says where the name field
         // opens: Sidebar here, Settings for rename_place_in_settings, Pin for rename_pin.
         places::start_place_rename(r.places().ref(), r.carried<payload::Entry>().target, places::RenameSite::Sidebar,
                                    r.window);
     },
     needs<payload::Entry>},
    {C::rename_place_in_settings,
     [](CommandRun& r) {
         // The field opens in the settings page's Storage names row.
         places::start_place_rename(r.places().ref(), r.carried<payload::Entry>().target, places::RenameSite::Settings,
                                    r.window);
     },
     needs<payload::Entry>},
    {C::reset_place_name,
     [](CommandRun& r) { places::reset_place_alias(r.places().ref(), r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::mount_drive,
     [](CommandRun& r) {
         hosts::WindowStorageHost host(r.w, r.cx);
         places::storage::mount_volume(host, r.carried<payload::Named>().name);
     },
     needs<payload::Named>},
    {C::eject_drive,
     [](CommandRun& r) {
         // The name is the drive's mount point or device.
         hosts::WindowStorageHost host(r.w, r.cx);
         places::storage::eject_volume(host, r.carried<payload::Named>().name);
     },
     needs<payload::Named>},
    {C::share_to,
     [](CommandRun& r) { r.w.status_message = settings::copy_text(r.w.catalog, "services", "share_failed"); },
     may<payload::Items>},
    {C::forget_server,
     [](CommandRun& r) {
         hosts::WindowServerHost host(r.w, r.cx);
         places::network::forget_server(host, r.carried<payload::Named>().name);
     },
     needs<payload::Named>},
    {C::app_menu,
     [](CommandRun& r) { show_menu_rows(r.w, app_menu_rows(r.w, r.carried<payload::Choice>().value), r.cx); },
     needs<payload::Choice>},
    {C::menu_bar_action,
     [](CommandRun& r) {
         // The window's action listeners update this entity, which is being updated now (a
         // menu entry was chosen): the action goes to them before the next frame instead.
         const CommandId code = r.carried<payload::MenuBar>().command;
         // The window entity is held weakly, because it may be gone by the next frame, and the
         // command is copied, because the payload will be. The uikit window comes back as the
         // callback's argument and so is not captured.
         r.window.on_next_frame([weak = r.cx.weak_handle(), code](uikit::Window& win) {
             // Until a window element answers menu-bar commands, the window runs them itself.
             if (uikit::dispatch_action(win, app_action(code)) || settings::command_row(code).app_wide) return;
             // Reached when no element answered and the command is not application-wide. An
             // application-wide command stops above, since its handler, run_app_wide, would only
             // send the same unanswered action again a frame later.
             if (auto strong = weak.upgrade())
                 win.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
                     dispatch_command(w, code, settings::CommandFrom::menu_bar, win, wcx);
                     // dispatch_command returns before its own notify when the command is dropped
                     // or goes to a terminal, so the window is notified here whatever the outcome.
                     wcx.notify();
                 });
         });
     },
     needs<payload::MenuBar>},
    {C::put_back, [](CommandRun& r) { files::put_back(r.files().ref(), r.carried<payload::Items>().items); },
     needs<payload::Items>},
    {C::disconnect_server, [](CommandRun&) {}, may<payload::Named>},
    {C::extract_here,
     [](CommandRun& r) {
         files::start_extract_job(r.files().ref(), r.carried<payload::Entry>().target, std::nullopt, std::nullopt, 0);
     },
     needs<payload::Entry>},
    {C::extract_to,
     [](CommandRun& r) { files::extract_to_chosen_folder(r.files().ref(), r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::compress_with_options,
     [](CommandRun& r) { files::open_compress_dialog(r.files().ref(), panes::selected_paths(r.w)); }},
    {C::hide_place,
     [](CommandRun& r) {
         const std::optional<settings::PlaceKind> place = places::place_kind_of_key(r.carried<payload::Named>().name);
         if (!place) return;
         places::set_place_hidden(r.places().ref(), *place, false);
         r.w.status_message = settings::fill_placeholder(settings::copy_text(r.w.catalog, "echo", "place_hidden"),
                                                         "{item}", places::place_label(r.w.catalog, *place));
     },
     needs<payload::Named>},
    {C::sort_by,
     [](CommandRun& r) {
         const std::uint8_t key = r.carried<payload::Choice>().value;
         // Values past SortKey::kind are ignored, as the cast alone would not reject them.
         if (key <= static_cast<std::uint8_t>(SortKey::kind)) panes::set_sort_key(r.w, static_cast<SortKey>(key), r.cx);
     },
     needs<payload::Choice>},
    {C::sort_direction,
     [](CommandRun& r) { panes::set_sort_direction(r.w, r.carried<payload::Choice>().value != 0, r.cx); },
     needs<payload::Choice>},
    {C::group_by,
     [](CommandRun& r) {
         const std::uint8_t mode = r.carried<payload::Choice>().value;
         if (mode <= static_cast<std::uint8_t>(GroupMode::initial))
             panes::cycle_group_mode(r.w, static_cast<GroupMode>(mode), r.cx);
     },
     needs<payload::Choice>},
    {C::folders_first, [](CommandRun& r) { panes::toggle_folders_first(r.w, r.cx); }},
    {C::reset_view, [](CommandRun& r) { panes::reset_view(r.w, r.cx); }},
    {C::activate_tab, [](CommandRun& r) { browse::activate_tab(r.browse().ref(), tab_of(r)); },
     needs<payload::Numbered>},
    {C::duplicate_tab, [](CommandRun& r) { browse::duplicate_tab(r.browse().ref(), tab_of(r)); },
     needs<payload::Numbered>},
    {C::merge_panes, [](CommandRun& r) { browse::merge_panes(r.browse().ref()); }},
    {C::close_tab,
     [](CommandRun& r) {
         // A false from browse::close_tab closes the whole window instead. That result must
         // therefore stay reserved for a tab that cannot be closed by itself, and must not come to
         // mean just that nothing was done.
         if (!browse::close_tab(r.browse().ref(), tab_of(r))) window::close_window(r.w, r.window, r.cx);
     },
     needs<payload::Numbered>},
    {C::close_tabs_to_right, [](CommandRun& r) { browse::close_tabs_right(r.browse().ref(), tab_of(r)); },
     needs<payload::Numbered>},
    {C::unpin_selection, [](CommandRun& r) { places::unpin_selection(r.places().ref()); }},
    {C::copy_path_menu,
     [](CommandRun& r) {
         // The item the menu was opened on stands for the items a menu on it acts on.
         const CommandItems& items = r.carried<payload::Items>().items;
         // One item gets the submenu built for it, two or more get rows that act on the whole
         // list, and an empty list shows no menu.
         if (items.size() == 1)
             show_menu_rows(r.w, copy_path_submenu(r.w, items.front()), r.cx);
         else if (!items.empty())
             show_menu_rows(r.w, copy_path_rows(items, r.w.catalog, r.w.bindings), r.cx);
     },
     needs<payload::Items>},
    {C::copy_text,
     [](CommandRun& r) {
         const payload::Choice& form = r.carried<payload::Choice>();
         // The form's value picks the kind of text, and values past PathTextKind::relative copy
         // nothing. The items come from the menu row and not from the selection, which may have
         // changed while the menu was open.
         if (form.value <= static_cast<std::uint8_t>(files::PathTextKind::relative))
             files::copy_name_or_path(r.w, r.w.catalog, form.items, static_cast<files::PathTextKind>(form.value),
                                      r.cx.app());
     },
     needs<payload::Choice>},
    {C::tags_menu,
     [](CommandRun& r) {
         const CommandItems& items = r.carried<payload::Items>().items;
         if (items.empty()) return;
         // The tags are asked for before the rows are built, because tags_menu reads them from
         // w.places->tag_cache.
         places::load_tags(r.places().ref(), items);
         show_menu_rows(r.w, places::tags_menu(r.w.settings.tags, r.w.catalog, r.w.places->tag_cache, items), r.cx);
     },
     needs<payload::Items>},
    {C::toggle_tag,
     [](CommandRun& r) {
         const payload::Named& tag = r.carried<payload::Named>();
         places::toggle_tag_on_items(r.places().ref(), tag.items, tag.name);
     },
     needs<payload::Named>},
    {C::remove_all_tags,
     [](CommandRun& r) {
         // Removing all tags is passed as a single Clear change. Toggling the tags one by one
         // could instead add a tag to those items that lack it.
         places::toggle_tag(r.places().ref(), r.carried<payload::Items>().items, places::tag_change::Clear{});
     },
     needs<payload::Items>},
    {C::rename_tag,
     [](CommandRun& r) { places::open_rename_tag_dialog(r.places().ref(), r.carried<payload::Named>().name, r.window); },
     needs<payload::Named>},
    {C::set_tag_color,
     [](CommandRun& r) {
         const payload::Choice& color = r.carried<payload::Choice>();
         // The name is the tag and the value its color. Without a name there is no tag to change,
         // and values past TagColor::orange are ignored.
         if (color.name && color.value <= static_cast<std::uint8_t>(TagColor::orange))
             places::set_tag_color(r.places().ref(), *color.name, static_cast<TagColor>(color.value));
     },
     needs<payload::Choice>},
    {C::delete_tag, [](CommandRun& r) { places::delete_tag(r.places().ref(), r.carried<payload::Named>().name); },
     needs<payload::Named>},
    {C::unpin_place, [](CommandRun& r) { places::unpin_path(r.places().ref(), r.carried<payload::Entry>().target); },
     needs<payload::Entry>},
    {C::rename_pin,
     [](CommandRun& r) {
         places::start_place_rename(r.places().ref(), r.carried<payload::Entry>().target, places::RenameSite::Pin,
                                    r.window);
     },
     needs<payload::Entry>},
    {C::share_with_menu,
     [](CommandRun& r) { window::secondary::open_share_with_menu(r.w, r.carried<payload::Items>().items, r.cx); },
     needs<payload::Items>},
    {C::share_menu, [](CommandRun& r) { window::secondary::open_share_menu(r.w, r.cx); }},
    {C::assistant_selection_menu,
     [](CommandRun& r) {
         ai::ai_context_menu(hosts::ai_host(r.w, r.cx).ref(), ai::AiMenuAction::SelectionMenu,
                             r.carried<payload::Items>().items, r.window);
     },
     needs<payload::Items>},
    {C::assistant_folder_menu,
     [](CommandRun& r) {
         ai::ai_context_menu(hosts::ai_host(r.w, r.cx).ref(), ai::AiMenuAction::FolderMenu,
                             r.carried<payload::Items>().items, r.window);
     },
     needs<payload::Items>},
    {C::assistant_action,
     [](CommandRun& r) {
         const payload::Assistant& act = r.carried<payload::Assistant>();
         ai::ai_context_menu(hosts::ai_host(r.w, r.cx).ref(), act.action, act.items, r.window);
     },
     needs<payload::Assistant>},
    {C::services_menu,
     [](CommandRun& r) { window::secondary::open_services_menu(r.w, r.carried<payload::Items>().items, r.cx); },
     needs<payload::Items>},
    {C::organize_menu,
     [](CommandRun& r) {
         const CommandItems& items = r.carried<payload::Items>().items;
         if (!items.empty()) show_menu_rows(r.w, collection_menu_items(r.w, items.front()), r.cx);
     },
     needs<payload::Items>},
    {C::convert_menu,
     [](CommandRun& r) { show_menu_rows(r.w, convert_menu_items(r.w.catalog, r.carried<payload::Items>().items), r.cx); },
     needs<payload::Items>},
    {C::convert_to,
     [](CommandRun& r) {
         // The name is the format, the value its option.
         const payload::Choice& to = r.carried<payload::Choice>();
         // A missing name is looked up as an empty one. The format is resolved before the cloud
         // check, so that nobody is asked about fetching files for a conversion that cannot start.
         const std::optional<files::ConvertTarget> target = files::convert_target_of(to.name.value_or(""), to.value);
         if (!target) return;
         // The target is copied into the callback as a value, since the optional it came from ends
         // with this handler.
         after_cloud_check(r, to.items, [target = *target](places::PlacesHost& host, CommandItems items) {
             QuillonWindow& win = app::window::hosts::window_host(host).window();
             files::start_convert_job(app::window::hosts::files_host(win).ref(), std::move(items), target);
         });
     },
     needs<payload::Choice>},
    {C::set_wallpaper,
     [](CommandRun& r) {
         // The value chooses the lock screen (1) over the desktop (0); the picture is read
         // whole for its copy.
         const payload::Choice& where = r.carried<payload::Choice>();
         after_cloud_check(r, where.items, [lock_screen = where.value == 1](places::PlacesHost& host, CommandItems items) {
             app::window::hosts::WindowPlacesHost& window = app::window::hosts::window_host(host);
             // The context is taken from the host at the time the callback runs, not from the
             // dispatch that asked for the change. The host can be without one, and then no task
             // is started.
             if (window.context())
                 window::secondary::start_wallpaper_task(window.window(), *window.context(), std::move(items),
                                                         lock_screen);
         });
     },
     needs<payload::Choice>},
    {C::edit_info,
     [](CommandRun& r) {
         after_cloud_check(r, r.carried<payload::Items>().items, [](places::PlacesHost& host, CommandItems items) {
             QuillonWindow& win = app::window::hosts::window_host(host).window();
             files::open_edit_info_dialog(app::window::hosts::files_host(win).ref(), std::move(items));
             // If the callback runs after the dispatch has ended, dispatch_command's own notify
             // came before the dialog was open, so the window is notified again here.
             host.notify();
         });
     },
     needs<payload::Items>},
    {C::strip_metadata,
     [](CommandRun& r) {
         after_cloud_check(r, r.carried<payload::Items>().items, [](places::PlacesHost& host, CommandItems items) {
             QuillonWindow& win = app::window::hosts::window_host(host).window();
             files::open_strip_metadata_dialog(app::window::hosts::files_host(win).ref(), std::move(items));
         });
     },
     needs<payload::Items>},
    {C::convert_options, [](CommandRun& r) { files::open_convert_options(r.files().ref()); }, may<payload::Items>},
    {C::run_service,
     [](CommandRun& r) {
         const payload::Named& service = r.carried<payload::Named>();
         window::secondary::run_service(r.w, service.name, service.items);
     },
     needs<payload::Named>},
    {C::send_bluetooth,
     [](CommandRun& r) { window::secondary::send_to_sender(r.w, "bluetooth", r.carried<payload::Items>().items); },
     needs<payload::Items>},
    {C::service_settings, [](CommandRun& r) { window::secondary::open_services_settings(r.w); }},
    {C::workspace_menu,
     [](CommandRun& r) {
         show_menu_rows(r.w, places::workspace_menu_items(r.places().ref(), r.carried<payload::Items>().items), r.cx);
     },
     needs<payload::Items>},
    {C::add_to_workspace,
     [](CommandRun& r) {
         // The number is a workspace here, while in the tab commands the same payload type carries
         // a tab's id. The items are what is to be added to that workspace.
         const payload::Numbered& to = r.carried<payload::Numbered>();
         places::add_to_workspace(r.places().ref(), to.number, to.items);
     },
     needs<payload::Numbered>},
    {C::new_workspace,
     [](CommandRun& r) { places::ask_new_workspace(r.places().ref(), r.carried<payload::Items>().items, r.window); },
     needs<payload::Items>},
    {C::remove_from_workspace,
     [](CommandRun& r) {
         const payload::Numbered& from = r.carried<payload::Numbered>();
         places::remove_from_workspace(r.places().ref(), from.number, from.items);
     },
     needs<payload::Numbered>},
    {C::rename_workspace,
     [](CommandRun& r) {
         places::start_sidebar_workspace_rename(r.places().ref(), r.carried<payload::Numbered>().number, r.window);
     },
     needs<payload::Numbered>},
    {C::export_workspace,
     [](CommandRun& r) { places::ask_export_workspace(r.places().ref(), r.carried<payload::Numbered>().number); },
     needs<payload::Numbered>},
    {C::delete_workspace,
     [](CommandRun& r) { places::ask_delete_workspace(r.places().ref(), r.carried<payload::Numbered>().number); },
     needs<payload::Numbered>},
    {C::delete_workspace_items,
     [](CommandRun& r) {
         places::ask_delete_workspace_items(r.places().ref(), r.carried<payload::Numbered>().items);
     },
     needs<payload::Numbered>},
    {C::send_to_sender,
     [](CommandRun& r) {
         // The name is a "Share with" sender: "email", "kdeconnect:" + device, "bluetooth".
         const payload::Named& sender = r.carried<payload::Named>();
         window::secondary::send_to_sender(r.w, sender.name, sender.items);
     },
     needs<payload::Named>},
    {C::share_failed, [](CommandRun& r) { window::secondary::report_share_failed(r.w); }, may<payload::Named>},
    {C::set_kind_app,
     [](CommandRun& r) {
         // The value is the kind, in AppKind's order; no name gives the kind back to the
         // desktop's default.
         const payload::Choice& choice = r.carried<payload::Choice>();
         std::optional<std::filesystem::path> app;
         if (choice.name) app = std::filesystem::path(*choice.name);
         // A value that matches no kind gives nothing, and the choice is dropped. An unset `app`
         // is passed on deliberately, as the way to say the desktop's default.
         if (const std::optional<desktop::AppKind> kind = desktop::app_kind_at(choice.value))
             window::secondary::set_kind_app(r.w, *kind, app);
     },
     needs<payload::Choice>},
    {C::ask_system_default,
     [](CommandRun& r) {
         // Asks to make the application the desktop's default for the item's file type.
         const payload::Named& app = r.carried<payload::Named>();
         if (!app.items.empty()) window::secondary::ask_system_default(r.w, app.items.front(), app.name);
     },
     needs<payload::Named>},
    // The application's own actions.
    {C::about, run_app_wide},
    {C::check_for_updates, run_app_wide},
    {C::hide_app, run_app_wide},
    {C::hide_others, run_app_wide},
    {C::show_all, run_app_wide},
    {C::quit, run_app_wide},
    {C::close_window, run_app_wide},
    {C::minimize, run_app_wide},
    {C::zoom, run_app_wide},
    {C::open_website, run_app_wide},
};

// dispatch_command and command_allowed use a CommandId directly as an index into kHandlers, and
// this is what makes that correct. The length is compared first, then each row's id with its
// position. Were the rows with ids 3 and 4 swapped, position 3 would hold id 4 and the build would
// fail. A new command therefore needs its row at the matching place.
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
    // Looks among the panel's terminals for the one whose view has the window's focus. The caller
    // gets a shared_ptr, so the session stays alive while it is being read or written.
    return desktop::find_terminal_view(w.desktop->terminal_panel.terminals, window.focused(), app);
}

bool copy_terminal_selection(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    const std::shared_ptr<terminal::TerminalSession> session = focused_terminal(w, window, app);
    if (!session) return false;
    // A terminal with nothing selected leaves the clipboard as it was, and the command still
    // counts as handled. False is returned only when no terminal has the keyboard.
    if (auto text = terminal::selection_text(*session)) uikit::clipboard(app).write_text(*text);
    return true;
}

bool paste_into_terminal(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    const std::shared_ptr<terminal::TerminalSession> session = focused_terminal(w, window, app);
    if (!session) return false;
    // A clipboard without text sends nothing to the session, and the paste still counts as
    // handled, for it was meant for the terminal.
    if (auto text = uikit::clipboard(app).read_text()) (void)terminal::paste_text(*session, *text);
    return true;
}

void remove_from_shown_workspace(QuillonWindow& w, WindowCx& cx) {
    const browse::VirtualView* view = shown_virtual_view(w);
    if (!view) return;
    // selected_hit has already made sure that the hits exist and that the index lies within them,
    // so the element can be read directly. The workspace is the one that the shown view belongs
    // to.
    if (const std::optional<std::size_t> hit = selected_hit(w))
        places::remove_from_workspace(app::window::hosts::places_host(w, cx).ref(), view->workspace_id,
                                      {(*w.tab.search.hits)[*hit].path});
}

// The window's state as the guard reads it.
// The list's and the page's state, as the guard reads it for a row of a popup menu.
settings::CommandState list_state(const QuillonWindow& w) {
    // Leaves out everything that depends on the keyboard. terminal_focused and text_target keep
    // the values CommandState starts with, and command_state fills them in, because finding the
    // terminal needs the uikit window and the application.
    const browse::VirtualView* view = shown_virtual_view(w);
    settings::CommandState state;
    // The start time doubles as the flag: the list counts as loading for as long as load_started
    // holds a value.
    state.loading = w.tab.load_started.has_value();
    state.results = search_showing(w);
    state.settings_page = w.settings_open;
    // The kind is tested too, so that a virtual view of another kind counts as results but not as
    // a workspace.
    state.workspace_view = view && view->kind == browse::VirtualView::Kind::workspace;
    return state;
}

// The same with where the keyboard is.
settings::CommandState command_state(const QuillonWindow& w, const uikit::Window& window, uikit::App& app) {
    // Starts from list_state instead of reading the fields again, so a command being run and a
    // menu row being checked are judged by the same view of the list and the page.
    settings::CommandState state = list_state(w);
    state.terminal_focused = focused_terminal(w, window, app) != nullptr;
    state.text_target = focus_target(w).has_value();
    return state;
}

}  // namespace

// Searches a small table that pairs each application-wide command with a function making its
// action. A function is needed because each action is a type of its own. run_app_wide and
// menu_bar_action both call this from their next-frame callbacks.
uikit::AnyAction app_action(settings::CommandId command) {
    using C = settings::CommandId;
    // The table's application-wide commands, each with its framework action.
    static constexpr struct {
        C id;
        uikit::AnyAction (*action)();
    } kAppWide[] = {
        {C::about, [] { return uikit::AnyAction(About{}); }},
        {C::check_for_updates, [] { return uikit::AnyAction(CheckForUpdates{}); }},
        {C::hide_app, [] { return uikit::AnyAction(Hide{}); }},
        {C::hide_others, [] { return uikit::AnyAction(HideOthers{}); }},
        {C::show_all, [] { return uikit::AnyAction(ShowAll{}); }},
        {C::quit, [] { return uikit::AnyAction(Quit{}); }},
        {C::close_window, [] { return uikit::AnyAction(CloseWindow{}); }},
        {C::minimize, [] { return uikit::AnyAction(Minimize{}); }},
        {C::zoom, [] { return uikit::AnyAction(Zoom{}); }},
        {C::open_website, [] { return uikit::AnyAction(OpenWebsite{}); }},
    };
    for (const auto& row : kAppWide)
        if (row.id == command) return row.action();
    // The command table and kAppWide must agree. A command marked app_wide there but missing here
    // stops the program, instead of going out as a RunCommand.
    if (settings::command_row(command).app_wide) panic("an application-wide command without its action");
    return RunCommand{command};
}

// Returns true when the command was handled here, even if its handler found nothing to do. It
// returns false when the payload does not fit, when the guard drops the command, or when a
// terminal copy or paste finds no terminal with the keyboard.
bool dispatch_command(QuillonWindow& w, const menus::CommandCall& command, settings::CommandFrom from,
                      uikit::Window& window, WindowCx& cx) {
    // The inner lookup finds the row that was asked for, runs() names the command it stands for,
    // and the outer lookup gets that command's row. Everything below uses the resolved row; the
    // handler entry of a mere key row, such as delete_key, is null.
    const settings::CommandRow& row = settings::command_row(settings::command_row(command.id).runs());
    // Begins as the row's own id and may be replaced by its text form below. The handler is picked
    // by this and not by row.id.
    CommandId runs = row.id;
    // Must come before the handler is called: carried<P>() would throw on a payload of another
    // type.
    if (!fits(kHandlers[static_cast<std::size_t>(runs)].takes, command.payload)) {
        QLOG_WARN(kCommands, "command {} was given what it does not take", row.name);
        return false;
    }
    // This block only writes to the log, to show which menu a command came from; it has no effect
    // on what runs.
    if (from == settings::CommandFrom::context_menu) {
        if (w.chrome->menu.parent)
            QLOG_DEBUG(kCommands, "menu command {} over {} for row {}", row.name, kind_name(w.modal->kind()),
                       *w.chrome->menu.parent);
        else
            QLOG_DEBUG(kCommands, "menu command {} over {}", row.name, kind_name(w.modal->kind()));
    }
    // Tells the guard whether the command brought something of its own or will act on the
    // selection, the active tab or the current folder.
    const bool on_named_items = command.payload.index() != 0;
    // Only `runs` and `runs_text_form` break out of the switch and reach a handler. The other
    // verdicts return from inside it, so they also pass by the redraw and the notify at the end.
    switch (settings::command_verdict(row, from, command_state(w, window, cx.app()), on_named_items)) {
        case settings::CommandVerdict::dropped:
            return false;
        case settings::CommandVerdict::runs:
            break;
        case settings::CommandVerdict::runs_text_form:
            // Replaces just the command's id; where it came from and what it carries stay the
            // same. The guard must give this verdict only for rows that have a text form, since
            // the optional is read without a test.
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
    CommandRun run{w, window, cx, from, runs, command.payload};
    kHandlers[static_cast<std::size_t>(runs)].run(run);
    // Done after each handler without asking whether it changed anything, so a handler that only
    // sets window state, such as the status message, need not ask for a redraw itself.
    w.redraw();
    cx.notify();
    return true;
}

bool dispatch_command(QuillonWindow& w, CommandId command, settings::CommandFrom from, uikit::Window& window,
                      WindowCx& cx) {
    // The empty braces make an empty payload, so a command whose handler needs one is refused with
    // a warning. The temporary call lives until the inner dispatch returns, which is long enough
    // for the payload reference that CommandRun holds.
    return dispatch_command(w, menus::CommandCall{command, {}}, from, window, cx);
}

bool command_allowed(const QuillonWindow& w, const menus::CommandCall& command, settings::CommandFrom from) {
    // Resolves the row and tests the payload just as dispatch_command does, but a mismatch gives
    // false without a warning and nothing in the window changes.
    const settings::CommandRow& row = settings::command_row(settings::command_row(command.id).runs());
    if (!fits(kHandlers[static_cast<std::size_t>(row.id)].takes, command.payload)) return false;
    // Any verdict but `dropped` counts as allowed. The state comes from list_state, so a terminal
    // or text field that has the keyboard plays no part in the answer, and dispatch_command, which
    // does look at the keyboard, may decide differently for the same command.
    return settings::command_verdict(row, from, list_state(w), command.payload.index() != 0) !=
           settings::CommandVerdict::dropped;
}

}  // namespace quillon::app::window::commands
