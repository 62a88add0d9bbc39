/*
 * Creates a folder or a file, or moves the selection into a new folder, and reports the result in
 * the tab the command came from. A command gathers folder, name, tab id and, for a move, the
 * selected items into a request; a background job does the disk work and an event carries request
 * and result back. new_item_finished then finds the tab by its id and picks the end for the kind,
 * and these ends share the error line, the follow-up in the tab and the redraw. The task keeps ids
 * for the window and the tab, as either may close meanwhile.
 */
#include "app/files/new_folder.h"

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/file_job.h"
#include "fs/rename.h"

namespace quillon::app::files {

namespace stdfs = std::filesystem;

namespace {

// A plain creation moves nothing, so the list of moves stays empty.
NewItemResult named(std::expected<std::string, SystemError> created) {
    if (!created) return std::unexpected(std::move(created.error()));
    return NewItem{std::move(*created), {}};
}

NewItemResult run_request(const NewRequest& request) {
    switch (request.kind) {
        case NewKind::folder:
            return named(fs::create_new_folder(request.folder, request.name));
        case NewKind::file:
            return named(fs::create_new_file(request.folder, request.name));
        case NewKind::move:
            // Only leaves the switch: a move builds its own result, with the list of moves, in the
            // call below.
            break;
    }
    return move_into_new_folder(request.folder, request.name, request.items);
}

uikit::Task<void> new_item_task(uikit::App& app, FilesLink link, uikit::WindowId window, NewRequest request) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([request] { return run_request(request); });
    NewItemResult result = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::NewItemFinished{window, std::move(request), std::move(result)}});
}

}  // namespace

void new_item_finished(FilesHost& host, uikit::WindowId window, const NewRequest& request, NewItemResult result) {
    // The platform window the command ran in, while it is open.
    if (!host.app().window(window)) return;
    // A tab closed meanwhile gets nothing, although the item stays on disk.
    const scan::TabReach reach = update_tab(host, request.tab, [&](FilesHost& tab_host) {
        switch (request.kind) {
            case NewKind::folder:
                new_folder_finished(tab_host, request.folder, std::move(result));
                break;
            case NewKind::file:
                new_file_finished(tab_host, request.folder, std::move(result));
                break;
            case NewKind::move:
                move_to_new_folder_finished(tab_host, request.folder, std::move(result));
                break;
        }
    });
    if (reach == scan::TabReach::tab_closed) QLOG_DEBUG(kNewFolderLog, "tab {} closed: result dropped", request.tab);
}

namespace {

void start_request(FilesHost& host, NewKind kind, uikit::Window& window) {
    if (host.search_active()) return;
    NewRequest request;
    request.kind = kind;
    if (kind == NewKind::move) {
        // Taken now, so a selection that changes during the background work does not alter what is
        // moved. An empty selection ends the command before any folder is made.
        request.items = host.selected_paths();
        if (request.items.empty()) return;
    }
    request.folder = host.tab().folder;
    switch (kind) {
        case NewKind::folder:
            request.name = settings::copy_text(host.catalog(), "new_folder", "default_name");
            break;
        case NewKind::file:
            request.name = settings::copy_text(host.catalog(), "new_file", "default_name");
            break;
        case NewKind::move:
            request.name = settings::copy_text(host.catalog(), "new_folder", "with_items_name");
            break;
    }
    if (kind != NewKind::file) host.flash_control("new-folder");
    request.tab = host.tab().id;
    uikit::App& app = host.app();
    new_item_task(app, host.link(), window.id(), std::move(request)).start_on(app.foreground()).detach();
}

// The shared end of the three commands; `done` fills the result line and records the step.
template <typename Done>
void finish(FilesHost& host, const stdfs::path& folder, NewItemResult result, std::string_view what,
            std::string_view error_key, std::string_view reason_key, Done done) {
    // Only the new folder command passes a reason key. The other two show their general error
    // text, and the reason is then found in the log line alone.
    if (!result) {
        const std::string& reason = result.error().text;
        QLOG_WARN(kNewFolderLog, "{} {}: {}", what, shown(folder), reason);
        // A line with a reason says why, as the log does.
        host.echo(reason_key.empty() || reason.empty()
                      ? settings::copy_text(host.catalog(), "errors", error_key)
                      : settings::fill_placeholder(settings::copy_text(host.catalog(), "errors", reason_key),
                                                   "{reason}", reason));
        host.redraw();
        return;
    }
    // The path is built from the name the creation returned, not from the requested one. `done`
    // gets the item as const, since its name is read again below.
    done(*result, folder / result->name);
    // A tab that has gone to another folder meanwhile does not list the new item, so no name is
    // left for it.
    if (same_path(host.tab().folder, folder)) host.tab().rename_when_listed = result->name;
    host.redraw();
}

}  // namespace

