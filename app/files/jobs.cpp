#include "app/files/jobs.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "fs/file_job.h"

namespace quillon::app::files {
namespace {

template <typename List>
auto find_by_id(List& list, std::uint64_t id) {
    return std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
}

// The board as its own updates see it: the job functions its tasks run change it in
// place, and what they ask of the window goes out as the board's events.
class BoardJobHost final : public JobHost {
public:
    BoardJobHost(JobBoard& board, uikit::Ctx<JobBoard>& cx) : board_(board), cx_(cx) {
        job_link = JobLink(cx.app(), cx.weak_handle());
    }

    JobBoard& board() override { return board_; }
    const JobBoard& board() const override { return board_; }
    void show_queued_tip() override { cx_.emit(JobEvent{job_event::QueuedTip{}}); }

private:
    JobBoard& board_;
    uikit::Ctx<JobBoard>& cx_;
};

// The job ticker: wakes every period and ticks the board while it lives and wants it.
uikit::Task<void> job_ticker(JobLink link) {
    while (true) {
        co_await link.app().timer(kTickPeriod);
        bool go_on = false;
        if (!link.with([&](JobHost& host) { go_on = job_tick(host, link.app().now()); })) co_return;
        if (!go_on) co_return;
    }
}

// Waits for a job's drive keys and files them with the board. A lookup that ends
// without keys (the program is shutting down) files nothing.
uikit::Task<void> drive_key_task(JobLink link, std::uint64_t id, uikit::Receiver<std::vector<std::string>> lookup) {
    std::optional<std::vector<std::string>> keys = co_await lookup.recv();
    if (!keys) co_return;
    link.with([&](JobHost& host) { store_job_drive_keys(host, id, std::move(*keys)); });
}

void start_each(JobHost& host, const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) start_queued_job(host, id);
}

// Takes the entry out of the running list and releases its drives; the freed ids.
std::vector<std::uint64_t> leave_running(JobHost& host, std::uint64_t id) {
    std::erase_if(host.board().lists.running, [&](const JobEntry& entry) { return entry.id == id; });
    return release_job_drives(host.board().lists, id);
}

// The completion the board keeps for job `id`, taken off the board.
std::optional<FinishedJob> take_finished_job(JobHost& host, std::uint64_t id) {
    auto& finished = host.board().finished;
    auto kept = finished.find(id);
    if (kept == finished.end()) return std::nullopt;
    FinishedJob done = std::move(kept->second);
    finished.erase(kept);
    return done;
}

// Runs the completion kept for job `id` with the owner's hosts; `files` is none for an
// owner without file operations.
void run_kept_job(JobHost& jobs, FilesHost* files, std::uint64_t id) {
    std::optional<FinishedJob> done = take_finished_job(jobs, id);
    if (!done) return;
    if (auto* with_jobs = std::get_if<JobCompletion>(&*done))
        (*with_jobs)(jobs);
    else if (auto* with_files = std::get_if<FilesCompletion>(&*done); with_files && files)
        (*with_files)(std::ref(*files));
    else
        QLOG_ERROR(kLog, "job {} finished with a completion for the file operations, which this window cannot run", id);
}

}  // namespace

// ---- Host.

bool JobLink::with(const std::function<void(JobHost&)>& fn) const {
    return update([&](JobBoard& board, uikit::Ctx<JobBoard>& cx) {
        BoardJobHost host(board, cx);
        fn(host);
        if (host.take_jobs_changed()) cx.notify();
    });
}

void JobHost::mark_jobs_changed() {
    JobBoard& marks = board();
    ++marks.redraws;
    marks.redraw_pending = true;
}

bool JobHost::take_jobs_changed() {
    return std::exchange(board().redraw_pending, false);
}

TimePoint JobHost::job_clock() const {
    return job_link.is_valid() ? job_link.app().now() : std::chrono::steady_clock::now();
}

void JobHost::look_up_drive_keys(std::vector<std::filesystem::path> paths, Sender<std::vector<std::string>> answer) {
    job_link.app()
        .background()
        .spawn([paths = std::move(paths), answer = std::move(answer)]() mutable {
            (void)answer.send(drive_keys_for_paths(paths));
        })
        .detach();
}

void JobOwner::make_job_board(uikit::App& app) {
    jobs = uikit::Owned<JobBoard>::make(app, JobBoard{});
    job_link = JobLink(app, jobs.weak());
}

JobBoard& JobOwner::board() {
    return *jobs;
}

const JobBoard& JobOwner::board() const {
    return *jobs;
}

void JobOwner::show_queued_tip() {
    jobs.lease()->cx().emit(JobEvent{job_event::QueuedTip{}});
}

// ---- Kinds.

