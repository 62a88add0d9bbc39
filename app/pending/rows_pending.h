#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the file list's rows and the visible-rows hookup call before later
// work supplies it. Each logs its call at debug level under quillon::pending (the ones
// called for every row of every frame only their first call) and does nothing else; the
// tag names the work that replaces it.
namespace quillon::app::pending {

// A click on an item row: focus, selection by the modifiers, opening on a double click. [WA8]
void row_click(state::QuillonWindow& w, const std::string& name, std::size_t click_count);
// The pointer moved over a folder row: it becomes the folder under the pointer. [WA8]
void folder_pointer_move(state::QuillonWindow& w, const std::filesystem::path& folder);

}  // namespace quillon::app::pending
