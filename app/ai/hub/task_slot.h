#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

namespace lumenforge::providers {
class StopSignal;
}  // namespace lumenforge::providers

// The hub's slot of the running folder task (organize, tidy, reorganize, clean up,
// rename with AI), which the chat view draws as the task card, and the shims through
// which the tasks begin, advance, fail and end it. Runtime state only, never written.
namespace quillon::app::ai::hub {

struct AiHub;

enum class FolderTaskKind : std::uint8_t { Organize = 0, Tidy = 1, Reorganize = 2, Cleanup = 3, Rename = 4 };

enum class TaskStage : std::uint8_t {
    Reading = 0,
    Asking = 1,
    Planning = 2,
    Checking = 3,
    Pictures = 4,
    Scanning = 5,
    Ready = 6,
    Failed = 7,
};

// The running folder task.
struct TaskActivity {
    std::filesystem::path folder;
    std::optional<std::string> detail{};  // the error of a failed task
    uikit::TimePoint started{};           // kept while the same kind goes on in the same folder
    std::uint64_t planned = 0;            // items done so far
    std::uint64_t total = 0;              // 0 until the task has a count
    FolderTaskKind kind = FolderTaskKind::Organize;
    TaskStage stage = TaskStage::Reading;

    bool operator==(const TaskActivity&) const = default;
};

// The catalogue key of the card title of `kind` (section ai).
std::string_view task_title_key(FolderTaskKind kind);
// The catalogue key of the stage text of `stage` (section ai).
std::string_view task_stage_key(TaskStage stage);

// Records the task; the start instant stays when the same kind goes on in the same folder.
void begin_task(AiHub& hub, uikit::Ctx<AiHub>& cx, FolderTaskKind kind, const std::filesystem::path& folder,
                std::uint64_t total, TaskStage stage);

// Empties the slot and raises the task's token.
void cancel_task(AiHub& hub, uikit::Ctx<AiHub>& cx);

// Marks the task failed with `error` and posts "{what}: {error}" as a failed activity line.
void fail_task(AiHub& hub, uikit::Ctx<AiHub>& cx, std::string_view error);

// Keeps `token` as the running task's; a different token held until now is raised
// first, so that the task it belonged to stops instead of running on unseen.
void hold_task_token(AiHub& hub, std::shared_ptr<lumenforge::providers::StopSignal> token);

using TaskToken = std::shared_ptr<lumenforge::providers::StopSignal>;

// Whether `token` is the running task's own: the token the hub holds, the same record.
bool is_own_task(const AiHub& hub, const TaskToken& token);

// Runs `update` only while `token` is the running task's own, and says whether it ran.
// Every change a folder task makes to the slot (its stage, total, end or failure) goes
// through here: a task that was superseded or ended may still hand its outcome over
// between its check points, and must then leave the task that holds the slot now alone.
template <typename F>
bool with_own_task(AiHub& hub, const TaskToken& token, F&& update) {
    if (!is_own_task(hub, token)) return false;
    std::forward<F>(update)();
    return true;
}

// ---- Listener shims of the tasks.

void on_organize_started(uikit::App& app, const uikit::Handle<AiHub>& hub, FolderTaskKind kind,
                         std::filesystem::path folder, TaskToken token);
// The organize request with `token` asks about `items` entries; only its own task changes.
void on_organize_asking(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token, FolderTaskKind kind,
                        std::filesystem::path folder, std::uint64_t items);
// The organize request with `token` ended with the notice `text`; the task ends only
// when it is still that request's own.
void on_organize_ended(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token, std::string text);
// The organize request with `token` failed; only its own task is marked failed.
void on_organize_failed(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token, std::string error);
void on_cleanup_started(uikit::App& app, const uikit::Handle<AiHub>& hub, std::filesystem::path folder,
                        TaskToken token);
// The clean-up with `token` shows its sheet of `count` finds; only its own task changes.
void on_cleanup_reviewed(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token,
                         std::filesystem::path folder, std::uint64_t count);
// The clean-up with `token` found nothing: with an error its own task failed; otherwise
// its own task ends and the chat gets the notice `text`.
void on_cleanup_ended(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token,
                      std::optional<std::string> error, std::string text);
void on_rename_started(uikit::App& app, const uikit::Handle<AiHub>& hub, std::filesystem::path folder,
                       std::uint64_t items);
void on_rename_token(uikit::App& app, const uikit::Handle<AiHub>& hub, TaskToken token);
// The rename with `token` failed: its own task is marked failed, then ended.
void on_rename_failed(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token, std::string error);
void on_cancel_task(uikit::App& app, const uikit::Handle<AiHub>& hub);
// Ends the task with `token` while it is still the running one; any other is left alone.
void on_end_own_task(uikit::App& app, const uikit::Handle<AiHub>& hub, const TaskToken& token);

}  // namespace quillon::app::ai::hub
