/*
 * Turns the outcome of a finished copy, move, duplicate, trash job or export into what the window
 * shows and remembers. Each ending counts what succeeded and failed, picks one result line from
 * those counts, and then hands that same line to the job log and to any undo step, so the line
 * must be settled before either is written. A transfer enters through transfer_done, which picks
 * the receiving tab, runs paste_result inside that tab's update, and afterwards rescans the
 * listings the transfer made stale. Undo steps, trash state and the copy list live in w.files and
 * are shared by the endings.
 */
#include "app/files/job_endings.h"

#include <cerrno>

#include <algorithm>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/places/pins.h"
#include "app/places/places_record.h"
#include "app/places/tag_cache.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

// The tab ids of the window in the order endings visit them: the active tab first, then
// the others pane by pane in tab order.
std::vector<std::uint64_t> tabs_in_order(const window::QuillonWindow& w) {
    // The active tab is also listed in its pane, so the loop leaves it out there. With tab 7
    // active and panes holding 3, 7 and 5, the order is 7, 3, 5.
    std::vector<std::uint64_t> ids{w.tab.id};
    for (const browse::Pane& pane : w.panes)
        for (std::uint64_t id : pane.tabs)
            if (id != w.tab.id) ids.push_back(id);
    return ids;
}

// The active tab is kept in w.tab, apart from w.other_tabs, so both places are searched. The
// answer points into the window's own state and is null for an id that neither holds.
const scan::TabState* tab_with_id(const window::QuillonWindow& w, std::uint64_t id) {
    if (w.tab.id == id) return &w.tab;
    for (const scan::TabState& tab : w.other_tabs)
        if (tab.id == id) return &tab;
    return nullptr;
}

// The catalog keys for one item and for several, in that order. The views refer to string
// literals, so they stay valid after the call.
std::pair<std::string_view, std::string_view> done_keys(TransferOp kind) {
    switch (kind) {
        case TransferOp::copy:
            return {"pasted_one", "pasted_many"};
        case TransferOp::move:
            return {"moved_one", "moved_many"};
        case TransferOp::duplicate:
            break;
    }
    return {"duplicated_one", "duplicated_many"};
}

}  // namespace

// Takes its arguments by value and moves them in, so the caller can hand over large lists without
// copying them. The outcome's done pairs become results.
TransferResult TransferResult::from(TransferOp kind, fs::TransferOutcome outcome, std::vector<stdfs::path> gone,
                                    stdfs::path destination, std::uint64_t job_id) {
    TransferResult result;
    result.kind = kind;
    result.results = std::move(outcome.done);
    result.skipped = std::move(outcome.skipped);
    result.problems = std::move(outcome.problems);
    result.stopped = outcome.stopped;
    result.gone = std::move(gone);
    result.destination = std::move(destination);
    result.job_id = job_id;
    return result;
}

// The iterator is stepped before the path is tested, so it already stands past a match and the
// next call carries on from there. For folder /a and the paths /a/x, /b/y, /a/z, successive calls
// give x, then z, then none. The vector must not change between calls.
std::optional<std::string> first_child_name_in(std::vector<stdfs::path>::const_iterator& it,
                                               std::vector<stdfs::path>::const_iterator end,
                                               const stdfs::path& folder) {
    while (it != end) {
        const stdfs::path& path = *it++;
        const std::string_view name = last_path_name(path.native());
        if (name.empty() || name == "." || name == "..") continue;
        if (same_path(path.parent_path(), folder)) return std::string(name);
    }
    return std::nullopt;
}

