#include "app/places/storage/mount.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/places/network/servers.h"
#include "app/places/network/wipe.h"
#include "app/places/storage/storage.h"
#include "app/places/storage/storage_record.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "fs/mounts.h"
#include "fs/path_key.h"
#include "linux/dbus.h"
#include "linux/exec.h"
#include "uikit/app.h"

namespace quillon::app::places::storage {
namespace {

using quillon_linux::DriveListEntry;
using quillon_linux::DriveListKind;
using quillon_linux::MountError;

std::unexpected<MountError> refused() {
    return std::unexpected(MountError{MountError::Kind::LoginRefused, {}});
}

std::unexpected<MountError> failed(std::string reason) {
    return std::unexpected(MountError{MountError::Kind::Other, std::move(reason)});
}

MountResult mount_disk(const std::string& id) {
    auto bus = quillon_linux::BusConnection::open_system();
    if (!bus) return std::unexpected(quillon_linux::classify_unlock_error(bus.error(), false));
    return quillon_linux::mount_filesystem(*bus, id);
}

MountResult unlock_and_mount(const std::string& id, const std::string& passphrase) {
    auto bus = quillon_linux::BusConnection::open_system();
    if (!bus) return std::unexpected(quillon_linux::classify_unlock_error(bus.error(), false));
    auto objects = quillon_linux::list_udisks_objects(*bus);
    if (!objects) return std::unexpected(quillon_linux::classify_unlock_error(objects.error(), false));
    for (const quillon_linux::UdisksBlock& block : *objects) {
        if (block.object_path != id) continue;
        // Unlocked meanwhile, by another program: its cleartext device is what to mount.
        if (block.cleartext_state == quillon_linux::CleartextState::Unlocked && !block.cleartext_device.empty())
            return quillon_linux::mount_filesystem(*bus, block.cleartext_device);
        break;
    }
    auto proxy = quillon_linux::udisks_proxy(*bus, id, quillon_linux::kUdisksEncrypted);
    if (!proxy) return std::unexpected(quillon_linux::classify_unlock_error(proxy.error(), true));
    auto cleartext = quillon_linux::unlock_encrypted(*bus, id, passphrase);
    if (!cleartext) return std::unexpected(cleartext.error());
    auto mounted = quillon_linux::mount_filesystem(*bus, *cleartext);
    // Never left unlocked but unmounted by this program.
    if (!mounted) (void)quillon_linux::lock_encrypted(*bus, id);
    return mounted;
}

MountResult mount_fstab_entry(const std::string& point, const std::filesystem::path& table_path) {
    const fs::MountMap before = fs::read_mounts(table_path);
    const auto listed = before.find(fs::path_key(point));
    MountResult outcome = refused();
    if (listed != before.end() && listed->second.fs_type == "autofs") {
        // Opening an automount point makes the automounter mount it; ENODEV is its answer
        // when that failed.
        if (DIR* folder = ::opendir(point.c_str())) {
            ::closedir(folder);
        } else if (const int error = errno; error != ENODEV) {
            outcome = failed(SystemError::from_errno(error).text);
        }
    } else if (auto ran = quillon_linux::run_output("mount", {point}); !ran) {
        if (ran.error().text.find("mount error(13)") == std::string::npos) outcome = failed(ran.error().text);
    }
    if (fs::is_mounted(point, fs::read_mounts(table_path))) return point;
    return outcome;
}

uikit::Task<void> mount_task(StorageLink link, uikit::AsyncCtx acx, MountRequest request) {
    const DriveListEntry entry = request.entry;
    auto job =
        acx.background().spawn([request = std::move(request)]() mutable { return mount_worker(std::move(request)); });
    MountResult result = co_await job;
    (void)link.update([&](StorageRecord& storage, StorageUpdate& update) {
        storage.mounts_in_flight.erase(entry.path);
        update.emit(storage_event::MountEnded{std::move(result), entry});
    });
}

}  // namespace

void show_storage_error(std::string_view item, StorageHost& host, std::string_view key, std::string_view reason) {
    host.tabs().status_message = settings::fill_placeholder(
        settings::fill_placeholder(settings::copy_str(host.catalog(), "errors", key), "{item}", item), "{reason}",
        reason);
}

void mount_volume(StorageHost& host, std::string_view id) {
    const StorageRecord& storage = host.storage();
    const auto found =
        std::ranges::find_if(storage.mountable_drives, [&](const DriveListEntry& entry) { return entry.path == id; });
    if (found == storage.mountable_drives.end()) return;
    DriveListEntry entry = *found;
    if (storage.mounts_in_flight.contains(entry.path)) return;
    if (entry.kind == DriveListKind::LockedEncrypted)
        show_unlock_prompt(host, std::move(entry), false);
    else
        start_mount(host, std::move(entry), std::nullopt);
}

void show_unlock_prompt(StorageHost& host, DriveListEntry entry, bool show_error) {
    uikit::App& app = host.app();
    uikit::Handle<ui::components::TextInput> input = ui::components::new_text_input(app);
    app.update(input,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_masked(true, icx); });
    std::optional<std::string> error;
    if (show_error) error = settings::copy_text(host.catalog(), "errors", "unlock_wrong");
    host.show_prompt(UnlockDisk{std::move(entry), std::move(error), input, false});
    host.notify();
}

