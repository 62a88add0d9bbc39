#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/files/batch_rename.h"
#include "app/files/job_lists.h"
#include "fs/rename_batch.h"
#include "uikit/app.h"

// The batch-rename dialog's commands: opening it from the selection, its keys, moving rows
// into a custom order, and the rename it confirms, which renames every item or none and
// ends with one result line.
namespace quillon::app::files {

// Renames of this many pairs or more run as a job with a Jobs list row and Stop.
inline constexpr std::size_t kBatchRenameJobThreshold = 200;

// The batch rename command: with a search showing, the result line says these items
// can't be renamed here; otherwise the selected items, those among the visible rows in
// display order first, then the others in name order. Opens the dialog for two or more.
void open_batch_rename(FilesHost& host, uikit::Window& window);

// Ctrl+1, 2, 3: the mode Replace, Add or Format, with the focus in its first field.
void focus_form_field(FilesHost& host, std::size_t mode, uikit::Window& window);

// Moves the row at `from` to `to` in the numbering order: the order becomes Custom,
// Reverse goes off and the moved row is selected. Answers whether it moved; nothing
// moves when either position is outside the order or they are the same.
bool move_order_row(BatchRenameState& state, std::size_t from, std::size_t to);

// Alt+Up and Alt+Down in Format mode: the selected row moves one place and is scrolled
// into view (also when it is at the end and cannot move).
void move_batch_row(FilesHost& host, bool down);

// A dragged row dropped onto the row at `target` in Format mode.
void drop_batch_row(FilesHost& host, std::size_t dragged, std::size_t target);

// The positions the preview list shows, in ascending order: every row, or with "Only
// show changes" (once a preview exists) those to rename and those with a problem.
std::vector<std::size_t> preview_visible_positions(const BatchRenameState& state);

// How a rename ended, with what the window needs afterwards.
struct BatchRenameOutcome {
    std::uint64_t tab_id = 0;
    fs::RenameBatchOutcome result;
    std::vector<fs::RenameEntry> plan;
    std::unique_ptr<BatchRenameState, BatchRenameStateDeleter> state;
};

// The confirm of the dialog, with the state taken out of the slot: without a finished
// plan the state goes back into the slot; otherwise the dialog closes and the rename
// starts, as a job from 200 pairs on, else as a background task.
void start_batch_rename_job(FilesHost& host, BatchRename dialog, uikit::Window& window);

// The end of a rename on the main thread: the result line, the undo step, the renamed
// items selected after a rescan, or the failure's line and the dialog back when nothing
// was renamed or stranded. Answers the Jobs list lines of the stranded items.
std::vector<Problem> finish_batch_rename(FilesHost& host, BatchRenameOutcome outcome);

// The background task's ending, with no job behind it: the ending above, the stranded
// items logged under an outcome row of their own.
void small_batch_renamed(FilesHost& host, BatchRenameOutcome outcome);

// The job's own work inside its completion: the ending above, then the outcome logged.
void batch_rename_done(FilesHost& host, std::uint64_t job, BatchRenameOutcome outcome);

}  // namespace quillon::app::files
