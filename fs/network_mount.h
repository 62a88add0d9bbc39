#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "fs/mounts.h"

// Whether a path lies on a network mount, from a mount table read at most once per
// two seconds for the whole process.
namespace quillon::fs {

// The monotonic clock, replaceable where a test must move time.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Where the mount table comes from (read_mounts, normally).
using MountTableSource = std::function<MountMap()>;

// Whether a mounted file system's type counts as a network mount: the network types
// and the desktop's virtual file system ("fuse.gvfs…").
bool is_network_mount_type(std::string_view type_name);

// A mount table kept for two seconds. Callers keep the map they took while a newer
// one replaces it.
class MountTableCache {
public:
    MountTableCache();
    MountTableCache(MountTableSource source, MonotonicClock clock);

    // The cached table, read afresh when it is two whole seconds old.
    std::shared_ptr<const MountMap> table();

    // Whether the nearest mount point at or above `path` (taken as it is, not
    // resolved) holds a network file system; false when none is listed.
    bool is_on_network_mount(const std::filesystem::path& path);

    // The one cache every caller of the process shares.
    static MountTableCache& shared();

private:
    MountTableSource source_;
    MonotonicClock clock_;
    std::mutex mutex_;
    std::shared_ptr<const MountMap> table_;
    std::chrono::steady_clock::time_point read_at_{};
};

// Whether the path lies on a network mount, by the process's shared cache.
bool is_on_network_mount(const std::filesystem::path& path);

// The same test on a given table.
bool is_on_network_mount(const MountMap& table, const std::filesystem::path& path);

}  // namespace quillon::fs
