#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/grouping.h"

namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the window's state methods and view options call before its owners
// land. Each logs its call at debug level under quillon::pending and does nothing else;
// the tag names the work that replaces it.
namespace quillon::app::pending {

// ---- The assistant hub.

// The hub follows the window's look and redraws. [WA10]
void hub_set_dark(bool dark);
// The hub takes the assistant switch and redraws; switched on while it waits to start
// (status 3), it starts its start-up task. [WA10]
void hub_set_enabled(bool on);

// ---- The tag list and the tags of items.

// Removes the tag from the tag list, saves, and takes it off the views. [TG1]
void delete_tag(state::QuillonWindow& w, const std::string& name);
// Renames a tag, or merges it into an existing one of the new name. [TG1]
void rename_tag(state::QuillonWindow& w, const std::string& old_name, const std::string& new_name);
// Puts the tag on the items, or takes it off when all of them carry it. [TG1]
void toggle_tag_on_items(state::QuillonWindow& w, const std::vector<std::filesystem::path>& items,
                         const std::string& name);
// Recolours a tag in the tag list and in the views. [TG1]
void set_tag_color(state::QuillonWindow& w, const std::string& name, TagColor color);

}  // namespace quillon::app::pending
