#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/places/storage/unlock_prompt.h"
#include "linux/fstab.h"
#include "linux/udisks.h"
#include "uikit/fwd.h"

// Mounting the drives that are present but not mounted: disks through UDisks2, locked
// encrypted ones after their passphrase, and the user's fstab entries through `mount`.
// The work runs in the background; the window shows one line for its outcome, opens the
// mounted folder, asks again after a wrong passphrase or hands a refused saved network
// login to the server sign-in. The passphrase lives only in the dialog's field, the
// request and the bus call, and is wiped after use.
namespace quillon::app::places::storage {

class StorageHost;

// What the worker is given: a copy of the entry and, after the unlock dialog, the
// passphrase; the mount table it reads for fstab entries.
struct MountRequest {
    quillon_linux::DriveListEntry entry;
    std::optional<std::string> passphrase;
    std::filesystem::path mounts_table = "/proc/mounts";
};

// The mount point, or why there is none. `LoginRefused` stands for an fstab mount that
// did not come up or whose server refused the saved login.
using MountResult = std::expected<std::string, quillon_linux::MountError>;

// The mount command on the entry with this id; an unknown id or one whose mount is
// running does nothing.
void mount_volume(StorageHost& host, std::string_view id);

// Opens the passphrase dialog for a locked entry, with the refusal when `show_error`.
void show_unlock_prompt(StorageHost& host, quillon_linux::DriveListEntry entry, bool show_error);

// What confirming the passphrase prompt does once its payload is out of the slot: the
// typed passphrase goes to the mount of the prompt's drive and focus back to the window.
void confirm_unlock_disk(StorageHost& host, UnlockDisk dialog, uikit::Window& window);

// Announces the mount and starts it in the background; a second start on an entry in
// flight does nothing.
void start_mount(StorageHost& host, quillon_linux::DriveListEntry entry, std::optional<std::string> passphrase);

// The background work: blocks on the system bus or on `mount` for as long as they take.
MountResult mount_worker(MountRequest request);

// Applies the outcome on the main thread, once the record let the drive's mount go, then
// refreshes the drive lists.
void mount_finished(StorageHost& host, MountResult result, const quillon_linux::DriveListEntry& entry);

// Shows the [errors] text of `key` with `item` and `reason` filled in.
void show_storage_error(std::string_view item, StorageHost& host, std::string_view key, std::string_view reason);

}  // namespace quillon::app::places::storage
