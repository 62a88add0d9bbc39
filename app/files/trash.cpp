/*
 * Moves items to the trash, puts them back, empties it and tracks whether it holds anything.
 * Longer disk work runs in background jobs, while coroutines on the foreground wait for the
 * results and pass them on as record updates or window events. They share the trash part of
 * FilesRecord: extra trash folders, the has_items state, the can's phase and the folder watch.
 * Finished actions ask for a new status reading, which trash_state_ready merges into the record. A
 * coroutine with more to do stops once its link no longer reaches the record.
 */
#include "app/files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/job_endings.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "fs/trash.h"
#include "fs/trash_dir.h"
#include "fs/watcher.h"
#include "linux/gio.h"
#include "linux/network_places.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kTrashLog = "quillon::trash";
// The file macOS leaves in folders. dir_has_entries, count_trash_top and measure_trash pass over
// it, so it does not make a trash look full; count_trash does count it.
constexpr std::string_view kMacMetadata = ".DS_Store";

// The state as the log writes it: Some(true), Some(false) or None.
std::string state_text(const std::optional<bool>& state) {
    if (!state) return "None";
    return *state ? "Some(true)" : "Some(false)";
}

// The folders as a list: ["/a", "/b"].
std::string folders_text(const std::vector<stdfs::path>& folders) {
    std::string out = "[";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\"" + folders[i].string() + "\"";
    }
    return out + "]";
}

// The item's full path: the folder, a "/" unless the folder ends with one, then the name.
std::string full_path(const stdfs::path& folder, const std::string& name) {
    // An absolute name stands by itself, which covers items that group_for_trash kept as whole
    // paths. Otherwise "/" and "a" give "/a", and "/home" and "a" give "/home/a".
    if (name.starts_with('/')) return name;
    std::string path = folder.native();
    if (!path.ends_with('/')) path += '/';
    return path + name;
}

std::string echo_text(FilesHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "echo", key);
}

// Opens a dialog of kind "empty the Trash" in place of whatever the slot held; the next
// frame gives it the keyboard.
void open_empty_trash_dialog(FilesHost& host, std::optional<std::uint64_t> count, bool counting) {
    // The facts start empty. When counting is true a measurement is still under way, and
    // trash_facts_ready fills them in and switches counting off.
    host.show_dialog(EmptyTrash{count, std::nullopt, counting});
    host.focus_next_dialog();
    host.redraw();
}

// Moves the can on from `from` to `to` when no other emptying changed it meanwhile.
void advance_trash_can(FilesRecord& record, uikit::Ctx<FilesRecord>& cx, CanPhase from, CanPhase to) {
    if (record.trash.can_phase != from) return;
    record.trash.can_phase = to;
    cx.notify();
}

// Reads the trash status in the background; the reading goes to the record.
void read_trash_in_background(FilesLink link, stdfs::path home, std::vector<stdfs::path> extra);

// The paths are taken by value because the coroutine goes on after its caller has returned;
// references could dangle after the first wait.
uikit::Task<void> read_trash_task(FilesLink link, stdfs::path home, std::vector<stdfs::path> extra) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job =
        link.app().background().spawn([home, extra = std::move(extra)] { return read_trash_state(home, extra); });
    TrashReading reading = co_await job;
    (void)link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
        // Notifies only when has_items changed, so readings with the same answer cause no redraw.
        if (trash_state_ready(record.trash, link, home, std::move(reading))) cx.notify();
    });
}

