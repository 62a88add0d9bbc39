#include "app/files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/files/files_record.h"
#include "app/files/job_endings.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/copy.h"
#include "app/window/chrome_record.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/state.h"
#include "app/window/trash_batches.h"
#include "app/window/window_link.h"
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
using window::QuillonWindow;

constexpr std::string_view kTrashLog = "quillon::trash";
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

std::string echo_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "echo", key);
}

// Opens a dialog of kind "empty the Trash" in place of whatever the slot held; the next
// frame gives it the keyboard.
void open_empty_trash_dialog(QuillonWindow& w, std::optional<std::uint64_t> count, bool counting, TrashCx& cx) {
    *w.modal = window::EmptyTrash{count, std::nullopt, counting};
    w.chrome->focus_dialog_once = true;
    w.redraw();
    cx.notify();
}

void trash_facts_ready(QuillonWindow& w, std::optional<window::EmptyTrash::Facts> facts, TrashCx& cx) {
    window::EmptyTrash* dialog = w.modal->get<window::EmptyTrash>();
    if (!dialog) return;
    dialog->facts = facts;
    dialog->counting = false;
    w.redraw();
    cx.notify();
}

void recount_trash_done(QuillonWindow& w, TrashCount counted, TrashCx& cx) {
    if (counted.opened && counted.count == 0) {
        w.status_message = echo_text(w, "trash_is_empty");
        w.redraw();
        cx.notify();
        return;
    }
    open_empty_trash_dialog(w, counted.opened ? std::optional<std::uint64_t>(counted.count) : std::nullopt, false, cx);
}

void empty_trash_done(QuillonWindow& w, const std::optional<SystemError>& failure, bool count_known,
                      std::uint64_t count, TrashCx& cx) {
    w.chrome->footer.echo_keep = false;
    w.files->trash.can_phase = failure ? 0 : 2;
    if (failure) {
        QLOG_WARN(kTrashLog, "empty trash: {}", failure->text);
        w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "empty_trash_failed"),
                                                      "{reason}", failure->text);
    } else if (count_known) {
        w.status_message = settings::fill_placeholder(settings::counted_str(w.catalog, "echo", "emptied_trash", count),
                                                      "{count}", std::to_string(count));
    } else {
        w.status_message = echo_text(w, "emptied_trash_some");
    }
    if (same_path(w.tab.folder, w.trash_files_dir())) scan::rescan_folder(w);
    refresh_trash_status(w, cx);
    w.redraw();
    cx.notify();
}

// Moves the can on from `from` to `to` when no other emptying changed it meanwhile.
void advance_trash_can(QuillonWindow& w, std::uint8_t from, std::uint8_t to, TrashCx& cx) {
    if (w.files->trash.can_phase != from) return;
    w.files->trash.can_phase = to;
    w.redraw();
    cx.notify();
}

uikit::Task<void> read_trash_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, stdfs::path home,
                                  std::vector<stdfs::path> extra) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn(
        [home = std::move(home), extra = std::move(extra)] { return read_trash_state(home, extra); });
    TrashReading reading = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, TrashCx& cx) { trash_state_ready(w, std::move(reading), cx); });
}

// Lives as long as the watch of the home trash folder: each change it reports (a burst
// gathered into one) re-reads the status.
uikit::Task<void> watch_trash_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx, stdfs::path folder) {
    auto job = scan::start_folder_watch_job(acx.app(), folder);
    auto started = co_await job;
    if (!started) {
        QLOG_DEBUG(kTrashLog, "trash watch {}: {}", shown(folder), started.error().text);
        co_return;
    }
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        if (const auto* failed = std::get_if<fs::WatchFailed>(&*event))
            QLOG_DEBUG(kTrashLog, "trash watch: {}", failed->error.text);
        if (!acx.update(weak, [](QuillonWindow& w, TrashCx& cx) { refresh_trash_status(w, cx); })) co_return;
    }
}

