/*
 * Keeps a window's drive and storage lists current and moves the tab home when the volume it shows
 * disappears. A refresh copies what it needs out of the record, runs discovery on the background
 * pool and hands each result back through a StorageLink, where it is applied only if its
 * generation is still the newest. The folder watches, the bus notices and the poll change no list
 * themselves: they emit StorageChanged and leave the next refresh to the window. A task ends the
 * first time its link reports that the window is gone.
 */
#include "app/places/storage/storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/places/storage/storage_record.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "core/utf8.h"
#include "fs/mounts.h"
#include "fs/path_key.h"
#include "fs/watcher.h"
#include "linux/dbus.h"
#include "linux/udisks.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"

namespace quillon::app::places::storage {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kLog = "quillon::storage";
constexpr std::string_view kBlockPrefix = "/org/freedesktop/UDisks2/block_devices/";
// Counted from the end of one snapshot to the start of the next, so a slow snapshot stretches the
// period and two never overlap.
constexpr auto kPollEvery = std::chrono::seconds(5);

void connected_storage_result(StorageRecord& storage, StorageUpdate& update, std::uint64_t generation,
                              std::expected<std::vector<ConnectedStorage>, SystemError> result) {
    // A result of generation 4 that arrives when the record is at 5 changes nothing, not even
    // `pending`, which now belongs to the newer refresh.
    if (storage.generation != generation) return;
    storage.pending = false;
    if (result) {
        storage.connected = std::move(*result);
    } else {
        QLOG_WARN(kLog, "connected storage discovery failed: {}", error_kind_name(result.error().kind));
        // The old list stays in place; only the flag tells that it may be out of date.
        storage.connected_failed = true;
    }
    update.notify();
}

void mountable_drives_result(StorageRecord& storage, StorageUpdate& update, std::uint64_t generation,
                             std::vector<quillon_linux::DriveListEntry> drives) {
    if (storage.generation != generation) return;
    // Unlike the other two results this one carries no error, so an empty list replaces the old
    // one like any other.
    storage.mountable_drives = std::move(drives);
    update.notify();
}

// Asks the window to look at the drives and storage again: something may have changed
// the mounts.
void storage_changed(StorageRecord&, StorageUpdate& update) {
    update.emit(storage_event::StorageChanged{});
}

// The name of the volume that held `folder`: the share label of its folder under the
// first root that holds it, else that folder's name; empty under no root.
std::string vanished_volume_name(StorageHost& host, const stdfs::path& folder, const std::vector<stdfs::path>& roots) {
    // With root "/media/u" and folder "/media/u/STICK/photos", `below` is "STICK/photos", the cut
    // at the slash gives "STICK" and the volume is "/media/u/STICK". Without a slash find()
    // returns npos and the whole rest is taken. A folder that is the root itself has nothing below
    // it, so the next root is tried.
    for (const stdfs::path& root : roots) {
        const auto below = path_below(folder.native(), root.native());
        if (!below || below->empty()) continue;
        const stdfs::path volume = root / below->substr(0, below->find('/'));
        if (auto label = share_label(volume, settings::copy_str(host.catalog(), "shared", "share_on_host")))
            return *label;
        return lossy_utf8(last_path_name(volume.native()));
    }
    return {};
}

}  // namespace

void check_volume_gone(StorageHost& host) {
    const StorageRecord& storage = host.storage();
    scan::TabHost& tabs = host.tabs();
    // A copy, because navigate_to changes the tab's folder while the old one is still needed to
    // name the volume.
    const stdfs::path folder = tabs.tab.folder;
    const std::vector<stdfs::path> roots = removable_media_roots(storage.sources);
    if (std::none_of(roots.begin(), roots.end(), [&](const stdfs::path& root) { return path_within(folder, root); }))
        return;
    // A listed drive that still holds the folder settles it without touching the file system.
    // After a failed discovery this is the kept older list.
    if (std::any_of(storage.drives.begin(), storage.drives.end(),
                    [&](const DriveInfo& drive) { return path_within(folder, drive.path); }))
        return;
    const fs::MountMap table = fs::read_mounts(storage.sources.mounts);
    std::string key = fs::path_key(folder.native());
    // Climbs from the folder towards the root until a key is in the mount table, which gives the
    // innermost mount that holds the folder. An autofs mount there is only a placeholder that
    // mounts on access, so the function leaves before the stat below could set that off.
    for (;;) {
        if (const auto mount = table.find(key); mount != table.end()) {
            if (mount->second.fs_type == "autofs") return;
            break;
        }
        if (!fs::parent_key(key)) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return;

    const std::string name = vanished_volume_name(host, folder, roots);
    scan::navigate_to(tabs, tabs.home);
    tabs.status_message =
        settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "volume_gone"), "{item}", name);
}

