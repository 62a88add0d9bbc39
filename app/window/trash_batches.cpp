/*
 * Sorts a trash job's items into folders, then hands each folder's names to the trash in chunks
 * and gathers the outcomes in one list. The groups are a sorted map, so folders run in path order,
 * not in the order given. The cancel flag is only read here; the counters are advanced for the job
 * to show.
 */
#include "app/window/trash_batches.h"

#include <algorithm>

namespace quillon::app::window {
namespace {

// The item's full path: the folder, a "/" unless the folder ends with one, then the name.
std::string full_path(const std::filesystem::path& folder, const std::string& name) {
    if (name.starts_with('/')) return name;
    std::string path = folder.native();
    if (!path.ends_with('/')) path += '/';
    return path + name;
}

}  // namespace

TrashGroups group_for_trash(const std::vector<std::filesystem::path>& items) {
    TrashGroups groups;
    for (const std::filesystem::path& item : items) {
        const std::filesystem::path name = item.filename();
        // "a/b.txt" becomes "b.txt" in group "a", while "a/..", "/" and "a/" (whose last part is
        // empty) go whole under the empty folder.
        if (name.empty() || name == "." || name == "..")
            groups[{}].push_back(item.native());
        else
            groups[item.parent_path()].push_back(name.native());
    }
    return groups;
}

TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress, fs::TrashFacility& trash) {
    TrashBatchRun run;
    for (const auto& [relative, names] : groups) {
        // With an absolute right side, operator/ drops the base, so absolute folders need no case
        // of their own.
        const std::filesystem::path folder = relative.empty() ? base : base / relative;
        const std::size_t group_start = run.outcomes.size();
        for (std::size_t first = 0; first < names.size() && !run.cancelled; first += kTrashBatchSize) {
            if (cancel.load()) {
                run.cancelled = true;
                break;
            }
            // 70 names make chunks of 32, 32 and 6.
            const std::size_t end = std::min(names.size(), first + kTrashBatchSize);
            const std::vector<std::string> chunk(names.begin() + first, names.begin() + end);
            for (fs::TrashOutcome& outcome : fs::move_to_trash(folder, chunk, trash))
                run.outcomes.push_back(std::move(outcome));
            progress.done.fetch_add(chunk.size());
            progress.items_done.fetch_add(chunk.size());
        }
        // Runs after a cancel too, so that items already handled still get full paths. Starting at
        // group_start leaves out earlier groups, whose names are already rewritten.
        for (std::size_t i = group_start; i < run.outcomes.size(); ++i)
            run.outcomes[i].name = full_path(folder, run.outcomes[i].name);
        if (run.cancelled) break;
    }
    return run;
}

TrashBatchRun trash_in_batches(const std::filesystem::path& base, const TrashGroups& groups,
                               const std::atomic<bool>& cancel, TrashProgress progress) {
    fs::FreedesktopTrash trash = fs::FreedesktopTrash::for_user();
    return trash_in_batches(base, groups, cancel, progress, trash);
}

}  // namespace quillon::app::window
