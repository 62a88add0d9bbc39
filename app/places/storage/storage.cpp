#include "app/places/storage/storage.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/places/places_record.h"
#include "app/scan/navigation.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/copy.h"
#include "app/window/state.h"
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
using window::QuillonWindow;

constexpr std::string_view kLog = "quillon::storage";
constexpr std::string_view kBlockPrefix = "/org/freedesktop/UDisks2/block_devices/";
constexpr auto kPollEvery = std::chrono::seconds(5);

void connected_storage_result(QuillonWindow& w, WindowCx& cx, std::uint64_t generation,
                              std::expected<std::vector<ConnectedStorage>, SystemError> result) {
    if (w.places->storage.generation != generation) return;
    w.places->storage.pending = false;
    if (result) {
        w.places->storage.connected = std::move(*result);
    } else {
        QLOG_WARN(kLog, "connected storage discovery failed: {}", error_kind_name(result.error().kind));
        w.places->storage.connected_failed = true;
    }
    cx.notify();
}

void mountable_drives_result(QuillonWindow& w, WindowCx& cx, std::uint64_t generation,
                             std::vector<quillon_linux::DriveListEntry> drives) {
    if (w.places->storage.generation != generation) return;
    w.places->storage.mountable_drives = std::move(drives);
    cx.notify();
}

// The name of the volume that held `folder`: the share label of its folder under the
// first root that holds it, else that folder's name; empty under no root.
std::string vanished_volume_name(const QuillonWindow& w, const stdfs::path& folder,
                                 const std::vector<stdfs::path>& roots) {
    for (const stdfs::path& root : roots) {
        const auto below = path_below(folder.native(), root.native());
        if (!below || below->empty()) continue;
        const stdfs::path volume = root / below->substr(0, below->find('/'));
        if (auto label = share_label(volume, settings::copy_str(w.catalog, "shared", "share_on_host"))) return *label;
        return lossy_utf8(last_path_name(volume.native()));
    }
    return {};
}

// Sends the active tab home when the folder it shows was on a volume that went away.
void check_volume_gone(QuillonWindow& w) {
    const stdfs::path folder = w.tab.folder;
    const std::vector<stdfs::path> roots = removable_media_roots(w.places->storage.sources);
    if (std::none_of(roots.begin(), roots.end(), [&](const stdfs::path& root) { return path_within(folder, root); }))
        return;
    if (std::any_of(w.places->storage.drives.begin(), w.places->storage.drives.end(),
                    [&](const DriveInfo& drive) { return path_within(folder, drive.path); }))
        return;
    const fs::MountMap table = fs::read_mounts(w.places->storage.sources.mounts);
    std::string key = fs::path_key(folder.native());
    for (;;) {
        if (const auto mount = table.find(key); mount != table.end()) {
            if (mount->second.fs_type == "autofs") return;
            break;
        }
        if (!fs::parent_key(key)) break;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return;

    const std::string name = vanished_volume_name(w, folder, roots);
    scan::navigate_to(w, w.home);
    w.status_message = settings::fill_placeholder(settings::copy_str(w.catalog, "echo", "volume_gone"), "{item}", name);
}

struct RefreshInput {
    std::uint64_t generation = 0;
    std::optional<std::string> runtime_dir;
    std::string share_template;
    StorageSources sources;
};

uikit::Task<void> storage_discovery_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                         RefreshInput input) {
    uikit::BackgroundExecutor& pool = acx.background();
    auto connected = pool.spawn([dir = input.runtime_dir] { return list_connected_storage(dir); });
    auto volumes = pool.spawn(
        [sources = input.sources, share = input.share_template] { return discover_volumes(sources, share); });
    auto found_storage = co_await connected;
    if (!acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
            connected_storage_result(w, cx, input.generation, std::move(found_storage));
        }))
        co_return;
    auto mountable = pool.spawn([fstab = input.sources.fstab] { return quillon_linux::list_udisks_disks(fstab); });
    auto drives = co_await volumes;
    if (!acx.update(weak,
                    [&](QuillonWindow& w, WindowCx& cx) { drives_result(w, cx, input.generation, std::move(drives)); }))
        co_return;
    auto listed = co_await mountable;
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
        mountable_drives_result(w, cx, input.generation, std::move(listed));
    });
}