// Reads and writes w.tab, so the tab that gets the selection is the one current during the call;
// transfer_done arranges this by calling it inside the receiving tab's update.
void paste_result(window::QuillonWindow& w, TransferResult result) {
    const bool move = result.kind == TransferOp::move;
    undo::PathPairs kept;
    std::vector<stdfs::path> arrived;
    for (auto& [source, placed] : result.results) {
        // An item moved onto its own path counts neither as done nor as failed. It adds nothing to
        // the undo step, and a cut pasted back into its own folder can still end as complete.
        if (move && same_path(source, placed)) continue;  // already in place
        // Copied before the next line moves the path away. After this loop the pairs in
        // result.results are spent, and kept and arrived stand in for them.
        arrived.push_back(placed);
        kept.emplace_back(std::move(source), std::move(placed));
    }
    const std::size_t done = kept.size();
    // Counted before the lists are merged below, since result.problems is moved from there. With 3
    // items arrived, 1 engine problem and 1 gone item, done is 3 and failed is 2.
    const std::size_t failed = result.problems.size() + result.skipped.size() + result.gone.size();

    // The logged problems: the engine's, then the gone items, then the skipped ones.
    std::vector<Problem> problems = std::move(result.problems);
    const std::string gone_text = settings::copy_text(w.catalog, "jobs", "gone_since_copied");
    for (const stdfs::path& path : result.gone) problems.push_back({path, gone_text});
    const std::string skipped_text = settings::copy_text(w.catalog, "jobs", "skipped_taken");
    for (const stdfs::path& path : result.skipped) problems.push_back({path, skipped_text});

    // A stop is tested first, so a stopped transfer reports how many items arrived even when
    // others failed.
    if (result.stopped) {
        w.status_message = settings::fill_placeholder(
            settings::counted_str(w.catalog, "echo", "transfer_stopped", done), "{done}", std::to_string(done));
    } else if (failed == 0) {
        const auto [one, many] = done_keys(result.kind);
        w.status_message =
            items_echo_text(w.catalog, one, many, done, arrived.empty() ? stdfs::path() : arrived.front());
    } else if (done != 0) {
        // Part arrived: the line says why the rest did not, as the line of a paste that
        // failed whole does.
        const bool reason = !problems.empty() && !problems.front().reason.empty();
        // Here and in the branch below, the reason is that of the first problem. An engine error
        // is therefore named before a gone or skipped item, because of the order in which the list
        // was built.
        std::string text = settings::fill_placeholder(
            settings::copy_text(w.catalog, "echo", reason ? "paste_partial_reason" : "paste_partial"), "{done}",
            std::to_string(done));
        text = settings::fill_placeholder(text, "{failed}", std::to_string(failed));
        w.status_message = reason ? settings::fill_placeholder(text, "{reason}", problems.front().reason) : text;
    } else if (!problems.empty() && !problems.front().reason.empty()) {
        // Nothing arrived: the line says why, in the words of the first problem listed.
        w.status_message = settings::fill_placeholder(
            settings::copy_text(w.catalog, "errors", move ? "move_failed_reason" : "paste_failed_reason"), "{reason}",
            problems.front().reason);
    } else {
        w.status_message = settings::copy_text(w.catalog, "errors", "paste_failed");
    }

    // Runs after the branches above because it logs the line they chose, and it takes the problem
    // list with it; nothing below may read problems.
    log_job_outcome(w, result.job_id, w.status_message, std::move(problems));

    // A cut pasted whole leaves nothing to paste again.
    if (move && failed == 0 && !result.stopped) w.browse->row_data.clipboard.reset();
    if (move && !w.files->copy_list.items.empty()) check_copy_list(w, true);

    // Only a tab showing the destination selects what arrived: in the folder the items came
    // from, the same names are the originals, not what was pasted.
    std::vector<std::string> names;
    // One iterator is carried through all calls of the loop, which makes a single pass over
    // arrived. That vector must stay unchanged until the loop ends; it is moved into the undo step
    // further down.
    auto it = std::as_const(arrived).begin();
    if (same_path(w.tab.folder, result.destination))
        while (std::optional<std::string> name =
                   first_child_name_in(it, std::as_const(arrived).end(), result.destination))
            names.push_back(std::move(*name));
    // Assigned even when names is empty, so a selection still pending from earlier does not
    // survive a transfer whose destination this tab does not show.
    w.tab.search.pending_select = std::move(names);
    if (!w.tab.search.pending_select.empty()) browse::select_pending_items(w);

    if (done != 0) {
        // A move is recorded with both paths of each item, since going back needs the source. A
        // copy or duplicate is recorded by the new paths alone.
        undo::UndoStep step = move ? undo::UndoStep{undo::MovedItems{std::move(kept)}}
                                   : undo::UndoStep{undo::CreatedItems{std::move(arrived)}};
        undo::record_undo(w.files->undo_history, std::move(step), w.status_message);
    }
    w.redraw();
}

