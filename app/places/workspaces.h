#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/workspace_types.h"
#include "fs/toml.h"

// Workspaces: named collections of links to files and folders from anywhere, kept in
// state.toml's `workspaces`. Nothing here touches the linked items on disk.
namespace quillon::app::places {

// The workspaces in the user's order and the id the next new one gets, which is above
// every id ever given, so a deleted workspace's id is never given again.
struct WorkspaceList {
    std::vector<Workspace> list;
    std::uint64_t next_id = 0;

    const Workspace* find(std::uint64_t id) const;
    Workspace* find(std::uint64_t id);

    bool operator==(const WorkspaceList&) const = default;
};

// ---- state.toml

// The list kept in the value of `workspaces` (none: the key is missing). Whatever cannot
// be used is skipped: entries without a usable id or name, repeated ids (the first one
// wins), relative and repeated items and those beyond 500, unknown colours and icons.
WorkspaceList load_workspaces(const fs::TomlValue* value);

// The value of `workspaces` for the list: `list` and `next_id`; each entry writes `color`,
// `icon` and `opened` only when set, and each item as its text, or as a "file://" URI
// when its bytes are not UTF-8.
fs::TomlValue workspaces_value(const WorkspaceList& workspaces);

// ---- Edits of a list value.

// Appends a workspace of the trimmed name and answers its id; none for a name that is
// empty once trimmed, which leaves the list unchanged.
std::optional<std::uint64_t> push_workspace(WorkspaceList& workspaces, std::string_view name);

enum class NameChange : std::uint8_t { done, no_such_workspace, empty_name };
NameChange set_workspace_name(std::vector<Workspace>& workspaces, std::uint64_t id, std::string_view name);

// What adding paths to a workspace did with each of them.
struct AddCounts {
    std::uint64_t added = 0;
    std::uint64_t already_there = 0;  // the same path as an item, one added by this call included
    std::uint64_t full = 0;           // refused: the workspace held 500 items
    std::uint64_t refused = 0;        // refused: empty or not absolute

    bool operator==(const AddCounts&) const = default;
};

// Appends the paths in order; a path already there counts as such even when the
// workspace is full.
AddCounts add_workspace_items(Workspace& workspace, const std::vector<std::filesystem::path>& paths);

// Takes out every item that is the same path as one of `paths`, keeping the order of the
// rest; answers how many went.
std::size_t remove_workspace_items(Workspace& workspace, const std::vector<std::filesystem::path>& paths);

// Whether the workspace holds the path (compared as paths, not as text).
bool holds_item(const Workspace& workspace, const std::filesystem::path& path);

// Moves the workspace at `from` so that it ends at index `to`; false (nothing moved) when
// they are equal or either is out of range.
bool move_workspace_in(WorkspaceList& workspaces, std::size_t from, std::size_t to);

// ---- The process's one list.

// Every main window of the process shows and edits this one list, so that an edit in one
// window is never undone by a save of another's stale copy. Filled by the first window
// that opens on a state file; main thread only.
class WorkspaceStore {
public:
    // Takes a window's read of state.toml unless the store already holds the list of the
    // same state file (a later window reads the same key, but the store may be newer).
    void adopt(const std::optional<std::filesystem::path>& state_path, WorkspaceList loaded);

    const WorkspaceList& list() const { return list_; }
    const std::optional<std::filesystem::path>& state_path() const { return state_path_; }

    // Replaces the list and writes it to state.toml; a failed write is logged and the
    // list stays, to be written again by the next save.
    void replace(WorkspaceList list);
    // Writes the list as it is now; nothing without a state file.
    void save() const;

private:
    bool filled_ = false;
    std::optional<std::filesystem::path> state_path_;
    WorkspaceList list_;
};

WorkspaceStore& workspace_store();

// The list every window shows.
inline const WorkspaceList& workspace_list() {
    return workspace_store().list();
}

}  // namespace quillon::app::places
