#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ai/config.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service_decoders.h"

// The knowledge records the assistant's hub keeps: the last status of the knowledge
// set-up, the embedding provider it was last set up with, and the session with the
// sibling application's knowledge service.
namespace quillon::app::ai::knowledge {

// The last status of the knowledge set-up, local or from the knowledge service. A
// folder's files that could not be read are its `errors` (file, message); `wait` is
// filled by the local indexer alone.
using KnowledgeStatus = lumenforge::kb::IndexerStatus;
using KnowledgeRootStatus = lumenforge::kb::RootStatus;

// What the knowledge set-up is doing, as a status's phase tells it.
enum class KnowledgeState : std::uint8_t {
    None = lumenforge::kb::kPhaseWaiting,
    Reading = lumenforge::kb::kPhaseReading,
    Embedding = lumenforge::kb::kPhaseEmbedding,
    Paused = lumenforge::kb::kPhasePaused,
    Ready = lumenforge::kb::kPhaseReady,
};

// The status's state; a phase past the known ones reads as none.
KnowledgeState knowledge_state(const KnowledgeStatus& status);

// Whether a run is under way: reading or embedding.
bool is_knowledge_busy(const KnowledgeStatus& status);

// The knowledge service's status as the knowledge views read it: its state as the
// phase, one folder record per root (with no unreadable files) and no wait.
KnowledgeStatus status_from_service(const lumenforge::kb::ServiceStatus& status);

// The embedding provider the knowledge set-up was last applied with; the set-up compares
// it to tell a change.
struct KnowledgeEmbedder {
    std::string provider_id;  // the provider's `id` in ai.toml
    std::string embed_model;
    std::string base_url;  // as resolved: the kind's default when the entry names none

    bool operator==(const KnowledgeEmbedder&) const = default;
};

// The stored API key of the embedding provider, read for the kinds that run elsewhere
// only (the store is never asked for Ollama and LM Studio); a failed read counts as no
// key. Waits for the secret store: never call it on the main thread.
std::optional<std::string> embedding_provider_key(const ::quillon::ai::ProviderConfig& provider);

// The session with the sibling application's knowledge service (service_session.h).
class KnowledgeServiceClient;

}  // namespace quillon::app::ai::knowledge