namespace {

// What one refresh works from, copied during the update that starts it, so the background jobs
// never read the record or the host.
struct RefreshInput {
    std::uint64_t generation = 0;
    std::optional<std::string> runtime_dir;
    std::string share_template;
    StorageSources sources;
};

// Runs discovery in parallel but applies the results in a fixed order: connected storage, drives,
// mountable drives. Each one is handed back as its turn comes, so the window can show the first
// list while a slower job is still running.
uikit::Task<void> storage_discovery_task(StorageLink link, uikit::AsyncCtx acx, RefreshInput input) {
    uikit::BackgroundExecutor& pool = acx.background();
    auto connected = pool.spawn([dir = input.runtime_dir] { return list_connected_storage(dir); });
    auto volumes = pool.spawn(
        [sources = input.sources, share = input.share_template] { return discover_volumes(sources, share); });
    auto found_storage = co_await connected;
    if (!link.update([&](StorageRecord& storage, StorageUpdate& update) {
            connected_storage_result(storage, update, input.generation, std::move(found_storage));
        }))
        co_return;
    // Started only once the window is known to be alive, and before the wait for the volumes, so
    // that the two overlap.
    auto mountable = pool.spawn([fstab = input.sources.fstab] { return quillon_linux::list_udisks_disks(fstab); });
    auto drives = co_await volumes;
    if (!link.update([&](StorageRecord& storage, StorageUpdate& update) {
            drives_result(storage, update, input.generation, std::move(drives));
        }))
        co_return;
    auto listed = co_await mountable;
    (void)link.update([&](StorageRecord& storage, StorageUpdate& update) {
        mountable_drives_result(storage, update, input.generation, std::move(listed));
    });
}

// Compares snapshots of the mounted volumes and asks for a refresh when two differ. It catches
// mount changes that neither a folder watch nor a UDisks2 signal announces.
uikit::Task<void> mounted_volumes_task(StorageLink link, uikit::AsyncCtx acx, StorageSources sources) {
    const auto snapshot = [&] { return acx.background().spawn([sources] { return list_mounted_volumes(sources); }); };
    const auto count = [](StorageRecord& storage, StorageUpdate&) { ++storage.volume_snapshots; };
    auto first = snapshot();
    VolumeSnapshot baseline = co_await first;
    if (!link.update(count)) co_return;
    for (;;) {
        co_await acx.timer(kPollEvery);
        // The pause is the window's: read from its tabs, which change nothing.
        bool paused = false;
        if (!link.with_tabs([&](scan::TabHost& tabs) { paused = tabs.background_paused; })) co_return;
        // The baseline is left alone during a pause, so a volume mounted meanwhile still differs
        // at the first snapshot after it and is reported then.
        if (paused) continue;
        auto taking = snapshot();
        VolumeSnapshot next = co_await taking;
        if (!link.update(count)) co_return;
        if (next == baseline) continue;
        // Moved forward before the change is reported; otherwise the same difference would ask for
        // a refresh at every later poll.
        baseline = std::move(next);
        if (!link.update(storage_changed)) co_return;
    }
}

uikit::Task<void> removable_root_watch_task(StorageLink link, uikit::AsyncCtx acx, stdfs::path root) {
    auto started = co_await scan::start_folder_watch_job(acx.app(), std::move(root));
    // A root that cannot be watched ends only this task; the mounted volumes poll still runs.
    if (!started) co_return;
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        // A failure event says nothing about the mounts, so it starts no refresh and the loop
        // waits for the next event.
        if (std::holds_alternative<fs::WatchFailed>(*event)) continue;
        if (!link.update(storage_changed)) co_return;
    }
}

uikit::Task<void> drive_notice_task(StorageLink link, uikit::AsyncCtx, uikit::Receiver<DrivesChanged> notices) {
    // Each notice is a named value: GCC destroys temporaries of an awaited expression twice.
    while (auto notice = co_await notices.recv()) {
        if (!link.update(storage_changed)) co_return;
    }
}

}  // namespace

void refresh_network_shares(StorageHost& host) {
    StorageRecord& storage = host.storage();
    RefreshInput input;
    // Raised before the task starts and copied into its input, so results of an older refresh no
    // longer match from here on.
    input.generation = ++storage.generation;
    input.runtime_dir = env_value("XDG_RUNTIME_DIR");
    input.share_template = std::string(settings::copy_str(host.catalog(), "shared", "share_on_host"));
    input.sources = storage.sources;
    // True only when there is nothing to show yet. A refresh over lists that already hold
    // something leaves them visible without a pending state.
    storage.pending = storage.drives.empty() && storage.connected.empty();
    storage.volumes_failed = false;
    storage.connected_failed = false;
    host.notify();
    // The closure is not a coroutine itself: it passes its captures by value to one, whose frame
    // then owns them across the awaits.
    storage.task = host.app().spawn([link = host.link(), input = std::move(input)](uikit::AsyncCtx acx) {
        return storage_discovery_task(link, acx, input);
    });
}

