#pragma once

#include <cstdint>
#include <optional>

#include "app/places/places.h"
#include "app/places/workspace_rename.h"
#include "app/settings/setting_words.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"

namespace quillon::app::places {

// The sidebar's frame-to-frame state: the mode switches since the window opened (0 before
// the first; each one keys a new slide of the switch highlight) and the mode before the
// last switch; the section list's scroll and the rail drawn over it; the name field open
// on an entry (a place, drive, storage folder or pin) and the rename of a workspace row.
struct SidebarRecord {
    std::uint64_t switch_count = 0;
    settings::SidebarMode switch_previous_mode = settings::SidebarMode::places;
    uikit::ScrollHandle scroll;
    uikit::ScrollbarRail scrollbar;
    std::optional<PlaceRename> place_rename;
    std::optional<WorkspaceRename> workspace_rename;
};

}  // namespace quillon::app::places
