#include "fs/network_mount.h"

#include <string>

#include "fs/path_key.h"

namespace quillon::fs {

bool is_network_mount_type(std::string_view type_name) {
    return is_network_fs_type(type_name) || type_name.starts_with("fuse.gvfs");
}

MountTableCache::MountTableCache()
    : MountTableCache([] { return read_mounts(); }, [] { return std::chrono::steady_clock::now(); }) {}

MountTableCache::MountTableCache(MountTableSource source, MonotonicClock clock)
    : source_(std::move(source)), clock_(std::move(clock)) {}

std::shared_ptr<const MountMap> MountTableCache::table() {
    const std::lock_guard lock(mutex_);
    const auto now = clock_();
    // A clock that reads earlier than the stored time keeps the table rather than
    // rereading on every call.
    if (table_ && (now < read_at_ || now - read_at_ < std::chrono::seconds(2))) return table_;
    table_ = std::make_shared<const MountMap>(source_());
    read_at_ = now;
    return table_;
}

bool MountTableCache::is_on_network_mount(const std::filesystem::path& path) {
    const std::shared_ptr<const MountMap> current = table();
    return fs::is_on_network_mount(*current, path);
}

MountTableCache& MountTableCache::shared() {
    static MountTableCache cache;
    return cache;
}

bool is_on_network_mount(const std::filesystem::path& path) {
    return MountTableCache::shared().is_on_network_mount(path);
}

bool is_on_network_mount(const MountMap& table, const std::filesystem::path& path) {
    std::string key = path_key(path.native());
    do {
        const auto hit = table.find(key);
        if (hit != table.end()) return is_network_mount_type(hit->second.fs_type);
    } while (parent_key(key));
    return false;
}

}  // namespace quillon::fs
