#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ai/hub/activity.h"
#include "app/ai/hub/hub.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/stream_use.h"
#include "lumenforge-core/lf-providers/text_request.h"
#include "uikit/app.h"
#include "uikit/base/unique_function.h"

// One-shot requests: a single prompt to the open chat's provider outside any chat answer,
// for the features that ask the model something of their own (titles, typed requests,
// picture texts, the apps catalogue, the folder tasks). Nothing here writes into a chat
// or shows anything but the activity line of a labelled request; the caller decides what
// the answer means.
namespace quillon::app::ai::hub {

// The whole answer text, or the one text that says why there is none.
using RequestResult = std::expected<std::string, std::string>;
using RequestTask = uikit::Task<RequestResult>;

// An answer with whether it ended at the answer's length limit.
struct OneShotAnswer {
    std::string text;
    bool stopped_at_limit = false;
};
using OneShotResult = std::expected<OneShotAnswer, std::string>;

// What a request the hub let go takes with it into its task.
struct OneShotState {
    lumenforge::providers::ProviderSpec spec;  // without a key: the task reads it
    std::string key_account;                   // the provider's id, as stored
    std::string no_key_text;
    lumenforge::providers::TextRequest request;
    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime;  // the hub's
    bool needs_key = false;
    lumenforge::providers::StreamUse use = lumenforge::providers::StreamUse::Asked;
};

// The checks before a request may leave: the assistant is on, the open chat has a
// provider, privacy mode allows it. Makes the hub's runtime when it has none (not while
// the assistant is off). Answers the state, or the refusal text.
std::expected<OneShotState, std::string> prepare_one_shot_request(AiHub& hub,
                                                                  lumenforge::providers::TextRequest request);

// Starts `request` with the open chat's provider, streamed as `use` says. A refused
// request is a task that finishes at once with the refusal text.
RequestTask start_ai_request(AiHub& hub, HubCx& cx, lumenforge::providers::TextRequest request,
                             lumenforge::providers::StreamUse use = lumenforge::providers::StreamUse::Asked);

// The same under an activity line of `kind` reading `label` while it runs: gone on
// success, "{what}: {error}" for 9 s on failure (a title request's line just goes), and
// gone too when the task is dropped before its end. A title request, which the user
// neither waits for nor can stop, streams in the background slot, so that a provider
// that never answers it holds no question back.
RequestTask begin_labelled_request(AiHub& hub, HubCx& cx, ActivityKind kind, std::string label,
                                   lumenforge::providers::TextRequest request);

// Reads the key when one is needed, then streams the answer.
uikit::Task<OneShotResult> one_shot_request_task(OneShotState state, uikit::AsyncCtx acx);

// The answer of `inner` without its length-limit flag.
RequestTask await_one_shot_request(uikit::Task<OneShotResult> inner);

// `one_shot_request_task` that, after every piece of text, sets the folder task's
// progress to the plan entries written so far, as long as `token` is still the running
// task's token.
uikit::Task<OneShotResult> one_shot_progress_task(OneShotState state, uikit::WeakHandle<AiHub> hub,
                                                  std::shared_ptr<StopControl> token, uikit::AsyncCtx acx);

// Awaits `inner`, closes the line `id` and answers the result unchanged.
RequestTask labelled_request_task(uikit::WeakHandle<AiHub> hub, std::uint64_t id, ActivityKind kind, std::string label,
                                  RequestTask inner, uikit::AsyncCtx acx);

// Closes the line of a labelled request that ended with `result`.
void end_labelled_request(AiHub& hub, HubCx& cx, std::uint64_t id, ActivityKind kind, std::string_view label,
                          const RequestResult& result);

// The plan entries in an answer so far: each "]" right after an ASCII digit or a '"'.
std::uint64_t count_plan_entries(std::string_view text);

// A provider's key from the key store, read on the background executor; a failed read
// counts as no key.
uikit::Task<std::optional<std::string>> read_request_key(uikit::BackgroundExecutor& background, std::string account);
uikit::Task<std::optional<std::string>> read_model_list_key(uikit::BackgroundExecutor& background, std::string account);

// ---- Starts for tasks that do not hold the hub: each step runs once in an update of
// the hub, starts its request and leaves the answer's task in `answer`; a second run is a
// programming error.

using HubRequestStep = uikit::UniqueFunction<void(AiHub&, HubCx&)>;

HubRequestStep on_start_ai_request(lumenforge::providers::TextRequest request, std::optional<RequestTask>& answer);
// Under "Working out what you asked…".
HubRequestStep on_intent_request(lumenforge::providers::TextRequest request, std::optional<RequestTask>& answer);
// Under "Looking up apps…".
HubRequestStep on_apps_request(lumenforge::providers::TextRequest request, std::optional<RequestTask>& answer);

}  // namespace quillon::app::ai::hub
