#include "fs/folder_size.h"

#include <mutex>
#include <set>
#include <utility>

#include "fs/parallel_walk.h"

namespace quillon::fs {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(8);
constexpr std::uint32_t kCheckEvery = 256;

// What all walker threads of one count share.
struct CountState {
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stop = nullptr;
    const MonotonicClock* clock = nullptr;
    std::atomic<std::uint64_t> total{0};
    std::mutex linked_mutex;
    std::set<std::pair<std::uint64_t, std::uint64_t>> linked_files;  // (device, inode)
    std::atomic<bool> quit{false};
    std::atomic<bool> error{false};
};

class SizeVisitor final : public WalkVisitor {
public:
    explicit SizeVisitor(CountState& state) : state_(state) {}

    WalkAction visit(const WalkEntry& entry) override {
        if (const auto action = check(); action == WalkAction::Quit) return action;
        // The start itself is never counted, so a file passed as the folder gives 0.
        if (entry.type != EntryType::Regular || entry.is_start()) return WalkAction::Continue;
        auto st = stat_at(entry.parent_fd, entry.name, FollowLinks::No);
        if (!st || !S_ISREG(st->st_mode)) return WalkAction::Continue;
        const auto size = static_cast<std::uint64_t>(st->st_size);
        if (st->st_nlink < 2) {
            local_ += size;
        } else {
            const std::lock_guard lock(state_.linked_mutex);
            if (state_.linked_files.emplace(st->st_dev, st->st_ino).second) local_ += size;
        }
        return WalkAction::Continue;
    }

    WalkAction visit_failure(const SystemError& error, const std::string&) override {
        if (const auto action = check(); action == WalkAction::Quit) return action;
        // An entry that vanished while the walk ran is no failure.
        if (error.kind != ErrorKind::NotFound) state_.error.store(true);
        return WalkAction::Continue;
    }

    void finish() override { state_.total.fetch_add(local_); }

private:
    WalkAction check() {
        if (state_.quit.load(std::memory_order_relaxed)) return WalkAction::Quit;
        if (++entries_ == kCheckEvery) {
            entries_ = 0;
            if (state_.stop->load() || (*state_.clock)() >= state_.deadline) {
                state_.quit.store(true);
                return WalkAction::Quit;
            }
        }
        return WalkAction::Continue;
    }

    CountState& state_;
    std::uint64_t local_ = 0;
    std::uint32_t entries_ = 0;
};

}  // namespace

FolderSizeEnvironment system_folder_size_environment() {
    return {[](const std::filesystem::path& path) { return is_on_network_mount(path); },
            [] { return std::chrono::steady_clock::now(); }, [] { return available_processors(); }};
}

FolderSize count_folder_size(const std::filesystem::path& folder, const std::atomic<bool>& stop) {
    static const FolderSizeEnvironment environment = system_folder_size_environment();
    return count_folder_size(folder, stop, environment);
}

FolderSize count_folder_size(const std::filesystem::path& folder, const std::atomic<bool>& stop,
                             const FolderSizeEnvironment& environment) {
    if (environment.is_on_network_mount(folder)) return {0, FolderSizeStatus::Skipped};
    CountState state;
    state.deadline = environment.clock() + kTimeLimit;
    state.stop = &stop;
    state.clock = &environment.clock;

    WalkOptions options;
    options.threads = walker_thread_count(environment.processors());
    options.same_device = true;
    options.thread_name = "folder-size";
    parallel_walk(folder, options, [&] { return std::make_unique<SizeVisitor>(state); });

    const bool partial = state.quit.load() || state.error.load();
    return {state.total.load(), partial ? FolderSizeStatus::Partial : FolderSizeStatus::Complete};
}

}  // namespace quillon::fs