// Lives as long as the watch of the home trash folder: each change it reports (a burst
// gathered into one) re-reads the status.
uikit::Task<void> watch_trash_task(FilesLink link, stdfs::path home, stdfs::path folder) {
    auto job = scan::start_folder_watch_job(link.app(), folder);
    auto started = co_await job;
    // Without a watch the status is still read after the actions in the window, and
    // trash_state_ready may start another watch once this task has ended.
    if (!started) {
        QLOG_DEBUG(kTrashLog, "trash watch {}: {}", shown(folder), started.error().text);
        co_return;
    }
    // Kept as a local of the coroutine, so the watch lives through the waits in the loop and ends
    // with it.
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        // A reported failure is logged and still leads to a new reading; the loop itself ends when
        // the channel has no more events.
        if (const auto* failed = std::get_if<fs::WatchFailed>(&*event))
            QLOG_DEBUG(kTrashLog, "trash watch: {}", failed->error.text);
        // The extra folders are taken from the record at each event, because note_trashed_items
        // may have added some since the watch began.
        const bool alive = link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>&) {
            read_trash_in_background(link, home, record.trash.extra_folders);
        });
        if (!alive) co_return;
    }
}

void read_trash_in_background(FilesLink link, stdfs::path home, std::vector<stdfs::path> extra) {
    // Fetched first, because link is moved into the task in the next statement.
    uikit::App& app = link.app();
    read_trash_task(std::move(link), std::move(home), std::move(extra)).start_on(app.foreground()).detach();
}

// The facts are sent on even when the folder could not be read, so the dialog can stop counting.
uikit::Task<void> measure_trash_task(FilesLink link, stdfs::path folder) {
    auto job = link.app().background().spawn([folder = std::move(folder)] { return measure_trash(folder); });
    std::optional<EmptyTrash::Facts> facts = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::TrashMeasured{facts}});
}

// Runs after the quick count gave 0, to tell an empty trash from one that could not be opened.
uikit::Task<void> recount_trash_task(FilesLink link) {
    auto job = link.app().background().spawn([] { return count_trash(); });
    TrashCount counted = co_await job;
    (void)emit_to_window(link, FilesEvent{files_event::TrashRecounted{counted}});
}

// Empties the trash and then walks the can through its phases: emptying until the worker ends,
// check_in, check_out after kCheckShown, and idle after kCheckLeaving. A failure goes straight to
// idle. count_known and count are only carried through to the event, for the result line.
uikit::Task<void> empty_trash_task(FilesLink link, bool count_known, std::uint64_t count, EmptyTrashTool tool,
                                   stdfs::path trash_files) {
    uikit::App& app = link.app();
    auto job = app.background().spawn([tool = std::move(tool), trash_files = std::move(trash_files)] {
        // A program named in tool is used as it is; otherwise find_gio looks for one here, on the
        // background thread.
        const std::string gio = tool.gio ? *tool.gio : quillon_linux::find_gio();
        return empty_trash_worker(gio, tool.limit_seconds, trash_files);
    });
    std::optional<SystemError> failure = co_await job;
    const bool alive = link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
        record.trash.can_phase = failure ? CanPhase::idle : CanPhase::check_in;
        // Sent before the timers start, so the result line does not wait for the check mark to
        // pass.
        cx.emit(FilesEvent{files_event::TrashEmptied{failure, count_known, count}});
    });
    if (!alive || failure) co_return;

    // The timer is a named value for the same reason as the job in read_trash_task.
    auto shown_check = app.timer(kCheckShown);
    co_await shown_check;
    if (!link.update([](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
            // If another emptying began during the pause, the phase is emptying and no longer
            // check_in, and this step changes nothing.
            advance_trash_can(record, cx, CanPhase::check_in, CanPhase::check_out);
        }))
        co_return;
    auto leaving = app.timer(kCheckLeaving);
    co_await leaving;
    (void)link.update([](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
        advance_trash_can(record, cx, CanPhase::check_out, CanPhase::idle);
    });
}

// Restores one item at a time and reports each before the next begins, so one failure does not
// hold up the others. If the window has gone, the remaining items stay in the trash.
uikit::Task<void> put_back_task(FilesLink link, std::vector<stdfs::path> items) {
    for (const stdfs::path& item : items) {
        auto job = link.app().background().spawn([item] { return fs::restore_from_trash(item); });
        std::expected<stdfs::path, SystemError> restored = co_await job;
        if (!emit_to_window(link, FilesEvent{files_event::ItemPutBack{item, restored}})) co_return;
    }
}