// Works from one outcome per item. The order matters: the result line is completed first,
// including its replacement by the too-long text, and the undo step and the log then take it as it
// stands.
void trash_job_done(window::QuillonWindow& w, std::uint64_t job, TrashJobResult result) {
    constexpr std::string_view kDialogLog = "quillon::dialog_actions";
    constexpr std::string_view kTrashLog = "quillon::trash";
    // Counts each success, while pairs holds just those whose place in the trash is known. With
    // one item of known place, one of unknown place and one failure, moved is 2, pairs has 1 entry
    // and failed is 1.
    std::size_t moved = 0;
    undo::PathPairs pairs;
    std::vector<stdfs::path> too_long;
    std::vector<Problem> problems;
    for (const fs::TrashOutcome& item : result.items) {
        const stdfs::path path = result.folder / item.name;
        if (item.result) {
            ++moved;
            // A place in the trash that is not known cannot be undone.
            if (!item.result->trashed.empty()) pairs.emplace_back(path, item.result->trashed);
            continue;
        }
        QLOG_WARN(kDialogLog, "trash {}: {}", shown(path), item.result.error().text);
        // A name that is too long is listed twice: here for the question put to the user, and
        // below as an ordinary problem for the log.
        if (item.result.error().is_os_error(ENAMETOOLONG)) too_long.push_back(path);
        problems.push_back({path, item.result.error().text});
    }
    const std::size_t failed = result.items.size() - moved;
    QLOG_DEBUG(kDialogLog, "trash_selection: moved {}, failed {}", moved, failed);

    const std::string count = std::to_string(moved);
    if (result.stopped) {
        w.status_message = settings::fill_placeholder(settings::counted_str(w.catalog, "echo", "trash_stopped", moved),
                                                      "{count}", count);
    } else if (moved == 0 && failed > 0) {
        // The failure line names the first key bound to delete_immediately, read from the current
        // bindings so that it follows the user's own keys.
        const settings::KeyPlaceholder keys[] = {
            {"keys", settings::first_key(settings::keys_for_action(w.bindings, "delete_immediately"))}};
        w.status_message =
            settings::fill_key_placeholders(settings::copy_text(w.catalog, "echo", "trash_failed"), keys);
    } else if (failed > 0) {
        const std::string text = settings::fill_placeholder(
            settings::counted_str(w.catalog, "echo", "moved_partial", moved), "{count}", count);
        w.status_message = settings::fill_placeholder(text, "{failed}", std::to_string(failed));
    } else {
        w.status_message = settings::fill_placeholder(
            settings::counted_str(w.catalog, "echo", "moved", moved, "moved_to_trash_one"), "{count}", count);
    }
    // A question that cannot open now is not queued: the line above stays. The trash here
    // never reports a refusal by a cloud provider, so that question has no trigger.
    if (!too_long.empty() && w.modal->empty()) {
        // Replaces the line chosen above before the undo step and the log read it, so both carry
        // this text while the question is open.
        w.status_message = settings::copy_text(w.catalog, "echo", "trash_too_long");
        *w.modal = window::TrashTooLong{std::move(too_long)};
    }

    const stdfs::path home_trash = w.trash_files_dir();
    // Collects trash folders other than the home one, each once as same_path compares them. It has
    // to run before pairs is moved into the undo step.
    for (const auto& [old_path, trashed] : pairs) {
        const stdfs::path trash_folder = trashed.parent_path();
        if (trash_folder.empty()) continue;
        QLOG_DEBUG(kTrashLog, "trashed into {}", shown(trash_folder));
        if (same_path(trash_folder, home_trash)) continue;
        if (std::ranges::none_of(w.files->trash.extra_folders,
                                 [&](const stdfs::path& known) { return same_path(known, trash_folder); }))
            w.files->trash.extra_folders.push_back(trash_folder);
    }
    // Items may have been moved without any known place in the trash; then pairs is empty and no
    // undo step is recorded.
    if (!pairs.empty())
        undo::record_undo(w.files->undo_history, undo::UndoStep{undo::MovedItems{std::move(pairs)}}, w.status_message);

    // Set before the refresh on the next line. A job that moved nothing leaves the flag as it was,
    // because the trash may hold older items.
    if (moved > 0) w.files->trash.has_items = true;
    refresh_trash_status(w);
    // A pinned item that went to the trash shows as gone and leaves the dock menu now.
    places::check_pins(app::window::hosts::places_host(w).ref());
    if (moved > 0)
        (void)scan::update_tab(w, result.origin_tab, [&](scan::TabHost& host) {
            // The tab may have gone to another folder while the job ran; then its listing does not
            // show the change and is not read again.
            if (same_path(host.tab.folder, result.folder)) scan::rescan_folder(host);
        });

    log_job_outcome(w, job, w.status_message, std::move(problems));
    w.redraw();
}

