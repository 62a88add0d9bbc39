#include "fs/transfer_records.h"

#include <fcntl.h>

#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "fs/path_key.h"

namespace quillon::fs {
namespace {

std::expected<void, SystemError> measure_folder(int folder_fd, ItemMeasure& sum) {
    DirReader reader(folder_fd);
    for (;;) {
        auto next = reader.next();
        if (!next) return std::unexpected(next.error());
        if (!*next) return {};
        const char* name = (*next)->name.data();
        auto st = stat_at(folder_fd, name, FollowLinks::No);
        if (!st) return std::unexpected(st.error());
        ++sum.entries;
        if (S_ISDIR(st->st_mode)) {
            auto child = open_dir_at(folder_fd, name, FollowLinks::No);
            if (!child) return std::unexpected(child.error());
            if (auto measured = measure_folder(child->get(), sum); !measured) return measured;
        } else if (!S_ISLNK(st->st_mode)) {
            sum.bytes += static_cast<std::uint64_t>(st->st_size);
        }
    }
}

}  // namespace

void JobProgress::set_current_item(const std::filesystem::path& path) {
    std::string name = lossy_utf8(final_component(path.native()));
    const std::lock_guard lock(mutex_);
    current_item_ = std::move(name);
}

std::string JobProgress::current_item() const {
    const std::lock_guard lock(mutex_);
    return current_item_;
}

bool wait_while_paused(JobControl& control) {
    if (control.paused.load() && !control.stopped.load()) {
        std::unique_lock lock(control.mutex);
        control.changed.wait(lock, [&] { return !control.paused.load() || control.stopped.load(); });
    }
    return !control.stopped.load();
}

std::expected<ItemMeasure, SystemError> measure_item(const std::filesystem::path& path) {
    auto st = stat_at(AT_FDCWD, path.c_str(), FollowLinks::No);
    if (!st) return std::unexpected(st.error());
    if (S_ISLNK(st->st_mode)) return ItemMeasure{1, 0};
    if (!S_ISDIR(st->st_mode)) return ItemMeasure{1, static_cast<std::uint64_t>(st->st_size)};
    auto folder = open_dir_at(AT_FDCWD, path.c_str(), FollowLinks::No);
    if (!folder) return std::unexpected(folder.error());
    ItemMeasure sum{1, 0};
    if (auto measured = measure_folder(folder->get(), sum); !measured) return std::unexpected(measured.error());
    return sum;
}

}  // namespace quillon::fs
