#pragma once

#include <memory>

#include "lumenforge-core/lf-agent/agent_events.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"

namespace lumenforge::agent {

// Asks the model once without running tools and streams the visible answer to `sink`;
// a blank reply gets exactly one second ask with a note that says why. Ends after Done or
// Failed, or when the sink refuses answer text. Blocks the calling worker thread; `stop`
// ends it at once while it streams. The request is the turn's own working copy.
void poll_agent_turn(std::shared_ptr<providers::ProviderRuntime> runtime, providers::ProviderSpec provider,
                     providers::TextRequest request, std::shared_ptr<StopSignal> stop, const AgentSink& sink);

}  // namespace lumenforge::agent