uikit::Task<void> measure_trash_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, stdfs::path folder) {
    auto job = app.background().spawn([folder = std::move(folder)] { return measure_trash(folder); });
    std::optional<window::EmptyTrash::Facts> facts = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, TrashCx& cx) { trash_facts_ready(w, facts, cx); });
}

uikit::Task<void> recount_trash_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak) {
    auto job = app.background().spawn([] { return count_trash(); });
    TrashCount counted = co_await job;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, TrashCx& cx) { recount_trash_done(w, counted, cx); });
}

uikit::Task<void> empty_trash_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, bool count_known,
                                   std::uint64_t count, EmptyTrashTool tool) {
    auto job = app.background().spawn([tool = std::move(tool)] {
        const std::string gio = tool.gio ? *tool.gio : quillon_linux::find_gio();
        return empty_trash_worker(gio, tool.limit_seconds);
    });
    std::optional<SystemError> failure = co_await job;
    {
        auto strong = weak.upgrade();
        if (!strong) co_return;
        app.update(*strong,
                   [&](QuillonWindow& w, TrashCx& cx) { empty_trash_done(w, failure, count_known, count, cx); });
    }
    if (failure) co_return;

    auto shown_check = app.timer(kCheckShown);
    co_await shown_check;
    {
        auto strong = weak.upgrade();
        if (!strong) co_return;
        app.update(*strong, [](QuillonWindow& w, TrashCx& cx) { advance_trash_can(w, 2, 3, cx); });
    }
    auto leaving = app.timer(kCheckLeaving);
    co_await leaving;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [](QuillonWindow& w, TrashCx& cx) { advance_trash_can(w, 3, 0, cx); });
}

// The result line of one item put back, or not.
void put_back_done(QuillonWindow& w, const stdfs::path& item, const std::expected<stdfs::path, SystemError>& restored,
                   TrashCx& cx) {
    const std::string name = lossy_utf8(item.filename().native());
    if (restored) {
        w.status_message = settings::fill_placeholder(echo_text(w, "put_back"), "{name}", name);
        // The trash shown in the tab loses the item at once, as after deleting one there.
        if (same_path(w.tab.folder, item.parent_path())) scan::rescan_folder(w);
    } else {
        QLOG_WARN(kTrashLog, "put back {}: {}", shown(item), restored.error().text);
        // The name last: a file name may hold any text, "{reason}" too.
        w.status_message = settings::fill_placeholder(
            settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "put_back_failed"), "{reason}",
                                       restored.error().text),
            "{name}", name);
    }
    refresh_trash_status(w, cx);
    w.redraw();
    cx.notify();
}

uikit::Task<void> put_back_task(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak,
                                std::vector<stdfs::path> items) {
    for (const stdfs::path& item : items) {
        auto job = app.background().spawn([item] { return fs::restore_from_trash(item); });
        std::expected<stdfs::path, SystemError> restored = co_await job;
        auto strong = weak.upgrade();
        if (!strong) co_return;
        app.update(*strong, [&](QuillonWindow& w, TrashCx& cx) { put_back_done(w, item, restored, cx); });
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
        if (!entry || !*entry) break;
        if (!visit(fd->get(), **entry)) break;
    }
    return {};
}

}  // namespace

// ---- Moving to the trash.

void trash_selection(QuillonWindow& w) {
    if (same_path(w.tab.folder, w.trash_files_dir())) {
        window::dialogs::ask_delete_immediately(w);
        return;
    }
    const NameSet& selection = w.tab.model.selection();
    start_trash_job(w, std::vector<stdfs::path>(selection.begin(), selection.end()));
}

