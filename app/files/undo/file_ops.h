#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/places/pins.h"
#include "app/places/workspace_types.h"
#include "app/settings/settings_types.h"
#include "linux/tags.h"

// The undo history: one record per change the user can take back, the newest step and
// the older ones kept behind it, and the steps redo can carry out again.
namespace quillon::app::files::undo {

using PathPairs = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

struct UndoStep;

// A created folder or file.
struct NewFolder {
    std::filesystem::path path;
};
struct NewFile {
    std::filesystem::path path;
};
// One item renamed in its folder.
struct RenameItem {
    std::filesystem::path folder;
    std::string old_name;
    std::string new_name;
};
// Several items renamed: (path before, path after).
struct RenamePaths {
    PathPairs pairs;
};
// Items a copy, duplicate, conversion or export made.
struct CreatedItems {
    std::vector<std::filesystem::path> paths;
};
// A file type's default application, system-wide and in the program's own choice.
struct TypeDefaultApp {
    std::string type;
    std::optional<std::filesystem::path> previous_system_default;
    std::optional<std::string> own_choice_key;
    std::optional<std::string> previous_own_choice;
};
// Moved items: (old path, current path).
struct MovedItems {
    PathPairs pairs;
};
// Steps that happened together, in order.
struct StepGroup {
    std::vector<UndoStep> steps;
};
// Items moved into folders made for them.
struct MoveToNewFolder {
    std::vector<std::filesystem::path> remove_after;
    PathPairs pairs;
    std::vector<std::filesystem::path> create_first;
};
struct PlaceAlias {
    std::filesystem::path place;
    std::optional<std::string> alias_before;
    std::optional<std::string> alias_after;
};
struct PinList {
    std::vector<places::Pin> pins_before;
    std::vector<places::Pin> pins_after;
};
struct WorkspaceList {
    std::vector<places::Workspace> workspaces_before;
    std::uint64_t next_id_before = 0;
    std::vector<places::Workspace> workspaces_after;
    std::uint64_t next_id_after = 0;
};
// Settings the assistant changed, each as the settings code applies it.
struct SettingValues {
    std::vector<settings::SettingChoice> values_before;
    std::vector<settings::SettingChoice> values_after;
};
struct ItemTagChange {
    std::filesystem::path path;
    std::vector<quillon_linux::Tag> tags_before;
    std::vector<quillon_linux::Tag> tags_after;
};
struct ItemTags {
    std::vector<ItemTagChange> items;
};

// One change that can be taken back, of fourteen kinds in this order.
struct UndoStep {
    std::variant<NewFolder, NewFile, RenameItem, RenamePaths, CreatedItems, TypeDefaultApp, MovedItems, StepGroup,
                 MoveToNewFolder, PlaceAlias, PinList, WorkspaceList, SettingValues, ItemTags>
        kind;
};

// A step with its label: the result line shown when the change was made.
struct UndoEntry {
    UndoStep step;
    std::string label;
};

// Older steps kept behind the newest one.
inline constexpr std::size_t kUndoHistoryLimit = 49;

// The window's undo and redo fields. The history is empty whenever there is no newest
// step; only recording bounds it.
struct UndoHistory {
    std::optional<UndoStep> undo_top;
    std::string undo_top_label;
    std::vector<UndoEntry> undo_history;  // oldest first
    std::vector<UndoEntry> redo_history;  // newest last
};

// Makes the step the newest, labelled with the result line the caller has just set; the
// previous newest goes into the history, whose oldest entry beyond 49 is dropped, and
// redo is no longer possible.
void record_undo(UndoHistory& history, UndoStep step, std::string_view result_line);

}  // namespace quillon::app::files::undo
