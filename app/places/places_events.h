#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "app/places/pins.h"
#include "app/places/tags.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_view.h"

// What the places' background work asks of the window once it has changed the places
// record: each is emitted from an update of the record, and the window turns it into the
// result line, its dialogs and undo steps, or a call of the places' own function with its
// host.
namespace quillon::app::places {

namespace places_event {

// A batch of tag reads is in the cache: the names the items carry enter the tag list.
struct TagsRead {
    std::vector<std::pair<std::filesystem::path, std::vector<ItemTag>>> results;
};
// A tag change was written and its lists cached: the result line tells it, the items that
// changed become one undo step, and a change made everywhere shows its tag view again.
struct TagsWritten {
    TagChange change;
    std::vector<TagOutcome> changed;
    std::vector<TagFailure> failures;
    bool everywhere = false;
};
// The pins' existence check answered: the pin list takes it, the main windows and the
// dock menu show it.
struct PinsChecked {
    PinCheck check;
};
// The look at a guarded command's items answered (the record keeps the command under
// `guard`): the command runs, or the window asks about the items only in the cloud.
struct CloudItemsChecked {
    std::uint64_t guard = 0;
    std::vector<std::filesystem::path> cloud;
};
// A workspace export's folder is planned: the copy starts, or the result line says why not.
struct ExportPlanned {
    ExportPlan plan;
};
// The workspace manager's look for the missing items of workspace `id` answered.
struct MissingItemsChecked {
    std::uint64_t id = 0;
    std::set<std::filesystem::path> missing;
};
// Items a workspace's entries stood for were sent to the trash: the result line, the
// trash's record and undo step, and the workspace views shown again.
struct WorkspaceItemsTrashed {
    TrashResults results;
};

}  // namespace places_event

using PlacesEvent = std::variant<places_event::TagsRead, places_event::TagsWritten, places_event::PinsChecked,
                                 places_event::CloudItemsChecked, places_event::ExportPlanned,
                                 places_event::MissingItemsChecked, places_event::WorkspaceItemsTrashed>;

}  // namespace quillon::app::places
