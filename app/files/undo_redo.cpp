/*
 * Takes the newest entry off the undo or redo history, carries it out and reports the outcome in
 * the tab it was started from. undo_last and redo_last both lead to carry_out, which runs moves as
 * jobs and other steps as a background task; both ways end in done_in_tab. From there undo_result
 * or redo_result sets the status message, files the inverse step in the opposite history and
 * selects the affected names. The newest undo entry lives in undo_top with its label, and older
 * ones wait in undo_history with the next newest at the back.
 */
#include "app/files/undo_redo.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/browse/browser.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/trash.h"
#include "app/files/undo/tool_workers.h"
#include "app/files/undo_restore.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "app/window/window_link.h"
#include "core/log.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kLog = "quillon::file_ops";

// Both directions run the same undo code on the step they are given; the value picks only the job
// kind, the ending and the word in the log.
enum class Direction : std::uint8_t { undo, redo };

std::string echo_text(const window::QuillonWindow& w, std::string_view section, std::string_view key) {
    return settings::copy_text(w.catalog, section, key);
}

void select_after_listing(window::QuillonWindow& w, std::vector<std::string> names) {
    // Stored even when empty, which clears names still pending from an earlier action.
    w.tab.search.pending_select = std::move(names);
    if (!w.tab.search.pending_select.empty()) browse::select_pending_items(w);
}

void done_in_tab(window::QuillonWindow& w, Direction direction, StepRecord record, undo::UndoOutcome outcome) {
    // Moves the inverse and the outcome out, so it may run only once; the label stays intact for
    // the log line below.
    auto result = [&](window::QuillonWindow& on) {
        if (direction == Direction::undo)
            undo_result(on, std::move(record.inverse), record.label, std::move(outcome));
        else
            redo_result(on, std::move(record.inverse), record.label, std::move(outcome));
    };
    if (w.tab.id == record.tab_id) {
        result(w);
    } else {
        // The results write to the window's current tab, so another tab's result has to run
        // through update_tab. When that tab is gone the result does not run, and no inverse is
        // filed.
        const scan::TabReach reach = scan::update_tab(w, record.tab_id, [&](scan::TabHost&) { result(w); });
        if (reach != scan::TabReach::ran)
            QLOG_DEBUG(kLog, "{} of \"{}\" ended after its tab closed", direction == Direction::undo ? "undo" : "redo",
                       record.label);
    }
    // Undo and redo move items into and out of the trash.
    refresh_trash_status(window::hosts::files_host(w).ref());
}

// A step that is not a move: the file work on the background executor, then one window
// update that puts the window's records back and shows the outcome. A window closed
// meanwhile gets nothing.
uikit::Task<void> step_task(uikit::App& app, uikit::WeakHandle<window::QuillonWindow> weak, Direction direction,
                            undo::UndoStep step, std::optional<undo::UndoRestore> restore, StepRecord record) {
    // The closure owns the step and touches nothing of the window, so the file work can run off
    // the UI thread.
    auto work = app.background().spawn([step = std::move(step)] { return undo::apply_undo_step(step); });
    undo::UndoOutcome outcome = co_await work;
    // Only a weak handle is held during the file work, so a long step does not keep a closed
    // window alive.
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx) {
        // Applied whatever the counts say; for tags and system defaults the restore reads back
        // what the disk really holds.
        if (restore) apply_undo_restore(w, std::move(*restore), cx);
        done_in_tab(w, direction, std::move(record), std::move(outcome));
        if (w.take_redraw()) cx.notify();
    });
}

// A move runs as a job of the undo or redo kind: it waits for its drives, can be paused
// and stopped, and shows in the jobs panel as "Undoing: {what}".
void start_step_job(window::QuillonWindow& w, Direction direction, undo::PathPairs pairs, StepRecord record) {
    std::string label = settings::fill_placeholder(echo_text(w, "jobs", "undoing"), "{what}", record.label);
    w.status_message = label;

    // Both ends of each pair are listed: moving /usb/a back to /home/a involves the drives of both
    // paths.
    std::vector<stdfs::path> drive_paths;
    for (const auto& [old_path, current] : pairs) {
        drive_paths.push_back(old_path);
        drive_paths.push_back(current);
    }
    JobEntry entry = new_job_entry(w, direction == Direction::undo ? JobKind::undo : JobKind::redo, std::move(label));
    // The id, progress and control are copied out here because the entry itself is moved into
    // register_job below.
    const std::uint64_t id = entry.id;
    std::shared_ptr<fs::JobProgress> progress = entry.progress.progress();
    std::shared_ptr<fs::JobControl> control = entry.control.run();

    // Mutable because it hands its captures on to the worker by moving them, so it can be run only
    // once.
    StartAction start = [direction, pairs = std::move(pairs), record = std::move(record), progress, control, id,
                         link = window::WindowLink(w)](JobHost& host) mutable {
        spawn_job_worker<undo::UndoOutcome>(
            link, host, id,
            [pairs = std::move(pairs), progress = std::move(progress),
             control = std::move(control)](Sender<undo::UndoOutcome> report) mutable {
                undo::undo_job_worker({std::move(pairs), std::move(progress), std::move(control), std::move(report)});
            },
            [direction, record = std::move(record)](window::QuillonWindow& done_window, std::uint64_t job,
                                                    undo::UndoOutcome outcome) mutable {
                finish_job(done_window, job, [&](JobHost& h) {
                    done_in_tab(done_window, direction, std::move(record), std::move(outcome));
                    // Logs the status message, so it has to come after done_in_tab, which sets it.
                    log_job_outcome(h, job, done_window.status_message, {});
                });
            });
    };
    register_job(w, std::move(entry), std::move(drive_paths), std::move(start));
}

