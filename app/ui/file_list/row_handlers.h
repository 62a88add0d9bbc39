#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/keystroke.h"
#include "uikit/app.h"

namespace quillon::app::state {
class QuillonWindow;
}

// What a drop on a folder row or on the copy-list pill and a middle click on a folder row
// do. The rows and the status bar attach them; the work itself is the drop rules', the
// copy list's and the tabs'.
namespace quillon::app::ui::file_list {

// Items dropped on the row of `folder`: the drag's hover targets and edge mark go, then
// the items go into the folder by the drop rules and the keys held at the drop.
void drop_on_folder_row(state::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& folder, const KeyModifiers& held);

// Items dropped on the copy-list pill join the copy list.
void drop_on_copy_list_pill(state::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                            uikit::Ctx<state::QuillonWindow>& cx);

// A middle click on the row of `name` in the active tab: the item opens in a new tab.
void open_row_in_new_tab(state::QuillonWindow& w, const std::string& name);

}  // namespace quillon::app::ui::file_list
