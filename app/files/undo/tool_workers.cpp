/*
 * Takes the job by value, restores its moves on the calling thread, then sends the outcome.
 */
#include "app/files/undo/tool_workers.h"

#include <utility>

namespace quillon::app::files::undo {

void undo_job_worker(UndoJob job) {
    UndoOutcome outcome = restore_moved_item(job.pairs, std::move(job.progress), std::move(job.control));
    (void)job.report.send(std::move(outcome));
}

}  // namespace quillon::app::files::undo
