/*
 * Runs checksum and undo work on worker threads and carries the results back. A checksum run has
 * two ways to stop, the caller's cancel flag and the job's own stop flag, and its results return
 * to the window, which finishes the job and passes them on with their generation. The undo worker
 * reports through a channel instead.
 */
#include "app/files/tool_workers.h"

#include <utility>

#include "app/files/checksum_dialog.h"
#include "app/files/jobs.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/utf8.h"

namespace quillon::app::files {

void start_checksum_job(window::QuillonWindow& w, std::vector<std::filesystem::path> paths,
                        tools::ChecksumAlgorithm algorithm, std::shared_ptr<std::atomic<bool>> cancel,
                        std::uint64_t generation) {
    LabelValues values;
    values.count = paths.size();
    if (!paths.empty()) values.item = lossy_utf8(paths.front().filename().native());
    JobEntry entry = new_job_entry(w, JobKind::checksum, job_label(w.catalog, JobKind::checksum, values));
    // The id and the shared flags are taken out here because entry is moved into register_job at
    // the end.
    const std::uint64_t id = entry.id;
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    std::shared_ptr<JobCounters> counters = entry.progress.counters();

    StartAction start = [id, paths = std::move(paths), algorithm, cancel = std::move(cancel), stop = std::move(stop),
                         counters = std::move(counters), generation,
                         link = window::WindowLink(w)](JobHost& host) mutable {
        spawn_job_worker<std::vector<tools::DigestResult>>(
            link, host, id,
            [paths = std::move(paths), algorithm, cancel = std::move(cancel), stop = std::move(stop),
             counters = std::move(counters)](Sender<std::vector<tools::DigestResult>> completion) {
                // The counters are passed by reference; the captured shared pointers keep them and
                // both flags alive while the worker runs.
                tools::checksum_worker(paths, algorithm, *cancel, *stop, counters->done, counters->total,
                                       std::move(completion));
            },
            [generation](window::QuillonWindow& done_window, std::uint64_t job,
                         std::vector<tools::DigestResult> results) {
                finish_job(done_window, job, [&](JobHost&) { checksum_done(done_window, generation, results); });
            });
    };
    register_job(w, std::move(entry), std::nullopt, std::move(start));
}

void undo_job_worker(UndoJob job) {
    // Only progress and control are moved out of job; report is still needed for sending.
    UndoOutcome outcome = restore_moved_item(job.pairs, std::move(job.progress), std::move(job.control));
    (void)job.report.send(std::move(outcome));
}

}  // namespace quillon::app::files