bool is_pausable_kind(JobKind kind) {
    switch (kind) {
        case JobKind::workspace_export:
        case JobKind::transfer:
        case JobKind::redo:
        case JobKind::undo:
            return true;
        default:
            return false;
    }
}

ProgressForm progress_form_of(JobKind kind) {
    if (is_pausable_kind(kind)) return ProgressForm::shared;
    switch (kind) {
        case JobKind::convert:
        case JobKind::strip_metadata:
        case JobKind::trash:
        case JobKind::edit_info:
            return ProgressForm::own_items;
        default:
            return ProgressForm::own_amounts;
    }
}

bool waits_for_drives(JobKind kind) {
    return kind != JobKind::checksum && kind != JobKind::batch_rename;
}

std::pair<std::string_view, std::string_view> job_label_key(JobKind kind, const LabelValues& values) {
    const bool one = values.count == 1;
    switch (kind) {
        case JobKind::checksum:
            return {"checksum", "job"};
        case JobKind::extract:
            return {"archive", "extracting"};
        case JobKind::compress:
            return {"archive", "compressing"};
        case JobKind::batch_rename:
            return {"echo", one ? "renaming_one" : "renaming_many"};
        case JobKind::convert:
            return {"convert", one ? "job_one" : "job_many"};
        case JobKind::secure_erase:
            return {"echo", one ? "secure_job_one" : "secure_job_many"};
        case JobKind::workspace_export:
            return {"jobs", one ? "exporting_one" : "exporting"};
        case JobKind::transfer:
            switch (values.op) {
                case TransferOp::copy:
                    return {"jobs", one ? "copying_one" : "copying_many"};
                case TransferOp::move:
                    return {"jobs", one ? "moving_one" : "moving_many"};
                case TransferOp::duplicate:
                    return {"jobs", one ? "duplicating_one" : "duplicating_many"};
            }
            break;
        case JobKind::redo:
        case JobKind::undo:
            return {"jobs", "undoing"};
        case JobKind::strip_metadata:
            return {"strip_metadata", one ? "job_one" : "job_many"};
        case JobKind::trash:
            return {"echo", one ? "trash_job_one" : "trash_job_many"};
        case JobKind::edit_info:
            return {"edit_info", one ? "job_one" : "job"};
    }
    return {"jobs", "undoing"};
}

std::string job_label(const settings::CopyCatalog& catalog, JobKind kind, const LabelValues& values) {
    const auto [section, key] = job_label_key(kind, values);
    std::string text = settings::copy_text(catalog, section, key);
    text = settings::fill_placeholder(std::move(text), "{count}", std::to_string(values.count));
    text = settings::fill_placeholder(std::move(text), "{item}", values.item);
    text = settings::fill_placeholder(std::move(text), "{place}", values.place);
    text = settings::fill_placeholder(std::move(text), "{format}", values.format);
    return settings::fill_placeholder(std::move(text), "{what}", values.what);
}

std::vector<std::filesystem::path> parent_folders(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> out;
    for (const std::filesystem::path& path : paths) {
        if (!path.has_relative_path()) continue;  // the root itself, or nothing
        std::filesystem::path parent = path.parent_path();
        if (!parent.empty()) out.push_back(std::move(parent));
    }
    return out;
}

// ---- The lists, on the board.

JobEntry new_job_entry(JobHost& host, JobKind kind, std::string label) {
    JobEntry entry;
    entry.id = host.board().next_job_id++;
    entry.label = std::move(label);
    entry.control = is_pausable_kind(kind) ? JobEntryControl::run_control() : JobEntryControl::stop_flag();
    switch (progress_form_of(kind)) {
        case ProgressForm::own_amounts:
            entry.progress = ProgressSource::own_amounts();
            break;
        case ProgressForm::shared:
            entry.progress = ProgressSource::shared();
            break;
        case ProgressForm::own_items:
            entry.progress = ProgressSource::own_items();
            break;
    }
    entry.sample_time = host.job_clock();
    entry.sample_done = 0;
    if (host.job_link.is_valid())
        for (uikit::FocusHandle& handle : entry.focus) handle = host.job_link.app().focus_handle();
    return entry;
}

void register_job(JobHost& host, JobEntry entry, std::optional<std::vector<std::filesystem::path>> drive_paths,
                  StartAction start) {
    const std::uint64_t id = entry.id;
    JobLists& lists = host.board().lists;
    if (!drive_paths) {
        QLOG_DEBUG(kLog, "job {} started: {}", id, entry.label);
        lists.running.push_back(std::move(entry));
        if (start) start(host);
    } else {
        lists.waiting.push_back(std::move(entry));
        lists.start_actions.insert_or_assign(id, std::move(start));
        host.board().pending.insert_or_assign(id, std::nullopt);
        if (host.job_link.is_valid()) {
            auto [answer, keys] = uikit::make_channel<std::vector<std::string>>(1);
            uikit::Task<void> task = drive_key_task(host.job_link, id, std::move(keys));
            task.start_on(host.job_link.app().foreground());
            task.detach();
            host.look_up_drive_keys(std::move(*drive_paths), std::move(answer));
        }
    }
    ensure_job_ticker(host);
    host.mark_jobs_changed();
}

