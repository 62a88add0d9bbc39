#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/files/fwd.h"
#include "app/files/job_lists.h"
#include "core/channel.h"
#include "uikit/app.h"
#include "uikit/base/unique_function.h"

// The job machinery's entity, the job board, as the job functions reach it
// (app/files/jobs.h): the board itself, the job host they take, the owner that makes the
// board, and the weak way back to the board.
namespace quillon::app::files {

class FilesHost;
class JobHost;

// A finished job's completion bound to its outcome, kept on the board until its owner runs
// it: with the job host, or with the file operations' host when it takes that (by
// reference wrapper, as that host is only declared here).
using JobCompletion = uikit::UniqueFunction<void(JobHost&)>;
using FilesCompletion = uikit::UniqueFunction<void(std::reference_wrapper<FilesHost>)>;
using FinishedJob = std::variant<JobCompletion, FilesCompletion>;

// What the job board asks of the window that owns it, from the updates its job tasks make.
namespace job_event {

// Asks for the one-time tip of a job that waits for a busy drive.
struct QueuedTip {};
// Asks the owner to run the completion the board keeps for job `id`, whose result came.
struct Finished {
    std::uint64_t id = 0;
};

}  // namespace job_event

using JobEvent = std::variant<job_event::QueuedTip, job_event::Finished>;

// The job machinery's entity, made by the window whose jobs they are: the lists and their
// bookkeeping, the redraw marks, and the completions of the jobs whose results came, each
// waiting under its job id for the window to run it (job_event::Finished).
struct JobBoard : JobState {
    // Redraws asked for: counted, and taken by the update that made the change.
    std::uint64_t redraws = 0;
    bool redraw_pending = false;
    std::map<std::uint64_t, FinishedJob> finished;
};

// A weak way back to a window's job board, kept by the job tasks across their awaits.
class JobLink {
public:
    JobLink() = default;
    JobLink(uikit::App& app, uikit::WeakHandle<JobBoard> board) : app_(&app), board_(std::move(board)) {}

    bool is_valid() const { return app_ != nullptr; }
    uikit::App& app() const { return *app_; }
    // Runs `fn(board, cx)` in an update of the board while it lives; answers whether it ran.
    template <typename F>
    bool update(F&& fn) const {
        return app_ && uikit::AsyncCtx(*app_).update(board_, std::forward<F>(fn)).has_value();
    }
    // Runs `fn` on the board as a job host, inside an update of the board; a run that
    // marked the jobs changed notifies the board. Answers whether it ran.
    bool with(const std::function<void(JobHost&)>& fn) const;

private:
    uikit::App* app_ = nullptr;
    uikit::WeakHandle<JobBoard> board_;
};

// What the job functions run on: the board's value and the few services around it. The
// window that owns the board is one between the board's updates (JobOwner); the board is
// one inside its own updates, from the job tasks.
class JobHost {
public:
    JobHost() = default;
    JobHost(const JobHost&) = delete;
    JobHost& operator=(const JobHost&) = delete;
    JobHost(JobHost&&) noexcept = default;
    JobHost& operator=(JobHost&&) noexcept = default;
    virtual ~JobHost() = default;

    // The board's value: the job lists (app/files/job_lists.h) and the redraw marks.
    virtual JobBoard& board() = 0;
    virtual const JobBoard& board() const = 0;
    // The way back to the board.
    JobLink job_link;

    // Redraws: counted on the board, and taken by the update that changed the jobs to
    // notify its entity.
    void mark_jobs_changed();
    bool take_jobs_changed();

    // The loop's clock (the test platform's fake one in tests).
    std::chrono::steady_clock::time_point job_clock() const;

    // Shows the one-time tip of a job that waits for a drive.
    virtual void show_queued_tip() = 0;
    // Finds the drive keys of a job's paths off the main thread and sends them on
    // `answer`; the job's lookup task files them with the board.
    virtual void look_up_drive_keys(std::vector<std::filesystem::path> paths, Sender<std::vector<std::string>> answer);
};

// The window whose jobs they are: it owns the board entity and reaches its value in place
// between the board's updates. It makes the board before first use, watches it (a change
// redraws the window) and hears its events (job_event, above).
class JobOwner : public JobHost {
public:
    // The board: `jobs->lists`, `*jobs`.
    uikit::Owned<JobBoard> jobs;
    // The owner's watch of the board and its subscription to the board's events.
    std::array<uikit::Subscription, 2> job_board_subscriptions;

    // Makes the board and the link to it.
    void make_job_board(uikit::App& app);

    JobBoard& board() override;
    const JobBoard& board() const override;
    // Asks the owner for the tip through the board's event, as the board's own updates do.
    void show_queued_tip() override;
};

}  // namespace quillon::app::files