void start_trash_job(QuillonWindow& w, std::vector<stdfs::path> items) {
    if (items.empty()) return;
    w.status_message = echo_text(w, "deleting");
    LabelValues values;
    values.count = items.size();
    if (items.size() == 1) values.item = lossy_utf8(items.front().native());
    std::string label = job_label(w.catalog, JobKind::trash, values);
    w.redraw();

    JobEntry entry = new_job_entry(w, JobKind::trash, std::move(label));
    const std::uint64_t id = entry.id;
    std::shared_ptr<JobCounters> counters = entry.progress.counters();
    std::shared_ptr<StopFlag> stop = entry.control.flag();
    stdfs::path folder = w.tab.folder;
    std::vector<stdfs::path> drive_paths{folder};
    StartAction start = [items = std::move(items), folder = std::move(folder), tab = w.tab.id,
                         counters = std::move(counters), stop = std::move(stop), facility = w.files->trash.facility, id,
                         link = window::WindowLink(w)](files::JobHost& host) mutable {
        spawn_job_thread<window::TrashBatchRun>(
            link, host, id,
            [items = std::move(items), folder, counters = std::move(counters), stop = std::move(stop),
             facility = std::move(facility)] {
                counters->total.store(items.size());
                const window::TrashGroups groups = window::group_for_trash(items);
                const window::TrashProgress progress{counters->done, counters->extra};
                if (facility) return window::trash_in_batches(folder, groups, *stop, progress, *facility);
                return window::trash_in_batches(folder, groups, *stop, progress);
            },
            [folder, tab](QuillonWindow& done_window, std::uint64_t job, window::TrashBatchRun run) {
                finish_job(done_window, job, [&](files::JobHost&) {
                    trash_job_done(done_window, job,
                                   TrashJobResult{folder, std::move(run.outcomes), tab, run.cancelled});
                });
            });
    };
    register_job(w, std::move(entry), std::move(drive_paths), std::move(start));
    w.redraw();
}

// ---- Putting back.

void put_back(QuillonWindow& w, std::vector<stdfs::path> items, TrashCx& cx) {
    if (items.empty()) return;
    for (stdfs::path& item : items) item = w.tab.folder / item;
    uikit::App& app = cx.app();
    put_back_task(app, cx.weak_handle(), std::move(items)).start_on(app.foreground()).detach();
}

// ---- The trash status.

std::expected<bool, SystemError> dir_has_entries(const stdfs::path& folder) {
    bool found = false;
    auto listed = for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, [&](int, const fs::DirEntry& entry) {
        if (entry.name == kMacMetadata) return true;
        found = true;
        return false;
    });
    if (!listed) {
        if (listed.error().kind == ErrorKind::NotFound) return false;
        return std::unexpected(listed.error());
    }
    return found;
}

TrashReading read_trash_state(const stdfs::path& home, const std::vector<stdfs::path>& extra) {
    std::vector<stdfs::path> folders{fs::trash_files_dir(home)};
    for (const stdfs::path& folder : extra) {
        const bool listed =
            std::ranges::any_of(folders, [&](const stdfs::path& known) { return same_path(known, folder); });
        if (!listed) folders.push_back(folder);
    }

    TrashReading reading;
    bool readable = false;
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
    if (!reading.has_items && readable) reading.has_items = false;
    QLOG_DEBUG(kTrashLog, "refresh_trash_state: {}, extra {}", state_text(reading.has_items), folders_text(extra));

    // The home folder's answer tells whether it exists; the extra folders tested empty (or
    // gone) are let go, those not reached or unreadable are kept.
    std::error_code ignored;
    reading.home_exists = stdfs::is_directory(folders.front(), ignored);
    for (std::size_t i = 1; i < tested.size(); ++i)
        if (tested[i] && !*tested[i]) reading.emptied_extras.push_back(folders[i]);
    return reading;
}

void refresh_trash_status(QuillonWindow& w, TrashCx& cx) {
    uikit::App& app = cx.app();
    read_trash_task(app, cx.weak_handle(), w.home, w.files->trash.extra_folders).start_on(app.foreground()).detach();
}

