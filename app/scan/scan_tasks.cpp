/*
 * Connects the background work on a tab's folder, reading it and watching it for changes, with the
 * tab's state. A watch or poll task first gets its watch or first reading done, then has
 * start_reading launch the reader, and scan_receive_task hands what arrives to
 * handle_scan_message. Entries go both into the tab's model and, as copies, to its sort thread,
 * which request_resort asks for new rows. A change noticed later leads to rescan_folder, which
 * raises the scan generation so that messages of the scan before it no longer count. The tasks
 * hold a HostLink and a tab id instead of the tab itself, so they must reach it anew after every
 * wait.
 */
#include "app/scan/scan_tasks.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/thread.h"
#include "core/utf8.h"
#include "fs/trash.h"

namespace quillon::app::scan {

namespace {

constexpr std::string_view kLog = "quillon::scan";

std::string window_gone_text() {
    return std::string(uikit::EntityReleased{}.message());
}

// The nearest folder above `folder` that exists, links followed.
std::optional<std::filesystem::path> nearest_existing_parent(const std::filesystem::path& folder) {
    std::filesystem::path at = folder.lexically_normal();
    // A trailing slash leaves an empty last part, and without this step the first parent tried
    // would be the folder itself. "/a/b/" becomes "/a/b", then "/a" and "/" are tried; for "/" the
    // loop does not run and the answer is none.
    if (at.has_relative_path() && !at.has_filename()) at = at.parent_path();
    while (at.has_relative_path()) {
        at = at.parent_path();
        struct stat status {};
        if (::stat(at.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return at;
    }
    return std::nullopt;
}

// Runs `work` on a thread of its own and answers its value: the steps that come before a
// folder is read must not wait behind the pool's long jobs (tree walks, size counts). The
// pool runs it when no thread can be made.
template <typename T>
uikit::Task<T> own_thread_job(uikit::App& app, std::function<T()> work) {
    auto [sender, receiver] = make_channel<T>(1);
    // `work` is copied into the thread, not moved, because the pool below still needs it when the
    // thread cannot be started or ends without an answer.
    auto thread = try_spawn_named_thread("folder-watch",
                                         [work, sender = std::move(sender)]() mutable { (void)sender.send(work()); });
    if (thread) {
        thread->detach();
        uikit::Receiver<T> answer(std::move(receiver));
        auto value = co_await answer.recv();
        if (value) co_return std::move(*value);
    } else {
        QLOG_WARN(kLog, "folder watch thread: {}", thread.error());
    }
    auto job = app.background().spawn(std::move(work));
    co_return co_await job;
}

// Starts the reading of the scan `generation` once the watch of the tab's folder is in
// place, unless another scan took over meanwhile.
TabReach read_after_watch(const HostLink& link, std::uint64_t tab_id, std::uint64_t generation) {
    return update_tab(link, tab_id, [&](TabHost& host) { start_reading(host, generation); });
}

void fail_scan(TabHost& host, SystemError error) {
    TabState& tab = host.tab;
    tab.scanning = false;
    // The rows of the folder left are no longer what the tab shows.
    if (tab.held_listing) {
        // A listing still held means the new folder has not shown rows yet, so what is shown
        // belongs to the folder left. When a rescan of the same folder fails, nothing is held and
        // the rows stay.
        tab.listing = Listing();
        tab.shown_listing = Listing();
    }
    // Must follow the check above, since it empties the held listing. It also resets
    // `load_started`, which ends the loading ticker.
    settle_left_listing(host);
    QLOG_WARN(kLog, "directory scan {}: {}", tab.folder.string(), error.text);

    FailureKind kind = classify_failure(error);
    // A home trash that was never used has no folder yet: it is made, as the first
    // trashing would make it, and shown empty instead of leaving the Trash.
    if (kind == FailureKind::gone && same_path(tab.folder, host.trash_files_dir())) {
        std::error_code ignored;
        // The second scan starts only if the folder was absent and is a directory now. A trash
        // that cannot be made therefore falls through to the parent folder instead of being
        // scanned over and over.
        if (!std::filesystem::exists(tab.folder, ignored) && fs::prepare_home_trash(tab.folder.parent_path()) &&
            std::filesystem::is_directory(tab.folder, ignored)) {
            rescan_folder(host);
            return;
        }
    }
    if (kind == FailureKind::gone) {
        if (auto parent = nearest_existing_parent(tab.folder)) {
            // Both names are taken before navigate_to, which changes the tab's folder and takes
            // the parent's path away.
            const std::string item = folder_item_name(tab.folder);
            const std::string parent_name = folder_item_name(*parent);
            navigate_to(host, std::move(*parent));
            std::string text = settings::fill_placeholder(host.error_text("folder_gone"), "{item}", item);
            // Set after navigate_to, because show_folder clears the status message on its way to
            // the parent.
            host.status_message = settings::fill_placeholder(std::move(text), "{parent}", parent_name);
            return;
        }
        // With no parent left to show, the tab stays where it is and reports the failure with the
        // system's reason.
        kind = FailureKind::other;
    }
    tab.failure_kind = kind;
    switch (kind) {
        case FailureKind::permission:
            tab.needs_access = tab.folder;
            if (same_path(tab.folder, host.trash_files_dir()))
                tab.scan_error = host.error_text("trash_needs_access");
            else
                tab.scan_error = settings::fill_placeholder(host.error_text("permission_denied"), "{item}",
                                                            folder_item_name(tab.folder));
            break;
        case FailureKind::unreachable:
            tab.scan_error =
                settings::fill_placeholder(host.error_text("unreachable"), "{item}", host.folder_display_name());
            break;
        case FailureKind::gone:
        case FailureKind::other:
            tab.scan_error = settings::fill_placeholder(
                settings::fill_placeholder(host.error_text("folder_failed"), "{item}", folder_item_name(tab.folder)),
                "{reason}", error.text);
            break;
    }
}

void apply_batch(TabHost& host, fs::ScanBatch batch) {
    TabState& tab = host.tab;
    if (tab.scan_aborted) return;
    // Copied before the loop, which moves the entries into the model; the sort thread gets its own
    // set.
    std::vector<FileEntry> copy = batch.entries;
    for (FileEntry& entry : batch.entries) {
        if (!tab.model.apply_scan_batch(batch.generation, std::move(entry))) {
            // One refused entry ends the whole scan for this tab: `scan_aborted` makes later
            // batches and the end message do nothing until rescan_folder clears it. The sort
            // thread is not sent this batch.
            tab.scanning = false;
            tab.scan_aborted = true;
            tab.scan_error = host.error_text("folder_unavailable");
            return;
        }
    }
    (void)tab.sort_worker.channel.send(SorterBatch{std::move(copy), batch.generation});
    // While older rows are kept, as in a rescan of the same folder, partial results must not
    // replace them, so the re-sort waits for finish. A first visit that arrives in three batches
    // asks for rows three times here and once more at the end.
    if (!tab.keep_rows) request_resort(host, ResortFlags::none());
}

void finish(TabHost& host, std::uint64_t generation) {
    TabState& tab = host.tab;
    if (tab.scan_aborted) return;
    if (!tab.model.finish_scan(generation)) return;
    QLOG_DEBUG(kLog, "listed {}: {} entries", tab.folder.string(), tab.model.entries().size());
    tab.scanning = false;
    if (host.is_focused_tab()) host.refresh_git_status();
    (void)tab.sort_worker.channel.send(SorterEndGeneration{generation});
    // Sent after the end marker on the same channel, so the request follows everything this scan
    // delivered.
    request_resort(host, ResortFlags::all());
    // The watch task sets this flag when the folder changes during a scan. The steps below are
    // left to the end of the new scan, which would repeat them anyway.
    if (std::exchange(tab.rescan_requested, false)) {
        rescan_folder(host);
        return;
    }
    host.reload_outline();
    host.forget_folder_thumbnails(tab.folder);
    host.collect_children_in(tab.folder);
}

}  // namespace

FailureKind classify_failure(const SystemError& error) {
    if (error.kind == ErrorKind::PermissionDenied) return FailureKind::permission;
    if (error.kind == ErrorKind::NotFound) return FailureKind::gone;
    // Host-is-down belongs here too, though no error kind names it.
    if (fs::is_network_class_error(error.os_error)) return FailureKind::unreachable;
    return FailureKind::other;
}

std::string folder_item_name(const std::filesystem::path& folder) {
    // "/a/b/" has no last part, so its parent "/a/b" supplies "b". For "/" the name stays empty
    // and the whole path is used, as it is for a path ending in "..".
    const std::filesystem::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    if (name.empty() || name == "..") return lossy_utf8(folder.native());
    return lossy_utf8(name.native());
}

void handle_scan_message(TabHost& host, fs::ScanMessage message) {
    TabState& tab = host.tab;
    // A reader overtaken by a newer scan may still have messages under way; applied here they
    // would mix two scans or two folders.
    if (fs::scan_generation(message) != tab.scan_generation) return;
    if (auto* batch = std::get_if<fs::ScanBatch>(&message)) {
        apply_batch(host, std::move(*batch));
    } else if (auto* unreadable = std::get_if<fs::ScanUnreadable>(&message)) {
        tab.unreadable_count = unreadable->count;
    } else if (auto* done = std::get_if<fs::ScanDone>(&message)) {
        finish(host, done->generation);
    } else if (auto* failed = std::get_if<fs::ScanFailed>(&message)) {
        fail_scan(host, std::move(failed->error));
    } else {
        tab.scanning = false;
    }
    host.redraw();
}

void request_resort(TabHost& host, ResortFlags flags) {
    TabState& tab = host.tab;
    // The number rises with every request and the message carries the options as they are now, so
    // later changes to the view need a request of their own.
    ++tab.resort_number;
    SorterResort resort;
    resort.number = tab.resort_number;
    resort.generation = tab.scan_generation;
    resort.utc_offset_seconds = host.utc_offset_seconds();
    resort.hidden = host.hidden;
    resort.sort = host.view_options.sort_spec();
    resort.group = host.view_options.group_mode;
    resort.flags = flags;
    (void)tab.sort_worker.channel.send(std::move(resort));
    host.note_resort_sent();
}

uikit::Task<void> scan_receive_task(HostLink link, fs::ScanHandle handle, std::uint64_t tab_id) {
    uikit::Receiver<fs::ScanMessage> messages(std::move(handle.receiver));
    while (auto message = co_await messages.recv()) {
        // Asked before the update, which moves the message away.
        const bool last = fs::is_final(*message);
        const TabReach reach =
            update_tab(link, tab_id, [&](TabHost& host) { handle_scan_message(host, std::move(*message)); });
        if (reach == TabReach::window_gone) QLOG_WARN(kLog, "scan update: {}", window_gone_text());
        if (last) break;
    }
    // Reached after the final message and also when the channel ends without one.
    if (handle.cancel) handle.cancel->store(true);
    messages.close();
}

uikit::Task<void> watch_folder_task(HostLink link, std::filesystem::path folder, std::uint64_t tab_id,
                                    std::optional<std::uint64_t> read_generation,
                                    std::optional<std::expected<fs::FolderWatch, SystemError>> started) {
    if (!started) {
        // Awaited through named tasks and timers: a frame destroyed while it waits must
        // not hold temporaries in the awaited expression.
        auto job = own_thread_job<std::expected<fs::FolderWatch, SystemError>>(
            link.app(), [folder] { return fs::start_folder_watch(folder); });
        started = co_await job;
    }
    if (!*started) QLOG_WARN(kLog, "directory watch: {}", started->error().text);
    // Read only now: whatever is made in the folder from here on wakes the watch, and
    // what was made before it is listed.
    if (read_generation && read_after_watch(link, tab_id, *read_generation) != TabReach::ran) co_return;
    // A folder that cannot be watched has still been read above; this task just has no changes to
    // wait for.
    if (!*started) co_return;
    fs::FolderWatch watch = std::move(**started);
    started.reset();
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        if (auto* failed = std::get_if<fs::WatchFailed>(&*event)) {
            QLOG_WARN(kLog, "watch: {}", failed->error.text);
            continue;
        }
        bool keep_waiting = false;
        // Changes during a scan are merged: five events set the same flag and finish starts one
        // rescan, while this task keeps listening. Otherwise the rescan happens at once and brings
        // its own watch task, so this one ends.
        const TabReach reach = update_tab(link, tab_id, [&](TabHost& host) {
            if (host.tab.scanning) {
                host.tab.rescan_requested = true;
                keep_waiting = true;
            } else {
                rescan_folder(host);
            }
        });
        if (reach != TabReach::ran || !keep_waiting) co_return;
    }
}

uikit::Task<void> poll_folder_task(HostLink link, std::filesystem::path folder, std::uint64_t tab_id,
                                   std::optional<std::uint64_t> read_generation) {
    // The first reading of the time comes before the folder is read, as a watch would.
    std::function<void()> first_reading;
    if (read_generation)
        first_reading = [link, tab_id, generation = *read_generation] {
            (void)read_after_watch(link, tab_id, generation);
        };
    // The rescan starts a new poller, so this one ends with its first change.
    return poll_modified_time(
        link, std::move(folder),
        [link, tab_id] {
            (void)update_tab(link, tab_id, [](TabHost& host) { rescan_folder(host); });
            return false;
        },
        std::move(first_reading));
}

uikit::Task<void> poll_modified_time(HostLink link, std::filesystem::path folder, std::function<bool()> changed,
                                     std::function<void()> first_reading) {
    // Readings t1, t1, t2, failed, failed, t2 report a change at the third, fourth and sixth. The
    // very first reading never reports one, but if it fails, the first success after it does. The
    // poller goes on for as long as `changed` answers true.
    std::optional<FileTime> previous;
    bool failed_before = false;
    while (true) {
        std::function<std::expected<FileTime, SystemError>()> read = [folder] { return read_modified_time(folder); };
        // The first reading holds up the reading of the folder, so it gets a thread of its own;
        // later ones can wait their turn in the pool.
        auto job = first_reading ? own_thread_job(link.app(), std::move(read)) : link.app().background().spawn(read);
        auto reading = co_await job;
        // Emptied as it is called, so it runs once. It runs after a failed reading too, leaving
        // the scan to report what is wrong with the folder.
        if (first_reading) std::exchange(first_reading, {})();
        std::optional<FileTime> now;
        if (reading) now = *reading;
        // A share that could not be read is back once it answers; one that stays away
        // costs a reading per interval, and only its first failure counts as a change.
        const bool moved = (previous && now && *previous != *now) || (failed_before && now);
        const bool gone = previous && !now;
        previous = now;
        failed_before = !now;
        if ((moved || gone) && !changed()) co_return;

        auto interval = link.app().timer(kPollInterval);
        co_await interval;
        // Asked again after every wake-up, since the window may have been paused anew by then.
        while (true) {
            std::optional<uikit::Receiver<bool>> waiter;
            bool window_alive = link.with([&](TabHost& host) { waiter = pause_waiter(host); });
            if (!window_alive) co_return;
            if (!waiter) break;
            (void)co_await waiter->recv();
        }
    }
}

uikit::Task<void> loading_ticker_task(HostLink link, std::uint64_t tab_id, uikit::TimePoint started) {
    // A load settled within this delay causes no redraw from here.
    auto delay = link.app().timer(kLoadingDelay);
    co_await delay;
    while (true) {
        bool pending = false;
        (void)update_tab(link, tab_id, [&](TabHost& host) {
            // The start time identifies the load: once it is settled or another has begun, the
            // values differ, `pending` stays false and the ticker ends. The same happens when the
            // tab cannot be reached.
            if (host.tab.load_started != started) return;
            pending = true;
            host.redraw();
        });
        if (!pending) co_return;
        auto tick = link.app().timer(kLoadingTick);
        co_await tick;
    }
}

std::optional<uikit::Receiver<bool>> pause_waiter(TabHost& host) {
    if (!host.background_paused) return std::nullopt;
    auto [tx, rx] = uikit::make_channel<bool>(1);
    host.pause_waiters.push_back(std::move(tx));
    // The explicit move is needed: a structured binding is not moved from implicitly on return.
    return std::move(rx);
}

std::expected<FileTime, SystemError> read_modified_time(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows links, so for a linked folder this is the time of its target.
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(SystemError::last_os_error());
    auto time = FileTime::from_parts(status.st_mtim.tv_sec, static_cast<std::uint64_t>(status.st_mtim.tv_nsec));
    // A time that FileTime cannot hold becomes an error, which the poller treats like a folder it
    // could not read.
    if (!time) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "modification time out of range"));
    return *time;
}

// Runs in the pool, unlike the start inside watch_folder_task; the result has the type that task
// accepts as `started`.
uikit::Task<std::expected<fs::FolderWatch, SystemError>> start_folder_watch_job(uikit::App& app,
                                                                                std::filesystem::path folder) {
    return app.background().spawn([folder = std::move(folder)] { return fs::start_folder_watch(folder); });
}

}  // namespace quillon::app::scan