// Visits the entries of `folder` until `visit` answers false; none when it cannot be
// opened. A failed read ends the listing.
template <typename Visit>
std::expected<void, SystemError> for_each_entry(int parent, const char* name, fs::FollowLinks follow, Visit visit) {
    auto fd = fs::open_dir_at(parent, name, follow);
    if (!fd) return std::unexpected(fd.error());
    fs::DirReader reader(fd->get());
    while (true) {
        auto entry = reader.next();
        // A failed read and the end of the folder both leave the loop as success; the error result
        // speaks only of opening the folder.
        if (!entry || !*entry) break;
        // The visitor also gets the open descriptor, so that it can look up entries relative to
        // it, as measure_trash does.
        if (!visit(fd->get(), **entry)) break;
    }
    return {};
}

}  // namespace

// ---- The hand-backs the window runs.

void trash_facts_ready(FilesHost& host, std::optional<EmptyTrash::Facts> facts) {
    EmptyTrash* dialog = host.dialog<EmptyTrash>();
    // The dialog may have been closed or replaced while the measuring ran, and the facts are then
    // dropped.
    if (!dialog) return;
    dialog->facts = facts;
    dialog->counting = false;
    host.redraw();
}

void recount_trash_done(FilesHost& host, TrashCount counted) {
    // A 0 proves an empty trash only if the folder opened. Otherwise the number says nothing, and
    // the dialog opens without one.
    if (counted.opened && counted.count == 0) {
        host.echo(echo_text(host, "trash_is_empty"));
        host.redraw();
        return;
    }
    open_empty_trash_dialog(host, counted.opened ? std::optional<std::uint64_t>(counted.count) : std::nullopt, false);
}

void empty_trash_done(FilesHost& host, const std::optional<SystemError>& failure, bool count_known,
                      std::uint64_t count) {
    // Takes back what start_empty_trash switched on, for a failure as well as a success.
    host.keep_echo(false);
    if (failure) {
        QLOG_WARN(kTrashLog, "empty trash: {}", failure->text);
        host.echo(settings::fill_placeholder(settings::copy_text(host.catalog(), "errors", "empty_trash_failed"),
                                             "{reason}", failure->text));
    } else if (count_known) {
        host.echo(settings::fill_placeholder(settings::counted_str(host.catalog(), "echo", "emptied_trash", count),
                                             "{count}", std::to_string(count)));
    } else {
        host.echo(echo_text(host, "emptied_trash_some"));
    }
    // The tab's listing is read again only if it shows the home trash; a tab elsewhere has lost
    // nothing.
    if (same_path(host.tab().folder, host.tabs().trash_files_dir())) scan::rescan_folder(host.tabs());
    refresh_trash_status(host);
    host.redraw();
}

// The result line of one item put back, or not.
void put_back_done(FilesHost& host, const stdfs::path& item, const std::expected<stdfs::path, SystemError>& restored) {
    const std::string name = lossy_utf8(item.filename().native());
    if (restored) {
        host.echo(settings::fill_placeholder(echo_text(host, "put_back"), "{name}", name));
        // The trash shown in the tab loses the item at once, as after deleting one there.
        if (same_path(host.tab().folder, item.parent_path())) scan::rescan_folder(host.tabs());
    } else {
        QLOG_WARN(kTrashLog, "put back {}: {}", shown(item), restored.error().text);
        // The name last: a file name may hold any text, "{reason}" too.
        host.echo(settings::fill_placeholder(
            settings::fill_placeholder(settings::copy_text(host.catalog(), "errors", "put_back_failed"), "{reason}",
                                       restored.error().text),
            "{name}", name));
    }
    // Read again on both paths; an item put back may have been the last one, which turns has_items
    // to false.
    refresh_trash_status(host);
    host.redraw();
}

// ---- Moving to the trash.