void carry_out(window::QuillonWindow& w, Direction direction, undo::UndoStep step, std::string label) {
    // Built first, while the step is whole: the branches below move its contents away. The tab id
    // is kept because the user may switch tabs before the work ends.
    StepRecord record{undo::inverse_step(step), std::move(label), w.tab.id};
    if (auto* moved = std::get_if<undo::MovedItems>(&step.kind)) {
        start_step_job(w, direction, std::move(moved->pairs), std::move(record));
    } else if (w.self.is_valid()) {
        uikit::App& app = w.self.app();
        // Taken in a statement of its own, since the call below moves the step and the order in
        // which arguments are evaluated is not fixed.
        std::optional<undo::UndoRestore> restore = undo::undo_restore_for(step);
        uikit::Task<void> task =
            step_task(app, w.weak_self, direction, std::move(step), std::move(restore), std::move(record));
        // Runs on the foreground executor because the task updates the window after its wait;
        // detached, since nothing here keeps the task object.
        task.start_on(app.foreground());
        task.detach();
    }
    w.redraw();
}

}  // namespace

void undo_last(window::QuillonWindow& w) {
    undo::UndoHistory& history = w.files->undo_history;
    // The entry leaves the history before its work starts, so another undo meanwhile takes the
    // next older one.
    std::optional<undo::UndoStep> step = std::exchange(history.undo_top, std::nullopt);
    if (!step) {
        w.status_message = echo_text(w, "echo", "nothing_to_undo");
        w.redraw();
        return;
    }
    std::string label = std::exchange(history.undo_top_label, {});
    // The next older entry moves up: with C on top and [A, B] behind it, C is undone, B becomes
    // the top and [A] remains.
    if (!history.undo_history.empty()) {
        undo::UndoEntry older = std::move(history.undo_history.back());
        history.undo_history.pop_back();
        history.undo_top = std::move(older.step);
        history.undo_top_label = std::move(older.label);
    }
    carry_out(w, Direction::undo, std::move(*step), std::move(label));
}

void redo_last(window::QuillonWindow& w) {
    undo::UndoHistory& history = w.files->undo_history;
    if (history.redo_history.empty()) {
        w.status_message = echo_text(w, "echo", "nothing_to_redo");
        w.redraw();
        return;
    }
    // The newest undone entry is at the back. Its step is already an inverse, so carrying it out
    // like an undo repeats the change.
    undo::UndoEntry entry = std::move(history.redo_history.back());
    history.redo_history.pop_back();
    carry_out(w, Direction::redo, std::move(entry.step), std::move(entry.label));
}

void undo_result(window::QuillonWindow& w, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome) {
    // An outcome of 0 of 0 counts as complete. Only a complete undo can be redone, because the
    // inverse describes the whole change and not the parts that succeeded.
    if (outcome.complete()) {
        w.status_message = settings::fill_placeholder(echo_text(w, "echo", "undone"), "{what}", label);
        if (inverse) w.files->undo_history.redo_history.push_back({std::move(*inverse), label});
    } else if (outcome.done != 0) {
        std::string text =
            settings::fill_placeholder(echo_text(w, "echo", "undo_partial"), "{done}", std::to_string(outcome.done));
        w.status_message = settings::fill_placeholder(text, "{total}", std::to_string(outcome.total));
    } else {
        w.status_message = echo_text(w, "errors", "undo_failed");
    }
    select_after_listing(w, std::move(outcome.names));
    w.redraw();
}

void redo_result(window::QuillonWindow& w, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome) {
    if (outcome.complete()) {
        w.status_message = settings::fill_placeholder(echo_text(w, "echo", "redone"), "{what}", label);
        if (inverse) {
            undo::UndoHistory& history = w.files->undo_history;
            // The current top has to be pushed before it is replaced: with B on top of [A],
            // redoing C leaves [A, B] behind C.
            if (history.undo_top)
                history.undo_history.push_back(
                    {std::move(*history.undo_top), std::exchange(history.undo_top_label, {})});
            history.undo_top = std::move(*inverse);
            history.undo_top_label = label;
        }
    } else {
        // Unlike undo, a partly done redo gets the plain failure text, and no undo entry is filed
        // for it.
        w.status_message = echo_text(w, "errors", "undo_failed");
    }
    select_after_listing(w, std::move(outcome.names));
    w.redraw();
}

// Gives callers outside this unit the same ending, with the direction fixed.
void undo_done_in_tab(window::QuillonWindow& w, StepRecord record, undo::UndoOutcome outcome) {
    done_in_tab(w, Direction::undo, std::move(record), std::move(outcome));
}

void redo_done_in_tab(window::QuillonWindow& w, StepRecord record, undo::UndoOutcome outcome) {
    done_in_tab(w, Direction::redo, std::move(record), std::move(outcome));
}

}  // namespace quillon::app::files
