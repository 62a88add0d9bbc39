#pragma once

#include <memory>

#include "app/files/undo/file_ops.h"
#include "app/files/undo/undo_steps.h"
#include "core/channel.h"

namespace quillon::fs {
struct JobControl;
class JobProgress;
}  // namespace quillon::fs

// What runs on the job threads of the undo and redo jobs.
namespace quillon::app::files::undo {

// What an undo or redo job hands its worker: the moves to take back, the job's progress
// record and run control, and where the outcome goes.
struct UndoJob {
    PathPairs pairs;
    std::shared_ptr<fs::JobProgress> progress;
    std::shared_ptr<fs::JobControl> control;
    Sender<UndoOutcome> report;
};

// The undo and redo jobs' worker: moves the items back and sends the outcome as it came;
// an outcome nobody waits for any more is dropped.
void undo_job_worker(UndoJob job);

}  // namespace quillon::app::files::undo
