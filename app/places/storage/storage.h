#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "app/places/storage/drives.h"
#include "app/window/fwd.h"
#include "core/channel.h"
#include "core/sys/system_error.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// The window's drive and storage lists kept current: one cancellable refresh that
// rebuilds them in the background, the 5 s mounted volumes watch, the watches of the
// removable-media folders and the drive watcher on the system bus.
namespace quillon::app::places::storage {

using WindowCx = uikit::Ctx<window::QuillonWindow>;

// Starts a refresh of the drives, the mountable drives and the connected storage; a
// refresh still running is dropped and its results never applied.
void refresh_network_shares(window::QuillonWindow& w, WindowCx& cx);
// A refresh after something may have changed the mounts, and a redraw.
void refresh_after_change(window::QuillonWindow& w, WindowCx& cx);

// What opening a window starts, in order: a refresh, one watch per removable-media root,
// the drive watcher with its notice task and the mounted volumes watch.
void start_storage_watches(window::QuillonWindow& w, WindowCx& cx);

// Applies a drive discovery of refresh `generation`: a stale one is dropped; a failure
// keeps the list and is logged. Then a shown folder on a vanished volume goes home.
void drives_result(window::QuillonWindow& w, WindowCx& cx, std::uint64_t generation,
                   std::expected<std::vector<DriveInfo>, SystemError> result);

// The mount points of the network volumes: folders in them are polled, not watched.
std::vector<std::filesystem::path> network_share_mounts(const window::QuillonWindow& w);
// The mount points of the volumes the user can eject.
std::vector<std::filesystem::path> ejectable_mount_points(const window::QuillonWindow& w);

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