void trash_selection(FilesHost& host) {
    // What already lies in the home trash cannot be moved there again, so the command asks about
    // deleting for good instead.
    if (same_path(host.tab().folder, host.tabs().trash_files_dir())) {
        host.ask_delete_immediately();
        return;
    }
    const NameSet& selection = host.tab().model.selection();
    // The names are copied because the job outlives the selection.
    start_trash_job(host, std::vector<stdfs::path>(selection.begin(), selection.end()));
}

void start_trash_job(FilesHost& host, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    host.echo(echo_text(host, "deleting"));
    LabelValues values;
    values.count = items.size();
    // With several items the label goes by the count, and item stays empty.
    if (items.size() == 1) values.item = lossy_utf8(items.front().native());
    std::string label = job_label(host.catalog(), JobKind::trash, values);
    host.redraw();

    JobEntry entry = new_job_entry(host.jobs(), JobKind::trash, std::move(label));
    const std::uint64_t id = entry.id;
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    // Kept as it is now: the items are relative to it, and the tab may show another folder before
    // the job starts.
    stdfs::path folder = host.tab().folder;
    // Has to come before folder is moved into the action below.
    std::vector<stdfs::path> drive_paths{folder};
    StartAction start = [items = std::move(items), folder = std::move(folder), tab = host.tab().id,
                         counters = std::move(counters), stop = std::move(stop),
                         facility = host.record().trash.facility, id,
                         link = host.link()](files::JobHost& jobs) mutable {
        spawn_job_thread<TrashBatchRun>(
            link, jobs, id,
            [items = std::move(items), folder, counters = std::move(counters), stop = std::move(stop),
             facility = std::move(facility)] {
                counters->total.store(items.size());
                const TrashGroups groups = group_for_trash(items);
                const TrashProgress progress{counters->done, counters->extra};
                // A facility set in the record takes the place of the user's trash, which the
                // shorter overload creates for itself.
                if (facility) return trash_in_batches(folder, groups, *stop, progress, *facility);
                return trash_in_batches(folder, groups, *stop, progress);
            },
            [folder, tab](FilesHost& done_host, std::uint64_t job, TrashBatchRun run) {
                // A stopped run hands over its outcomes too, so the ending learns of the items
                // trashed before the stop.
                finish_job(done_host.jobs(), job, [&](files::JobHost&) {
                    trash_job_done(done_host, job, TrashJobResult{folder, std::move(run.outcomes), tab, run.cancelled});
                });
            });
    };
    register_job(host.jobs(), std::move(entry), std::move(drive_paths), std::move(start));
    host.redraw();
}

// ---- The trash worker's batches.

TrashGroups group_for_trash(const std::vector<stdfs::path>& items) {
    // Moving to the trash takes one folder with a list of names, so the items are split by parent:
    // "a.txt" goes under the empty key, "sub/b.txt" under "sub" as "b.txt".
    TrashGroups groups;
    for (const stdfs::path& item : items) {
        const stdfs::path name = item.filename();
        // A path such as "/" or "sub/.." has no name of its own to list under its parent. It is
        // kept whole under the empty key and so passed on, not dropped.
        if (name.empty() || name == "." || name == "..")
            groups[{}].push_back(item.native());
        else
            groups[item.parent_path()].push_back(name.native());
    }
    return groups;
}