// Problems, gone items and skipped items all count as failed, and each gets its own entry in the
// log. The result line gives their number at most, not a reason.
void export_done(window::QuillonWindow& w, std::uint64_t job, ExportResult result) {
    const std::size_t copied = result.report.done.size();
    const std::size_t failed = result.report.problems.size() + result.gone.size() + result.report.skipped.size();
    const std::string_view last = last_path_name(result.destination.native());
    // A destination without a usable last name, such as the root or a path ending in "..", is
    // shown as its full path.
    const std::string place =
        (last.empty() || last == "." || last == "..") ? shown(result.destination) : std::string(last);

    if (result.report.stopped) {
        w.status_message = settings::fill_placeholder(
            settings::counted_str(w.catalog, "echo", "export_stopped", copied), "{done}", std::to_string(copied));
    } else if (copied == 0 && failed > 0) {
        w.status_message = settings::copy_text(w.catalog, "errors", "export_failed");
    } else if (failed > 0) {
        std::string text = settings::fill_placeholder(settings::copy_text(w.catalog, "echo", "exported_partial"),
                                                      "{done}", std::to_string(copied));
        text = settings::fill_placeholder(text, "{place}", place);
        w.status_message = settings::fill_placeholder(text, "{failed}", std::to_string(failed));
    } else {
        // Also reached when there was nothing to copy and nothing failed; the count is then 0.
        const std::string text = settings::fill_placeholder(
            settings::counted_str(w.catalog, "echo", "exported", copied), "{count}", std::to_string(copied));
        w.status_message = settings::fill_placeholder(text, "{place}", place);
    }

    std::vector<Problem> problems = std::move(result.report.problems);
    const std::string gone_text = settings::copy_text(w.catalog, "jobs", "gone_since_copied");
    for (const stdfs::path& path : result.gone) problems.push_back({path, gone_text});
    const std::string skipped_text = settings::copy_text(w.catalog, "jobs", "skipped_taken");
    for (const stdfs::path& path : result.report.skipped) problems.push_back({path, skipped_text});
    log_job_outcome(w, job, w.status_message, std::move(problems));

    if (copied > 0) {
        // The step names the destination folder as the one created item, instead of listing each
        // copied item.
        undo::record_undo(w.files->undo_history, undo::UndoStep{undo::CreatedItems{{result.destination}}},
                          w.status_message);
    } else {
        // With an error_code, remove reports a failure instead of throwing. A folder that still
        // holds something makes it fail and simply stays.
        std::error_code ignored;
        stdfs::remove(result.destination, ignored);  // only when empty
    }
    w.redraw();
}

void transfer_done(window::QuillonWindow& w, TransferResult result, std::uint64_t origin_tab) {
    // The receiving tab: the one showing the destination, else the one it started from.
    std::uint64_t receiving = origin_tab;
    // The active tab comes first in this order, so it wins when several tabs show the destination.
    for (std::uint64_t id : tabs_in_order(w)) {
        const scan::TabState* tab = tab_with_id(w, id);
        if (tab && same_path(tab->folder, result.destination)) {
            receiving = id;
            break;
        }
    }
    // A copy, because result is moved into paste_result below while the tag update and the check
    // for stale listings still need the pairs.
    const undo::PathPairs placed = result.results;
    const browse::FinishedTransfer finished{placed, result.kind == TransferOp::move};
    // Tags go with a moved item: the window's record of them follows it to its new path.
    if (finished.is_move) places::follow_moved_tags(w.places->tag_cache, placed);
    (void)scan::update_tab(w, receiving, [&](scan::TabHost&) { paste_result(w, std::move(result)); });

    // Tabs whose listing the transfer made stale, collected before any is read again.
    std::vector<std::uint64_t> stale;
    // Looks at each tab of the window, including the receiving one, and runs after paste_result
    // has set that tab's selection.
    for (std::uint64_t id : tabs_in_order(w)) {
        const scan::TabState* tab = tab_with_id(w, id);
        if (!tab) continue;
        if (auto found = browse::listing_stale_after_transfer(finished, *tab, w.browse->virtual_views.contains(id)))
            stale.push_back(*found);
    }
    for (std::uint64_t id : stale)
        (void)scan::update_tab(w, id, [](scan::TabHost& host) { scan::rescan_folder(host); });
    browse::folder_sizes::refresh_changed_paths(w, w.browse->folder_size_state);
    w.redraw();
}

}  // namespace quillon::app::files
