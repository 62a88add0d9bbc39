#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/files/undo/file_ops.h"

namespace quillon::fs {
struct JobControl;
class JobProgress;
class TrashFacility;
}  // namespace quillon::fs

// Carrying out the reverse of an undo step: the file work, which runs off the UI
// thread, and the window records a step puts back afterwards.
namespace quillon::app::files::undo {

// What carrying out a step did: the names to select afterwards, and how many of its
// parts were carried out out of how many.
struct UndoOutcome {
    std::vector<std::string> names;
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    bool complete() const { return done == total; }
};

// The window half of a step: the values undo or redo puts back into the window's own
// records once the file work is done.
namespace restore {
struct PlaceAlias {
    std::filesystem::path place;
    std::optional<std::string> alias;  // none: the alias is removed
};
struct PinList {
    std::vector<places::Pin> pins;
};
struct WorkspaceList {
    std::vector<places::Workspace> workspaces;
    std::uint64_t next_id = 0;
};
struct SettingValues {
    std::vector<settings::SettingChoice> values;
};
// Each item with the tags to put back (`tags_before`) and those they replace.
struct ItemTags {
    std::vector<ItemTagChange> items;
};
struct TypeDefaultApp {
    std::optional<std::string> key;          // none: the step changed no own choice
    std::optional<std::string> app;          // none: the choice is cleared
    std::optional<std::string> system_type;  // the type whose system default was put back
};
}  // namespace restore

struct UndoRestore {
    std::variant<restore::PlaceAlias, restore::PinList, restore::WorkspaceList, restore::SettingValues,
                 restore::ItemTags, restore::TypeDefaultApp>
        kind;
};

// The window half of undoing `step`; none for steps that live only on disk.
std::optional<UndoRestore> undo_restore_for(const UndoStep& step);

// Which history a step comes from: undo takes it back, redo carries it out again.
enum class UndoDirection : std::uint8_t { undo, redo };

// What undo or redo hands to its ending: the step that would carry the change out
// again, the label of the entry and the tab it was started from.
struct StepRecord {
    std::optional<UndoStep> inverse;
    std::string label;
    std::uint64_t tab_id = 0;
};

// An item whose tags an undo put back, and the list it was shown with then.
struct ShownTags {
    std::filesystem::path path;
    std::vector<quillon_linux::Tag> tags;
};

// The step whose undo repeats the change that undoing `step` takes back; none for the
// kinds that cannot be redone (creations, default applications, groups, moves into new
// folders).
std::optional<UndoStep> inverse_step(const UndoStep& step);

// What the file work reaches beyond the disk; empty members take the real ones. Tests
// put in a trash that fails.
struct UndoServices {
    std::shared_ptr<fs::TrashFacility> trash;
};

// Carries out the reverse of the step's file half on the calling thread (never the UI
// thread). Failures of single parts only lower the done count.
UndoOutcome apply_undo_step(const UndoStep& step, const UndoServices& services = {});

// Moves each (old, current) pair's item back into its old folder, recreating that
// folder when it is gone; an item whose old name is taken there stays where it is. An
// item that arrived under another name gets its old name back when it is free. Stops
// between items when `control` says so; the rest count as not done.
UndoOutcome restore_moved_item(const PathPairs& pairs, std::shared_ptr<fs::JobProgress> progress,
                               std::shared_ptr<fs::JobControl> control);

// Moves each path to the trash; answers how many went. Paths without a folder or a
// name are skipped.
std::size_t trash_created_items(const std::vector<std::filesystem::path>& paths, fs::TrashFacility* trash = nullptr);

}  // namespace quillon::app::files::undo