// Trashes group by group, so the outcomes follow the order of the groups and not that of the
// original items. The cancel flag is read before each batch: a stop lets the current batch finish,
// and up to kTrashBatchSize more items may still go.
TrashBatchRun trash_in_batches(const stdfs::path& base, const TrashGroups& groups, const std::atomic<bool>& cancel,
                               TrashProgress progress, fs::TrashFacility& trash) {
    TrashBatchRun run;
    for (const auto& [relative, names] : groups) {
        // An absolute parent replaces base by the rule of the path operator: "/d" with "sub" gives
        // "/d/sub", but with "/x" it gives "/x".
        const stdfs::path folder = relative.empty() ? base : base / relative;
        const std::size_t group_start = run.outcomes.size();
        for (std::size_t first = 0; first < names.size() && !run.cancelled; first += kTrashBatchSize) {
            if (cancel.load()) {
                run.cancelled = true;
                break;
            }
            // The last batch may be shorter: if the batch size were 4, ten names would go as 0 to
            // 4, 4 to 8 and 8 to 10.
            const std::size_t end = std::min(names.size(), first + kTrashBatchSize);
            const std::vector<std::string> chunk(names.begin() + first, names.begin() + end);
            for (fs::TrashOutcome& outcome : fs::move_to_trash(folder, chunk, trash))
                run.outcomes.push_back(std::move(outcome));
            // Both counters grow by the whole batch even if some of its items failed; they tell
            // how many were handled, not how many were trashed.
            progress.done.fetch_add(chunk.size());
            progress.items_done.fetch_add(chunk.size());
        }
        // Starts at group_start because the earlier outcomes belong to other folders and have
        // their full paths already.
        for (std::size_t i = group_start; i < run.outcomes.size(); ++i)
            run.outcomes[i].name = full_path(folder, run.outcomes[i].name);
        // Tested only now, so that the outcomes of a group cut short carry full paths too.
        if (run.cancelled) break;
    }
    return run;
}

TrashBatchRun trash_in_batches(const stdfs::path& base, const TrashGroups& groups, const std::atomic<bool>& cancel,
                               TrashProgress progress) {
    fs::FreedesktopTrash trash = fs::FreedesktopTrash::for_user();
    return trash_in_batches(base, groups, cancel, progress, trash);
}

// ---- Putting back.

void put_back(FilesHost& host, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    // Resolved now, before the tab can show another folder; an item that is already absolute stays
    // unchanged.
    for (stdfs::path& item : items) item = host.tab().folder / item;
    put_back_task(host.link(), std::move(items)).start_on(host.app().foreground()).detach();
}

// ---- The trash status.

std::expected<bool, SystemError> dir_has_entries(const stdfs::path& folder) {
    bool found = false;
    auto listed = for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, [&](int, const fs::DirEntry& entry) {
        // The visitor answers true to go on and false to stop, so the listing ends at the first
        // entry that counts.
        if (entry.name == kMacMetadata) return true;
        found = true;
        return false;
    });
    if (!listed) {
        // A trash folder that does not exist holds nothing. With other errors the content is
        // unknown, so they are passed on.
        if (listed.error().kind == ErrorKind::NotFound) return false;
        return std::unexpected(listed.error());
    }
    return found;
}

TrashReading read_trash_state(const stdfs::path& home, const std::vector<stdfs::path>& extra) {
    // The home trash has to stay at index 0: home_exists below reads the front, and the loop over
    // the extras starts at 1.
    std::vector<stdfs::path> folders{fs::trash_files_dir(home)};
    for (const stdfs::path& folder : extra) {
        const bool listed =
            std::ranges::any_of(folders, [&](const stdfs::path& known) { return same_path(known, folder); });
        if (!listed) folders.push_back(folder);
    }

    TrashReading reading;
    bool readable = false;
    // tested[i] belongs to folders[i], but the list may be shorter, as the loop stops at the first
    // folder with items.
    std::vector<std::expected<bool, SystemError>> tested;
    for (const stdfs::path& folder : folders) {
        tested.push_back(dir_has_entries(folder));
        if (!tested.back()) continue;
        readable = true;
        if (*tested.back()) {
            reading.has_items = true;
            break;
        }
    }
    // Gives three answers: true if a folder has an item, false if at least one was readable and
    // none has any, and none if no folder was readable. An unreadable home with one empty extra
    // gives false.
    if (!reading.has_items && readable) reading.has_items = false;
    QLOG_DEBUG(kTrashLog, "refresh_trash_state: {}, extra {}", state_text(reading.has_items), folders_text(extra));

    // The home folder's answer tells whether it exists; the extra folders tested empty (or
    // gone) are let go, those not reached or unreadable are kept.
    std::error_code ignored;
    // Asked separately, because dir_has_entries answers false for a missing folder as well as for
    // an empty one.
    reading.home_exists = stdfs::is_directory(folders.front(), ignored);
    // With home and the first extra empty and the second one filled, only the first is reported.
    // If home itself has items, tested holds a single answer and nothing is reported.
    for (std::size_t i = 1; i < tested.size(); ++i)
        if (tested[i] && !*tested[i]) reading.emptied_extras.push_back(folders[i]);
    return reading;
}