void store_job_drive_keys(JobHost& host, std::uint64_t id, std::vector<std::string> keys) {
    host.board().pending.insert_or_assign(id, std::move(keys));
    admit_queued_jobs(host);
    host.mark_jobs_changed();
}

void admit_queued_jobs(JobHost& host) {
    JobState& state = host.board();
    while (!state.pending.empty()) {
        auto first = state.pending.begin();
        if (!first->second) break;  // later jobs wait for this lookup
        const std::uint64_t id = first->first;
        std::vector<std::string> keys = std::move(*first->second);
        state.pending.erase(first);
        JobLists& lists = state.lists;
        if (!find_waiting(lists, id)) continue;  // removed meanwhile
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

        std::set<std::string, std::less<>> taken;
        for (const DriveClaim& claim : lists.claims) taken.insert(claim.keys.begin(), claim.keys.end());
        for (const DriveClaim& claim : lists.queue) taken.insert(claim.keys.begin(), claim.keys.end());
        const bool busy =
            std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return taken.contains(k); });
        if (!busy) {
            lists.claims.push_back({std::move(keys), id});
            start_queued_job(host, id);
        } else {
            lists.queue.push_back({std::move(keys), id});
            QLOG_DEBUG(kLog, "job {} queued behind a busy drive", id);
            host.show_queued_tip();
        }
    }
}

void start_queued_job(JobHost& host, std::uint64_t id) {
    JobLists& lists = host.board().lists;
    auto at = find_by_id(lists.waiting, id);
    if (at == lists.waiting.end()) return;
    JobEntry entry = std::move(*at);
    lists.waiting.erase(at);
    QLOG_DEBUG(kLog, "job {} started: {}", id, entry.label);
    lists.running.push_back(std::move(entry));
    auto action = lists.start_actions.find(id);
    if (action == lists.start_actions.end()) return;
    StartAction start = std::move(action->second);
    lists.start_actions.erase(action);
    if (start) start(host);
}

void cancel_job(JobHost& host, std::uint64_t id) {
    JobLists& lists = host.board().lists;
    if (const JobEntry* running = find_running(lists, id)) {
        running->control.stop();
    } else if (auto at = find_by_id(lists.waiting, id); at != lists.waiting.end()) {
        lists.waiting.erase(at);
        lists.start_actions.erase(id);
        if (auto claim = find_by_id(lists.queue, id); claim != lists.queue.end()) {
            lists.queue.erase(claim);
            start_each(host, admit_waiting_jobs(lists));
        }
    }
    host.mark_jobs_changed();
}

void stop_running_jobs(JobHost& host) {
    for (const JobEntry& entry : host.board().lists.running) entry.control.stop();
    host.mark_jobs_changed();
}

void stop_all_jobs(JobHost& host) {
    JobLists& lists = host.board().lists;
    for (const JobEntry& entry : lists.running) entry.control.stop();
    lists.queue.clear();
    lists.waiting.clear();
    lists.start_actions.clear();
    host.mark_jobs_changed();
}

void move_waiting_job(JobHost& host, std::uint64_t id, bool up) {
    move_waiting_job(host.board().lists, id, up);
    host.mark_jobs_changed();
}

bool start_waiting_job_now(JobHost& host, std::uint64_t id) {
    JobLists& lists = host.board().lists;
    auto claim = find_by_id(lists.queue, id);
    if (claim == lists.queue.end()) return false;
    lists.claims.push_back(std::move(*claim));
    lists.queue.erase(claim);
    const std::vector<std::uint64_t> admitted = admit_waiting_jobs(lists);
    start_queued_job(host, id);
    start_each(host, admitted);
    host.mark_jobs_changed();
    return true;
}

void toggle_job_pause(JobHost& host, std::uint64_t id) {
    if (const JobEntry* entry = find_running(host.board().lists, id)) entry->control.toggle_pause();
    host.mark_jobs_changed();
}

void finish_job(JobHost& host, std::uint64_t id, const std::function<void(JobHost&)>& own_work) {
    const std::vector<std::uint64_t> freed = leave_running(host, id);
    if (own_work) own_work(host);
    start_each(host, freed);
    host.mark_jobs_changed();
}

