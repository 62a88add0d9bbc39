#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/scan/fwd.h"

// What the places ask of the areas that build on them. The places call these and never
// the areas themselves; the window, which wires the areas together, gives them.
namespace quillon::app::places {

struct ExportReady;
struct PathDetails;
class PlacesHost;
struct Pin;
struct TagOutcome;
namespace network {
struct VirtualView;
}  // namespace network
using network::VirtualView;
struct WorkspaceList;

struct PlacesEffects {
    using Host = PlacesHost;

    // Shows a virtual view in the active tab, or gathers its rows again when it is shown.
    std::function<void(Host&, const VirtualView&)> reload_view;
    // The virtual view a tab shows, none when it shows a folder; the same to change in place.
    std::function<const VirtualView*(Host&, std::uint64_t tab_id)> shown_view;
    std::function<VirtualView*(Host&, std::uint64_t tab_id)> view_to_change;
    // Takes `view` as the one the tab shows, ahead of gathering its rows.
    std::function<void(Host&, std::uint64_t tab_id, const VirtualView&)> set_view;
    // The row the active tab's view selects once its rows are gathered again: `path`, else
    // the row at `index`.
    std::function<void(Host&, std::filesystem::path path, std::size_t index)> select_after_reload;
    // What the active tab's view shows of its items beside their rows (a workspace's).
    std::function<std::span<const PathDetails>(Host&)> shown_details;

    // ---- What the places ask of the file operations.

    // Record the change just made as the newest undo step, labelled with the result line
    // the caller has set: the pin list, a place's alias (none: no alias), the workspace
    // list with its next ids, and the items whose tags changed.
    std::function<void(Host&, std::vector<Pin> before, std::vector<Pin> after)> record_pins_step;
    std::function<void(Host&, std::filesystem::path place, std::optional<std::string> before,
                       std::optional<std::string> after)>
        record_alias_step;
    std::function<void(Host&, WorkspaceList before, WorkspaceList after)> record_workspaces_step;
    std::function<void(Host&, std::vector<TagOutcome> changed)> record_tags_step;
    // Items a workspace's entries stood for went to the trash, (old path, place in the
    // trash) each: the trash folders of other drives join those the trash status counts,
    // the move is recorded as the newest undo step (none for no items) and the trash
    // status is read again.
    std::function<void(Host&, std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved)>
        items_trashed;
    // Opens a file that is not a folder as opening its row in a list does.
    std::function<void(Host&, const std::filesystem::path& path)> open_file;
    // Takes the newest undo step back.
    std::function<void(Host&)> undo_last;
    // Where the dragged pin would land, taken and cleared; none when no move marked it.
    std::function<std::optional<scan::PinDropMark>(Host&)> take_pin_drop_mark;
    // Queues the copy job of a workspace export whose folder is made.
    std::function<void(Host&, ExportReady ready)> start_export_copy;
};

}  // namespace quillon::app::places