void refresh_trash_status(FilesHost& host) {
    FilesLink link = host.link();
    if (!link.is_valid()) return;
    read_trash_in_background(std::move(link), host.tabs().home, host.record().trash.extra_folders);
}

void note_trashed_items(FilesHost& host, undo::PathPairs moved) {
    const stdfs::path home_files = host.tabs().trash_files_dir();
    for (const auto& [path, place] : moved) {
        // The second half of a pair is the item's place in the trash, so its parent is the folder
        // that status readings have to look into.
        const stdfs::path folder = place.parent_path();
        if (folder.empty()) continue;
        QLOG_DEBUG("quillon::trash", "trashed into {}", shown(folder));
        // Each reading covers the home trash already, so only other trash folders are remembered.
        if (same_path(folder, home_files)) continue;
        const bool known = std::ranges::any_of(host.record().trash.extra_folders,
                                               [&](const stdfs::path& extra) { return same_path(extra, folder); });
        if (!known) host.record().trash.extra_folders.push_back(folder);
    }
    // Comes after the loop because moved is given away here. An empty list records no undo step,
    // but the status is still read.
    if (!moved.empty())
        undo::record_undo(host.record().undo_history, undo::UndoStep{undo::MovedItems{std::move(moved)}},
                          host.echo_line());
    refresh_trash_status(host);
}

bool trash_state_ready(TrashRecord& trash, const FilesLink& link, const stdfs::path& home, TrashReading reading) {
    // Takes out single folders instead of replacing the list, so an extra folder added while the
    // reading ran is not named in it and stays.
    std::erase_if(trash.extra_folders, [&](const stdfs::path& folder) {
        return std::ranges::any_of(reading.emptied_extras,
                                   [&](const stdfs::path& emptied) { return same_path(emptied, folder); });
    });
    // The folder watch refuses a folder that does not exist yet: it starts with the first
    // reading that finds the home trash, and again after a watch that ended.
    if (reading.home_exists && (!trash.watch.is_valid() || trash.watch.is_ready())) {
        uikit::Task<void> watch = watch_trash_task(link, home, fs::trash_files_dir(home));
        watch.start_on(link.app().foreground());
        // Held in the record, so that the next reading can tell from is_ready whether the watch
        // has ended.
        trash.watch = std::move(watch);
    }
    // An unknown state is stored as no items.
    const bool has_items = reading.has_items.value_or(false);
    if (trash.has_items == has_items) return false;
    trash.has_items = has_items;
    return true;
}

// ---- Emptying.

namespace {

// The names directly in `folder`; none when it cannot be read.
std::set<stdfs::path> trash_top_names(const stdfs::path& folder) {
    std::set<stdfs::path> names;
    std::error_code error;
    // The error_code forms keep this from throwing on a file system error; a step that fails ends
    // the loop with the names gathered so far.
    for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename());
    return names;
}

}  // namespace

// Answers 0 for an unreadable folder as well as for an empty one, which is why empty_trash has a 0
// looked at again by count_trash.
std::uint64_t count_trash_top(const stdfs::path& folder) {
    std::uint64_t count = 0;
    (void)for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, [&](int, const fs::DirEntry& entry) {
        if (entry.name != kMacMetadata) ++count;
        return true;
    });
    return count;
}

TrashCount count_trash() {
    const char* home = std::getenv("HOME");
    const stdfs::path folder = fs::trash_files_dir(home ? stdfs::path(home) : stdfs::path());
    TrashCount counted;
    // Each entry counts here, .DS_Store too, so a trash holding only that file leads to the dialog
    // and is not called empty.
    counted.opened = for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, [&](int, const fs::DirEntry&) {
                         ++counted.count;
                         return true;
                     }).has_value();
    return counted;
}

