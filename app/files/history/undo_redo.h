#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/files/undo/file_ops.h"
#include "app/files/undo/undo_steps.h"

// Undo and redo in the window: taking the newest step or the newest undone one, carrying
// it out as a job (moves) or a background task (everything else), and the outcome that
// words the result line and moves the step to the other history.
namespace quillon::app::files {
class FilesHost;
}  // namespace quillon::app::files

namespace quillon::app::files::history {

// Which history a step comes from, and what undo or redo hands to its ending
// (app/files/undo/undo_steps.h).
using undo::StepRecord;
using undo::UndoDirection;

// Takes the newest step back ("Nothing to undo" without one).
void undo_last(FilesHost& host);
// Carries the newest undone step out again ("Nothing to redo" without one).
void redo_last(FilesHost& host);

// The outcomes proper, on the window's active tab: the result line, the items to select,
// and the step moved to the other history when it was carried out whole.
void undo_result(FilesHost& host, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome);
void redo_result(FilesHost& host, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome);

// Runs the outcome on the tab the step was started from, swapped in for the call when
// another tab is shown; a closed tab drops it silently. The trash status is read again
// in every case.
void undo_done_in_tab(FilesHost& host, StepRecord record, undo::UndoOutcome outcome);
// The ending of a step that is not a move, once its file work is done: the window's
// records put back (`restore`), then the outcome in its tab as above.
void undo_step_applied(FilesHost& host, UndoDirection direction, std::optional<undo::UndoRestore> restore,
                       StepRecord record, undo::UndoOutcome outcome);
void redo_done_in_tab(FilesHost& host, StepRecord record, undo::UndoOutcome outcome);

}  // namespace quillon::app::files::history
