#pragma once

#include "lumenforge-core/lf-providers/provider_request.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/text_request.h"

// The streamed chat request of each wire family. The builders are pure: they read the
// provider's settings and the request, write every JSON object's keys in a fixed order and never fail.
namespace lumenforge::providers {

// The request for the provider's kind: Anthropic and Gemini have their own families, every
// other kind speaks the OpenAI-compatible one.
ProviderRequest build_provider_request(const ProviderSpec& spec, const TextRequest& request);

// POST "/chat/completions" of the OpenAI-compatible family.
ProviderRequest build_openai_request(const ProviderSpec& spec, const TextRequest& request);

// Whether the body may carry "temperature": not for the reasoning models of "open-ai"
// ("o1", "o3", "o4" and "gpt-5" other than "gpt-5-chat"), which take "reasoning_effort".
bool accepts_temperature(const ProviderSpec& spec);

// POST "/messages" of the Anthropic family; the stable system text is marked for caching.
ProviderRequest build_anthropic_request(const ProviderSpec& spec, const TextRequest& request);

// POST "/models/<model>:streamGenerateContent?alt=sse" of the Gemini family.
ProviderRequest build_gemini_request(const ProviderSpec& spec, const TextRequest& request);

}  // namespace lumenforge::providers
