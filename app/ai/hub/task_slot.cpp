/*
 * Keeps the hub's single task entry and the stop token that goes with it in step while tasks
 * report from outside. The shims enter the hub through in_hub; a start fills the entry with
 * begin_task and the token is stored by hold_task_token, for a rename in a call of its own. Later
 * reports bring their token along and touch the entry through with_own_task, so a superseded task
 * changes nothing there. cancel_task clears entry and token together, while fail_task leaves both
 * in place.
 */
#include "app/ai/hub/task_slot.h"

#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/hub.h"
#include "core/path.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai::hub {
namespace {

// The callbacks passed in below capture the shims' parameters by reference, so they rely on
// running before update returns.
template <typename F>
void in_hub(uikit::App& app, const HubHandle& hub, F&& fn) {
    app.update(hub, [&](AiHub& h, HubCx& cx) { fn(h, cx); });
}

}  // namespace

std::string_view task_title_key(FolderTaskKind kind) {
    switch (kind) {
        case FolderTaskKind::Organize:
            return "task_organize";
        case FolderTaskKind::Tidy:
            return "task_tidy";
        case FolderTaskKind::Reorganize:
            return "task_reorganize";
        case FolderTaskKind::Cleanup:
            return "task_cleanup";
        case FolderTaskKind::Rename:
            return "task_rename";
    }
    // Reached only by a value outside the enumerators; the switch has no default label, so
    // compilers that check enum switches can report a missing case.
    return "task_organize";
}

std::string_view task_stage_key(TaskStage stage) {
    switch (stage) {
        case TaskStage::Reading:
            return "task_reading";
        case TaskStage::Asking:
            return "task_asking";
        case TaskStage::Planning:
            return "task_planning";
        case TaskStage::Checking:
            return "task_checking";
        case TaskStage::Pictures:
            return "task_pictures";
        case TaskStage::Scanning:
            return "task_scanning";
        case TaskStage::Ready:
            return "task_ready";
        case TaskStage::Failed:
            return "task_failed";
    }
    return "task_failed";
}

void begin_task(AiHub& hub, HubCx& cx, FolderTaskKind kind, const std::filesystem::path& folder, std::uint64_t total,
                TaskStage stage) {
    // Worked out before the assignment below replaces the old entry. Organize going from Reading
    // to Asking in one folder keeps its clock; Tidy after Organize in that folder starts a new
    // one.
    const bool goes_on = hub.task && hub.task->kind == kind && same_path(hub.task->folder, folder);
    const uikit::TimePoint started = goes_on ? hub.task->started : cx.app().now();
    // The whole entry is replaced, so the error text and planned count of the previous stage do
    // not carry over.
    hub.task = TaskActivity{
        .folder = folder,
        .detail = std::nullopt,
        .started = started,
        .planned = 0,
        .total = total,
        .kind = kind,
        .stage = stage,
    };
    cx.notify();
}

void cancel_task(AiHub& hub, HubCx& cx) {
    hub.task.reset();
    // The token leaves the hub before it is raised, so is_own_task already answers false for it by
    // then. A null token, as before a rename has handed one over, is skipped.
    if (std::shared_ptr<StopControl> token = std::exchange(hub.task_cancel, nullptr)) token->raise();
    cx.notify();
}

void fail_task(AiHub& hub, HubCx& cx, std::string_view error) {
    // With an empty slot there is no kind to name, so no line is posted and the hub is merely
    // redrawn. The token stays held, which lets the same task still end its failed entry later.
    if (hub.task) {
        const std::string what = settings::copy_text(hub.copy, "ai", task_title_key(hub.task->kind));
        hub.task->stage = TaskStage::Failed;
        hub.task->detail = std::string(error);
        std::string line = ai_text(hub.copy, "activity_failed");
        // {what} is filled before {error}, so an error text that happens to contain "{what}" is
        // not filled in turn.
        line = settings::fill_placeholder(line, "{what}", what);
        line = settings::fill_placeholder(line, "{error}", error);
        add_activity(hub, cx, ActivityKind::Task, ActivityState::Failed, std::move(line));
    }
    cx.notify();
}

