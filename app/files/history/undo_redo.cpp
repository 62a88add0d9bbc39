/*
 * Takes a step off the undo or redo history, has its file work done in the background, and stores
 * the inverse on the opposite history once the whole step succeeded. Moves become jobs, while
 * other steps run in a detached task that emits its outcome to the window. Both endings reach
 * done_in_tab, which words the result on the tab the step began in. The newest undoable step sits
 * in `undo_top` with older ones in `undo_history`; `redo_history` keeps its newest at the back. A
 * step leaves its history before the work starts, so one that does not complete is in neither
 * afterwards.
 */
#include "app/files/history/undo_redo.h"

#include <memory>
#include <utility>
#include <vector>

#include "app/browse/browser.h"
#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_restore.h"
#include "app/files/jobs.h"
#include "app/files/trash.h"
#include "app/files/undo/tool_workers.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "core/log.h"

namespace quillon::app::files::history {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kLog = "quillon::file_ops";

using Direction = UndoDirection;

std::string echo_text(FilesHost& host, std::string_view section, std::string_view key) {
    return settings::copy_text(host.catalog(), section, key);
}

// Replaces the active tab's waiting names even when the new list is empty, so names left from
// earlier work are not selected by mistake.
void select_after_listing(FilesHost& host, std::vector<std::string> names) {
    host.tab().search.pending_select = std::move(names);
    if (!host.tab().search.pending_select.empty()) browse::select_pending_items(host.tabs());
}

// Shared ending of jobs and tasks. `result` moves the inverse and the outcome away, so it may run
// once at most; the label is only read and is still there for the log line.
void done_in_tab(FilesHost& host, Direction direction, StepRecord record, undo::UndoOutcome outcome) {
    auto result = [&](FilesHost& on) {
        if (direction == Direction::undo)
            undo_result(on, std::move(record.inverse), record.label, std::move(outcome));
        else
            redo_result(on, std::move(record.inverse), record.label, std::move(outcome));
    };
    if (host.tab().id == record.tab_id) {
        result(host);
    } else {
        const scan::TabReach reach = update_tab(host, record.tab_id, [&](FilesHost& on) { result(on); });
        // Without its tab the outcome is not run at all, so the inverse is not stored and the step
        // cannot be reversed later.
        if (reach != scan::TabReach::ran)
            QLOG_DEBUG(kLog, "{} of \"{}\" ended after its tab closed", direction == Direction::undo ? "undo" : "redo",
                       record.label);
    }
    // Undo and redo move items into and out of the trash, and so in and out of the
    // workspaces' views.
    refresh_trash_status(host);
    host.refresh_workspace_views();
}

// A step that is not a move: the file work on the background executor, then one window
// update that puts the window's records back and shows the outcome. A window closed
// meanwhile gets nothing.
uikit::Task<void> step_task(FilesLink link, Direction direction, undo::UndoStep step,
                            std::optional<undo::UndoRestore> restore, StepRecord record) {
    // The closure owns the step and the coroutine owns its other parameters by value, so no
    // reference to the host is held across the wait.
    auto work = link.app().background().spawn([step = std::move(step)] { return undo::apply_undo_step(step); });
    undo::UndoOutcome outcome = co_await work;
    (void)emit_to_window(link, FilesEvent{files_event::UndoStepApplied{direction, std::move(restore), std::move(record),
                                                                       std::move(outcome)}});
}

// A move runs as a job of the undo or redo kind: it waits for its drives, can be paused
// and stopped, and shows in the jobs panel as "Undoing: {what}".
void start_step_job(FilesHost& host, Direction direction, undo::PathPairs pairs, StepRecord record) {
    std::string label = settings::fill_placeholder(echo_text(host, "jobs", "undoing"), "{what}", record.label);
    host.echo(label);

    // Both ends of each pair are listed because a move can touch two drives: two pairs give four
    // paths, repeats included. This has to come before `pairs` is moved into the start action.
    std::vector<stdfs::path> drive_paths;
    for (const auto& [old_path, current] : pairs) {
        drive_paths.push_back(old_path);
        drive_paths.push_back(current);
    }
    JobEntry entry =
        new_job_entry(host.jobs(), direction == Direction::undo ? JobKind::undo : JobKind::redo, std::move(label));
    // The id and the shared progress and control are read out here because the entry itself is
    // moved into register_job below, while the start action still needs them.
    const std::uint64_t id = entry.id;
    std::shared_ptr<fs::JobProgress> progress = entry.progress.progress();
    std::shared_ptr<fs::JobControl> control = entry.control.run();

    // Starting hands the captured pairs and record on to the worker and its ending, so this action
    // is good for one run.
    StartAction start = [direction, pairs = std::move(pairs), record = std::move(record), progress, control, id,
                         link = host.link()](JobHost& jobs) mutable {
        spawn_job_worker<undo::UndoOutcome>(
            link, jobs, id,
            [pairs = std::move(pairs), progress = std::move(progress),
             control = std::move(control)](Sender<undo::UndoOutcome> report) mutable {
                undo::undo_job_worker({std::move(pairs), std::move(progress), std::move(control), std::move(report)});
            },
            [direction, record = std::move(record)](FilesHost& done, std::uint64_t job,
                                                    undo::UndoOutcome outcome) mutable {
                // The outcome goes first because the log call reads the result line that it sets.
                finish_job(done.jobs(), job, [&](JobHost& h) {
                    done_in_tab(done, direction, std::move(record), std::move(outcome));
                    log_job_outcome(h, job, done.echo_line(), {});
                });
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
}

// The inverse is derived first, while the step is still whole; both branches then move its
// contents away.
void carry_out(FilesHost& host, Direction direction, undo::UndoStep step, std::string label) {
    StepRecord record{undo::inverse_step(step), std::move(label), host.tab().id};
    if (auto* moved = std::get_if<undo::MovedItems>(&step.kind)) {
        start_step_job(host, direction, std::move(moved->pairs), std::move(record));
    } else if (host.tabs().self.is_valid()) {
        uikit::App& app = host.app();
        // Worked out before the call that moves `step`, as it reads the same object.
        std::optional<undo::UndoRestore> restore = undo::undo_restore_for(step);
        uikit::Task<void> task =
            step_task(host.link(), direction, std::move(step), std::move(restore), std::move(record));
        task.start_on(app.foreground());
        task.detach();
    }
    host.redraw();
}

}  // namespace

void undo_last(FilesHost& host) {
    undo::UndoHistory& history = host.record().undo_history;
    // With C in `undo_top` and [A, B] in `undo_history`, C is taken, B becomes the top and [A]
    // remains. An empty top means there is nothing to undo, and the older list is not looked at.
    std::optional<undo::UndoStep> step = std::exchange(history.undo_top, std::nullopt);
    if (!step) {
        host.echo(echo_text(host, "echo", "nothing_to_undo"));
        host.redraw();
        return;
    }
    std::string label = std::exchange(history.undo_top_label, {});
    if (!history.undo_history.empty()) {
        undo::UndoEntry older = std::move(history.undo_history.back());
        history.undo_history.pop_back();
        history.undo_top = std::move(older.step);
        history.undo_top_label = std::move(older.label);
    }
    carry_out(host, Direction::undo, std::move(*step), std::move(label));
}

void redo_last(FilesHost& host) {
    undo::UndoHistory& history = host.record().undo_history;
    if (history.redo_history.empty()) {
        host.echo(echo_text(host, "echo", "nothing_to_redo"));
        host.redraw();
        return;
    }
    undo::UndoEntry entry = std::move(history.redo_history.back());
    history.redo_history.pop_back();
    carry_out(host, Direction::redo, std::move(entry.step), std::move(entry.label));
}

void undo_result(FilesHost& host, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome) {
    // A partial undo, say 3 of 5 items, reports both numbers but stores nothing for redo. A
    // complete one without an inverse is reported as undone and leaves redo unchanged.
    if (outcome.complete()) {
        host.echo(settings::fill_placeholder(echo_text(host, "echo", "undone"), "{what}", label));
        if (inverse) host.record().undo_history.redo_history.push_back({std::move(*inverse), label});
    } else if (outcome.done != 0) {
        std::string text =
            settings::fill_placeholder(echo_text(host, "echo", "undo_partial"), "{done}", std::to_string(outcome.done));
        host.echo(settings::fill_placeholder(text, "{total}", std::to_string(outcome.total)));
    } else {
        host.echo(echo_text(host, "errors", "undo_failed"));
    }
    select_after_listing(host, std::move(outcome.names));
    host.redraw();
}

void redo_result(FilesHost& host, std::optional<undo::UndoStep> inverse, const std::string& label,
                 undo::UndoOutcome outcome) {
    if (outcome.complete()) {
        host.echo(settings::fill_placeholder(echo_text(host, "echo", "redone"), "{what}", label));
        if (inverse) {
            // Reverses the shift in undo_last: with B on top and [A] older, redoing C pushes B to
            // give [A, B] and makes C the top. The old top must be pushed before it is
            // overwritten, and an empty top adds no entry.
            undo::UndoHistory& history = host.record().undo_history;
            if (history.undo_top)
                history.undo_history.push_back(
                    {std::move(*history.undo_top), std::exchange(history.undo_top_label, {})});
            history.undo_top = std::move(*inverse);
            history.undo_top_label = label;
        }
    } else {
        host.echo(echo_text(host, "errors", "undo_failed"));
    }
    select_after_listing(host, std::move(outcome.names));
    host.redraw();
}

// The window's records are put back before the outcome is shown and independently of the step's
// tab, so they are restored even if that tab has closed.
void undo_step_applied(FilesHost& host, UndoDirection direction, std::optional<undo::UndoRestore> restore,
                       StepRecord record, undo::UndoOutcome outcome) {
    if (restore) apply_undo_restore(host, std::move(*restore));
    done_in_tab(host, direction, std::move(record), std::move(outcome));
}

void undo_done_in_tab(FilesHost& host, StepRecord record, undo::UndoOutcome outcome) {
    done_in_tab(host, Direction::undo, std::move(record), std::move(outcome));
}

void redo_done_in_tab(FilesHost& host, StepRecord record, undo::UndoOutcome outcome) {
    done_in_tab(host, Direction::redo, std::move(record), std::move(outcome));
}

}  // namespace quillon::app::files::history
