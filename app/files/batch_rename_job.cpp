/*
 * Opens the batch-rename dialog for a selection, edits its numbering order, runs the confirmed
 * plan and settles the window afterwards. A small plan runs as a background task that answers with
 * a window event, a large one as a job with progress and a stop flag; both routes end in
 * finish_batch_rename. One outcome value carries the plan, the tab id and the dialog's state
 * through the run, so the dialog can come back after a failure. The renaming itself works on
 * copied pairs, away from the host.
 */
#include "app/files/batch_rename_job.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::files {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kBatchRenameLog = "quillon::batch_rename";
constexpr std::string_view kJobsLog = "quillon::jobs";

using StateBox = std::unique_ptr<BatchRenameState, BatchRenameStateDeleter>;

// The count serves twice: it goes into the lookup of the wording and then replaces {count} in the
// text found.
std::string counted(const settings::CopyCatalog& catalog, std::string_view section, std::string_view key,
                    std::size_t count) {
    return settings::fill_placeholder(settings::counted_str(catalog, section, key, count), "{count}",
                                      std::to_string(count));
}

// The selected paths: those among the visible rows in display order, then the other
// selected names in name order.
std::vector<stdfs::path> selected_in_display_order(const scan::TabState& tab) {
    const auto& selection = tab.model.selection();
    std::vector<stdfs::path> paths;
    // Names already turned into paths. It keeps a name that shows in two rows from being listed
    // twice, and tells the second loop which names are still to come.
    std::set<std::string, std::less<>> added;
    const auto& entries = tab.shown_listing.entries;
    if (tab.shown_listing.rows && entries)
        for (const scan::DisplayRow& row : *tab.shown_listing.rows) {
            // Rows of other kinds have no entry behind them, and an index past the listing's end
            // is skipped rather than read.
            if (row.kind != scan::DisplayRow::Kind::entry || row.index >= entries->size()) continue;
            const EntryName& name = (*entries)[row.index].name;
            if (!selection.contains(name) || !added.emplace(name).second) continue;
            paths.push_back(tab.folder / name.view());
        }
    // Fewer paths than selected names means that some selected items have no visible row. They
    // still belong to the rename, so they follow at the end.
    if (paths.size() < selection.size())
        for (const std::string& name : selection)
            if (added.insert(name).second) paths.push_back(tab.folder / name);
    return paths;
}

// The item's name for the failure line: the failing path's last name, the whole path
// when it has none, nothing without a path.
std::string failing_item(const std::optional<stdfs::path>& item) {
    if (!item) return {};
    const std::string_view name = last_path_name(item->native());
    return name.empty() ? shown(*item) : lossy_utf8(name);
}

std::string capitalised(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be. Only the first byte changes: "disk full" becomes "Disk full".
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// Three kinds of error have a wording of their own in the catalog; the others show the system's
// text with a capital first letter.
std::string failure_reason(const settings::CopyCatalog& catalog, const SystemError& error) {
    switch (error.kind) {
        case ErrorKind::NotFound:
            return settings::copy_text(catalog, "batch_rename", "reason_gone");
        case ErrorKind::PermissionDenied:
            return settings::copy_text(catalog, "batch_rename", "reason_permission");
        case ErrorKind::AlreadyExists:
            return settings::copy_text(catalog, "batch_rename", "problem_taken");
        default:
            return capitalised(error.text);
    }
}

// The renamed items inside the tab's folder become its pending selection, the outline
// folders holding renamed items deeper down are read again, then the folder is rescanned.
void reselect_renamed(FilesHost& host, const std::vector<fs::RenameEntry>& plan) {
    const stdfs::path folder = host.tab().folder;
    std::vector<std::string> names;
    std::vector<stdfs::path> outline_folders;
    for (const fs::RenameEntry& pair : plan) {
        // A target outside the tab's folder, or the folder itself, has no row here to select. With
        // the tab at /a, the target /a/b/x.txt is selected as b/x.txt and has /a/b read again,
        // while /a/y.txt adds only its name.
        const std::optional<std::string> relative = path_below(pair.target.native(), folder.native());
        if (!relative || relative->empty()) continue;
        names.push_back(*relative);
        const stdfs::path parent = pair.target.parent_path();
        if (same_path(parent, folder)) continue;
        // Many items often share one parent, so each folder is kept once and read again once.
        if (std::none_of(outline_folders.begin(), outline_folders.end(),
                         [&](const stdfs::path& seen) { return same_path(seen, parent); }))
            outline_folders.push_back(parent);
    }
    // Set before the rescan starts, so the names are already waiting when the new listing arrives.
    host.tab().search.pending_select = std::move(names);
    for (const stdfs::path& parent : outline_folders) host.refresh_outline_folder(parent);
    scan::rescan_folder(host.tabs());
}

// The link and the outcome are taken by value because they must live in the coroutine across the
// wait; app is a plain reference and is used only before it. The answer goes back as an event,
// which small_batch_renamed takes up from there.
uikit::Task<void> small_batch_task(uikit::App& app, FilesLink link, BatchRenameOutcome outcome) {
    // The worker gets its own copy of the plan, since the ending needs the pairs again for the
    // undo step and the new selection. Its stop flag stays false: a small batch cannot be stopped.
    auto job = app.background().spawn([plan = outcome.plan] {
        const std::atomic<bool> never{false};
        return fs::apply_rename_batch(plan, never);
    });
    outcome.result = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::SmallBatchRenamed{std::move(outcome)}});
}

}  // namespace

