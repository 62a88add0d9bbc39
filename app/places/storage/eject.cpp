#include "app/places/storage/eject.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include "app/places/network/servers.h"
#include "app/places/storage/drives.h"
#include "app/places/storage/storage.h"
#include "app/places/storage/storage_record.h"
#include "app/scan/tab_host.h"
#include "app/settings/aliases.h"
#include "app/settings/copy.h"
#include "core/utf8.h"
#include "fs/mounts.h"
#include "fs/path_key.h"
#include "linux/dbus.h"
#include "linux/exec.h"
#include "linux/gio.h"
#include "linux/gvfs.h"
#include "linux/network_places.h"
#include "linux/udisks.h"
#include "uikit/app.h"

namespace quillon::app::places::storage {
namespace {

namespace stdfs = std::filesystem;

SystemError bus_failure(const quillon_linux::BusError& error) {
    return SystemError::make(ErrorKind::Other, error.message.empty() ? error.name : error.message);
}

// The disk steps after a successful unmount: lock the container the file system sat on,
// else power the drive off.
std::expected<void, SystemError> release_disk(const std::string& device) {
    auto bus = quillon_linux::BusConnection::open_system();
    if (!bus) return std::unexpected(bus_failure(bus.error()));
    std::error_code ec;
    stdfs::path resolved = stdfs::canonical(device, ec);
    if (ec) resolved = device;
    auto objects = quillon_linux::list_udisks_objects(*bus);
    if (!objects) return std::unexpected(bus_failure(objects.error()));
    const auto block = std::ranges::find_if(*objects, [&](const quillon_linux::UdisksBlock& b) {
        return fs::path_key(b.device) == fs::path_key(resolved.native());
    });
    if (block != objects->end() && block->crypto_backing_device) {
        auto locked = quillon_linux::lock_encrypted(*bus, *block->crypto_backing_device);
        if (!locked) return std::unexpected(bus_failure(locked.error()));
        return {};
    }
    (void)quillon_linux::run_output("udisksctl", {"power-off", "--no-user-interaction", "-b", device});
    return {};
}

// The gvfs location a mount folder stands for: "smb://nas/media", or "smb://nas/"
// without a share.
std::optional<std::string> gvfs_location(const stdfs::path& path) {
    const std::string name = path.filename().native();
    if (!is_valid_utf8(name) || !quillon_linux::gvfs_mount_of(path)) return std::nullopt;
    auto mount = quillon_linux::parse_gvfs_mount_name(name);
    if (!mount) return std::nullopt;
    return mount->protocol + "://" + mount->host + "/" + mount->share.value_or(std::string());
}

uikit::Task<void> eject_task(StorageLink link, uikit::AsyncCtx acx, EjectRequest request, std::string name) {
    auto job = acx.background().spawn([request = std::move(request)] { return eject_worker(request); });
    auto result = co_await job;
    (void)link.update([&](StorageRecord&, StorageUpdate& update) {
        update.emit(storage_event::EjectEnded{std::move(result), std::move(name)});
    });
}

}  // namespace

void eject_volume(StorageHost& host, const stdfs::path& path) {
    const StorageRecord& storage = host.storage();
    const auto drive = std::ranges::find_if(storage.drives, [&](const DriveInfo& d) { return d.path == path; });
    if (drive == storage.drives.end()) return;
    std::string name = settings::alias_or_default(host.aliases(), path, drive->label);
    host.tabs().status_message =
        settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "ejecting"), "{item}", name);
    host.notify();
    EjectRequest request{drive->path, drive->kind == DriveKind::Network, storage.sources.mounts};
    host.app()
        .spawn([link = host.link(), request = std::move(request), name = std::move(name)](uikit::AsyncCtx acx) mutable {
            return eject_task(std::move(link), acx, std::move(request), std::move(name));
        })
        .detach();
}

std::expected<void, SystemError> eject_worker(const EjectRequest& request) {
    const std::string point = request.path.native();
    if (!request.network) {
        const fs::MountMap table = fs::read_mounts(request.mounts_table);
        const auto listed = table.find(fs::path_key(point));
        if (listed != table.end() && listed->second.device.starts_with("/dev/")) {
            const std::string device = listed->second.device;
            if (quillon_linux::run_output("udisksctl", {"unmount", "--no-user-interaction", "-b", device}))
                return release_disk(device);
        }
    }
    if (auto location = gvfs_location(request.path)) {
        if (quillon_linux::run_with_timeout(quillon_linux::find_gio(), {"mount", "-u", *location},
                                            request.gio_limit_seconds))
            return {};
    }
    if (quillon_linux::run_with_timeout(quillon_linux::find_gio(), {"mount", "-u", point}, request.gio_limit_seconds))
        return {};
    auto unmounted = quillon_linux::run_output("umount", {point});
    if (!unmounted) return std::unexpected(unmounted.error());
    return {};
}

void eject_finished(StorageHost& host, std::expected<void, SystemError> result, const std::string& name) {
    std::string& echo = host.tabs().status_message;
    if (result)
        echo = settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "ejected"), "{item}", name);
    else
        echo = settings::fill_placeholder(
            settings::fill_placeholder(settings::copy_str(host.catalog(), "errors", "eject_failed"), "{item}", name),
            "{reason}", result.error().text);
    refresh_network_shares(host);
    network::reload_network_view_if_shown(host.servers());
    host.redraw();
    host.notify();
}

}  // namespace quillon::app::places::storage