bool is_own_task(const AiHub& hub, const TaskToken& token) {
    // Compares the pointers, not the state of the tokens. A null token owns nothing, even while
    // the hub holds none, where plain equality would say yes.
    return token && hub.task_cancel == token;
}

void hold_task_token(AiHub& hub, TaskToken token) {
    std::shared_ptr<StopControl> old = std::exchange(hub.task_cancel, std::move(token));
    // Handing over the token already held must not stop its own task, hence the comparison. A null
    // token stops the old task and leaves none held.
    if (old && old != hub.task_cancel) old->raise();
}

void on_organize_started(uikit::App& app, const HubHandle& hub, FolderTaskKind kind, std::filesystem::path folder,
                         TaskToken token) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        // A start takes the slot without an ownership check; the token stored next makes the later
        // reports of this request count.
        begin_task(h, cx, kind, folder, 0, TaskStage::Reading);
        hold_task_token(h, std::move(token));
    });
}

void on_organize_asking(uikit::App& app, const HubHandle& hub, const TaskToken& token, FolderTaskKind kind,
                        std::filesystem::path folder, std::uint64_t items) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        with_own_task(h, token, [&] { begin_task(h, cx, kind, folder, items, TaskStage::Asking); });
    });
}

void on_organize_ended(uikit::App& app, const HubHandle& hub, const TaskToken& token, std::string text) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        with_own_task(h, token, [&] { cancel_task(h, cx); });
        // The notice is posted even when the request no longer owns the slot, and the notify below
        // covers that case, in which cancel_task did not run.
        push_notice(h, std::move(text));
        cx.notify();
    });
}

void on_organize_failed(uikit::App& app, const HubHandle& hub, const TaskToken& token, std::string error) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { with_own_task(h, token, [&] { fail_task(h, cx, error); }); });
}

void on_cleanup_started(uikit::App& app, const HubHandle& hub, std::filesystem::path folder, TaskToken token) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        begin_task(h, cx, FolderTaskKind::Cleanup, folder, 0, TaskStage::Scanning);
        hold_task_token(h, std::move(token));
    });
}

void on_cleanup_reviewed(uikit::App& app, const HubHandle& hub, const TaskToken& token, std::filesystem::path folder,
                         std::uint64_t count) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        with_own_task(h, token, [&] { begin_task(h, cx, FolderTaskKind::Cleanup, folder, count, TaskStage::Ready); });
    });
}

void on_cleanup_ended(uikit::App& app, const HubHandle& hub, const TaskToken& token, std::optional<std::string> error,
                      std::string text) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        if (error) {
            with_own_task(h, token, [&] { fail_task(h, cx, *error); });
            // Leaves before the notice: a failure is told by the activity line of fail_task, and
            // `text` goes unused.
            return;
        }
        with_own_task(h, token, [&] { cancel_task(h, cx); });
        push_notice(h, std::move(text));
        cx.notify();
    });
}

void on_rename_started(uikit::App& app, const HubHandle& hub, std::filesystem::path folder, std::uint64_t items) {
    in_hub(app, hub,
           [&](AiHub& h, HubCx& cx) { begin_task(h, cx, FolderTaskKind::Rename, folder, items, TaskStage::Reading); });
}

void on_rename_token(uikit::App& app, const HubHandle& hub, TaskToken token) {
    in_hub(app, hub, [&](AiHub& h, HubCx&) { hold_task_token(h, std::move(token)); });
}

void on_rename_failed(uikit::App& app, const HubHandle& hub, const TaskToken& token, std::string error) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) {
        with_own_task(h, token, [&] {
            // fail_task reads the kind from the entry for its line, so it must run before
            // cancel_task empties the slot. Afterwards the activity line is what remains of the
            // failure.
            fail_task(h, cx, error);
            cancel_task(h, cx);
        });
    });
}

void on_cancel_task(uikit::App& app, const HubHandle& hub) {
    // Takes no token: whichever task holds the slot is stopped.
    in_hub(app, hub, [](AiHub& h, HubCx& cx) { cancel_task(h, cx); });
}

void on_end_own_task(uikit::App& app, const HubHandle& hub, const TaskToken& token) {
    in_hub(app, hub, [&](AiHub& h, HubCx& cx) { with_own_task(h, token, [&] { cancel_task(h, cx); }); });
}

}  // namespace quillon::app::ai::hub
