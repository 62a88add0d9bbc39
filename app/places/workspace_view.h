#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/menus/menu_rows.h"
#include "app/places/fwd.h"
#include "app/places/path_details.h"
#include "app/settings/copy.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

namespace quillon::fs {
class TrashFacility;
}
namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The window's operations on workspaces outside the workspace manager: the one commit
// path of every edit, making, renaming, adding and taking out items, reordering,
// deleting, opening, what the active tab shows, the add-to-workspace menu and moving the
// real items behind some entries to the trash. Main thread only, except the trash worker.
namespace quillon::app::places {

class PlacesHost;

inline constexpr std::string_view kWorkspaceViewLog = "quillon::workspace_view";

// ---- The commit path.

// Makes `next` the process's list and saves it, sets the result line to `echo`, records
// the change as one undo step (the list before and after, next ids included), refreshes
// the workspace views of every main window and redraws.
void store_workspaces(PlacesHost& host, WorkspaceList next, std::string echo);

// Writes the list to state.toml as it is now.
void save_workspaces();

// Undo and redo of a workspaces step: the list and next id put back whole, saved, the
// views refreshed; no new step and no result line.
void apply_restored_workspaces(PlacesHost& host, WorkspaceList restored);

// Brings every main window's workspace views up to date with the list: other tabs take
// their workspace's current name; the active tab leaves a view whose workspace is gone
// and rebuilds any other.
void refresh_workspace_views(PlacesHost& host);

// ---- Edits.

// "Added 2 to Work. 1 already there, 3 left out": what adding did, as the result line says it.
std::string report_workspace_add(const settings::CopyCatalog& catalog, std::string_view name, const AddCounts& counts);

void add_to_workspace(PlacesHost& host, std::uint64_t id, const std::vector<std::filesystem::path>& paths);
void remove_from_workspace(PlacesHost& host, std::uint64_t id, const std::vector<std::filesystem::path>& paths);
void move_workspace(PlacesHost& host, std::size_t from, std::size_t to);

// The new-workspace dialog, for the given items, placed by the pointer.
void ask_new_workspace(PlacesHost& host, std::vector<std::filesystem::path> items, uikit::Window& ui);
// The dialog confirmed: an empty name brings it back with its error; otherwise the
// workspace is made with the items and committed.
void create_workspace(PlacesHost& host, std::vector<std::filesystem::path> items,
                      const uikit::Handle<ui::components::TextInput>& name_field,
                      std::optional<uikit::Point<float>> anchor, uikit::Window& ui);

void ask_delete_workspace(PlacesHost& host, std::uint64_t id);
void delete_workspace(PlacesHost& host, std::uint64_t id);

// Stamps the opening time (saved, not undoable) and shows the workspace in the active tab.
void open_workspace(PlacesHost& host, std::uint64_t id);

// ---- What the active tab shows.

// The workspace the active tab shows; none for any other place.
std::optional<std::uint64_t> shown_workspace(PlacesHost& host);
// The details of the entries the active tab's view shows; none until they are gathered.
std::span<const PathDetails> shown_workspace_entries(PlacesHost& host);
// The entries of the workspace the active tab shows when workspace views group their
// items by parent folder; none for any other place or without grouping. The row order
// of app/places/workspace_rows.h follows them.
std::span<const PathDetails> grouped_workspace_entries(PlacesHost& host);

// One entry per workspace (checked when it holds every path), a separator, and
// "New Workspace…" for the paths.
std::vector<menus::OverlayMenuItem> workspace_menu_items(PlacesHost& host,
                                                         const std::vector<std::filesystem::path>& paths);

// The rename of a workspace row in the sidebar: started from its menu, committed by
// Enter or a press outside the field, dropped by Escape.
void start_sidebar_workspace_rename(PlacesHost& host, std::uint64_t id, uikit::Window& ui);
void commit_sidebar_workspace_rename(PlacesHost& host, uikit::Window& ui);
void cancel_sidebar_workspace_rename(PlacesHost& host, uikit::Window& ui);

// ---- Moving the real items behind entries to the trash. The entries stay.

// What became of one item.
struct Trashed {
    std::filesystem::path place;  // where it lies in the trash
    bool operator==(const Trashed&) const = default;
};
struct TrashedUnplaced {
    bool operator==(const TrashedUnplaced&) const = default;
};
struct TrashFailed {
    std::string message;
    bool operator==(const TrashFailed&) const = default;
};
using TrashOutcome = std::variant<Trashed, TrashedUnplaced, TrashFailed>;
using TrashResults = std::vector<std::pair<std::filesystem::path, TrashOutcome>>;

// Asks to move the items to the trash; nothing for no items.
void ask_delete_workspace_items(PlacesHost& host, std::vector<std::filesystem::path> paths);
// The confirmation: says so in the result line and moves the items on the background
// executor, through the user's trash unless another facility is given.
void delete_workspace_items(PlacesHost& host, std::vector<std::filesystem::path> paths,
                            std::shared_ptr<fs::TrashFacility> trash = nullptr);

// The worker: each item alone, in order, through its parent folder and name. A path
// without both (the root, one ending in "..") is not handed over and fails.
TrashResults trash_workspace_items(const std::vector<std::filesystem::path>& paths, fs::TrashFacility& trash);

// (item, place in the trash) of the items whose place is known, in order.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> trashed_pairs(const TrashResults& results);

// The outcome in the window: result line, a warning per failure, other drives' trash
// folders, one undo step, the trash status and the views.
void workspace_items_trashed(PlacesHost& host, const TrashResults& results);

}  // namespace quillon::app::places
