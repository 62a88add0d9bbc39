/*
 * Builds the right-press menus of the file list and the popup of folded breadcrumbs, and hands
 * each to the host to open. A row pairs a label with a command, so building a menu runs none of
 * its entries. Paste can change after its menu opens: folder_background_menu shows it disabled
 * when the window's clipboard is empty, then check_clipboard_for_paste reads the desktop clipboard
 * off the UI thread and emits an event carrying the press point. enable_menu_paste takes such a
 * point to recognise the menu and switch the entry on.
 */
#include "app/browse/folder_menu.h"

#include <utility>
#include <variant>

#include "app/browse/browse_events.h"
#include "app/browse/browse_record.h"
#include "app/browse/search_shown.h"
#include "app/menus/command_types.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "core/path.h"
#include "core/unicode.h"
#include "linux/system.h"
#include "uikit/app.h"

namespace quillon::app::browse {

namespace {

using menus::command_call;
using menus::OverlayMenuItem;
namespace payload = menus::payload;

OverlayMenuItem entry(BrowseHost& host, std::string_view key, menus::CommandCall command) {
    return OverlayMenuItem::entry(settings::copy_text(host.catalog(), "menu", key), std::move(command));
}

// The entry with the first key the binding action has now.
OverlayMenuItem with_keys(BrowseHost& host, OverlayMenuItem item, std::string_view action) {
    // The default table serves here to find what the action runs; the keys themselves come from
    // the host's current bindings, so a rebound key shows in the menu. An action without a default
    // row leaves the entry as it came.
    const settings::CommandRow* binding = settings::find_default_binding(action);
    if (!binding) return item;
    return menus::menu_entry_with_keys(std::move(item), binding->runs(), host.key_bindings());
}

// The qualified call picks the two-argument function of the enclosing namespace, which this one
// hides from ordinary unqualified lookup.
bool shows_virtual_view(BrowseHost& host) {
    return browse::shows_virtual_view(host.record(), host.tab().id);
}

}  // namespace

std::string_view code_editor_display_name(quillon_linux::CodeEditor editor) {
    switch (editor) {
        case quillon_linux::CodeEditor::VsCode:
            break;
        case quillon_linux::CodeEditor::Zed:
            return "Zed";
        case quillon_linux::CodeEditor::Cursor:
            return "Cursor";
    }
    // Kind 0 is also the editor any other value stands for, as its program is.
    return "VS Code";
}

bool tree_results_shown(BrowseHost& host) {
    const scan::TabState& tab = host.tab();
    // A query typed into the list filters the folder (the type-ahead filter); so does
    // every query inside connected storage and in the Folder scope.
    const bool folder_scope = tab.query_typed_in_list ||
                              host.settings().search_scope == settings::SearchScope::folder ||
                              host.in_connected_storage();
    // A query of white space alone counts as no query, and a refused tree search leaves the
    // folder's listing as what is shown.
    return !unicode::trim_white_space(tab.query).empty() && !folder_scope && !tab.search.tree_refusal;
}

std::vector<OverlayMenuItem> folder_menu_items(BrowseHost& host, const std::vector<std::filesystem::path>& ejectable) {
    const std::filesystem::path& folder = host.tab().folder;
    std::vector<OverlayMenuItem> rows;
    rows.push_back(with_keys(host, entry(host, "new_folder", command_call("new_folder")), "new_folder"));
    rows.push_back(with_keys(host, entry(host, "new_file", command_call("new_file")), "new_file"));
    OverlayMenuItem paste = with_keys(host, entry(host, "paste", command_call("paste_items")), "paste_items");
    // This looks at the window's own clipboard and never at the desktop's, whose read blocks. A
    // Paste left disabled here is the entry enable_menu_paste may turn on later.
    paste.enabled = host.record().row_data.clipboard && !host.record().row_data.clipboard->paths.empty();
    rows.push_back(std::move(paste));

    // In a virtual view or among tree results the rows shown are not the folder's listing, so the
    // menu keeps to the three entries above, plus Eject where it applies.
    const bool full = !shows_virtual_view(host) && !tree_results_shown(host);
    if (full) {
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(with_keys(
            host, entry(host, "open_in_terminal", command_call("open_terminal", payload::Entry{folder, false})),
            "open_terminal"));
        // Without an editor the entry is left out, not disabled. With one, its name replaces
        // {editor} in the catalogue text, so the label is composed here instead of going through
        // entry().
        if (const auto editor = host.code_editor()) {
            std::string label = settings::fill_placeholder(settings::copy_str(host.catalog(), "menu", "open_in_editor"),
                                                           "{editor}", code_editor_display_name(*editor));
            rows.push_back(with_keys(
                host,
                OverlayMenuItem::entry(std::move(label), command_call("open_editor", payload::Entry{folder, false})),
                "open_editor"));
        }
        rows.push_back(entry(host, "open_in_new_tab", command_call("open_folder_in_new_tab", payload::Entry{folder})));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(with_keys(host,
                                 entry(host, "copy_path", command_call("copy_pathname", payload::Entry{folder, false})),
                                 "copy_pathname"));
        rows.push_back(entry(host, "reveal_finder", command_call("reveal_in_finder", payload::Entry{folder, false})));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(with_keys(host, entry(host, "select_all", command_call("select_all")), "select_all"));
        // The command carries the mode to set, fixed when the menu is built: hide leads to show,
        // and any mode other than hide leads back to hide. The check mark follows the same split,
        // so a checked entry always turns hidden items off.
        const settings::HiddenMode next =
            host.tabs().hidden == settings::HiddenMode::hide ? settings::HiddenMode::show : settings::HiddenMode::hide;
        OverlayMenuItem hidden =
            with_keys(host,
                      entry(host, "show_hidden",
                            command_call("set_hidden_mode", payload::Choice{static_cast<std::uint8_t>(next)})),
                      "toggle_hidden");
        hidden.checked = host.tabs().hidden != settings::HiddenMode::hide;
        rows.push_back(std::move(hidden));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(host.properties_entry(folder, false));
        // The separator is added together with its entry, so a menu without the assistant does not
        // end in a stray line.
        if (host.assistant_on()) {
            rows.push_back(OverlayMenuItem::separator());
            rows.push_back(OverlayMenuItem::entry(settings::copy_text(host.catalog(), "ai", "menu"),
                                                  command_call("assistant_folder_menu", payload::Items{{folder}})));
        }
    }

    // Stands outside the full block, so a mount point can be ejected from the short menu too. The
    // loop stops at the first match, which keeps a mount listed twice from giving two Eject rows.
    for (const std::filesystem::path& mount : ejectable)
        if (same_path(mount, folder)) {
            rows.push_back(OverlayMenuItem::separator());
            rows.push_back(entry(host, "eject", command_call("eject_drive", payload::Named{folder.string()})));
            break;
        }
    return rows;
}

void folder_background_menu(BrowseHost& host, uikit::Point<float> press) {
    std::vector<OverlayMenuItem> rows = folder_menu_items(host, host.ejectable_mount_points());
    const bool clipboard_empty = !host.record().row_data.clipboard || host.record().row_data.clipboard->paths.empty();
    host.set_menu_anchor(press);
    host.open_menu(menus::overlay_menu_of(std::move(rows), press));
    // Comes after open_menu and passes the same press point: the answer is matched against the
    // anchor of the menu shown when it arrives.
    if (clipboard_empty) check_clipboard_for_paste(host, press);
    host.redraw();
}

void open_crumb_menu(BrowseHost& host, std::span<const BreadcrumbSegment> folded, uikit::Point<float> anchor) {
    std::vector<std::pair<std::string, menus::CommandCall>> entries;
    entries.reserve(folded.size());
    for (const BreadcrumbSegment& segment : folded)
        entries.emplace_back(segment.label, command_call("go_to_folder", payload::Entry{segment.path}));
    host.open_menu(menus::new_overlay_menu(std::move(entries), anchor));
}

void row_context_menu(BrowseHost& host, const std::string& name, uikit::Point<float> press, bool alt) {
    scan::TabState& tab = host.tab();
    // A press on a row already selected keeps the whole selection; any other row replaces it. With
    // three rows selected, a press on one of them builds the menu for 3 items, and a press on a
    // fourth builds it for 1. The size is therefore read after this line.
    if (!tab.model.selection().contains(name)) tab.model.select_only(name);
    const std::filesystem::path target = tab.folder / name;
    std::vector<OverlayMenuItem> rows = host.item_menu_rows(target, tab.model.selection().size(), alt);
    host.set_menu_anchor(press);
    host.open_menu(menus::overlay_menu_of(std::move(rows), press));
    host.redraw();
}

bool clipboard_has_paths() {
    return !quillon_linux::read_clipboard_files().paths.empty();
}

void check_clipboard_for_paste(BrowseHost& host, uikit::Point<float> anchor) {
    uikit::App& app = host.app();
    // The blocking read runs on the background executor while this coroutine waits. The window is
    // reached through its link, not through host, because the task is detached and host must not
    // be used once this function has returned.
    app.spawn([&app, link = host.link(), anchor](uikit::AsyncCtx) -> uikit::Task<void> {
           auto read = app.background().spawn([] { return clipboard_has_paths(); });
           const bool found = co_await read;
           if (!found) co_return;
           // The menu is the window's dialog slot: the window enables the entry.
           (void)link.update([&](BrowseRecord&, uikit::Ctx<BrowseRecord>& cx) {
               cx.emit(BrowseEvent{browse_event::PasteAvailable{anchor}});
           });
       })
        .detach();
}

bool enable_menu_paste(BrowseHost& host, uikit::Point<float> anchor) {
    // Exact float comparison works because the anchor is the press point copied along unchanged,
    // never recomputed. If the first menu was closed and another opened at a different point, the
    // late answer changes nothing.
    menus::OverlayMenu* menu = host.shown_menu();
    // Exactly the point of the press: a menu opened anywhere else is another menu.
    if (!menu || menu->anchor.x != anchor.x || menu->anchor.y != anchor.y) return false;
    bool changed = false;
    // An entry already enabled is not counted, so a second answer for the same menu returns false.
    for (OverlayMenuItem& item : menu->items)
        if (item.is_entry() && item.command == command_call("paste_items") && !item.enabled) {
            item.enabled = true;
            changed = true;
        }
    return changed;
}

}  // namespace quillon::app::browse
