#include "app/browse/folder_menu.h"

#include <utility>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/search_shown.h"
#include "app/menus/command_types.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/hosts/assistant.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"
#include "linux/system.h"

namespace quillon::app::browse {

namespace {

using window::commands::OverlayMenuItem;
namespace command = window::commands::command;

OverlayMenuItem entry(const window::QuillonWindow& w, std::string_view key, window::commands::Command command) {
    return OverlayMenuItem::entry(settings::copy_text(w.catalog, "menu", key), std::move(command));
}

// The entry with the first key the binding action has now.
OverlayMenuItem with_keys(const window::QuillonWindow& w, OverlayMenuItem item, std::string_view action) {
    const settings::CommandRow* binding = settings::find_default_binding(action);
    if (!binding) return item;
    return window::commands::menu_entry_with_keys(std::move(item), binding->runs(), w.bindings);
}

bool shows_virtual_view(const window::QuillonWindow& w) {
    return w.browse->virtual_views.contains(w.tab.id);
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

bool tree_results_shown(const window::QuillonWindow& w) {
    const scan::TabState& tab = w.tab;
    // A query typed into the list filters the folder (the type-ahead filter); so does
    // every query inside connected storage and in the Folder scope.
    const bool folder_scope = tab.query_typed_in_list || w.settings.search_scope == settings::SearchScope::folder ||
                              browse::in_connected_storage(w);
    return !unicode::trim_white_space(tab.query).empty() && !folder_scope && !tab.search.tree_refusal;
}

std::vector<OverlayMenuItem> folder_menu_items(const window::QuillonWindow& w,
                                               const std::vector<std::filesystem::path>& ejectable) {
    const std::filesystem::path& folder = w.tab.folder;
    std::vector<OverlayMenuItem> rows;
    rows.push_back(with_keys(w, entry(w, "new_folder", window::commands::command::NewFolder{}), "new_folder"));
    rows.push_back(with_keys(w, entry(w, "new_file", window::commands::command::NewFile{}), "new_file"));
    OverlayMenuItem paste = with_keys(w, entry(w, "paste", window::commands::command::Paste{}), "paste_items");
    paste.enabled = w.browse->row_data.clipboard && !w.browse->row_data.clipboard->paths.empty();
    rows.push_back(std::move(paste));

    const bool full = !shows_virtual_view(w) && !tree_results_shown(w);
    if (full) {
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(with_keys(w,
                                 entry(w, "open_in_terminal", window::commands::command::OpenInTerminal{folder, false}),
                                 "open_terminal"));
        if (const auto editor = window::panes::editor_choice(w)) {
            std::string label = settings::fill_placeholder(settings::copy_str(w.catalog, "menu", "open_in_editor"),
                                                           "{editor}", code_editor_display_name(*editor));
            rows.push_back(with_keys(
                w, OverlayMenuItem::entry(std::move(label), window::commands::command::OpenInEditor{folder, false}),
                "open_editor"));
        }
        rows.push_back(entry(w, "open_in_new_tab", window::commands::command::OpenInNewTab{folder}));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(
            with_keys(w, entry(w, "copy_path", window::commands::command::CopyPath{folder, false}), "copy_pathname"));
        rows.push_back(entry(w, "reveal_finder", window::commands::command::Reveal{folder, false}));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(with_keys(w, entry(w, "select_all", window::commands::command::SelectAll{}), "select_all"));
        const settings::HiddenMode next =
            w.hidden == settings::HiddenMode::hide ? settings::HiddenMode::show : settings::HiddenMode::hide;
        OverlayMenuItem hidden = with_keys(
            w, entry(w, "show_hidden", window::commands::command::SetHiddenMode{static_cast<std::uint8_t>(next)}),
            "toggle_hidden");
        hidden.checked = w.hidden != settings::HiddenMode::hide;
        rows.push_back(std::move(hidden));
        rows.push_back(OverlayMenuItem::separator());
        rows.push_back(window::commands::properties_item(w, folder, false));
        if (ai::assistant_state(w) == ai::kAssistantOn) {
            rows.push_back(OverlayMenuItem::separator());
            rows.push_back(OverlayMenuItem::entry(
                settings::copy_text(w.catalog, "ai", "menu"),
                window::commands::command::AiAction{window::commands::command::AiMenuAction::FolderMenu, {folder}}));
        }
    }

    for (const std::filesystem::path& mount : ejectable)
        if (same_path(mount, folder)) {
            rows.push_back(OverlayMenuItem::separator());
            rows.push_back(entry(w, "eject", window::commands::command::Eject{folder.string()}));
            break;
        }
    return rows;
}

void folder_background_menu(window::QuillonWindow& w, uikit::Point<float> press,
                            uikit::Ctx<window::QuillonWindow>& cx) {
    std::vector<OverlayMenuItem> rows =
        folder_menu_items(w, places::storage::ejectable_mount_points(w.places->storage));
    const bool clipboard_empty = !w.browse->row_data.clipboard || w.browse->row_data.clipboard->paths.empty();
    w.chrome->menu.anchor = press;
    w.chrome->menu.parent.reset();
    window::commands::open_overlay_menu(w, window::commands::overlay_menu_of(std::move(rows), press), cx);
    if (clipboard_empty) check_clipboard_for_paste(w, press, cx);
    w.redraw();
}

void open_crumb_menu(window::QuillonWindow& w, std::span<const BreadcrumbSegment> folded, uikit::Point<float> anchor,
                     uikit::Ctx<window::QuillonWindow>& cx) {
    std::vector<std::pair<std::string, window::commands::Command>> entries;
    entries.reserve(folded.size());
    for (const BreadcrumbSegment& segment : folded)
        entries.emplace_back(segment.label, window::commands::command::GoToFolder{segment.path});
    w.chrome->menu.parent.reset();
    window::commands::open_overlay_menu(w, window::commands::new_overlay_menu(std::move(entries), anchor), cx);
}

void row_context_menu(window::QuillonWindow& w, const std::string& name, uikit::Point<float> press, bool alt,
                      uikit::Ctx<window::QuillonWindow>& cx) {
    if (!w.tab.model.selection().contains(name)) w.tab.model.select_only(name);
    const std::filesystem::path target = w.tab.folder / name;
    std::vector<OverlayMenuItem> rows =
        window::commands::file_context_menu(w, target, w.tab.model.selection().size(), alt);
    w.chrome->menu.anchor = press;
    w.chrome->menu.parent.reset();
    window::commands::open_overlay_menu(w, window::commands::overlay_menu_of(std::move(rows), press), cx);
    w.redraw();
}

bool clipboard_has_paths() {
    return !quillon_linux::read_clipboard_files().paths.empty();
}

void check_clipboard_for_paste(window::QuillonWindow&, uikit::Point<float> anchor,
                               uikit::Ctx<window::QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle(), anchor](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto read = app.background().spawn([] { return clipboard_has_paths(); });
           const bool found = co_await read;
           if (!found) co_return;
           (void)acx.update(weak, [&](window::QuillonWindow& win, uikit::Ctx<window::QuillonWindow>& wcx) {
               if (enable_menu_paste(win, anchor)) wcx.notify();
           });
       })
        .detach();
}

bool enable_menu_paste(window::QuillonWindow& w, uikit::Point<float> anchor) {
    window::commands::OverlayMenu* menu = w.modal->get<window::commands::OverlayMenu>();
    // Exactly the point of the press: a menu opened anywhere else is another menu.
    if (!menu || menu->anchor.x != anchor.x || menu->anchor.y != anchor.y) return false;
    bool changed = false;
    for (window::commands::OverlayMenuItem& item : menu->items)
        if (item.is_entry() && std::holds_alternative<window::commands::command::Paste>(item.command) &&
            !item.enabled) {
            item.enabled = true;
            changed = true;
        }
    return changed;
}

}  // namespace quillon::app::browse
