#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/window/fwd.h"
#include "core/keystroke.h"
#include "uikit/app.h"
#include "uikit/input/events.h"

// What a click on an item row, the pointer over a folder row, a drop on a folder row or on
// the copy-list pill and a middle click on a folder row do. The rows and the status bar
// attach them; the work itself is the selection's, the drop rules', the copy list's and
// the tabs'.
namespace quillon::app::ui::file_list {

// A left click on the row of `name` in the active tab, a folder when `folder`. The file
// list takes the keyboard; then Ctrl toggles the item in the selection, Shift
// selects the rows from the anchor's row to this one, both included (this one alone
// without an anchor on screen; nothing when this row is not on screen), and a plain click
// selects it alone, as does any click made by the keyboard. A double click (never one made
// by the keyboard) then opens the item: a folder with Ctrl held in a new tab, anything else
// as a plain double click does.
void row_click(app::window::QuillonWindow& w, const std::string& name, bool folder, const uikit::ClickEvent& click,
               uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

// The pointer moved inside the row of `folder`: it is the folder under the pointer now.
void folder_pointer_move(app::window::QuillonWindow& w, const std::filesystem::path& folder);

// Items dropped on the row of `folder`: the drag's hover targets and edge mark go, then
// the items go into the folder by the drop rules and the keys held at the drop.
void drop_on_folder_row(app::window::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                        const std::filesystem::path& folder, const KeyModifiers& held);

// Items dropped on the copy-list pill join the copy list.
void drop_on_copy_list_pill(app::window::QuillonWindow& w, const std::vector<std::filesystem::path>& paths);

// A middle click on the row of `name` in the active tab: the item opens in a new tab.
void open_row_in_new_tab(app::window::QuillonWindow& w, const std::string& name);

}  // namespace quillon::app::ui::file_list