// Adds up files and bytes with a list of folders still to visit in place of recursion, so deep
// trees do not use up the stack. Folders themselves are not counted: one with two files of 10
// bytes gives 2 files and 20 bytes. A subfolder that cannot be opened adds nothing.
std::optional<EmptyTrash::Facts> measure_trash(const stdfs::path& folder) {
    EmptyTrash::Facts facts;
    std::vector<stdfs::path> to_visit;
    auto count_in = [&](const stdfs::path& current) {
        // current is copied into the visitor, which then does not depend on the reference it was
        // made from; facts and to_visit are shared by all visitors.
        return [&, current](int fd, const fs::DirEntry& entry) {
            const std::string name(entry.name);
            // Links are not followed, since one that points to a folder could lead out of the
            // trash or round in a circle. A link counts as a file with its own size.
            auto status = fs::stat_at(fd, name.c_str(), fs::FollowLinks::No);
            if (!status) return true;
            if (S_ISDIR(status->st_mode)) {
                to_visit.push_back(current / name);
            } else if (name != kMacMetadata) {
                ++facts.files;
                facts.bytes += static_cast<std::uint64_t>(status->st_size);
            }
            return true;
        };
    };
    // Only the top folder decides whether there are facts at all, and it alone may be reached
    // through a link.
    if (!for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, count_in(folder))) return std::nullopt;
    while (!to_visit.empty()) {
        // Taken out of the list before the visit, because the visitor appends to to_visit, which
        // can move its elements.
        const stdfs::path current = std::move(to_visit.back());
        to_visit.pop_back();
        (void)for_each_entry(AT_FDCWD, current.c_str(), fs::FollowLinks::No, count_in(current));
    }
    return facts;
}

std::optional<SystemError> empty_trash_worker(const std::string& gio, unsigned limit_seconds,
                                              const stdfs::path& trash_files) {
    // Noted first, so that items trashed while the tool runs are not taken for leftovers. With a
    // and b before and b and c after, one item was left, since c is new.
    const std::set<stdfs::path> before = trash_top_names(trash_files);
    auto ran = quillon_linux::run_with_timeout(gio, {"trash", "--empty"}, limit_seconds);
    if (!ran) return ran.error();
    std::size_t left = 0;
    for (const stdfs::path& name : trash_top_names(trash_files)) left += before.contains(name) ? 1 : 0;
    // Beyond the tool having run, success is judged by the old names being gone from the folder.
    if (left == 0) return std::nullopt;
    return SystemError{
        ErrorKind::Other, 0,
        left == 1 ? std::string("1 item was left in it") : fmt::format("{} items were left in it", left)};
}

void empty_trash(FilesHost& host) {
    const stdfs::path folder = host.tabs().trash_files_dir();
    // Counted on the spot so that the dialog can open at once with a number; the files and bytes
    // inside follow from the background.
    const std::uint64_t count = count_trash_top(folder);
    uikit::App& app = host.app();
    if (count > 0) {
        open_empty_trash_dialog(host, count, true);
        measure_trash_task(host.link(), folder).start_on(app.foreground()).detach();
        return;
    }
    recount_trash_task(host.link()).start_on(app.foreground()).detach();
}

void start_empty_trash(FilesHost& host, bool count_known, std::uint64_t count, EmptyTrashTool tool) {
    host.echo(echo_text(host, "emptying_trash"));
    // Stays in force until empty_trash_done, which runs once the worker has ended.
    host.keep_echo(true);
    // Set before the task starts, so a timer left from an earlier emptying finds a different phase
    // and leaves the can alone.
    host.record().trash.can_phase = CanPhase::emptying;
    host.redraw();
    uikit::App& app = host.app();
    empty_trash_task(host.link(), count_known, count, std::move(tool), host.tabs().trash_files_dir())
        .start_on(app.foreground())
        .detach();
}

}  // namespace quillon::app::files
