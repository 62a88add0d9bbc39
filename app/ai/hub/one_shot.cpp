#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/ai_text.h"

#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "ai/config.h"
#include "core/sys/panic.h"
#include "core/unicode.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/lf-providers/provider_address.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stream_item.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::hub {
namespace {

namespace providers = lumenforge::providers;

constexpr std::string_view kEllipsis = "\u2026";

// The request task's reading: `on_text` sees the whole text after every piece.
uikit::Task<OneShotResult> stream_one_shot(OneShotState state, std::function<void(std::string_view)> on_text,
                                           uikit::AsyncCtx acx) {
    if (state.needs_key) {
        std::optional<std::string> key = co_await read_request_key(acx.background(), state.key_account);
        if (!key) co_return std::unexpected(std::move(state.no_key_text));
        state.spec.api_key = std::move(*key);
    }
    providers::TextStream stream =
        state.runtime->stream_text(std::move(state.spec), std::move(state.request), state.use);
    uikit::Receiver<providers::StreamItem> events(std::move(stream.events));
    OneShotAnswer answer;
    while (std::optional<providers::StreamItem> item = co_await events.recv()) {
        if (const auto* error = std::get_if<providers::ProviderError>(&*item)) {
            co_return std::unexpected(error->text());
        }
        const providers::StreamEvent::Value& event = std::get<providers::StreamEvent>(*item).value;
        if (const auto* piece = std::get_if<providers::StreamEvent::TextDelta>(&event)) {
            answer.text += piece->text;
            if (on_text) on_text(answer.text);
        } else if (const auto* end = std::get_if<providers::StreamEvent::Finished>(&event)) {
            answer.stopped_at_limit = end->reason == providers::StopReason::Length;
            co_return answer;
        }
    }
    // The channel closed without its end: the runtime dropped the call (shut down, or its
    // thread could not start), so what arrived is not the whole answer.
    co_return std::unexpected(providers::ProviderError(providers::ProviderError::Stopped{}).text());
}

uikit::Task<RequestResult> refused(std::string text) {
    co_return std::unexpected(std::move(text));
}

uikit::Task<std::optional<std::string>> read_key(uikit::BackgroundExecutor& background, std::string account) {
    return background.spawn([account = std::move(account)]() -> std::optional<std::string> {
        providers::KeyRead read = providers::provider_key_entry(account);
        if (!read || !*read || unicode::trim_white_space(**read).empty()) return std::nullopt;
        return std::move(**read);
    });
}

// A step that starts its request once through `start`.
HubRequestStep once(providers::TextRequest request, std::optional<RequestTask>& answer,
                    std::function<RequestTask(AiHub&, HubCx&, providers::TextRequest)> start) {
    return [slot = std::optional<providers::TextRequest>(std::move(request)), answer = &answer,
            start = std::move(start)](AiHub& hub, HubCx& cx) mutable {
        if (!slot) panic("a one-shot request was started twice");
        providers::TextRequest taken = std::move(*slot);
        slot.reset();
        *answer = start(hub, cx, std::move(taken));
    };
}

// Ends the running line of a labelled request whose task is dropped before its end. It
// lives as long as the request's task, and posts the removal, so that it never updates the
// hub from inside whatever update dropped the task; a line the request ended itself is no
// longer running and stays as it is.
class RunningLineEnd {
public:
    RunningLineEnd(uikit::App& app, uikit::WeakHandle<AiHub> hub, std::uint64_t id)
        : app_(&app), hub_(std::move(hub)), id_(id) {}
    RunningLineEnd(const RunningLineEnd&) = delete;
    RunningLineEnd& operator=(const RunningLineEnd&) = delete;
    ~RunningLineEnd() {
        app_->post([app = app_, hub = std::move(hub_), id = id_] {
            (void)uikit::AsyncCtx(*app).update(hub, [id](AiHub& h, HubCx& cx) {
                const std::size_t dropped = std::erase_if(h.activities.entries, [id](const ActivityEntry& entry) {
                    return entry.id == id && entry.state == ActivityState::Running;
                });
                if (dropped != 0) cx.notify();
            });
        });
    }

private:
    uikit::App* app_;
    uikit::WeakHandle<AiHub> hub_;
    std::uint64_t id_;
};

}  // namespace

std::expected<OneShotState, std::string> prepare_one_shot_request(AiHub& hub, providers::TextRequest request) {
    if (!hub.ai_enabled) return std::unexpected(ai_text(hub.copy, "no_provider"));
    if (!hub.provider_runtime) hub.provider_runtime = providers::new_provider_runtime();
    const std::optional<::quillon::ai::ProviderConfig> provider = resolve_chat_provider(hub);
    if (!provider) return std::unexpected(ai_text(hub.copy, "no_provider"));
    providers::ProviderSpec spec = ::quillon::ai::resolve_provider_spec(*provider, std::nullopt);
    if (ensure_ai_settings(hub).privacy_mode &&
        (!providers::is_local_kind(spec.kind) || !providers::is_local_base_url(spec.base_url)))
        return std::unexpected(privacy_refusal(hub, *provider));
    const bool needs_key = !providers::is_local_kind(spec.kind);
    return OneShotState{
        .spec = std::move(spec),
        .key_account = provider->id,
        .no_key_text = ai_text(hub.copy, "no_key"),
        .request = std::move(request),
        .runtime = hub.provider_runtime,
        .needs_key = needs_key,
    };
}

