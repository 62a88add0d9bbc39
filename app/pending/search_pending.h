#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Stand-ins for what the listing hand-back and the search control call before their
// owners land. Each logs its call at debug level under quillon::pending and does nothing
// else; the tag names the work that replaces it.
namespace quillon::app::pending {

// ---- The quick view.

// Points an open quick view at the item; nothing while it is closed. [TL7]
void follow_quick_view(const std::filesystem::path& item);

// ---- The reveal glow.

// Starts the reveal glow on the rows of these names. [WA6]
void start_reveal_glow(const std::vector<std::string>& names);
// Forgets the names of a running glow and arms the glow for the next reveal, or disarms it. [WA6]
void arm_reveal_glow(bool armed);

// ---- The tree search.

// Queries the tab's name index for its query, building the index first when needed;
// answers false when the tree search is refused, so the search filters the folder. [SR4]
bool refresh_tree_index();
// Builds or refreshes the index of the search root ahead of typing. [SR4]
void run_tree_search();

}  // namespace quillon::app::pending
