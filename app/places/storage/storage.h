#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/places/storage/drives.h"
#include "app/places/storage/storage_events.h"
#include "app/places/storage/unlock_prompt.h"
#include "app/scan/fwd.h"
#include "app/settings/copy.h"
#include "core/channel.h"
#include "core/sys/system_error.h"
#include "uikit/fwd.h"

namespace quillon::app::places::network {
class ServerHost;
}  // namespace quillon::app::places::network

// The window's drive and storage lists kept current: one cancellable refresh that
// rebuilds them in the background, the 5 s mounted volumes watch, the watches of the
// removable-media folders and the drive watcher on the system bus.
namespace quillon::app::places::storage {

struct StorageRecord;
class StorageHost;

// What a hand-back of the storage's work may do in its update of the window's places
// record beside changing the storage: ask for a redraw, and ask the window for the rest.
class StorageUpdate {
public:
    virtual ~StorageUpdate() = default;
    virtual void notify() = 0;
    virtual void emit(StorageEvent event) = 0;
};

// A weak way back to the window a refresh, a watch, a mount or an eject started in, kept
// across their awaits: its places record, which the work's results change, and its tabs,
// whose pause of background work the mounted volumes watch keeps to. Each runs `fn` while
// the window lives and answers whether it ran.
class StorageLink {
public:
    using Update = std::function<bool(const std::function<void(StorageRecord&, StorageUpdate&)>&)>;
    using Tabs = std::function<bool(const std::function<void(scan::TabHost&)>&)>;

    StorageLink() = default;
    StorageLink(Update update, Tabs tabs) : update_(std::move(update)), tabs_(std::move(tabs)) {}

    // In an update of the places record: the storage, and what else the update may do.
    bool update(const std::function<void(StorageRecord&, StorageUpdate&)>& fn) const { return update_ && update_(fn); }
    // In an update of the window: its tabs, read and left as they are.
    bool with_tabs(const std::function<void(scan::TabHost&)>& fn) const { return tabs_ && tabs_(fn); }

private:
    Update update_;
    Tabs tabs_;
};

// The window as the drives and storage see it during one update of it: their record, the
// tabs they send home when a volume goes, the texts and the aliases, the result line and
// the dialog slot. The window gives one for each update; the storage never sees the
// window itself.
class StorageHost {
public:
    virtual ~StorageHost() = default;

    virtual uikit::App& app() = 0;
    virtual StorageRecord& storage() = 0;
    // The tabs with the home folder, the result line and the pause of background work.
    virtual scan::TabHost& tabs() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    // The user's names for volumes, by path.
    virtual const std::map<std::string, std::string>& aliases() = 0;
    // Tells the window it changed; asks for a redraw of the whole window.
    virtual void notify() = 0;
    virtual void redraw() = 0;
    // Whether the result line stays past the next key (while a mount runs).
    virtual void keep_echo(bool keep) = 0;
    // Whether the dialog slot holds a dialog; the passphrase prompt replaces whatever it
    // holds and gets the keyboard when it is next shown.
    virtual bool dialog_shown() = 0;
    virtual void show_prompt(UnlockDisk prompt) = 0;
    // Gives the keyboard back to the file list.
    virtual void focus_file_list(uikit::Window& window) = 0;
    // The window as the network servers see it: a refused saved login goes to their
    // sign-in, and an eject reloads their shown Network view.
    virtual network::ServerHost& servers() = 0;
    // The way back for the work that outlives this update.
    virtual StorageLink link() = 0;
};

// Starts a refresh of the drives, the mountable drives and the connected storage; a
// refresh still running is dropped and its results never applied.
void refresh_network_shares(StorageHost& host);
// A refresh after something may have changed the mounts, and a redraw.
void refresh_after_change(StorageHost& host);
// Sends the active tab home when the folder it shows was on a volume that went away.
void check_volume_gone(StorageHost& host);

// What opening a window starts, in order: a refresh, one watch per removable-media root,
// the drive watcher with its notice task and the mounted volumes watch.
void start_storage_watches(StorageHost& host);

// Applies a drive discovery of refresh `generation` to the record: a stale one is dropped;
// a failure keeps the list and is logged. Then the window sends a shown folder on a
// vanished volume home (storage_event::DrivesListed).
void drives_result(StorageRecord& storage, StorageUpdate& update, std::uint64_t generation,
                   std::expected<std::vector<DriveInfo>, SystemError> result);

// The mount points of the network volumes: folders in them are polled, not watched.
std::vector<std::filesystem::path> network_share_mounts(const StorageRecord& storage);
// The mount points of the volumes the user can eject.
std::vector<std::filesystem::path> ejectable_mount_points(const StorageRecord& storage);

// The built-in name of the volume whose root is `path`: a connected-storage folder's
// name, a drive's label, else the path's last name, else the path itself ("/").
std::string volume_label_for_path(const StorageRecord& storage, const std::filesystem::path& path);

// ---- The drive watcher.

// Asks the window to look at the drives again.
struct DrivesChanged {};

// Whether a UDisks2 object path names a block device.
bool is_block_device_path(std::string_view object_path);

// The watcher thread's body: listens on the system bus for UDisks2's objects coming and
// going and sends a notice for each block device, dropping it while one waits. Ends when
// it cannot subscribe, when the connection ends or when the notice's receiver is gone.
// `seen` is called after each message the subscription delivered.
void udisks_watch_thread(Sender<DrivesChanged> notices, std::function<void()> seen = {});

}  // namespace quillon::app::places::storage