void log_job_outcome(JobHost& host, std::uint64_t id, std::string label, std::vector<Problem> problems) {
    QLOG_DEBUG(kLog, "job {} ended: {} ({} problems)", id, label, problems.size());
    for (const Problem& problem : problems) QLOG_WARN(kLog, "job {}: {}", id, problem_record(problem));
    host.board().lists.outcomes.push_back({std::move(label), std::move(problems), host.job_clock(), id});
}

void run_finished_job(JobHost& jobs, FilesHost& files, std::uint64_t id) {
    run_kept_job(jobs, &files, id);
}

void run_finished_job(JobHost& jobs, std::uint64_t id) {
    run_kept_job(jobs, nullptr, id);
}

// ---- The progress ticker.

void ensure_job_ticker(JobHost& host) {
    if (host.board().ticker_running) return;
    host.board().ticker_running = true;
    if (!host.job_link.is_valid()) return;
    uikit::Task<void> task = job_ticker(host.job_link);
    task.start_on(host.job_link.app().foreground());
    task.detach();
}

bool job_tick(JobHost& host, TimePoint now) {
    constexpr double kTimeConstant = 3.0;
    JobState& state = host.board();
    for (JobEntry& entry : state.lists.running) {
        const std::uint64_t done = entry.progress.done();
        if (now <= entry.sample_time) continue;
        const double dt = std::chrono::duration<double>(now - entry.sample_time).count();
        if (!(dt > 0)) continue;
        const std::uint64_t delta = done > entry.sample_done ? done - entry.sample_done : 0;
        const double rate = static_cast<double>(delta) / dt;
        if (entry.speed) {
            *entry.speed += (rate - *entry.speed) * (1.0 - std::exp(-dt / kTimeConstant));
        } else if (done != 0) {
            entry.speed = rate;
        } else {
            continue;  // the first rate is measured over the whole time since registration
        }
        entry.sample_time = now;
        entry.sample_done = done;
    }

    const std::size_t rows_before = state.lists.outcomes.size();
    std::erase_if(state.lists.outcomes, [&](const JobOutcome& row) {
        if (now < row.finished) return false;
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - row.finished);
        if (age.count() <= 3) return false;
        return !(state.jobs_list_open && !row.problems.empty());
    });
    const bool dropped = state.lists.outcomes.size() != rows_before;

    if (!state.lists.running.empty()) {
        host.mark_jobs_changed();
        return true;
    }
    if (dropped) host.mark_jobs_changed();
    if (!state.lists.waiting.empty() || !state.lists.outcomes.empty()) return true;
    state.ticker_running = false;
    state.jobs_list_open = false;
    return false;
}

// ---- Workers.

namespace detail {

void run_job_body(std::uint64_t id, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        QLOG_ERROR(kLog, "job {} worker failed: {}", id, e.what());
    } catch (...) {
        QLOG_ERROR(kLog, "job {} worker failed", id);
    }
}

void job_thread_failed(JobHost& host, std::uint64_t id, const std::string& error) {
    QLOG_WARN(kLog, "job thread: {}", error);
    start_each(host, leave_running(host, id));
    host.mark_jobs_changed();
}

void job_ended_without_result(JobHost& host, std::uint64_t id) {
    QLOG_WARN(kLog, "job {} ended without a result", id);
    start_each(host, leave_running(host, id));
    host.mark_jobs_changed();
}

void keep_finished_job(const JobLink& board, std::uint64_t id, FinishedJob done) {
    board.update([&](JobBoard& kept, uikit::Ctx<JobBoard>& cx) {
        kept.finished.insert_or_assign(id, std::move(done));
        cx.emit(JobEvent{job_event::Finished{id}});
    });
}

}  // namespace detail

fs::TransferOutcome transfer_job_thread(TransferOp op, const std::vector<std::filesystem::path>& sources,
                                        const std::filesystem::path& destination,
                                        std::shared_ptr<fs::JobProgress> progress,
                                        std::shared_ptr<fs::JobControl> control, Sender<ConflictRequest> conflicts) {
    auto resolver = std::make_shared<AskConflict>(std::move(conflicts), control);
    // The engine holds the only reference to the resolver and drops it when it returns.
    return fs::run_file_job(static_cast<fs::TransferOperation>(op), sources, destination, std::move(progress),
                            std::move(control), std::move(resolver));
}

fs::TransferOutcome export_job_thread(const std::vector<std::filesystem::path>& sources,
                                      const std::filesystem::path& destination,
                                      std::shared_ptr<fs::JobProgress> progress,
                                      std::shared_ptr<fs::JobControl> control) {
    return fs::run_file_job(fs::TransferOperation::Copy, sources, destination, std::move(progress), std::move(control),
                            std::make_shared<fs::KeepBothResolver>());
}

}  // namespace quillon::app::files