RequestTask start_ai_request(AiHub& hub, HubCx& cx, providers::TextRequest request, providers::StreamUse use) {
    std::expected<OneShotState, std::string> state = prepare_one_shot_request(hub, std::move(request));
    if (!state) {
        return cx.spawn(
            [text = std::move(state.error())](uikit::AsyncCtx) mutable { return refused(std::move(text)); });
    }
    state->use = use;
    return cx.spawn([state = std::move(*state)](uikit::AsyncCtx acx) mutable {
        return await_one_shot_request(one_shot_request_task(std::move(state), acx));
    });
}

RequestTask begin_labelled_request(AiHub& hub, HubCx& cx, ActivityKind kind, std::string label,
                                   providers::TextRequest request) {
    const std::uint64_t id = start_activity(hub, cx, kind, label);
    RequestTask inner = start_ai_request(
        hub, cx, std::move(request),
        kind == ActivityKind::ChatTitle ? providers::StreamUse::Background : providers::StreamUse::Asked);
    auto line_end = std::make_shared<RunningLineEnd>(cx.app(), cx.weak_handle(), id);
    return cx.spawn([id, kind, label = std::move(label), inner = std::move(inner), line_end = std::move(line_end)](
                        uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
        return labelled_request_task(std::move(weak), id, kind, std::move(label), std::move(inner), acx);
    });
}

uikit::Task<OneShotResult> one_shot_request_task(OneShotState state, uikit::AsyncCtx acx) {
    return stream_one_shot(std::move(state), nullptr, acx);
}

RequestTask await_one_shot_request(uikit::Task<OneShotResult> inner) {
    OneShotResult result = co_await std::move(inner);
    if (!result) co_return std::unexpected(std::move(result.error()));
    co_return std::move(result->text);
}

uikit::Task<OneShotResult> one_shot_progress_task(OneShotState state, uikit::WeakHandle<AiHub> hub,
                                                  std::shared_ptr<StopControl> token, uikit::AsyncCtx acx) {
    auto report = [hub = std::move(hub), token = std::move(token), acx](std::string_view text) {
        const std::uint64_t count = count_plan_entries(text);
        (void)acx.update(hub, [&](AiHub& h, HubCx&) {
            // A task started since holds another token: this answer is no longer its plan.
            if (token && h.task_cancel == token) report_task_progress(h, count);
        });
    };
    return stream_one_shot(std::move(state), std::move(report), acx);
}

RequestTask labelled_request_task(uikit::WeakHandle<AiHub> hub, std::uint64_t id, ActivityKind kind, std::string label,
                                  RequestTask inner, uikit::AsyncCtx acx) {
    RequestResult result = co_await std::move(inner);
    (void)acx.update(hub, [&](AiHub& h, HubCx& cx) { end_labelled_request(h, cx, id, kind, label, result); });
    co_return result;
}

void end_labelled_request(AiHub& hub, HubCx& cx, std::uint64_t id, ActivityKind kind, std::string_view label,
                          const RequestResult& result) {
    if (!result && kind != ActivityKind::ChatTitle) {
        std::string_view what = label;
        while (what.ends_with(kEllipsis)) what.remove_suffix(kEllipsis.size());
        std::string text = settings::fill_placeholder(ai_text(hub.copy, "activity_failed"), "{what}", what);
        finish_activity(hub, cx, id, settings::fill_placeholder(text, "{error}", result.error()));
        return;
    }
    remove_activity(hub, cx, id);
}

std::uint64_t count_plan_entries(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i + 1] == ']' && ((text[i] >= '0' && text[i] <= '9') || text[i] == '"')) ++count;
    return count;
}

uikit::Task<std::optional<std::string>> read_request_key(uikit::BackgroundExecutor& background, std::string account) {
    return read_key(background, std::move(account));
}

uikit::Task<std::optional<std::string>> read_model_list_key(uikit::BackgroundExecutor& background,
                                                            std::string account) {
    return read_key(background, std::move(account));
}

HubRequestStep on_start_ai_request(providers::TextRequest request, std::optional<RequestTask>& answer) {
    return once(std::move(request), answer, [](AiHub& hub, HubCx& cx, providers::TextRequest taken) {
        return start_ai_request(hub, cx, std::move(taken));
    });
}

HubRequestStep on_intent_request(providers::TextRequest request, std::optional<RequestTask>& answer) {
    return once(std::move(request), answer, [](AiHub& hub, HubCx& cx, providers::TextRequest taken) {
        return begin_labelled_request(hub, cx, ActivityKind::Intent, ai_text(hub.copy, "activity_intent"),
                                      std::move(taken));
    });
}

HubRequestStep on_apps_request(providers::TextRequest request, std::optional<RequestTask>& answer) {
    return once(std::move(request), answer, [](AiHub& hub, HubCx& cx, providers::TextRequest taken) {
        return begin_labelled_request(hub, cx, ActivityKind::Apps, ai_text(hub.copy, "activity_apps"),
                                      std::move(taken));
    });
}

}  // namespace quillon::app::ai::hub
