#pragma once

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

}  // namespace quillon::app::pending
