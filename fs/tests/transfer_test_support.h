#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fs/copy_file.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/transfer_records.h"
#include "fs/trash.h"

namespace quillon::fs::testing {

// Answers name conflicts by a rule of the test, records every question, and can set the
// job's stop flag while answering, as the Stop button of the conflict dialog does.
class ScriptedResolver final : public ConflictResolver {
public:
    using Rule = std::function<ConflictChoice(const ConflictFacts&)>;

    explicit ScriptedResolver(Rule rule) : rule_(std::move(rule)) {}
    // Answers from `answers` in order; asked once more than listed, it answers skip.
    explicit ScriptedResolver(std::vector<ConflictChoice> answers)
        : rule_([answers = std::move(answers), next = std::size_t{0}](const ConflictFacts&) mutable {
              return next < answers.size() ? answers[next++] : ConflictChoice::Skip;
          }) {}

    ConflictChoice resolve(const ConflictFacts& facts) override {
        asked.push_back(facts);
        if (stop_when_asked) {
            std::lock_guard lock(stop_when_asked->mutex);
            stop_when_asked->stopped = true;
            stop_when_asked->changed.notify_all();
        }
        return rule_(facts);
    }

    std::vector<ConflictFacts> asked;
    std::shared_ptr<JobControl> stop_when_asked;

private:
    Rule rule_;
};

// A trash that refuses every item.
class RefusingTrash final : public TrashFacility {
public:
    Moved move_all(const std::vector<std::filesystem::path>&) override {
        return {{}, TrashFailure{"the trash is not available", 0}};
    }
    std::expected<TrashRecord, TrashFailure> move_one(const std::filesystem::path&) override {
        return std::unexpected(TrashFailure{"the trash is not available", 0});
    }
};

// Sets a run flag the way the job list does: under the mutex, then wakes every waiter.
inline void set_run_flag(JobControl& control, std::atomic<bool> JobControl::*flag, bool value) {
    std::lock_guard lock(control.mutex);
    (control.*flag) = value;
    control.changed.notify_all();
}

// Runs `action` at every copy step while in scope; steps may come from several workers.
class StepHook {
public:
    explicit StepHook(std::function<void(CopyStep, const std::filesystem::path&)> action) {
        set_copy_step_hook([this, action = std::move(action)](CopyStep step, const std::filesystem::path& path) {
            std::lock_guard lock(mutex_);
            action(step, path);
        });
    }
    ~StepHook() { set_copy_step_hook(nullptr); }
    StepHook(const StepHook&) = delete;
    StepHook& operator=(const StepHook&) = delete;

private:
    std::mutex mutex_;
};

// A fresh folder in /dev/shm, for moves across drives; nothing when /dev/shm is missing
// or lies on the same drive as the temporary folder.
class OtherDriveDir {
public:
    static std::optional<std::filesystem::path> make(const TempDir& beside) {
        struct stat shm {};
        struct stat here {};
        if (::stat("/dev/shm", &shm) != 0 || ::stat(beside.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
            return std::nullopt;
        std::string pattern = "/dev/shm/quillon-fs-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
        return std::filesystem::path(pattern);
    }
};

// Owns a folder made by OtherDriveDir and removes it.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemovedAtEnd() {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
        }
        std::filesystem::remove_all(path_, ec);
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline TransferContext make_transfer_context(std::shared_ptr<ConflictResolver> resolver,
                                             std::shared_ptr<TrashFacility> trash, bool is_move) {
    TransferContext context;
    context.resolver = std::move(resolver);
    context.progress = std::make_shared<JobProgress>();
    context.control = std::make_shared<JobControl>();
    context.is_move = is_move;
    context.trash = std::move(trash);
    return context;
}

inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quillon::fs::testing
