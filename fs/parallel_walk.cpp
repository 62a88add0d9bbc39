#include "fs/parallel_walk.h"

#include <fcntl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "core/sys/thread.h"

namespace quillon::fs {

// A folder being read or with entries still waiting; its descriptor stays open while
// any of its subfolders waits to be opened relative to it.
struct WalkFolder {
    std::shared_ptr<const WalkFolder> parent;
    std::string name;  // for the start, its whole path
    UniqueFd fd;
    std::size_t depth = 0;

    std::string path() const {
        if (!parent) return name;
        std::string out = parent->path();
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(name);
        return out;
    }
};

std::string WalkEntry::path() const {
    if (folder == nullptr) return name;
    std::string out = folder->path();
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

namespace {

class Walk {
public:
    Walk(dev_t device, bool same_device) : device_(device), same_device_(same_device) {}

    // Reads one folder, handing every entry to `visitor`, and queues its subfolders.
    void read_folder(const std::shared_ptr<const WalkFolder>& folder, WalkVisitor& visitor) {
        DirReader reader(folder->fd.get());
        std::vector<Pending> found;
        while (!quit_.load(std::memory_order_relaxed)) {
            auto next = reader.next();
            if (!next) {
                report(visitor, next.error(), folder->path());
                break;
            }
            if (!*next) break;
            const DirEntry& dir_entry = **next;
            EntryType type = dir_entry.type;
            if (type == EntryType::Unknown) {
                auto st = stat_at(folder->fd.get(), dir_entry.name.data(), FollowLinks::No);
                if (!st) {
                    if (!report(visitor, st.error(), join(*folder, dir_entry.name))) break;
                    continue;
                }
                type = entry_type_of(st->st_mode);
            }
            const WalkEntry entry{folder->fd.get(), dir_entry.name.data(), type, folder->depth + 1, folder.get()};
            if (visitor.visit(entry) == WalkAction::Quit) {
                stop();
                break;
            }
            if (type == EntryType::Directory) found.push_back({folder, std::string(dir_entry.name), folder->depth + 1});
        }
        if (found.empty()) return;
        const std::lock_guard lock(mutex_);
        for (auto it = found.rbegin(); it != found.rend(); ++it) pending_.push_back(std::move(*it));
        if (found.size() > 1)
            wake_.notify_all();
        else
            wake_.notify_one();
    }

    // Takes queued folders until none is left and no other thread may add one.
    void run(WalkVisitor& visitor) {
        for (;;) {
            Pending item;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_.load() || !pending_.empty() || busy_ == 0; });
                if (quit_.load() || pending_.empty()) break;
                item = std::move(pending_.back());
                pending_.pop_back();
                ++busy_;
            }
            enter(item, visitor);
            {
                const std::lock_guard lock(mutex_);
                --busy_;
                if (busy_ == 0 && pending_.empty()) wake_.notify_all();
            }
        }
        visitor.finish();
    }

private:
    struct Pending {
        std::shared_ptr<const WalkFolder> parent;
        std::string name;
        std::size_t depth = 0;
    };

    static std::string join(const WalkFolder& folder, std::string_view name) {
        std::string out = folder.path();
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(name);
        return out;
    }

    void stop() {
        quit_.store(true);
        const std::lock_guard lock(mutex_);
        wake_.notify_all();
    }

    // Hands a failure to the visitor; false when the walk is to end.
    bool report(WalkVisitor& visitor, const SystemError& error, const std::string& path) {
        if (visitor.visit_failure(error, path) == WalkAction::Quit) {
            stop();
            return false;
        }
        return true;
    }

    void enter(Pending& item, WalkVisitor& visitor) {
        if (quit_.load(std::memory_order_relaxed)) return;
        auto fd = open_dir_at(item.parent->fd.get(), item.name.c_str(), FollowLinks::No);
        if (!fd) {
            report(visitor, fd.error(), join(*item.parent, item.name));
            return;
        }
        if (same_device_) {
            auto st = stat_fd(fd->get());
            if (!st) {
                report(visitor, st.error(), join(*item.parent, item.name));
                return;
            }
            if (st->st_dev != device_) return;
        }
        auto folder = std::make_shared<WalkFolder>();
        folder->parent = std::move(item.parent);
        folder->name = std::move(item.name);
        folder->fd = std::move(*fd);
        folder->depth = item.depth;
        read_folder(folder, visitor);
    }

    const dev_t device_;
    const bool same_device_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending> pending_;
    std::size_t busy_ = 0;
};

}  // namespace

void parallel_walk(const std::filesystem::path& start, const WalkOptions& options,
                   const std::function<std::unique_ptr<WalkVisitor>()>& make_visitor) {
    const std::size_t thread_count = std::max<std::size_t>(options.threads, 1);
    std::vector<std::unique_ptr<WalkVisitor>> visitors;
    visitors.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i) visitors.push_back(make_visitor());
    WalkVisitor& first = *visitors.front();
    const auto finish_alone = [&] {
        for (auto& visitor : visitors) visitor->finish();
    };

    auto start_stat = stat_at(AT_FDCWD, start.c_str(), FollowLinks::Yes);
    if (!start_stat) {
        first.visit_failure(start_stat.error(), start.native());
        return finish_alone();
    }
    const EntryType start_type = entry_type_of(start_stat->st_mode);
    const WalkEntry start_entry{AT_FDCWD, start.c_str(), start_type, 0, nullptr};
    if (first.visit(start_entry) == WalkAction::Quit || start_type != EntryType::Directory) return finish_alone();

    auto start_fd = open_dir_at(AT_FDCWD, start.c_str(), FollowLinks::Yes);
    if (!start_fd) {
        first.visit_failure(start_fd.error(), start.native());
        return finish_alone();
    }
    Walk walk(start_stat->st_dev, options.same_device);
    {
        auto root = std::make_shared<WalkFolder>();
        root->name = start.native();
        root->fd = std::move(*start_fd);
        walk.read_folder(root, first);
    }

    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < thread_count; ++i) {
        WalkVisitor* visitor = visitors[i].get();
        auto thread = try_spawn_named_thread(fmt::format("{}-{}", options.thread_name, i),
                                             [&walk, visitor] { walk.run(*visitor); });
        if (thread)
            threads.push_back(std::move(*thread));
        else
            visitor->finish();
    }
    walk.run(first);
    for (auto& thread : threads) thread.join();
}

std::optional<std::size_t> available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
    const int count = CPU_COUNT(&set);
    if (count <= 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

std::size_t walker_thread_count(std::optional<std::size_t> processors) {
    if (!processors || *processors == 0) return 1;
    return std::min<std::size_t>(*processors, 12);
}

}  // namespace quillon::fs
