/*
 * Picks the request builder by provider kind; a kind other than Anthropic or Gemini, including one
 * added later, gets the OpenAI form.
 */
#include "lumenforge-core/lf-providers/request_builders.h"

namespace lumenforge::providers {

ProviderRequest build_provider_request(const ProviderSpec& spec, const TextRequest& request) {
    switch (spec.kind) {
        case ProviderKind::Anthropic:
            return build_anthropic_request(spec, request);
        case ProviderKind::Gemini:
            return build_gemini_request(spec, request);
        default:
            return build_openai_request(spec, request);
    }
}

}  // namespace lumenforge::providers