void open_batch_rename(FilesHost& host, uikit::Window& window) {
    if (host.search_active()) {
        host.echo(settings::copy_text(host.catalog(), "errors", "batch_rename_unsupported"));
        host.redraw();
        return;
    }
    std::vector<stdfs::path> paths = selected_in_display_order(host.tab());
    // A single item or an empty selection ends here without a message.
    if (paths.size() < 2) return;
    new_batch_rename(host, std::move(paths), window);
}

void focus_form_field(FilesHost& host, std::size_t mode, uikit::Window& window) {
    BatchRenameState* state = open_batch_rename(host);
    // Modes are numbered from 0 to 2, so a larger number is refused before it can index the table.
    if (!state || mode > 2) return;
    constexpr RenameMode kModes[] = {RenameMode::replace, RenameMode::add, RenameMode::format};
    state->mode = kModes[mode];
    // Each mode owns two neighbouring fields, so mode 0 starts at input 0, mode 1 at input 2 and
    // mode 2 at input 4.
    const auto& input = state->inputs[2 * mode];
    if (input.is_valid()) ui::components::focus_search_input(window, input);
    host.redraw();
}

bool move_order_row(BatchRenameState& state, std::size_t from, std::size_t to) {
    const std::size_t n = state.order.size();
    if (from >= n || to >= n || from == to) return false;
    const std::size_t index = state.order[from];
    // Since the row is taken out first, `to` is its final position in both directions. In the
    // order a, b, c, d, moving 0 to 2 gives b, c, a, d, and moving 2 to 0 gives c, a, b, d. After
    // the erase `to` is at most the end, where an insert is still valid.
    state.order.erase(state.order.begin() + static_cast<std::ptrdiff_t>(from));
    state.order.insert(state.order.begin() + static_cast<std::ptrdiff_t>(to), index);
    // A hand-made order no longer follows a sort key or its reverse, so both settings are given up
    // together with the move.
    state.order_key = RenameOrderKey::custom;
    state.reverse = false;
    state.selected_row = to;
    return true;
}

void move_batch_row(FilesHost& host, bool down) {
    BatchRenameState* state = open_batch_rename(host);
    if (!state || state->mode != RenameMode::format || !state->selected_row) return;
    const std::size_t p = *state->selected_row;
    // Position 0 is held back here because p - 1 would wrap around to a huge number. The step past
    // the last row needs no such test: move_order_row refuses it.
    if (down || p > 0) (void)move_order_row(*state, p, down ? p + 1 : p - 1);
    // Read again, because a successful move has changed the selected row.
    const std::size_t shown_row = *state->selected_row;
    const std::vector<std::size_t> visible = preview_visible_positions(*state);
    // The list scrolls by its own item number, not by the position in the order. With the
    // positions 1, 4 and 6 showing, row 4 is item 1. The binary search relies on the ascending
    // order of the positions, and a row that the filter hides is not scrolled to.
    const auto at = std::lower_bound(visible.begin(), visible.end(), shown_row);
    if (at != visible.end() && *at == shown_row)
        state->preview_scroll.scroll_to_item(static_cast<std::size_t>(at - visible.begin()),
                                             uikit::ScrollStrategy::Nearest);
    host.redraw();
}