uikit::Task<void> mounted_volumes_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                       StorageSources sources) {
    const auto snapshot = [&] { return acx.background().spawn([sources] { return list_mounted_volumes(sources); }); };
    const auto count = [](QuillonWindow& w, WindowCx&) { ++w.places->storage.volume_snapshots; };
    auto first = snapshot();
    VolumeSnapshot baseline = co_await first;
    if (!acx.update(weak, count)) co_return;
    for (;;) {
        co_await acx.timer(kPollEvery);
        auto paused = acx.update(weak, [](QuillonWindow& w, WindowCx&) { return w.background_paused; });
        if (!paused) co_return;
        if (*paused) continue;
        auto taking = snapshot();
        VolumeSnapshot next = co_await taking;
        if (!acx.update(weak, count)) co_return;
        if (next == baseline) continue;
        baseline = std::move(next);
        if (!acx.update(weak, [](QuillonWindow& w, WindowCx& cx) { refresh_after_change(w, cx); })) co_return;
    }
}

uikit::Task<void> removable_root_watch_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                            stdfs::path root) {
    auto started = co_await scan::start_folder_watch_job(acx.app(), std::move(root));
    if (!started) co_return;
    fs::FolderWatch watch = std::move(*started);
    uikit::Receiver<fs::WatchEvent> events(std::move(watch.events()));
    while (auto event = co_await events.recv()) {
        if (std::holds_alternative<fs::WatchFailed>(*event)) continue;
        if (!acx.update(weak, [](QuillonWindow& w, WindowCx& cx) { refresh_after_change(w, cx); })) co_return;
    }
}

uikit::Task<void> drive_notice_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                    uikit::Receiver<DrivesChanged> notices) {
    while (co_await notices.recv()) {
        if (!acx.update(weak, [](QuillonWindow& w, WindowCx& cx) { refresh_after_change(w, cx); })) co_return;
    }
}

}  // namespace

void refresh_network_shares(QuillonWindow& w, WindowCx& cx) {
    RefreshInput input;
    input.generation = ++w.places->storage.generation;
    input.runtime_dir = env_value("XDG_RUNTIME_DIR");
    input.share_template = std::string(settings::copy_str(w.catalog, "shared", "share_on_host"));
    input.sources = w.places->storage.sources;
    w.places->storage.pending = w.places->storage.drives.empty() && w.places->storage.connected.empty();
    w.places->storage.volumes_failed = false;
    w.places->storage.connected_failed = false;
    cx.notify();
    w.places->storage.task =
        cx.spawn([input = std::move(input)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
            return storage_discovery_task(std::move(weak), acx, input);
        });
}

void refresh_after_change(QuillonWindow& w, WindowCx& cx) {
    refresh_network_shares(w, cx);
    cx.notify();
}

void drives_result(QuillonWindow& w, WindowCx& cx, std::uint64_t generation,
                   std::expected<std::vector<DriveInfo>, SystemError> result) {
    if (w.places->storage.generation != generation) return;
    if (result) {
        w.places->storage.drives = std::move(*result);
    } else {
        QLOG_WARN(kLog, "mounted volume discovery failed: {}", error_kind_name(result.error().kind));
        w.places->storage.volumes_failed = true;
    }
    check_volume_gone(w);
    cx.notify();
}

std::vector<stdfs::path> network_share_mounts(const QuillonWindow& w) {
    std::vector<stdfs::path> out;
    for (const DriveInfo& drive : w.places->storage.drives)
        if (drive.kind == DriveKind::Network) out.push_back(drive.path);
    return out;
}

std::vector<stdfs::path> ejectable_mount_points(const QuillonWindow& w) {
    std::vector<stdfs::path> out;
    for (const DriveInfo& drive : w.places->storage.drives)
        if (drive.ejectable) out.push_back(drive.path);
    return out;
}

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
                               auto sent = notices.try_send(DrivesChanged{});
                               if (!sent && sent.error() == SendError::Closed) closed = true;
                           }
                           if (seen) seen();
                       });
    if (!slot) return;
    while (!closed) {
        auto handled = bus->process();
        if (!handled) return;
        if (*handled) continue;
        if (!bus->wait()) return;
    }
}

void start_storage_watches(QuillonWindow& w, WindowCx& cx) {
    refresh_network_shares(w, cx);
    for (stdfs::path& root : removable_media_roots(w.places->storage.sources)) {
        w.places->storage.watches.push_back(
            cx.spawn([root = std::move(root)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
                return removable_root_watch_task(std::move(weak), acx, root);
            }));
    }
    auto [sender, receiver] = uikit::make_channel<DrivesChanged>(1);
    std::thread(udisks_watch_thread, std::move(sender), std::function<void()>()).detach();
    w.places->storage.watches.push_back(
        cx.spawn([receiver = std::move(receiver)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) mutable {
            return drive_notice_task(std::move(weak), acx, std::move(receiver));
        }));
    w.places->storage.watches.push_back(
        cx.spawn([sources = w.places->storage.sources](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
            return mounted_volumes_task(std::move(weak), acx, sources);
        }));
}

}  // namespace quillon::app::places::storage
