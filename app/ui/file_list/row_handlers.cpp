#include "app/ui/file_list/row_handlers.h"

#include "app/browse/tabs.h"
#include "app/copy_list.h"
#include "app/files/dnd.h"
#include "app/window/state.h"

namespace quillon::app::ui::file_list {

void drop_on_folder_row(state::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& folder, const KeyModifiers& held) {
    files::clear_drag_marks(w);
    files::drop_items_into(w, paths, folder, held);
    w.redraw();
}

void drop_on_copy_list_pill(state::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                            uikit::Ctx<state::QuillonWindow>& cx) {
    copy_list::add_to_copy_list(w, paths, cx);
}

void open_row_in_new_tab(state::QuillonWindow& w, const std::string& name) {
    browse::open_in_new_tab(w, w.tab.folder / name);
    w.redraw();
}

}  // namespace quillon::app::ui::file_list