void confirm_unlock_disk(StorageHost& host, UnlockDisk dialog, uikit::Window& window) {
    std::string passphrase = ui::components::read_input_text(host.app(), dialog.passphrase).value_or(std::string());
    host.focus_file_list(window);
    start_mount(host, std::move(dialog.volume), std::move(passphrase));
    host.notify();
}

void start_mount(StorageHost& host, DriveListEntry entry, std::optional<std::string> passphrase) {
    StorageRecord& storage = host.storage();
    if (!storage.mounts_in_flight.insert(entry.path).second) {
        network::wipe(passphrase);
        return;
    }
    host.tabs().status_message =
        settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "mounting"), "{item}", entry.name);
    host.keep_echo(true);
    host.notify();
    MountRequest request{std::move(entry), std::move(passphrase), storage.sources.mounts};
    host.app()
        .spawn([link = host.link(), request = std::move(request)](uikit::AsyncCtx acx) mutable {
            return mount_task(std::move(link), acx, std::move(request));
        })
        .detach();
}

MountResult mount_worker(MountRequest request) {
    MountResult result;
    switch (request.entry.kind) {
        case DriveListKind::UnmountedFilesystem:
            result = mount_disk(request.entry.path);
            break;
        case DriveListKind::LockedEncrypted:
            result = unlock_and_mount(request.entry.path, request.passphrase.value_or(std::string()));
            break;
        case DriveListKind::FstabNetwork:
            result = mount_fstab_entry(request.entry.path, request.mounts_table);
            break;
    }
    network::wipe(request.passphrase);
    return result;
}

void mount_finished(StorageHost& host, MountResult result, const DriveListEntry& entry) {
    host.keep_echo(false);
    std::string& echo = host.tabs().status_message;
    if (result) {
        scan::navigate_to(host.tabs(), *result);
        echo = settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "mounted"), "{item}", entry.name);
    } else {
        const MountError& error = result.error();
        switch (error.kind) {
            case MountError::Kind::Dismissed:
                echo.clear();
                break;
            case MountError::Kind::WrongPassphrase:
                if (host.dialog_shown()) {
                    echo = settings::copy_text(host.catalog(), "errors", "unlock_wrong");
                } else {
                    echo.clear();
                    show_unlock_prompt(host, entry, true);
                }
                break;
            case MountError::Kind::LoginRefused: {
                std::optional<std::string> address;
                if (entry.kind == DriveListKind::FstabNetwork) address = quillon_linux::split_network_path(entry);
                if (address && !host.dialog_shown()) {
                    network::connect_server(
                        host.servers(), *address, std::nullopt,
                        settings::fill_placeholder(settings::copy_str(host.catalog(), "errors", "saved_login_refused"),
                                                   "{item}", entry.name));
                } else {
                    show_storage_error(entry.name, host, "mount_refused", "");
                }
                break;
            }
            case MountError::Kind::Other:
                show_storage_error(entry.name, host, "mount_failed", error.reason);
                break;
        }
    }
    refresh_network_shares(host);
    host.redraw();
    host.notify();
}

}  // namespace quillon::app::places::storage
