#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fs/transfer_records.h"
#include "uikit/base/unique_function.h"
#include "uikit/input/focus.h"

// The window's bookkeeping of file jobs: the records of one job, the running and waiting
// lists, the claims on drives and the queue of jobs waiting for one. Only the UI thread
// touches the lists; the control and progress records are shared with the workers.
namespace quillon::app::files {

class JobHost;

inline constexpr std::string_view kLog = "quillon::jobs";

using TimePoint = std::chrono::steady_clock::time_point;

// The stop flag of the jobs that cannot pause.
using StopFlag = std::atomic<bool>;

// The progress counters of the jobs that keep their own: done, total, and one more that
// belongs to the kind's worker.
struct JobCounters {
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> extra{0};
};

// How a job is told to stop: a plain flag, or the file engine's pausable run control.
class JobEntryControl {
public:
    static JobEntryControl stop_flag() { return JobEntryControl(std::make_shared<StopFlag>(false)); }
    static JobEntryControl run_control() { return JobEntryControl(std::make_shared<fs::JobControl>()); }

    bool is_pausable() const { return std::holds_alternative<std::shared_ptr<fs::JobControl>>(value_); }
    // The flag or the run control, for the worker; null for the other form.
    const std::shared_ptr<StopFlag>& flag() const;
    const std::shared_ptr<fs::JobControl>& run() const;

    // Read without a lock, as the rows do each frame.
    bool is_stopping() const;
    bool is_paused() const;
    // Stores the stop; a run control changes under its mutex and wakes every waiter.
    void stop() const;
    // Flips the pause of a run control the same way; nothing for a flag.
    void toggle_pause() const;

private:
    using Value = std::variant<std::shared_ptr<StopFlag>, std::shared_ptr<fs::JobControl>>;
    explicit JobEntryControl(Value value) : value_(std::move(value)) {}
    Value value_;
};

// Where the panel and the ticker read a job's progress.
enum class ProgressForm : std::uint8_t { own_amounts = 0, shared = 1, own_items = 2 };

class ProgressSource {
public:
    static ProgressSource own_amounts() { return {ProgressForm::own_amounts, std::make_shared<JobCounters>(), {}}; }
    static ProgressSource own_items() { return {ProgressForm::own_items, std::make_shared<JobCounters>(), {}}; }
    static ProgressSource shared() { return {ProgressForm::shared, {}, std::make_shared<fs::JobProgress>()}; }
    // The own amounts of a worker that counts into a record of its own: `done` and
    // `total` point into that record and keep it alive.
    static ProgressSource own_amounts_in(std::shared_ptr<const std::atomic<std::uint64_t>> done,
                                         std::shared_ptr<const std::atomic<std::uint64_t>> total) {
        ProgressSource source{ProgressForm::own_amounts, {}, {}};
        source.done_at_ = std::move(done);
        source.total_at_ = std::move(total);
        return source;
    }

    ProgressForm form() const { return form_; }
    // The counters of the own forms, the engine's record of the shared one; null otherwise
    // (and for counters kept in a worker's own record).
    const std::shared_ptr<JobCounters>& counters() const { return counters_; }
    const std::shared_ptr<fs::JobProgress>& progress() const { return progress_; }