void new_folder_command(FilesHost& host, uikit::Window& window) {
    start_request(host, NewKind::folder, window);
}

void new_file_command(FilesHost& host, uikit::Window& window) {
    start_request(host, NewKind::file, window);
}

void move_to_new_folder_command(FilesHost& host, uikit::Window& window) {
    start_request(host, NewKind::move, window);
}

NewItemResult move_into_new_folder(const stdfs::path& folder, std::string_view name,
                                   const std::vector<stdfs::path>& items) {
    // The folder comes first, so a failure here leaves the items where they were.
    std::expected<std::string, SystemError> created = fs::create_new_folder(folder, name);
    if (!created) return std::unexpected(std::move(created.error()));
    const stdfs::path destination = folder / *created;
    // No job entry: nothing can stop it, and a taken name keeps what is already there.
    fs::TransferOutcome outcome =
        fs::run_file_job(fs::TransferOperation::Move, items, destination, std::make_shared<fs::JobProgress>(),
                         std::make_shared<fs::JobControl>(), std::make_shared<fs::SkipResolver>());
    // One moved item is enough for success: with 5 items and 3 moved, the folder stays and the 3
    // moves are returned for the count and the undo step.
    if (!outcome.done.empty()) return NewItem{std::move(*created), std::move(outcome.done)};
    // The error_code overload keeps a failed removal from throwing, so the caller still gets the
    // reason why nothing was moved.
    std::error_code ignored;
    stdfs::remove(destination, ignored);  // empty, so only the folder goes
    // Neither moves nor problems is a possible outcome; without this case front() below would read
    // from an empty list.
    if (outcome.problems.empty()) return std::unexpected(SystemError::make(ErrorKind::Other, "nothing was moved"));
    // Only the first problem is passed on, as "path: reason", because the error holds a single
    // text.
    const fs::TransferProblem& first = outcome.problems.front();
    return std::unexpected(SystemError::make(ErrorKind::Other, fmt::format("{}: {}", shown(first.path), first.reason)));
}

void new_folder_finished(FilesHost& host, const stdfs::path& folder, NewItemResult result) {
    finish(host, folder, std::move(result), "new folder", "new_folder_failed", "new_folder_failed_reason",
           [&](const NewItem& item, stdfs::path path) {
               // The echo has to come before the undo record, which is given host.echo_line().
               // Both run only on success, since finish returns earlier on an error.
               host.echo(settings::fill_placeholder(settings::copy_text(host.catalog(), "echo", "folder_created"),
                                                    "{item}", lossy_utf8(item.name)));
               undo::record_undo(host.record().undo_history, undo::UndoStep{undo::NewFolder{std::move(path)}},
                                 host.echo_line());
           });
}

void new_file_finished(FilesHost& host, const stdfs::path& folder, NewItemResult result) {
    finish(host, folder, std::move(result), "new file", "new_file_failed", "",
           [&](const NewItem& item, stdfs::path path) {
               host.echo(settings::fill_placeholder(settings::copy_text(host.catalog(), "echo", "file_created"),
                                                    "{item}", lossy_utf8(item.name)));
               // The path was handed over by value, so the step can take it without another copy.
               undo::record_undo(host.record().undo_history, undo::UndoStep{undo::NewFile{std::move(path)}},
                                 host.echo_line());
           });
}

void move_to_new_folder_finished(FilesHost& host, const stdfs::path& folder, NewItemResult result) {
    finish(
        host, folder, std::move(result), "move to new folder", "move_to_new_folder_failed", "",
        [&](const NewItem& item, stdfs::path path) {
            // Counts what was moved, not what was selected: with 4 selected and 3 moved, the text
            // is picked for 3 and {count} becomes "3".
            std::string text(settings::counted_str(host.catalog(), "echo", "moved_to_new_folder", item.moves.size()));
            text = settings::fill_placeholder(std::move(text), "{count}", std::to_string(item.moves.size()));
            host.echo(settings::fill_placeholder(std::move(text), "{item}", lossy_utf8(item.name)));
            // The step holds the new folder as well as the moves. The moves are copied because the
            // item is const here.
            undo::record_undo(host.record().undo_history,
                              undo::UndoStep{undo::MoveToNewFolder{{std::move(path)}, item.moves, {}}},
                              host.echo_line());
        });
}

}  // namespace quillon::app::files