void refresh_after_change(StorageHost& host) {
    refresh_network_shares(host);
    host.notify();
}

void drives_result(StorageRecord& storage, StorageUpdate& update, std::uint64_t generation,
                   std::expected<std::vector<DriveInfo>, SystemError> result) {
    if (storage.generation != generation) return;
    if (result) {
        storage.drives = std::move(*result);
    } else {
        QLOG_WARN(kLog, "mounted volume discovery failed: {}", error_kind_name(result.error().kind));
        storage.volumes_failed = true;
    }
    // Emitted after a failure too. The check for a vanished volume then works on the kept list, so
    // a tab on a drive still in it stays where it is.
    update.emit(storage_event::DrivesListed{});
    update.notify();
}

// Answers from the last drive list applied, so after a failed discovery it still names the earlier
// mounts.
std::vector<stdfs::path> network_share_mounts(const StorageRecord& storage) {
    std::vector<stdfs::path> out;
    for (const DriveInfo& drive : storage.drives)
        if (drive.kind == DriveKind::Network) out.push_back(drive.path);
    return out;
}

std::vector<stdfs::path> ejectable_mount_points(const StorageRecord& storage) {
    std::vector<stdfs::path> out;
    for (const DriveInfo& drive : storage.drives)
        if (drive.ejectable) out.push_back(drive.path);
    return out;
}

std::string volume_label_for_path(const StorageRecord& storage, const stdfs::path& path) {
    for (const ConnectedStorage& connected : storage.connected)
        if (same_path(connected.path, path)) return connected.name;
    for (const DriveInfo& drive : storage.drives)
        if (same_path(drive.path, path)) return drive.label;
    if (const std::string_view name = last_path_name(path.native()); !name.empty()) return lossy_utf8(name);
    return shown(path);
}

// UDisks2 announces drives and jobs on the same interface; "/org/freedesktop/UDisks2/jobs/1" fails
// the prefix test and causes no refresh.
bool is_block_device_path(std::string_view object_path) {
    return object_path.size() >= kBlockPrefix.size() && object_path.substr(0, kBlockPrefix.size()) == kBlockPrefix;
}

void udisks_watch_thread(Sender<DrivesChanged> notices, std::function<void()> seen) {
    auto bus = quillon_linux::BusConnection::open_system();
    if (!bus) return;
    bool closed = false;
    auto slot =
        bus->add_match("type='signal',sender='org.freedesktop.UDisks2',interface='org.freedesktop.DBus.ObjectManager'",
                       [&](quillon_linux::BusConnection&, quillon_linux::BusMessage& message) {
                           if (auto path = message.read_object_path(); path && is_block_device_path(*path)) {
                               // A full channel is no loss: the notice already waiting leads to
                               // the same refresh. Only Closed matters, and it is learned only by
                               // sending, so the thread ends at the first block device signal
                               // after the receiver has gone.
                               auto sent = notices.try_send(DrivesChanged{});
                               if (!sent && sent.error() == SendError::Closed) closed = true;
                           }
                           if (seen) seen();
                       });
    if (!slot) return;
    while (!closed) {
        auto handled = bus->process();
        if (!handled) return;
        // True means a message was handled and more may be queued, so the queue is drained before
        // the thread blocks in wait().
        if (*handled) continue;
        if (!bus->wait()) return;
    }
}

void start_storage_watches(StorageHost& host) {
    refresh_network_shares(host);
    StorageRecord& storage = host.storage();
    uikit::App& app = host.app();
    for (stdfs::path& root : removable_media_roots(storage.sources)) {
        storage.watches.push_back(app.spawn([link = host.link(), root = std::move(root)](uikit::AsyncCtx acx) {
            return removable_root_watch_task(link, acx, root);
        }));
    }
    // Room for one notice, so a stick with several partitions does not pile up one refresh for
    // each of them.
    auto [sender, receiver] = uikit::make_channel<DrivesChanged>(1);
    // Nothing joins the thread; it owns its sender and bus connection and ends by itself.
    std::thread(udisks_watch_thread, std::move(sender), std::function<void()>()).detach();
    // The receiver is moved out of the closure, which therefore has to be mutable and can start
    // the task only once.
    storage.watches.push_back(
        app.spawn([link = host.link(), receiver = std::move(receiver)](uikit::AsyncCtx acx) mutable {
            return drive_notice_task(link, acx, std::move(receiver));
        }));
    storage.watches.push_back(app.spawn([link = host.link(), sources = storage.sources](uikit::AsyncCtx acx) {
        return mounted_volumes_task(link, acx, sources);
    }));
}

}  // namespace quillon::app::places::storage