    // The job's done and total values: bytes for the shared form, else its own counters.
    std::uint64_t done() const;
    std::uint64_t total() const;

private:
    ProgressSource(ProgressForm form, std::shared_ptr<JobCounters> counters, std::shared_ptr<fs::JobProgress> progress)
        : form_(form), counters_(std::move(counters)), progress_(std::move(progress)) {}
    ProgressForm form_;
    std::shared_ptr<JobCounters> counters_;
    std::shared_ptr<fs::JobProgress> progress_;
    std::shared_ptr<const std::atomic<std::uint64_t>> done_at_;
    std::shared_ptr<const std::atomic<std::uint64_t>> total_at_;
};

// The buttons of a job's panel row, each a keyboard focus stop of its own.
enum class JobButton : std::uint8_t { pause, stop, start, up, down, remove };
inline constexpr std::size_t kJobButtonCount = 6;

// One job of the running or waiting list.
struct JobEntry {
    std::uint64_t id = 0;
    std::string label;
    JobEntryControl control = JobEntryControl::stop_flag();
    ProgressSource progress = ProgressSource::own_amounts();
    // Smoothed increase of the done value per second; none until the ticker has a sample.
    std::optional<double> speed;
    TimePoint sample_time{};
    std::uint64_t sample_done = 0;
    // The focus handles of the row's buttons, by `JobButton`; they outlive frames.
    std::array<uikit::FocusHandle, kJobButtonCount> focus{};
};

// One item a job could not handle: its path and the reason.
using Problem = fs::TransferProblem;

// "Problem { path: "…", message: "…" }": a problem as the log writes it.
std::string problem_record(const Problem& problem);

// A finished job's row, kept for the jobs panel until the ticker drops it.
struct JobOutcome {
    std::string label;
    std::vector<Problem> problems;
    TimePoint finished{};
    std::uint64_t id = 0;
};

// The drives a job holds or waits for: sorted "vol:{device}" keys without repeats.
struct DriveClaim {
    std::vector<std::string> keys;
    std::uint64_t id = 0;
};

// Runs a job: starts its worker thread and the task that waits for its result. One shot.
using StartAction = uikit::UniqueFunction<void(JobHost&)>;

struct JobLists {
    std::vector<JobEntry> running;     // in the order they started
    std::vector<JobEntry> waiting;     // in registration order
    std::vector<DriveClaim> claims;    // of every job admitted to run
    std::deque<DriveClaim> queue;      // jobs waiting for a drive, next in line first
    std::vector<JobOutcome> outcomes;  // oldest first
    std::unordered_map<std::uint64_t, StartAction> start_actions;
};

// The window's job fields.
struct JobState {
    JobLists lists;
    // Lookups not yet admitted, by ascending id: the keys, or none while unknown.
    std::map<std::uint64_t, std::optional<std::vector<std::string>>> pending;
    std::uint64_t next_job_id = 1;
    // The secure erases this window started; an id stays after its job ends, and only
    // the running list tells which still erase.
    std::set<std::uint64_t> erase_jobs;
    bool jobs_list_open = false;
    bool ticker_running = false;
};

// ---- Drives.

// The device number of a path itself (a final link not followed), or none.
using DeviceOf = std::function<std::optional<dev_t>(const std::filesystem::path&)>;
std::optional<dev_t> lstat_device(const std::filesystem::path& path);

// The drive keys of a job's paths: each path's device, or its nearest readable
// ancestor's; paths with no readable ancestor give none. Sorted, without repeats.
std::vector<std::string> drive_keys_for_paths(const std::vector<std::filesystem::path>& paths,
                                              const DeviceOf& device_of = lstat_device);

// ---- Operations on the lists alone.

// Lets each queued job whose drives are free start, front to back: a job that stays
// keeps its keys taken, so no later job sharing one overtakes it. Answers the ids to
// start, in queue order; their claims move to `claims`.
std::vector<std::uint64_t> admit_waiting_jobs(JobLists& lists);
// Drops the job's claims and admits what that frees.
std::vector<std::uint64_t> release_job_drives(JobLists& lists, std::uint64_t id);
// Swaps the job's claim with its neighbour toward the front (up) or the back.
void move_waiting_job(JobLists& lists, std::uint64_t id, bool up);
// The waiting entries in queue order, those still being looked up last.
std::vector<const JobEntry*> waiting_job_order(const JobLists& lists);
// The job's 1-based place in the drive queue; none when it has none.
std::optional<std::size_t> queue_place(const JobLists& lists, std::uint64_t id);

const JobEntry* find_running(const JobLists& lists, std::uint64_t id);
const JobEntry* find_waiting(const JobLists& lists, std::uint64_t id);

}  // namespace quillon::app::files