void note_trashed_items(QuillonWindow& w, undo::PathPairs moved, TrashCx& cx) {
    const stdfs::path home_files = w.trash_files_dir();
    for (const auto& [path, place] : moved) {
        const stdfs::path folder = place.parent_path();
        if (folder.empty()) continue;
        QLOG_DEBUG("quillon::trash", "trashed into {}", shown(folder));
        if (same_path(folder, home_files)) continue;
        const bool known = std::ranges::any_of(w.files->trash.extra_folders,
                                               [&](const stdfs::path& extra) { return same_path(extra, folder); });
        if (!known) w.files->trash.extra_folders.push_back(folder);
    }
    if (!moved.empty())
        undo::record_undo(w.files->undo_history, undo::UndoStep{undo::MovedItems{std::move(moved)}}, w.status_message);
    refresh_trash_status(w, cx);
}

void refresh_trash_status(QuillonWindow& w) {
    if (!w.self.is_valid()) return;
    uikit::App& app = w.self.app();
    read_trash_task(app, w.weak_self, w.home, w.files->trash.extra_folders).start_on(app.foreground()).detach();
}

void trash_state_ready(QuillonWindow& w, TrashReading reading, TrashCx& cx) {
    std::erase_if(w.files->trash.extra_folders, [&](const stdfs::path& folder) {
        return std::ranges::any_of(reading.emptied_extras,
                                   [&](const stdfs::path& emptied) { return same_path(emptied, folder); });
    });
    // The folder watch refuses a folder that does not exist yet: it starts with the first
    // reading that finds the home trash, and again after a watch that ended.
    if (reading.home_exists && (!w.files->trash.watch.is_valid() || w.files->trash.watch.is_ready())) {
        w.files->trash.watch =
            cx.spawn([folder = w.trash_files_dir()](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
                return watch_trash_task(std::move(weak), acx, folder);
            });
    }
    const bool has_items = reading.has_items.value_or(false);
    if (w.files->trash.has_items == has_items) return;
    w.files->trash.has_items = has_items;
    w.redraw();
    cx.notify();
}

// ---- Emptying.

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
    counted.opened = for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, [&](int, const fs::DirEntry&) {
                         ++counted.count;
                         return true;
                     }).has_value();
    return counted;
}

std::optional<window::EmptyTrash::Facts> measure_trash(const stdfs::path& folder) {
    window::EmptyTrash::Facts facts;
    std::vector<stdfs::path> to_visit;
    auto count_in = [&](const stdfs::path& current) {
        return [&, current](int fd, const fs::DirEntry& entry) {
            const std::string name(entry.name);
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
    if (!for_each_entry(AT_FDCWD, folder.c_str(), fs::FollowLinks::Yes, count_in(folder))) return std::nullopt;
    while (!to_visit.empty()) {
        const stdfs::path current = std::move(to_visit.back());
        to_visit.pop_back();
        (void)for_each_entry(AT_FDCWD, current.c_str(), fs::FollowLinks::No, count_in(current));
    }
    return facts;
}

std::optional<SystemError> empty_trash_worker(const std::string& gio, unsigned limit_seconds) {
    auto ran = quillon_linux::run_with_timeout(gio, {"trash", "--empty"}, limit_seconds);
    if (!ran) return ran.error();
    return std::nullopt;
}

void empty_trash(QuillonWindow& w, TrashCx& cx) {
    const stdfs::path folder = w.trash_files_dir();
    const std::uint64_t count = count_trash_top(folder);
    uikit::App& app = cx.app();
    if (count > 0) {
        open_empty_trash_dialog(w, count, true, cx);
        measure_trash_task(app, cx.weak_handle(), folder).start_on(app.foreground()).detach();
        return;
    }
    recount_trash_task(app, cx.weak_handle()).start_on(app.foreground()).detach();
}

void start_empty_trash(QuillonWindow& w, bool count_known, std::uint64_t count, TrashCx& cx, EmptyTrashTool tool) {
    w.status_message = echo_text(w, "emptying_trash");
    w.chrome->footer.echo_keep = true;
    w.files->trash.can_phase = 1;
    w.redraw();
    cx.notify();
    uikit::App& app = cx.app();
    empty_trash_task(app, cx.weak_handle(), count_known, count, std::move(tool)).start_on(app.foreground()).detach();
}

}  // namespace quillon::app::files
