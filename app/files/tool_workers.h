#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/files/file_ops.h"
#include "app/files/undo_steps.h"
#include "app/window/fwd.h"
#include "core/channel.h"
#include "tools/hash.h"

namespace quillon::fs {
struct JobControl;
class JobProgress;
}  // namespace quillon::fs

// What runs on the job threads of the checksum and undo jobs, and how the checksum job
// is tied to the window's job list.
namespace quillon::app::files {

// Registers the checksum job "Checking {item}" and starts it at once (it claims no
// drive): the files are hashed on its worker thread with the dialog's cancel flag and
// the job's own stop flag, and the results go to the dialog of `generation`.
void start_checksum_job(window::QuillonWindow& w, std::vector<std::filesystem::path> paths,
                        tools::ChecksumAlgorithm algorithm, std::shared_ptr<std::atomic<bool>> cancel,
                        std::uint64_t generation);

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

}  // namespace quillon::app::files
