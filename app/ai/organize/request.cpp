/*
 * Carries a request through a chain of coroutines: the window side collects the inputs and spawns
 * a detached task, which surveys the folder in the background, asks the model in a loop of
 * attempts and emits the outcome to the window as an OrganizeAnswered event. The token made at the
 * start is the shared thread through it: it is looked at after each wait, and the hub's running
 * task is changed only under with_own_task. The hub is fetched again through the window link
 * before it is used, so a window that has gone ends the request without an event. When no attempt
 * yields a plan, the starting grouping, "already organized" or the last error takes its place.
 */
#include "app/ai/organize/request.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/organize/plan.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai::organize {
namespace {

namespace providers = lumenforge::providers;
namespace outcome = organize_request_outcome;
using ::quillon::ai::OrganizeItem;
using ::quillon::ai::PlanGroup;

constexpr std::string_view kOrganizeLog = "quillon::organize";

// What the task takes with it; it owns all of it, and shares only the token.
struct OrganizeJob {
    SurveyRequest survey;
    hub::TaskToken token;
};

// Converts by number alone, which holds only because the static_asserts in survey.cpp tie the
// enumerators of both enums together.
hub::FolderTaskKind task_kind(OrganizeKind kind) {
    return static_cast<hub::FolderTaskKind>(static_cast<std::uint8_t>(kind));
}

// Takes the text by value so that it lives in the coroutine frame; the lambda that starts this has
// returned by the time the task is awaited.
uikit::Task<hub::OneShotResult> refusal(std::string text) {
    co_return std::unexpected(std::move(text));
}

// The window's hub, while the window is there.
std::optional<hub::HubHandle> read_window_ai_hub(const AiLink& link) {
    // Stays empty both when the window has gone, as the update then does not run, and when the
    // record holds no hub. Callers treat the two alike and stop.
    std::optional<hub::HubHandle> hub;
    link.update([&](AssistantRecord& record, AiLink::RecordCx&) { hub = record.hub; });
    return hub;
}

// The request of the surveyed `items`; the starting grouping is left in `starting`.
providers::TextRequest build_request(OrganizeKind kind, const std::vector<OrganizeItem>& items,
                                     const std::string& folder_name, std::vector<PlanGroup>& starting) {
    // A reorganize leaves `starting` empty, so ask_for_plan has no grouping to fall back on for it
    // and a request without a usable answer ends as failed.
    if (kind == OrganizeKind::Reorganize) {
        starting.clear();
        return ::quillon::ai::organize_prompt(items, ::quillon::ai::reorganize_system_prompt(), {}, true);
    }
    starting = ::quillon::ai::starting_point_groups(items, folder_name);
    const std::string_view system = kind == OrganizeKind::Tidy ? ::quillon::ai::organize_and_rename_system_prompt()
                                                               : ::quillon::ai::organize_system_prompt();
    return ::quillon::ai::organize_prompt(items, system, starting, false);
}

// The attempts, and what they end in when none gave a plan. None: the task was cancelled
// or its window went, and it ends without an outcome.
struct Delivery {
    OrganizeRequestOutcome outcome;
    bool heuristic = false;
};

// The reference parameters point into the frame of organize_task, which awaits this task and so
// outlives it. `request` is taken by value because it grows between attempts: each unusable answer
// adds its reason to the text.
uikit::Task<std::optional<Delivery>> ask_for_plan(const AiLink& link, OrganizeKind kind,
                                                  const std::vector<OrganizeItem>& items,
                                                  const std::vector<PlanGroup>& starting,
                                                  providers::TextRequest request, const hub::TaskToken& token,
                                                  uikit::AsyncCtx acx) {
    std::string last_error;
    bool nothing_to_do = false;
    for (std::uint32_t attempt = 0; attempt < kOrganizeAttempts; ++attempt) {
        // Also before each attempt: a task cancelled during the pause asks nothing more.
        if (token->is_stopped()) co_return std::nullopt;
        // Read anew for each attempt, since the window can close during an answer or a pause. Only
        // a weak handle is handed on.
        const std::optional<hub::HubHandle> hub = read_window_ai_hub(link);
        if (!hub) co_return std::nullopt;
        auto started = acx.update(hub->downgrade(), [&](hub::AiHub& h, hub::HubCx& cx) {
            return request_organize_answer(h, cx, attempt, request, token);
        });
        if (!started) co_return std::nullopt;
        // A named value: a task made inside the co_await expression does not survive it.
        uikit::Task<hub::OneShotResult> answer = std::move(*started);
        hub::OneShotResult result = co_await answer;
        // Comes before the result is looked at, so whatever error a cancelled request produces is
        // not logged or counted as a failed attempt.
        if (token->is_stopped()) co_return std::nullopt;

        if (!result) {
            last_error = std::move(result.error());
            QLOG_INFO(kOrganizeLog, "attempt {} got no answer: {}", attempt + 1, last_error);
            // The pause lies between attempts only: with three attempts it follows the first and
            // the second, not the third. The request is repeated unchanged here, whereas an
            // unusable answer below is followed at once by a changed request.
            if (attempt + 1 < kOrganizeAttempts) {
                auto pause = acx.timer(kOrganizeRetryPause);
                co_await pause;
            }
            continue;
        }
        ::quillon::ai::PlanOutcome checked = ::quillon::ai::parse_organize_plan(result->text, items);
        if (auto* unusable = std::get_if<::quillon::ai::plan_outcome::Unusable>(&checked)) {
            last_error = unusable->reason;
            QLOG_INFO(kOrganizeLog, "attempt {} gave no usable plan: {}", attempt + 1, last_error);
            ask_again_after(request, last_error, result->stopped_at_limit);
            continue;
        }
        // A valid "nothing to do" is an answer, not a failure, so it ends the loop without using
        // up the other attempts.
        if (std::holds_alternative<::quillon::ai::plan_outcome::NothingToDo>(checked)) {
            nothing_to_do = true;
            break;
        }
        std::vector<PlanGroup> groups = std::get<::quillon::ai::plan_outcome::Plan>(std::move(checked)).groups;
        // The model may list items that already sit where it wants them. Without them a plan can
        // turn out empty, which then counts as nothing to do.
        if (kind == OrganizeKind::Reorganize) groups = drop_items_in_place(std::move(groups));
        if (groups.empty()) {
            nothing_to_do = true;
            break;
        }
        co_return Delivery{outcome::Plan{std::move(groups)}, false};
    }
    // The order decides the outcome. A non-empty starting grouping is tested first, so an organize
    // delivers it, marked heuristic, after failed attempts and also after a "nothing to do". Tidy
    // is excluded and reorganize has no starting grouping, so these two end as already organized
    // or as failed with the last error.
    if (!starting.empty() && kind != OrganizeKind::Tidy) co_return Delivery{outcome::Plan{starting}, true};
    if (nothing_to_do) co_return Delivery{outcome::Already{}, false};
    co_return Delivery{outcome::Failed{std::move(last_error)}, false};
}

uikit::Task<void> organize_task(AiLink link, OrganizeJob job, uikit::AsyncCtx acx) {
    // These copies have to be taken before the spawn below, which moves job.survey away;
    // afterwards only they may be used.
    const std::filesystem::path folder = job.survey.folder;
    const OrganizeKind kind = job.survey.kind;
    const hub::TaskToken token = job.token;

    auto survey = acx.background().spawn(
        [request = std::move(job.survey)]() mutable { return organize_survey(std::move(request)); });
    const std::vector<OrganizeItem> items = co_await survey;
    if (token->is_stopped()) co_return;

    // The item count is known only now, so the task begins its asking stage here, and only if
    // `token` still belongs to the hub's running task. A newer request's task is left as it is.
    const std::optional<hub::HubHandle> hub = read_window_ai_hub(link);
    if (!hub) co_return;
    (void)acx.update(hub->downgrade(), [&](hub::AiHub& h, hub::HubCx& cx) {
        hub::with_own_task(
            h, token, [&] { hub::begin_task(h, cx, task_kind(kind), folder, items.size(), hub::TaskStage::Asking); });
    });

    std::optional<Delivery> delivery;
    // Must precede the all_of test, which is true for an empty list and would report an empty
    // folder as already organized. Neither of these two branches contacts the provider.
    if (items.empty()) {
        delivery = Delivery{outcome::Empty{}, false};
    } else if (kind != OrganizeKind::Tidy && std::ranges::all_of(items, &OrganizeItem::is_folder)) {
        delivery = Delivery{outcome::Already{}, false};
    } else {
        // `starting` and `folder_name` are locals of this block, and ask_for_plan refers to
        // `starting` until the co_await below is done.
        const std::string folder_name = lossy_utf8(last_path_name(folder.native()));
        std::vector<PlanGroup> starting;
        providers::TextRequest request = build_request(kind, items, folder_name, starting);
        auto asked = ask_for_plan(link, kind, items, starting, std::move(request), token, acx);
        delivery = co_await asked;
    }
    if (!delivery) co_return;

    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{
            ai_event::OrganizeAnswered{folder, std::move(delivery->outcome), delivery->heuristic, items, kind, token}});
    });
}

}  // namespace

