/*
 * Erases the selected items by way of a confirmation dialog and a registered job. The command
 * refuses some places, opens the dialog and starts a background count, which comes back as an
 * event and is stored by apply_erase_count if the dialog still shows the same paths. Confirming
 * registers a job whose worker fills shared counters and watches a stop flag; secure_erase_done
 * then turns its report into the result line, a rescan and a kept outcome. The dialog and its
 * count share one stop flag, the job and its worker another.
 */
#include "app/files/secure_delete.h"

#include <algorithm>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/jobs.h"
#include "app/files/transfers.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;

// Counts what the confirmation will erase, off the main thread, and hands the count to
// the dialog if it is still the one it was made for.
uikit::Task<void> erase_count_task(FilesLink link, std::vector<stdfs::path> paths,
                                   std::shared_ptr<std::atomic<bool>> count_stop) {
    // The count is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto count = link.app().background().spawn(
        [paths, count_stop = std::move(count_stop)] { return fs::survey_erase(paths, *count_stop); });
    // The worker has its own copy of the paths, so these can move into the event, where they
    // identify the dialog the count was made for.
    const fs::EraseSurvey survey = co_await count;
    (void)emit_to_window(link, FilesEvent{files_event::EraseCounted{std::move(paths), survey}});
}

}  // namespace

void secure_delete_selection(FilesHost& host) {
    secure_delete_selection(host, fs::MountTableCache::shared());
}

void secure_delete_selection(FilesHost& host, fs::MountTableCache& mounts) {
    std::vector<stdfs::path> paths = host.selected_paths();
    // Tested before the refusals, so that without a selection no refusal is shown either.
    if (paths.empty()) return;
    if (host.search_active() || host.tabs().settings_open) {
        show_echo_key(host.tabs(), host.catalog(), "secure_needs_folder");
        return;
    }
    // Only the folder is asked about: what it holds lies on the same server.
    if (mounts.is_on_network_mount(host.tab().folder)) {
        show_echo_key(host.tabs(), host.catalog(), "secure_network");
        return;
    }
    SecureErase dialog;
    dialog.state->paths = paths;
    // Taken before the dialog moves into the slot, because `dialog` must not be read after that.
    // The count keeps its share of the flag even when the dialog is gone.
    std::shared_ptr<std::atomic<bool>> count_stop = dialog.state->count_stop.flag();
    host.show_dialog(std::move(dialog));
    host.redraw();
    FilesLink link = host.link();
    // Without a valid link the dialog stays open, only without a count.
    if (!link.is_valid()) return;
    uikit::Task<void> task = erase_count_task(std::move(link), std::move(paths), std::move(count_stop));
    task.start_on(host.app().foreground());
    task.detach();
}

bool apply_erase_count(FilesHost& host, const std::vector<stdfs::path>& paths, const fs::EraseSurvey& survey) {
    // A stopped count may have seen just part of the items, so its sums could be too low to show.
    if (survey.stopped) return false;
    SecureErase* open = host.dialog<SecureErase>();
    if (!open || !open->state) return false;
    const std::vector<stdfs::path>& shown_paths = open->state->paths;
    // The same paths in the same order; the form with both ends also rejects lists of different
    // length. A dialog opened since for other items thus does not get this count.
    if (!std::equal(shown_paths.begin(), shown_paths.end(), paths.begin(), paths.end(),
                    [](const stdfs::path& a, const stdfs::path& b) { return same_path(a, b); }))
        return false;
    open->state->survey = survey;
    return true;
}

