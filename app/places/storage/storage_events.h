#pragma once

#include <expected>
#include <string>
#include <variant>

#include "app/places/storage/mount.h"
#include "core/sys/system_error.h"
#include "linux/udisks.h"

// What the storage's background work asks of the window once it has changed the storage
// in the places record: each is emitted from an update of the record, and the window
// answers it through the storage's own functions with its host.
namespace quillon::app::places::storage {

namespace storage_event {

// A drive discovery is in the record: a shown folder on a volume that went away sends the
// active tab home.
struct DrivesListed {};
// Something may have changed the mounts (a watch, the drive watcher, the volumes poll):
// the drives and storage are discovered again.
struct StorageChanged {};
// An eject of the volume `name` ended: the result line tells how, the drive lists and a
// shown Network view are read again.
struct EjectEnded {
    std::expected<void, SystemError> result;
    std::string name;
};
// A mount of `entry` ended (the record no longer counts it in flight): the tab goes to it,
// or the result line, the passphrase prompt or the sign-in tells why not.
struct MountEnded {
    MountResult result;
    quillon_linux::DriveListEntry entry;
};

}  // namespace storage_event

using StorageEvent = std::variant<storage_event::DrivesListed, storage_event::StorageChanged, storage_event::EjectEnded,
                                  storage_event::MountEnded>;

}  // namespace quillon::app::places::storage
