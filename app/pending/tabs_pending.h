#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "uikit/element/element.h"

namespace quillon {
struct KeyModifiers;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for what the tabs and the tab strip call before later work supplies it. Each
// logs its call at debug level under quillon::pending and does nothing else; the tag
// names the work that replaces it.
namespace quillon::app::pending {

// Copies or moves dropped items into a folder as a job, by the modifier keys held. [CB7]
void drop_items_into(state::QuillonWindow& w, const std::vector<std::filesystem::path>& paths,
                     const std::filesystem::path& folder, const KeyModifiers& held);
// Dropped items for a tab: into its workspace when it shows one, else into its folder. [CB7]
void drop_on_tab(state::QuillonWindow& w, std::uint64_t tab_id, const std::vector<std::filesystem::path>& paths,
                 const KeyModifiers& held);

}  // namespace quillon::app::pending
