#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/files/conflicts.h"
#include "app/files/job_host.h"
#include "app/files/job_lists.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/sys/thread.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"

// The window's side of file jobs: registration, admission by drive, the worker thread
// and result task of a started job, the completion frame every kind ends through,
// stopping, reordering, the progress ticker and the outcome log.
namespace quillon::app::files {

// ---- Kinds.

enum class JobKind : std::uint8_t {
    checksum,
    extract,
    compress,
    batch_rename,
    convert,
    secure_erase,
    workspace_export,
    transfer,
    redo,
    undo,
    strip_metadata,
    trash,
    edit_info,
};

// The three operations of a transfer.
enum class TransferOp : std::uint8_t { copy = 0, move = 1, duplicate = 2 };

// Whether a kind pauses (the file engine's kinds) and how it counts its progress.
bool is_pausable_kind(JobKind kind);
ProgressForm progress_form_of(JobKind kind);
// Checksum and batch rename start at once; every other kind waits for its drives.
bool waits_for_drives(JobKind kind);

// What a label's placeholders are filled with.
struct LabelValues {
    std::size_t count = 0;  // {count}; a count of 1 picks a kind's one-item text
    std::string item;       // {item}: the one item's file name
    std::string place;      // {place}
    std::string format;     // {format}
    std::string what;       // {what}: an undo step's label
    TransferOp op = TransferOp::copy;
};

// The catalogue section and key of a kind's label for these values.
std::pair<std::string_view, std::string_view> job_label_key(JobKind kind, const LabelValues& values);
// The filled label.
std::string job_label(const settings::CopyCatalog& catalog, JobKind kind, const LabelValues& values);

// The folders holding the paths, in their order, for the drives a job writes into:
// each path's parent, for paths that have one (the root and an empty path have none).
std::vector<std::filesystem::path> parent_folders(const std::vector<std::filesystem::path>& paths);

// ---- The lists, on the board.

// A new entry of this kind: the next id, the kind's control and progress records, no
// speed, sampled now at 0.
JobEntry new_job_entry(JobHost& host, JobKind kind, std::string label);

// Registers a job: without drive paths it starts at once; with them it waits in the
// list while its drives are looked up, then goes through admission.
void register_job(JobHost& host, JobEntry entry, std::optional<std::vector<std::filesystem::path>> drive_paths,
                  StartAction start);
// Files a job's looked-up keys and admits what can go.
void store_job_drive_keys(JobHost& host, std::uint64_t id, std::vector<std::string> keys);
// Admits looked-up jobs in registration order, up to the first one still being looked up.
void admit_queued_jobs(JobHost& host);
// Moves a waiting job to the running list and runs its start action.
void start_queued_job(JobHost& host, std::uint64_t id);
// Stops a running job, or removes a waiting one and admits what that frees.
void cancel_job(JobHost& host, std::uint64_t id);
// Stops every running job; the waiting ones stay and start as their drives come free.
void stop_running_jobs(JobHost& host);
// Stops every running job and drops every waiting one.
void stop_all_jobs(JobHost& host);
// Move Up and Move Down of a waiting job.
void move_waiting_job(JobHost& host, std::uint64_t id, bool up);
// Start Now: runs a queued job beside the holder of its drives; answers whether it did.
bool start_waiting_job_now(JobHost& host, std::uint64_t id);
// The pause button: flips the pause of a running pausable job.
void toggle_job_pause(JobHost& host, std::uint64_t id);

// The completion frame of every kind: the entry leaves the running list, its drives are
// released, the kind's own work runs, the freed jobs start and the window redraws.
void finish_job(JobHost& host, std::uint64_t id, const std::function<void(JobHost&)>& own_work = {});
// Logs a finished job and keeps its row for the panel.
void log_job_outcome(JobHost& host, std::uint64_t id, std::string label, std::vector<Problem> problems);
// The owner's answer to job_event::Finished: takes the completion the board keeps for job
// `id` and runs it with the owner's hosts, the file operations' one to a completion that
// takes it; nothing when none is kept. An owner without file operations runs those that
// take the job host.
void run_finished_job(JobHost& jobs, FilesHost& files, std::uint64_t id);
void run_finished_job(JobHost& jobs, std::uint64_t id);

// ---- The progress ticker.

inline constexpr std::chrono::milliseconds kTickPeriod{100};
// Starts the ticker unless it runs.
void ensure_job_ticker(JobHost& host);
// One tick at `now`: speeds, expired outcome rows, redraw; answers whether to go on.
bool job_tick(JobHost& host, TimePoint now);

// ---- Starting a job's worker.

inline constexpr std::size_t kJobThreadStack = 2 * 1024 * 1024;
inline constexpr std::string_view kJobThreadName = "quillon-job";

namespace detail {
// Runs a worker body, logging what it throws instead of letting it end the program.
void run_job_body(std::uint64_t id, const std::function<void()>& body);
// The thread could not be made: the job leaves the running list and frees its drives.
void job_thread_failed(JobHost& host, std::uint64_t id, const std::string& error);
// The worker ended without a result: the same, with a warning.
void job_ended_without_result(JobHost& host, std::uint64_t id);

// Keeps job `id`'s completion, bound to its outcome, on the board behind `board` and asks
// the board's owner to run it (job_event::Finished); nothing when the board is gone.
void keep_finished_job(const JobLink& board, std::uint64_t id, FinishedJob done);

// The completion bound to its outcome, in the form that takes the file operations' host
// when `ForFiles`, else the job host.
template <bool ForFiles, typename Completion, typename Outcome>
FinishedJob bind_finished_job(Completion completion, std::uint64_t id, Outcome outcome) {
    if constexpr (ForFiles) {
        return FilesCompletion([completion = std::move(completion), id,
                                outcome = std::move(outcome)](std::reference_wrapper<FilesHost> host) mutable {
            completion(host.get(), id, std::move(outcome));
        });
    } else {
        return JobCompletion([completion = std::move(completion), id, outcome = std::move(outcome)](
                                 JobHost& host) mutable { completion(host, id, std::move(outcome)); });
    }
}

// Without -Wsubobject-linkage for the reason given at uikit::detail::own_and_await.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
// Waits for a job's one result: the board keeps the completion bound to it for its owner;
// a worker that ended without one ends the job on the board.
template <typename Outcome, bool ForFiles, typename Completion>
uikit::Task<void> job_result_task(JobLink board, std::uint64_t id, uikit::Receiver<Outcome> results,
                                  Completion completion) {
    std::optional<Outcome> outcome = co_await results.recv();
    if (!outcome) {
        board.with([&](JobHost& host) { job_ended_without_result(host, id); });
        co_return;
    }
    keep_finished_job(board, id, bind_finished_job<ForFiles>(std::move(completion), id, std::move(*outcome)));
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}  // namespace detail

// As spawn_job_thread (below, which is built on it), for workers that send their one
// result themselves: `body` is handed the sending end of the result channel. A body that
// ends without sending leaves the job to end without a completion. With the file
// operations' `link` a completion that takes their host is handed it, else the job host.
template <typename Outcome, typename Link, typename Body, typename Completion>
void spawn_job_worker(const Link& link, JobHost& host, std::uint64_t id, Body body, Completion completion) {
    constexpr bool for_files =
        !std::same_as<Link, JobLink> && std::invocable<Completion&, FilesHost&, std::uint64_t, Outcome>;
    auto [sender, results] = uikit::make_channel<Outcome>(1);
    auto thread = try_spawn_named_thread(std::string(kJobThreadName), ThreadOptions{kJobThreadStack},
                                         [id, body = std::move(body), sender = std::move(sender)]() mutable {
                                             detail::run_job_body(id, [&] { body(std::move(sender)); });
                                         });
    if (!thread) {
        detail::job_thread_failed(host, id, thread.error());
        return;
    }
    thread->detach();
    if (!link.is_valid() || !host.job_link.is_valid()) return;
    uikit::Task<void> task =
        detail::job_result_task<Outcome, for_files>(host.job_link, id, std::move(results), std::move(completion));
    task.start_on(host.job_link.app().foreground());
    task.detach();
}
template <typename Outcome, typename Body, typename Completion>
void spawn_job_worker(JobHost& host, std::uint64_t id, Body body, Completion completion) {
    spawn_job_worker<Outcome>(host.job_link, host, id, std::move(body), std::move(completion));
}

// The start action's body: makes the result channel, starts `work` on a "quillon-job"
// thread with a 2 MiB stack, and a foreground task that waits for its one result, which
// the board keeps until its window runs `completion(host, id, outcome)` in an update of
// its own. `work` returns the kind's outcome; a worker that throws or returns nothing
// leaves the job to end without a completion. With the file operations' `link` a
// completion that takes their host is handed it.
template <typename Outcome, typename Link, typename Work, typename Completion>
void spawn_job_thread(const Link& link, JobHost& host, std::uint64_t id, Work work, Completion completion) {
    spawn_job_worker<Outcome>(
        link, host, id, [work = std::move(work)](Sender<Outcome> out) mutable { (void)out.send(work()); },
        std::move(completion));
}
template <typename Outcome, typename Work, typename Completion>
void spawn_job_thread(JobHost& host, std::uint64_t id, Work work, Completion completion) {
    spawn_job_thread<Outcome>(host.job_link, host, id, std::move(work), std::move(completion));
}

// ---- The file engine's worker bodies.

// A transfer's worker: the engine with the interactive resolver over the transfer's
// conflict channel. The resolver, and with it the channel's sending end, is released
// before the outcome is handed back, so the transfer's listener ends.
fs::TransferOutcome transfer_job_thread(TransferOp op, const std::vector<std::filesystem::path>& sources,
                                        const std::filesystem::path& destination,
                                        std::shared_ptr<fs::JobProgress> progress,
                                        std::shared_ptr<fs::JobControl> control, Sender<ConflictRequest> conflicts);
// A workspace export's worker: copies, and wherever a name is taken keeps both items
// without asking.
fs::TransferOutcome export_job_thread(const std::vector<std::filesystem::path>& sources,
                                      const std::filesystem::path& destination,
                                      std::shared_ptr<fs::JobProgress> progress,
                                      std::shared_ptr<fs::JobControl> control);

}  // namespace quillon::app::files
