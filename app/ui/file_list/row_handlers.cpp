#include "app/ui/file_list/row_handlers.h"

#include "app/browse/selection.h"
#include "app/browse/tabs.h"
#include "app/files/archive_actions.h"
#include "app/files/copy_list.h"
#include "app/files/dnd.h"
#include "app/files/files_record.h"
#include "app/scan/navigation.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

namespace {

// Shift: the rows from the anchor's row to the clicked one, or the clicked one alone when
// the anchor is not on screen; nothing when the clicked row is not.
void select_to_anchor(scan::TabState& tab, const std::string& name) {
    const scan::Listing& shown = tab.shown_listing;
    const std::optional<std::size_t> clicked = scan::find_row_by_name(shown, name);
    if (!clicked) return;
    FolderModel& model = tab.model;
    const std::optional<std::size_t> anchor_row =
        model.anchor() ? scan::find_row_by_name(shown, *model.anchor()) : std::nullopt;
    if (!anchor_row) {
        model.select_only(name);
        return;
    }
    const std::vector<std::string> names = browse::names_in_row_range(shown, *anchor_row, *clicked);
    model.select_range(*model.anchor(), name, names);
}

}  // namespace

void row_click(app::window::QuillonWindow& w, const std::string& name, bool folder, const uikit::ClickEvent& click,
               uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>&) {
    window.focus(w.focus);
    const bool control = !click.keyboard && click.modifiers.ctrl;
    FolderModel& model = w.tab.model;
    if (control)
        model.toggle_selected(name);
    else if (!click.keyboard && click.modifiers.shift)
        select_to_anchor(w.tab, name);
    else
        model.select_only(name);
    w.redraw();

    if (click.keyboard || click.click_count < 2) return;
    std::filesystem::path path = w.tab.folder / name;
    if (control && folder)
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), std::move(path));
    else
        files::open_item(app::window::hosts::files_host(w).ref(), path,
                         folder ? files::IsFolder::yes : files::IsFolder::no);
}

void folder_pointer_move(app::window::QuillonWindow& w, const std::filesystem::path& folder) {
    if (w.files->drag.folder_under_pointer != folder) w.files->drag.folder_under_pointer = folder;
}

void drop_on_folder_row(app::window::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& folder, const KeyModifiers& held) {
    files::clear_drag_marks(app::window::hosts::files_host(w).ref());
    files::drop_items_into(app::window::hosts::files_host(w).ref(), paths, folder, held);
    w.redraw();
}

void drop_on_copy_list_pill(app::window::QuillonWindow& w, const std::vector<std::filesystem::path>& paths) {
    files::add_to_copy_list(app::window::hosts::files_host(w).ref(), paths);
}

void open_row_in_new_tab(app::window::QuillonWindow& w, const std::string& name) {
    browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), w.tab.folder / name);
    w.redraw();
}

}  // namespace quillon::app::ui::file_list
