#include "app/places/storage/mount.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/places/network/servers.h"
#include "app/places/network/wipe.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/scan/navigation.h"
#include "app/settings/copy.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/dialog_actions.h"
#include "app/window/server_host.h"
#include "app/window/state.h"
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
using window::QuillonWindow;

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

uikit::Task<void> mount_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx, MountRequest request) {
    const DriveListEntry entry = request.entry;
    auto job =
        acx.background().spawn([request = std::move(request)]() mutable { return mount_worker(std::move(request)); });
    MountResult result = co_await job;
    (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) { mount_finished(w, std::move(result), entry, cx); });
}

}  // namespace

void show_storage_error(std::string_view item, QuillonWindow& w, std::string_view key, std::string_view reason) {
    w.status_message = settings::fill_placeholder(
        settings::fill_placeholder(settings::copy_str(w.catalog, "errors", key), "{item}", item), "{reason}", reason);
}

void mount_volume(QuillonWindow& w, std::string_view id, WindowCx& cx) {
    const auto found = std::ranges::find_if(w.places->storage.mountable_drives,
                                            [&](const DriveListEntry& entry) { return entry.path == id; });
    if (found == w.places->storage.mountable_drives.end()) return;
    DriveListEntry entry = *found;
    if (w.places->storage.mounts_in_flight.contains(entry.path)) return;
    if (entry.kind == DriveListKind::LockedEncrypted)
        show_unlock_prompt(w, std::move(entry), false, cx);
    else
        start_mount(w, std::move(entry), std::nullopt, cx);
}

void show_unlock_prompt(QuillonWindow& w, DriveListEntry entry, bool show_error, WindowCx& cx) {
    uikit::App& app = cx.app();
    uikit::Handle<ui::components::TextInput> input = ui::components::new_text_input(app);
    app.update(input,
               [](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_masked(true, icx); });
    std::optional<std::string> error;
    if (show_error) error = settings::copy_text(w.catalog, "errors", "unlock_wrong");
    w.modal = window::UnlockDisk{std::move(entry), std::move(error), input, false};
    w.chrome->focus_dialog_once = true;
    cx.notify();
}

void confirm_unlock_disk(QuillonWindow& w, window::UnlockDisk dialog, uikit::Window& window, WindowCx& cx) {
    std::string passphrase = ui::components::read_input_text(cx.app(), dialog.passphrase).value_or(std::string());
    window.focus(w.focus);
    start_mount(w, std::move(dialog.volume), std::move(passphrase), cx);
    cx.notify();
}

void start_mount(QuillonWindow& w, DriveListEntry entry, std::optional<std::string> passphrase, WindowCx& cx) {
    if (!w.places->storage.mounts_in_flight.insert(entry.path).second) {
        network::wipe(passphrase);
        return;
    }
    w.status_message =
        settings::fill_placeholder(settings::copy_str(w.catalog, "echo", "mounting"), "{item}", entry.name);
    w.chrome->footer.echo_keep = true;
    cx.notify();
    MountRequest request{std::move(entry), std::move(passphrase), w.places->storage.sources.mounts};
    cx.spawn([request = std::move(request)](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) mutable {
          return mount_task(std::move(weak), acx, std::move(request));
      }).detach();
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

void mount_finished(QuillonWindow& w, MountResult result, const DriveListEntry& entry, WindowCx& cx) {
    w.places->storage.mounts_in_flight.erase(entry.path);
    w.chrome->footer.echo_keep = false;
    if (result) {
        scan::navigate_to(w, *result);
        w.status_message =
            settings::fill_placeholder(settings::copy_str(w.catalog, "echo", "mounted"), "{item}", entry.name);
    } else {
        const MountError& error = result.error();
        switch (error.kind) {
            case MountError::Kind::Dismissed:
                w.status_message.clear();
                break;
            case MountError::Kind::WrongPassphrase:
                if (w.modal.holds_dialog()) {
                    w.status_message = settings::copy_text(w.catalog, "errors", "unlock_wrong");
                } else {
                    w.status_message.clear();
                    show_unlock_prompt(w, entry, true, cx);
                }
                break;
            case MountError::Kind::LoginRefused: {
                std::optional<std::string> address;
                if (entry.kind == DriveListKind::FstabNetwork) address = quillon_linux::split_network_path(entry);
                if (address && !w.modal.holds_dialog()) {
                    window::WindowServerHost host(w, cx);
                    network::connect_server(
                        host, *address, std::nullopt,
                        settings::fill_placeholder(settings::copy_str(w.catalog, "errors", "saved_login_refused"),
                                                   "{item}", entry.name));
                } else {
                    show_storage_error(entry.name, w, "mount_refused", "");
                }
                break;
            }
            case MountError::Kind::Other:
                show_storage_error(entry.name, w, "mount_failed", error.reason);
                break;
        }
    }
    refresh_network_shares(w, cx);
    w.redraw();
    cx.notify();
}

}  // namespace quillon::app::places::storage
