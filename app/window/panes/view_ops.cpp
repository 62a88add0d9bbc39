/*
 * Changes how the file list is ordered and laid out, and answers small questions about the
 * selection and the installed programs. Changes of sorting and grouping build a fresh set of
 * options and pass through change_view to set_sort_order, the one place here that stores them,
 * saves and asks for a new sort. set_view_mode goes its own way, since another view needs new
 * layouts rather than a new order. The selection helpers build their paths from the active tab's
 * folder.
 */
#include "app/window/panes/view_ops.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/browse/list_glue.h"
#include "app/desktop/desktop_record.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/settings_ops.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/settings/view_texts.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/state.h"
#include "linux/exec_requests.h"

namespace quillon::app::window::panes {
namespace {

void note_tour(QuillonWindow& w, settings::tour::TourAction action) {
    if (w.tour->guide) w.tour->guide->note_action(action);
}

void change_view(QuillonWindow& w, const settings::ViewOptions& options, std::string echo, WindowCx& cx) {
    // set_sort_order has no context to notify with. Callers that have one come through here, where
    // the notification follows the finished change.
    set_sort_order(w, options, std::move(echo));
    w.take_redraw();
    cx.notify();
}

// Whether the `editor` setting names this editor: by its program, or as "vscode".
bool editor_named(quillon_linux::CodeEditor editor, std::string_view name) {
    // The extra name lets a setting of "vscode" match even though it is not compared as a program
    // name.
    return name == quillon_linux::code_editor_program(editor) ||
           (editor == quillon_linux::CodeEditor::VsCode && name == "vscode");
}

}  // namespace

void set_sort_order(QuillonWindow& w, const settings::ViewOptions& options, std::string echo) {
    // The options and the model are written first, because saving and sorting below are handed
    // just the window and its flags. The active tab's model alone is touched here; the other tabs
    // keep theirs.
    w.view_options = options;
    w.tab.model.sort = options.sort_spec();
    w.tab.model.group = options.group_mode;
    w.status_message = std::move(echo);
    settings::save_settings(w);
    scan::request_resort(w, scan::ResortFlags::order_changed());
    w.redraw();
}

void set_sort_key(QuillonWindow& w, SortKey key, WindowCx& cx) {
    note_tour(w, settings::tour::TourAction::sort);
    const settings::ViewOptions options = settings::with_sort_key(w.view_options, key);
    // The message is built from the resulting options, not from the argument, so it names the
    // direction that really applies with the new key.
    change_view(w, options, settings::echo_sorted(w.catalog, options.descending, options.sort_key), cx);
}

void set_sort_direction(QuillonWindow& w, bool descending, WindowCx& cx) {
    // Unlike a change of key or grouping, this is not reported to the tour.
    const settings::ViewOptions options = settings::with_direction(w.view_options, descending);
    change_view(w, options, settings::echo_sorted(w.catalog, options.descending, options.sort_key), cx);
}

void cycle_sort_key(QuillonWindow& w, WindowCx& cx) {
    note_tour(w, settings::tour::TourAction::sort);
    const settings::ViewOptions options = settings::with_next_sort_key(w.view_options);
    change_view(w, options, settings::echo_sorted(w.catalog, options.descending, options.sort_key), cx);
}

void toggle_folders_first(QuillonWindow& w, WindowCx& cx) {
    settings::ViewOptions options = w.view_options;
    const bool was_on = options.folders_first;
    options.folders_first = !was_on;
    // The message function is given the value from before the toggle, not the new one.
    change_view(w, options, settings::echo_folders_first(w.catalog, was_on), cx);
}

void cycle_group_mode(QuillonWindow& w, GroupMode mode, WindowCx& cx) {
    note_tour(w, settings::tour::TourAction::sort);
    settings::ViewOptions options = w.view_options;
    // Sets the mode it is given; stepping to the next one, as cycle_sort_key does, is left to the
    // caller.
    options.group_mode = mode;
    change_view(w, options, settings::echo_grouped(w.catalog, mode), cx);
}

void reset_view(QuillonWindow& w, WindowCx& cx) {
    change_view(w, settings::kDefaultView, settings::echo_view_reset(w.catalog), cx);
}

void reset_view_item(const QuillonWindow& w, std::vector<commands::OverlayMenuItem>& rows) {
    std::optional<std::string> label = settings::reset_view_label(w.catalog, w.view_options);
    // Leaves before the separator is added, so the menu does not end in a bare line.
    if (!label) return;
    rows.push_back(commands::OverlayMenuItem::separator());
    rows.push_back(commands::OverlayMenuItem::entry(std::move(*label), commands::command_call("reset_view")));
}

settings::ColumnWidth column_width(const QuillonWindow& w, settings::FixedColumn column) {
    return app::settings::column_width(column, w.settings.column_widths);
}

void hidden_items_menu(QuillonWindow& w, uikit::Point<float> anchor, WindowCx& cx) {
    std::vector<commands::OverlayMenuItem> rows;
    for (settings::HiddenItemsEntry& entry : app::settings::hidden_items_menu(w.catalog, w.hidden)) {
        // The row carries its mode as a number in the command's payload, so the order of the rows
        // has no bearing on what a click sets.
        commands::OverlayMenuItem row = commands::OverlayMenuItem::entry(
            std::move(entry.label),
            commands::command_call("set_hidden_mode",
                                   commands::payload::Choice{static_cast<std::uint8_t>(entry.mode)}));
        row.checked = entry.checked;
        rows.push_back(std::move(row));
    }
    w.chrome->menu.anchor = anchor;
    // Clears a parent left over from a menu opened earlier.
    w.chrome->menu.parent.reset();
    commands::open_overlay_menu(w, commands::overlay_menu_of(std::move(rows), anchor), cx);
}

void set_view_mode(QuillonWindow& w, settings::ViewMode mode) {
    note_tour(w, settings::tour::TourAction::view_mode);
    // The new mode is stored at once because scroll_to_focus below reads it from the window; the
    // old one is kept to tell whether anything changed.
    const settings::ViewMode old = std::exchange(w.view_mode, mode);
    // Happens even when the mode was already set. Choosing the same mode again also saves and
    // redraws, but keeps the laid-out rows.
    if (mode == settings::ViewMode::preview || mode == settings::ViewMode::grid) w.close_outline();
    if (old != mode) {
        // Another view asks for other things of the same rows (thumbnails in the grid and
        // the preview list, folder sizes in details): every tab lays its rows out afresh.
        w.tab.laid_out_rows.reset();
        for (scan::TabState& other : w.other_tabs) other.laid_out_rows.reset();
        // Rows move to other places in another view: the focused one stays in sight.
        browse::scroll_to_focus(w, w.view_mode, w.settings);
    }
    settings::save_settings(w);
    w.redraw();
}

bool scroll_tab_list_by(QuillonWindow& w, float delta) {
    if (delta == 0) return false;
    if (w.view_mode == settings::ViewMode::grid) return w.tab.grid_scroll.scroll_by(delta);
    uikit::ScrollHandle& list = w.tab.list_scroll;
    const float before = list.offset();
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow. With a largest offset of 1000, a delta of 120 at 950 stops at 1000 and answers true;
    // the same delta again changes nothing and answers false.
    const float after = std::clamp(before + delta, 0.0f, std::max(0.0f, list.max_offset()));
    if (after == before) return false;
    list.set_offset(after);
    return true;
}

std::uint8_t preferred_terminal(const QuillonWindow& w) {
    if (!w.settings.terminal) return kAutomaticTerminal;
    const auto found = std::ranges::find_if(w.desktop->terminal_apps, [&](quillon_linux::TerminalApp app) {
        return quillon_linux::terminal_app_id(app) == *w.settings.terminal;
    });
    // A chosen terminal that is not installed counts as automatic, the same as no choice.
    return found == w.desktop->terminal_apps.end() ? kAutomaticTerminal : static_cast<std::uint8_t>(*found);
}

std::optional<quillon_linux::CodeEditor> editor_choice(const QuillonWindow& w) {
    return editor_choice(w.settings.editor, w.desktop->code_editors);
}

std::optional<quillon_linux::CodeEditor> editor_choice(const std::optional<std::string>& setting,
                                                       std::span<const quillon_linux::CodeEditor> installed) {
    // Must come first, since front() on an empty span is undefined.
    if (installed.empty()) return std::nullopt;
    if (setting) {
        const auto named = std::ranges::find_if(
            installed, [&](quillon_linux::CodeEditor editor) { return editor_named(editor, *setting); });
        if (named != installed.end()) return *named;
    }
    // Reached without a setting, and also when the named editor is not installed: the first
    // installed one stands in, so the list's order matters.
    return installed.front();
}

std::vector<std::filesystem::path> selected_paths(const QuillonWindow& w) {
    std::vector<std::filesystem::path> out;
    out.reserve(w.tab.model.selection().size());
    for (const std::string& name : w.tab.model.selection()) out.push_back(w.tab.folder / name);
    return out;
}

std::vector<std::filesystem::path> selected_folders(const QuillonWindow& w) {
    std::vector<std::filesystem::path> out;
    for (const std::string& name : w.tab.model.selection()) {
        std::filesystem::path path = w.tab.folder / name;
        std::error_code error;
        // Asks the file system about each selected item and follows links, so a link to a folder
        // counts. The error overload makes an item that has vanished count as no folder instead of
        // throwing.
        if (std::filesystem::is_directory(path, error)) out.push_back(std::move(path));
    }
    return out;
}

std::optional<std::filesystem::path> single_selected_folder(const QuillonWindow& w) {
    // Counts the whole selection, not just its folders: one folder and one file give nothing,
    // though selected_folders would find exactly one. It also spares the file system checks for
    // large selections.
    if (w.tab.model.selection().size() != 1) return std::nullopt;
    std::vector<std::filesystem::path> folders = selected_folders(w);
    if (folders.size() != 1) return std::nullopt;
    return std::move(folders.front());
}

}  // namespace quillon::app::window::panes
