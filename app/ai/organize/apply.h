#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/fwd.h"
#include "app/ai/organize/plan.h"
#include "app/files/undo/file_ops.h"
#include "uikit/app.h"

// Carrying out an accepted organize plan: the chosen items move into their folders (made
// when missing) under their final names, the stay-here group is renamed in place and,
// after a reorganize from scratch, the old folders the moves left empty go. A plain
// background task of the window, not a file job: nothing to pause or stop, no row in the
// jobs list. One result line and one undo step for the whole change. A move that cannot
// be made safely is left out without a message; nothing existing is ever replaced.
namespace quillon::app::ai::organize {

// What the body did, each list in the order it happened.
struct OrganizeOutcome {
    std::vector<std::filesystem::path> created_folders;  // target folders made for the moves
    files::undo::PathPairs moved;                        // (from, to): items now in a proposed folder
    files::undo::PathPairs renamed;                      // (from, to): stay-here items renamed in place
    std::vector<std::filesystem::path> removed_folders;  // reorganize: emptied old folders, in removal order
    // Why moves were left out, for a line that moved nothing: the first proposed folder
    // whose name is taken here by something that is not a folder (a link to one, or a
    // file), and whether a planned item was no longer there.
    std::optional<std::string> target_not_folder;
    bool item_gone = false;
    std::vector<std::filesystem::path> made_folders;  // proposed folders without items, made on their own
};

// The sheet's confirm: focus back to the window, the folder task of the request the plan
// came from ended (while it is still the running one), and the chosen moves started in
// the background. Nothing more when nothing is chosen.
void apply_organize_plan(AiHost& host, OrganizePlan plan, uikit::Window& window);

// The background body: the moves one at a time in list order, then the folders to make
// that are still missing, then (reorganize only) the clean-up of emptied folders below
// `folder`. Blocks; touches only the file system.
OrganizeOutcome apply_organize_moves(const std::filesystem::path& folder, const std::vector<PlannedMove>& moves,
                                     bool reorganize, const std::vector<std::filesystem::path>& new_folders = {});

// Back in the window: the result line, then the undo step it labels (none when nothing
// moved or was renamed), and a redraw.
void organize_done_echo(AiHost& host, const OrganizeOutcome& outcome);

namespace testing {
// Called with the destination right before each rename that must not replace anything
// (the stay-here rename, the move straight to the final path, the rename to the final
// name after the engine moved an item under its old one), after the check that found the
// destination free. Set it only while no apply runs.
void set_organize_rename_hook(std::function<void(const std::filesystem::path& destination)> hook);
}  // namespace testing

}  // namespace quillon::app::ai::organize
