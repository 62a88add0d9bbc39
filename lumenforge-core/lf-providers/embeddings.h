#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/channel.h"
#include "lumenforge-core/lf-providers/net_task.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// Embedding vectors of texts, for the knowledge base: the work behind ProviderRuntime::embed.
namespace lumenforge::providers {

// One text's embedding; vectors of one answer may differ in length.
using Embedding = std::vector<float>;

// The one item of an embedding call: the vectors in the order of the texts sent, or the
// error. Their number is not checked against the texts: that is the caller's check.
using EmbedResult = std::expected<std::vector<Embedding>, ProviderError>;

// The task that sends every text in one request with the embedding model `model` and
// puts one result into `sender`; anthropic and deep-seek have no embeddings.
std::unique_ptr<NetTask> embed_task(ProviderSpec spec, std::string model, std::vector<std::string> texts,
                                    quillon::Sender<EmbedResult> sender);

// The request of an embedding call: Gemini's ":batchEmbedContents" or the OpenAI-compatible
// "/embeddings"; nothing for a kind without embeddings.
std::optional<HttpRequest> embeddings_request(const ProviderSpec& spec, std::string_view model,
                                              const std::vector<std::string>& texts);

// The vectors of an embeddings answer. OpenAI-compatible entries are put in the order of
// their "index" (their position when they carry none); those indexes must be exactly 0 to
// m-1 for the m entries. Any other shape, or an entry without a numeric vector, is the
// Unexpected error "the embeddings answer has no vectors".
EmbedResult parse_embeddings_answer(ProviderKind kind, const nlohmann::json& value);

// A JSON array of numbers as 32-bit floats (nearest value, infinite beyond the range);
// nothing for a missing member (null pointer), another type or any element not a number.
std::optional<Embedding> read_vector(const nlohmann::json* value);

}  // namespace lumenforge::providers