void start_organize(AiHost& host, std::filesystem::path folder, OrganizeKind kind,
                    std::optional<std::vector<std::string>> names) {
    if (host.record().status.state != kAssistantOn) return;
    if (!host.record().hub) return;
    // The privacy inputs are read once, here. The survey works with this copy to its end, even if
    // the settings change meanwhile.
    const hub::HubHandle hub = *host.record().hub;
    const hub::PrivacyInputs inputs =
        host.app().update(hub, [](hub::AiHub& h, hub::HubCx&) { return hub::privacy_inputs(h); });

    host.tabs().status_message = settings::copy_text(host.catalog(), "ai", "organize_asking");
    // The hub learns of the token before the task is spawned, so the with_own_task calls made
    // later can recognise the task as theirs. `folder` is still needed for this and is moved into
    // the job only afterwards.
    hub::TaskToken token = providers::StopSignal::create();
    hub::on_organize_started(host.app(), hub, task_kind(kind), folder, token);
    host.redraw();
    if (host.tabs().take_redraw()) host.notify();

    OrganizeJob job;
    job.survey.folder = std::move(folder);
    job.survey.policy = inputs.policy;
    job.survey.text_budget = survey_text_budget(kind);
    // Only an organize works on a choice of items.
    if (names && kind == OrganizeKind::Organize)
        job.survey.only_names = std::set<std::string>(names->begin(), names->end());
    job.survey.provider_is_remote = inputs.provider_is_remote;
    job.survey.kind = kind;
    job.token = std::move(token);
    // The lambda moves its captures into organize_task's parameters, so the coroutine frame owns
    // them once the lambda is gone. Being detached, the task has no owner to end it; the token and
    // the window link do that.
    host.app()
        .spawn([link = host.link(), job = std::move(job)](uikit::AsyncCtx acx) mutable {
            return organize_task(std::move(link), std::move(job), acx);
        })
        .detach();
}

