/*
 * Carries out the reverse of recorded changes and derives from each step its window half and its
 * inverse. One step value feeds three visits: apply_undo_step does the disk work, undo_restore_for
 * picks the values for the window's own records, and inverse_step swaps before and after so that
 * redo can run through the same undo code. Pairs of paths are ordered (old, current) throughout,
 * and undo works from the second towards the first. Failures of single parts are not thrown or
 * returned as errors here; they show as a done count below the total.
 */
#include "app/files/undo/undo_steps.h"

#include <sys/stat.h>

#include <atomic>
#include <system_error>
#include <type_traits>
#include <utility>

#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/file_job.h"
#include "fs/rename.h"
#include "fs/rename_batch.h"
#include "fs/trash.h"
#include "linux/default_apps.h"
#include "linux/tags.h"

namespace quillon::app::files::undo {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kFileOpsLog = "quillon::file_ops";

// Joins several lambdas into one visitor for std::visit. A lambda naming a step's exact type wins
// over the `const auto&` one, wherever it is listed, so the generic case catches only the kinds
// without a lambda of their own.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Turns each (old, current) pair round and keeps their order: (/x/f, /y/f) becomes (/y/f, /x/f),
// whose undo moves the item from /x back into /y.
PathPairs swapped(const PathPairs& pairs) {
    PathPairs out;
    out.reserve(pairs.size());
    for (const auto& [a, b] : pairs) out.emplace_back(b, a);
    return out;
}

// Uses lstat so that a link counts as present even when its target is gone; stat would call a
// dangling link's name free. Any lstat error reads as absent.
bool exists_unfollowed(const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The last component of a path when it is a real name.
std::optional<std::string> file_name_of(const stdfs::path& path) {
    // "/a/b.txt" gives "b.txt"; an empty last component, "." and ".." give none, since they name
    // no item that could be trashed or selected.
    const std::string_view name = last_path_name(path.native());
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return lossy_utf8(name);
}

// A failure is dropped here, so callers learn of it only through what the following move reports.
void create_folders(const stdfs::path& folder) {
    std::error_code ignored;
    stdfs::create_directories(folder, ignored);
}

}  // namespace

std::optional<UndoRestore> undo_restore_for(const UndoStep& step) {
    return std::visit(
        Overload{
            [](const PlaceAlias& s) -> std::optional<UndoRestore> {
                return UndoRestore{restore::PlaceAlias{s.place, s.alias_before}};
            },
            [](const PinList& s) -> std::optional<UndoRestore> { return UndoRestore{restore::PinList{s.pins_before}}; },
            [](const WorkspaceList& s) -> std::optional<UndoRestore> {
                return UndoRestore{restore::WorkspaceList{s.workspaces_before, s.next_id_before}};
            },
            [](const SettingValues& s) -> std::optional<UndoRestore> {
                return UndoRestore{restore::SettingValues{s.values_before}};
            },
            [](const ItemTags& s) -> std::optional<UndoRestore> { return UndoRestore{restore::ItemTags{s.items}}; },
            [](const TypeDefaultApp& s) -> std::optional<UndoRestore> {
                // A type can have an own choice, a system default, or both to put back; with
                // neither there is nothing for the window to restore.
                if (!s.own_choice_key && !s.previous_system_default) return std::nullopt;
                std::optional<std::string> system_type;
                // The type is handed on only when the disk half had a system default to set again,
                // which tells the window to read that default afresh.
                if (s.previous_system_default) system_type = s.type;
                return UndoRestore{restore::TypeDefaultApp{s.own_choice_key, s.previous_own_choice, system_type}};
            },
            [](const auto&) -> std::optional<UndoRestore> { return std::nullopt; },
        },
        step.kind);
}

// Works because undo always puts back the "before" half. An alias changed from A to B is stored as
// (A, B); its inverse is (B, A), and undoing that sets B again.
std::optional<UndoStep> inverse_step(const UndoStep& step) {
    return std::visit(
        Overload{
            [](const RenameItem& s) -> std::optional<UndoStep> {
                return UndoStep{RenameItem{s.folder, s.new_name, s.old_name}};
            },
            [](const RenamePaths& s) -> std::optional<UndoStep> { return UndoStep{RenamePaths{swapped(s.pairs)}}; },
            [](const MovedItems& s) -> std::optional<UndoStep> { return UndoStep{MovedItems{swapped(s.pairs)}}; },
            [](const PlaceAlias& s) -> std::optional<UndoStep> {
                return UndoStep{PlaceAlias{s.place, s.alias_after, s.alias_before}};
            },
            [](const PinList& s) -> std::optional<UndoStep> {
                return UndoStep{PinList{s.pins_after, s.pins_before}};
            },
            [](const SettingValues& s) -> std::optional<UndoStep> {
                return UndoStep{SettingValues{s.values_after, s.values_before}};
            },
            [](const WorkspaceList& s) -> std::optional<UndoStep> {
                return UndoStep{
                    WorkspaceList{s.workspaces_after, s.next_id_after, s.workspaces_before, s.next_id_before}};
            },
            [](const ItemTags& s) -> std::optional<UndoStep> {
                ItemTags out;
                for (const ItemTagChange& item : s.items)
                    out.items.push_back({item.path, item.tags_after, item.tags_before});
                return UndoStep{std::move(out)};
            },
            [](const auto&) -> std::optional<UndoStep> { return std::nullopt; },
        },
        step.kind);
}

// A path counts only when its move succeeded, so callers can compare the answer with the number of
// paths they passed.
std::size_t trash_created_items(const std::vector<stdfs::path>& paths, fs::TrashFacility* trash) {
    std::size_t count = 0;
    for (const stdfs::path& path : paths) {
        const std::optional<std::string> name = file_name_of(path);
        const stdfs::path folder = path.parent_path();
        if (!name || folder.empty()) continue;
        // One call for each path, because the paths may lie in different folders and each needs
        // its own verdict.
        const std::vector<fs::TrashOutcome> outcomes =
            trash ? fs::move_to_trash(folder, {*name}, *trash) : fs::move_to_trash(folder, {*name});
        // An empty answer counts as a failure; without this start value the loop below would pass
        // it as a success.
        bool all = !outcomes.empty();
        for (const fs::TrashOutcome& outcome : outcomes) all = all && outcome.result.has_value();
        if (all) ++count;
    }
    return count;
}

UndoOutcome restore_moved_item(const PathPairs& pairs, std::shared_ptr<fs::JobProgress> progress,
                               std::shared_ptr<fs::JobControl> control) {
    UndoOutcome outcome;
    // Set before the loop, so that pairs skipped or never reached still count as missing from the
    // done count.
    outcome.total = pairs.size();
    auto resolver = std::make_shared<fs::SkipResolver>();
    for (const auto& [old_path, current] : pairs) {
        if (control && control->stopped.load()) break;
        const stdfs::path folder = old_path.parent_path();
        // A bare name has an empty parent and "/" is its own parent, so neither gives a folder to
        // move back into.
        if (folder.empty() || folder == old_path) continue;
        if (!exists_unfollowed(folder)) create_folders(folder);

        // Each pair runs as its own transfer because its destination folder may differ from the
        // others'.
        const fs::TransferOutcome moved =
            fs::run_file_job(fs::TransferOperation::Move, {current}, folder, progress, control, resolver);
        // Nothing arrived, so the trash record is kept and the pair stays uncounted.
        if (moved.done.empty()) continue;
        const stdfs::path arrived = moved.done.front().second;

        // Out of the trash: the trash keeps no record of an item that left it.
        fs::forget_trash_record(current);

        // An item that arrived under another name ("a copy.txt") takes its old name back
        // when nothing has that name; never over an item that appeared there meanwhile.
        if (!same_path(arrived, old_path) && !exists_unfollowed(old_path))
            (void)fs::rename_no_replace(arrived, old_path);

        if (std::optional<std::string> name = file_name_of(old_path)) outcome.names.push_back(std::move(*name));
        // Counted once the item is back in its folder, even when it had to keep the name it
        // arrived under.
        ++outcome.done;
    }
    return outcome;
}

UndoOutcome apply_undo_step(const UndoStep& step, const UndoServices& services) {
    // Null when the caller gave no trash; trash_created_items then calls move_to_trash without
    // one.
    fs::TrashFacility* trash = services.trash.get();
    return std::visit(
        Overload{
            [&](const NewFolder& s) {
                return UndoOutcome{{}, trash_created_items({s.path}, trash), 1};
            },
            [&](const NewFile& s) {
                return UndoOutcome{{}, trash_created_items({s.path}, trash), 1};
            },
            [&](const CreatedItems& s) {
                return UndoOutcome{{}, trash_created_items(s.paths, trash), s.paths.size()};
            },
            [](const RenameItem& s) {
                // The item bears the new name now, so the rename runs from new_name to old_name.
                const bool ok = fs::rename_item(s.folder, s.new_name, s.old_name).has_value();
                return UndoOutcome{{s.old_name}, ok ? 1u : 0u, 1};
            },
            [](const RenamePaths& s) {
                std::vector<fs::RenameEntry> entries;
                UndoOutcome outcome;
                outcome.total = s.pairs.size();
                for (const auto& [before, after] : s.pairs) {
                    entries.push_back({after, before});
                    if (std::optional<std::string> name = file_name_of(before)) outcome.names.push_back(*name);
                }
                const std::atomic<bool> never{false};
                const fs::RenameBatchOutcome batch = fs::apply_rename_batch(entries, never);
                // The count is all or nothing: three pairs give 3 of 3 or 0 of 3.
                if (batch) {
                    outcome.done = s.pairs.size();
                } else {
                    const std::string place = batch.error().item ? shown(*batch.error().item) : std::string("start");
                    QLOG_WARN(kFileOpsLog, "undo batch rename at {}: {} ({} stranded)", place, batch.error().error.text,
                              batch.error().stranded.size());
                }
                return outcome;
            },
            [](const TypeDefaultApp& s) {
                UndoOutcome outcome{{}, 1, 1};
                // With no system default to put back, the step stays at 1 of 1: the own choice
                // lives in the window's settings and is restored there.
                if (s.previous_system_default)
                    outcome.done = quillon_linux::set_default_app(*s.previous_system_default, s.type) ? 1 : 0;
                return outcome;
            },
            [](const MovedItems& s) {
                // carry_out gives a MovedItems step to a job, so from there this case is reached
                // only inside a StepGroup. The fresh control is shared with nobody else, so no
                // panel can stop this move.
                return restore_moved_item(s.pairs, std::make_shared<fs::JobProgress>(),
                                          std::make_shared<fs::JobControl>());
            },
            [&](const StepGroup& s) {
                UndoOutcome sum;
                // Last step first, since a later step may build on an earlier one, such as a file
                // made in a new folder. Counts add up: 2 of 2 and 0 of 1 give 2 of 3.
                for (auto it = s.steps.rbegin(); it != s.steps.rend(); ++it) {
                    UndoOutcome part = apply_undo_step(*it, services);
                    for (std::string& name : part.names) sum.names.push_back(std::move(name));
                    sum.done += part.done;
                    sum.total += part.total;
                }
                return sum;
            },
            [](const MoveToNewFolder& s) {
                // These folders must exist before the move, and those in remove_after can go only
                // once the move has emptied them. A nested folder has to be listed before its
                // parent, or the parent is not yet empty when its turn comes.
                for (const stdfs::path& folder : s.create_first) create_folders(folder);
                UndoOutcome outcome = restore_moved_item(s.pairs, std::make_shared<fs::JobProgress>(),
                                                         std::make_shared<fs::JobControl>());
                for (const stdfs::path& folder : s.remove_after) {
                    std::error_code ignored;
                    stdfs::remove(folder, ignored);  // only an empty folder goes
                }
                return outcome;
            },
            [](const ItemTags& s) {
                UndoOutcome outcome;
                outcome.total = s.items.size();
                for (const ItemTagChange& item : s.items)
                    if (quillon_linux::write_tags(item.path, item.tags_before)) ++outcome.done;
                return outcome;
            },
            [](const auto&) {
                // Kinds without disk work report 1 of 1, so they count as complete.
                return UndoOutcome{{}, 1, 1};
            },
        },
        step.kind);
}

}  // namespace quillon::app::files::undo