void start_secure_erase(FilesHost& host, SecureErase payload, uikit::Window& window) {
    if (!payload.state) return;
    if (!payload.state->understood) {
        payload.state->understood_needed = true;
        host.show_dialog(std::move(payload));
        host.redraw();
        return;
    }
    host.focus_window(window);
    std::vector<stdfs::path> paths = payload.state->paths;
    LabelValues values;
    values.count = paths.size();
    // A single item is named in the label; several are told by their number.
    if (paths.size() == 1) values.item = lossy_utf8(last_path_name(paths.front().native()));
    std::string label = job_label(host.catalog(), JobKind::secure_erase, values);
    show_echo_key(host.tabs(), host.catalog(), "secure_erasing");

    JobEntry entry = new_job_entry(host.jobs(), JobKind::secure_erase, std::move(label));
    const std::uint64_t id = entry.id;
    // The counters and the stop flag are shared with the entry, which is moved into the job list
    // below. They are taken out now so that the worker writes the same counters and sees the same
    // stop as the listed job.
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    // A second copy: the start action moves `paths` away, while register_job needs the paths for
    // the drives the job has to wait for.
    std::vector<stdfs::path> drive_paths = paths;
    // The job may wait before this runs, and the user may have changed tab or folder by then, so
    // the folder, the tab id and the link are captured now. It moves its captures on to the worker
    // and can therefore run only once.
    StartAction start = [paths = std::move(paths), counters = std::move(counters), stop = std::move(stop),
                         folder = host.tab().folder, tab = host.tab().id, id,
                         link = host.link()](files::JobHost& jobs) mutable {
        // Read before `paths` moves into the worker's closure.
        const std::size_t count = paths.size();
        spawn_job_thread<EraseReport>(
            link, jobs, id,
            [paths = std::move(paths), counters = std::move(counters), stop = std::move(stop)] {
                return run_secure_erase(paths, counters, *stop);
            },
            [folder = std::move(folder), count, tab](FilesHost& done_host, std::uint64_t job, EraseReport report) {
                secure_erase_done(done_host, job, std::move(report), folder, count, tab);
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
    host.jobs().board().erase_jobs.insert(id);
    // The payload goes here, and with it its count.
}

std::function<void(std::uint64_t)> erase_progress_bytes(std::shared_ptr<JobCounters> counters) {
    // The closure holds its own share of the counters, so they live as long as the callback does.
    return [counters = std::move(counters)](std::uint64_t bytes) { counters->done.fetch_add(bytes); };
}

std::function<void()> erase_progress_items(std::shared_ptr<JobCounters> counters) {
    return [counters = std::move(counters)] { counters->extra.fetch_add(1); };
}

EraseReport run_secure_erase(const std::vector<stdfs::path>& paths, std::shared_ptr<JobCounters> counters,
                             const std::atomic<bool>& stop) {
    // Only the files that will be overwritten make the total: a file kept for its other
    // links still adds its size to the done value when it is passed over.
    counters->total.store(fs::survey_erase(paths, stop).bytes);
    fs::EraseContext context;
    // The context keeps only the flag's address, so `stop` must outlive the erase; the job's
    // closure holds the shared flag until the worker returns.
    context.cancel = &stop;
    context.on_bytes = erase_progress_bytes(counters);
    context.on_item = erase_progress_items(counters);
    fs::erase_selected(context, paths);
    EraseReport report;
    report.problems.reserve(context.failures.size());
    for (fs::EraseFailure& failure : context.failures)
        report.problems.push_back({std::move(failure.path), std::move(failure.reason)});
    report.files_erased = context.erased_files;
    report.folders_and_links = context.removed_items;
    report.stopped = context.stopped;
    return report;
}

void secure_erase_done(FilesHost& host, std::uint64_t job, EraseReport report, const stdfs::path& folder,
                       std::size_t count, std::uint64_t tab) {
    finish_job(host.jobs(), job, [&](files::JobHost&) {
        QLOG_INFO(kSecureDeleteLog, "secure erase: {} files, {} folders and links, {} kept, stopped: {}",
                  report.files_erased, report.folders_and_links, report.problems.size(), report.stopped);
        // True after a stopped or partial run too, whenever at least one item went.
        const bool removed = report.files_erased + report.folders_and_links != 0;
        // Stopped wins over the rest; no problems means done; problems with nothing removed mean
        // failed. What is left, some removed and some kept, stays partial: 3 files erased and 1
        // kept out of 4 give "secure_partial" counted by 3.
        std::string_view key = "secure_partial";
        if (report.stopped)
            key = "secure_stopped";
        else if (report.problems.empty())
            key = "secure_done";
        else if (!removed)
            key = "secure_failed";
        // The done text counts the items asked for, the others the files erased.
        const std::uint64_t counted = key == "secure_done" ? count : report.files_erased;
        std::string text(settings::counted_str(host.catalog(), "echo", key, counted));
        text = settings::fill_placeholder(text, "{count}", std::to_string(count));
        text = settings::fill_placeholder(text, "{done}", std::to_string(report.files_erased));
        text = settings::fill_placeholder(text, "{failed}", std::to_string(report.problems.size()));
        host.echo(text);
        // The tab may be closed or show another folder by now; then nothing is rescanned.
        if (removed)
            (void)scan::update_tab(host.tabs(), tab, [&](scan::TabHost& tabs) {
                if (same_path(tabs.tab.folder, folder)) scan::rescan_folder(tabs);
            });
        // The text and the problems are moved away here, so the echo and the problem count above
        // have to come first.
        log_job_outcome(host.jobs(), job, std::move(text), std::move(report.problems));
        host.redraw();
    });
}

}  // namespace quillon::app::files