void drop_batch_row(FilesHost& host, std::size_t dragged, std::size_t target) {
    BatchRenameState* state = open_batch_rename(host);
    // Both numbers are positions in the full order, not in the filtered list. Positions out of
    // range, or a row dropped on itself, change nothing.
    if (state && state->mode == RenameMode::format) (void)move_order_row(*state, dragged, target);
    host.redraw();
}

std::vector<std::size_t> preview_visible_positions(const BatchRenameState& state) {
    std::vector<std::size_t> out;
    // Without a preview there are no statuses to filter by, so the filter waits and the rows are
    // counted from the order.
    if (!state.preview || !state.only_changes) {
        const std::size_t count = state.preview ? state.preview->rows.size() : state.order.size();
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(i);
        return out;
    }
    const auto& rows = state.preview->rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RowStatus::Kind kind = rows[i].status.kind;
        if (kind != RowStatus::Kind::unchanged && kind != RowStatus::Kind::left_out) out.push_back(i);
    }
    return out;
}

void start_batch_rename_job(FilesHost& host, BatchRename dialog, uikit::Window& window) {
    if (!dialog.state) return;
    std::optional<std::vector<fs::RenameEntry>> plan = finished_rename_plan(*dialog.state);
    if (!plan) {
        // The caller has already taken the dialog out of its slot, so it must be put back here or
        // the user's input would be lost.
        host.show_dialog(std::move(dialog));
        host.redraw();
        return;
    }
    host.focus_window(window);
    // Counted before the plan moves into the outcome, which leaves the optional's vector empty.
    const std::size_t count = plan->size();
    // This line is also the label of the job below, which reads it back through echo_line(), so it
    // has to be set first.
    host.echo(counted(host.catalog(), "echo", "renaming_many", count));
    host.keep_echo(false);

    BatchRenameOutcome outcome;
    outcome.tab_id = dialog.state->tab_id;
    outcome.plan = std::move(*plan);
    outcome.state = std::move(dialog.state);

    // A plan of 199 pairs goes to the background task, one of 200 becomes a job.
    if (count >= kBatchRenameJobThreshold) {
        JobEntry entry = new_job_entry(host.jobs(), JobKind::batch_rename, host.echo_line());
        // The engine's worker counts into the file engine's progress record.
        entry.progress = ProgressSource::shared();
        const std::uint64_t id = entry.id;
        QLOG_DEBUG(kJobsLog, "job {} started: {}", id, entry.label);
        // Progress and stop flag are shared with the entry and fetched before it moves into
        // register_job. The row in the list and the worker thus look at the same objects.
        std::shared_ptr<fs::JobProgress> progress = entry.progress.progress();
        std::shared_ptr<StopFlag> stop = entry.control.flag();
        // A copy, because the worker consumes its pairs while the outcome keeps the plan for the
        // ending.
        std::vector<fs::RenameEntry> pairs = outcome.plan;
        StartAction start = [id, pairs = std::move(pairs), progress = std::move(progress), stop = std::move(stop),
                             outcome = std::move(outcome), link = host.link()](JobHost& jobs) mutable {
            spawn_job_thread<fs::RenameBatchOutcome>(
                link, jobs, id,
                [pairs = std::move(pairs), progress = std::move(progress), stop = std::move(stop)]() mutable {
                    // The worker hands over its result through a callback, and this turns it into
                    // a return value. It relies on the callback having run by the time the worker
                    // returns.
                    std::optional<fs::RenameBatchOutcome> result;
                    fs::rename_batch_worker(std::move(pairs), *progress, *stop,
                                            [&](fs::RenameBatchOutcome done) { result = std::move(done); });
                    return std::move(*result);
                },
                [outcome = std::move(outcome)](FilesHost& done_host, std::uint64_t job,
                                               fs::RenameBatchOutcome result) mutable {
                    outcome.result = std::move(result);
                    batch_rename_done(done_host, job, std::move(outcome));
                });
        };
        register_job(host.jobs(), std::move(entry), std::nullopt, std::move(start));
        ensure_job_ticker(host.jobs());
    } else {
        uikit::App& app = host.app();
        small_batch_task(app, host.link(), std::move(outcome)).start_on(app.foreground()).detach();
    }
    host.redraw();
}

