#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumenforge-core/lf-agent/agent_events.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::agent {

// Rounds that offer tools before the last ask, which offers none.
inline constexpr std::uint32_t kAgentRoundLimit = 8;
// Bytes of tool result text one question may hand the model.
inline constexpr std::uint64_t kReadingBudget = 200'000;

// Answers one question with the read-only tools: asks with the tool set's definitions,
// runs the calls the model makes (natively or written as text) on one worker thread per
// round, adds calls and results to the conversation and asks again, until the model
// answers without calls or `round_limit` rounds have offered tools; the last ask offers
// none. Retries short provider outages twice per round through `retry_wait`, goes on
// without tools when the provider refuses them, caps the file text read and keeps only the
// two newest pictures. Everything the app shows reaches `sink`; the run ends with Done or
// Failed, or without either when the sink refuses answer text. Blocks the calling worker
// thread; `stop` ends it while streaming or waiting, and after the running tools finish.
void run_agent_loop(std::shared_ptr<providers::ProviderRuntime> runtime, providers::ProviderSpec provider,
                    providers::TextRequest request, std::shared_ptr<ToolSetInterface> tools,
                    std::shared_ptr<StopSignal> stop, AgentSink sink, std::uint32_t round_limit = kAgentRoundLimit,
                    RetryWait retry_wait = wait_unless_stopped);

// Adds `text` to the last message when the user wrote it, else as a new user message.
void push_user_text(providers::TextRequest& request, std::string text);

// Whether the provider turned the request down for its tool definitions: a refusal with
// status 400, 403, 404 or 422 whose text mentions "tool" in any letter case (a 403 or 404
// is only a refusal when its body said tools are not supported).
bool tools_refused_by_provider(const ProviderError& error);

}  // namespace lumenforge::agent