uikit::Task<hub::OneShotResult> request_organize_answer(hub::AiHub& hub, hub::HubCx& cx, std::uint32_t attempt,
                                                        const providers::TextRequest& request,
                                                        const hub::TaskToken& token) {
    hub::with_own_task(hub, token, [&] {
        if (hub.task) hub.task->stage = attempt == 0 ? hub::TaskStage::Planning : hub::TaskStage::Asking;
        cx.notify();
    });
    // Works on a copy, because the caller keeps the request for the next attempt.
    std::expected<hub::OneShotState, std::string> state =
        hub::prepare_one_shot_request(hub, providers::TextRequest(request));
    // A refusal comes back as an ordinary failed answer, so ask_for_plan pauses and tries again
    // after it as after a network error.
    if (!state) {
        return cx.spawn(
            [text = std::move(state.error())](uikit::AsyncCtx) mutable { return refusal(std::move(text)); });
    }
    return cx.spawn(
        [state = std::move(*state), token](uikit::WeakHandle<hub::AiHub> weak, uikit::AsyncCtx acx) mutable {
            return hub::one_shot_progress_task(std::move(state), std::move(weak), token, acx);
        });
}

// Only the first text part of the first user message is extended. The sentences add up: after two
// unusable answers the third attempt carries both reasons.
void ask_again_after(providers::TextRequest& request, std::string_view reason, bool cut_short) {
    for (providers::TextMessage& message : request.messages) {
        if (message.role != providers::MessageRole::User) continue;
        for (providers::MessagePart& part : message.parts) {
            if (auto* text = std::get_if<providers::TextPart>(&part)) {
                text->text += "\nYour earlier reply could not be used (";
                text->text += reason;
                text->text += "). Reply again with the one JSON object only, nothing else.";
                break;
            }
        }
        break;
    }
    // Applies only where a limit is set. A limit of 12,000 becomes 24,000 after one cut-short
    // answer and 32,000, not 48,000, after the next.
    if (cut_short && request.max_tokens) request.max_tokens = std::min(*request.max_tokens * 2, kOrganizeLimitCeiling);
}

// Compares the part before the last slash with the group's folder byte for byte: "a/b/c.txt" is
// dropped from group "a/b" but kept in group "a". A name without a slash lies directly in the
// organized folder and is kept.
std::vector<PlanGroup> drop_items_in_place(std::vector<PlanGroup> groups) {
    for (PlanGroup& group : groups) {
        std::erase_if(group.moves, [&](const ::quillon::ai::PlanMove& move) {
            const std::size_t slash = move.name.rfind('/');
            return slash != std::string::npos && std::string_view(move.name).substr(0, slash) == group.folder;
        });
    }
    // Also removes groups that arrived without moves, so a reorganize plan proposes no folders
    // without items.
    std::erase_if(groups, [](const PlanGroup& group) { return group.moves.empty(); });
    return groups;
}

}  // namespace quillon::app::ai::organize