std::vector<Problem> finish_batch_rename(FilesHost& host, BatchRenameOutcome outcome) {
    // finish_batch_rename works on the window and on the tab the dialog was opened for, found by
    // its id, since another tab may be showing by now.
    const std::size_t count = outcome.plan.size();
    if (outcome.result) {
        host.echo(counted(host.catalog(), "echo", "renamed_many", count));
        host.keep_echo(false);
        // The pairs serve the tags first and then move into the undo step, so this order must
        // stay. The undo step also takes the result line set just above.
        undo::PathPairs pairs;
        pairs.reserve(count);
        for (const fs::RenameEntry& pair : outcome.plan) pairs.emplace_back(pair.source, pair.target);
        host.follow_moved_tags(pairs);
        undo::record_undo(host.record().undo_history, undo::UndoStep{undo::RenamePaths{std::move(pairs)}},
                          host.echo_line());
        (void)update_tab(host, outcome.tab_id, [&](FilesHost& tab_host) { reselect_renamed(tab_host, outcome.plan); });
        outcome.state.reset();
        host.redraw();
        return {};
    }

    // A reference into the outcome, so the result must stay in place until its last use below;
    // moving only the dialog's state out is fine.
    const fs::BatchFailure& failure = outcome.result.error();
    QLOG_WARN(kBatchRenameLog, "batch rename of {} items failed at {}: {} ({} stranded)", count,
              failure.item ? shown(*failure.item) : std::string(), failure.error.text, failure.stranded.size());
    const bool stopped = failure.error.kind == ErrorKind::Interrupted;
    // Stranded items come first even when the rename was stopped, because the user has to find
    // them; a plain stop or failure left none behind.
    if (!failure.stranded.empty()) {
        host.echo(counted(host.catalog(), "errors", "batch_rename_stranded", failure.stranded.size()));
    } else if (stopped) {
        host.echo(settings::copy_text(host.catalog(), "errors", "batch_rename_stopped"));
    } else {
        std::string text = settings::copy_text(host.catalog(), "errors", "batch_rename_failed");
        text = settings::fill_placeholder(text, "{item}", failing_item(failure.item));
        host.echo(settings::fill_placeholder(text, "{reason}", failure_reason(host.catalog(), failure.error)));
    }
    host.keep_echo(!failure.stranded.empty());

    std::vector<Problem> lines;
    lines.reserve(failure.stranded.size());
    // Each line gives the place where the item is now and the path it had before.
    for (const fs::StrandedItem& item : failure.stranded) lines.push_back({item.location, "was " + shown(item.source)});

    // The dialog returns only if nothing was stranded, the user did not stop the rename, no other
    // dialog has opened and the same tab is showing. Its items are then read again, as the failure
    // may come from a change on disk.
    if (failure.stranded.empty() && !stopped && host.slot_empty() && host.tab().id == outcome.tab_id && outcome.state) {
        host.show_dialog(BatchRename{std::move(outcome.state)});
        if (const FilesLink link = host.link(); link.is_valid()) load_rename_items(host, link.app());
    }
    // Frees the state when the dialog did not return; after a return it is already empty.
    outcome.state.reset();
    (void)scan::update_tab(host.tabs(), outcome.tab_id, [](scan::TabHost& tabs) { scan::rescan_folder(tabs); });
    host.redraw();
    return lines;
}

void small_batch_renamed(FilesHost& host, BatchRenameOutcome outcome) {
    std::vector<Problem> stranded = finish_batch_rename(host, std::move(outcome));
    // The stranded items have no job row to go to: they get an outcome row of their
    // own, so the line that points to the Jobs list holds.
    if (!stranded.empty()) {
        const std::uint64_t id = host.jobs().board().next_job_id++;
        // The result line that finish_batch_rename has just set becomes the text of the row.
        log_job_outcome(host.jobs(), id, host.echo_line(), std::move(stranded));
        ensure_job_ticker(host.jobs());
    }
    host.redraw();
}

void batch_rename_done(FilesHost& host, std::uint64_t job, BatchRenameOutcome outcome) {
    // The lambda captures by reference and moves the outcome out, so it may run only once and only
    // during this call. The outcome is logged with or without stranded items.
    finish_job(host.jobs(), job, [&](JobHost&) {
        std::vector<Problem> stranded = finish_batch_rename(host, std::move(outcome));
        log_job_outcome(host.jobs(), job, host.echo_line(), std::move(stranded));
    });
}

}  // namespace quillon::app::files
