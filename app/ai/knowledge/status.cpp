/*
 * Translates the knowledge service's status into the record the knowledge views read, and
 * interprets that record. The service's state becomes a phase number on the way in and a state
 * again when queried, so busy checks work alike on local and service statuses. The provider key
 * lookup stands apart from this.
 */
#include "app/ai/knowledge/status.h"

#include <utility>

#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::ai::knowledge {

namespace {

// Unknown and a value outside the enumerators both end as waiting, which later reads as None and
// so as not busy.
std::uint8_t service_phase(lumenforge::kb::ServiceState state) {
    using lumenforge::kb::ServiceState;
    switch (state) {
        case ServiceState::Unknown:
            return lumenforge::kb::kPhaseWaiting;
        case ServiceState::Reading:
            return lumenforge::kb::kPhaseReading;
        case ServiceState::Embedding:
            return lumenforge::kb::kPhaseEmbedding;
        case ServiceState::Paused:
            return lumenforge::kb::kPhasePaused;
        case ServiceState::Ready:
            return lumenforge::kb::kPhaseReady;
    }
    return lumenforge::kb::kPhaseWaiting;
}

}  // namespace

KnowledgeState knowledge_state(const KnowledgeStatus& status) {
    // The enumerators take their values from the phase constants, which is why a cast suffices
    // once larger numbers are turned away.
    if (status.phase > lumenforge::kb::kPhaseReady) return KnowledgeState::None;
    return static_cast<KnowledgeState>(status.phase);
}

bool is_knowledge_busy(const KnowledgeStatus& status) {
    const KnowledgeState state = knowledge_state(status);
    return state == KnowledgeState::Reading || state == KnowledgeState::Embedding;
}

KnowledgeStatus status_from_service(const lumenforge::kb::ServiceStatus& status) {
    KnowledgeStatus out;
    out.roots.reserve(status.roots.size());
    for (const lumenforge::kb::ServiceRootProgress& root : status.roots) {
        KnowledgeRootStatus record;
        record.path = root.path;
        record.files = root.files;
        record.passages = root.passages;
        record.embedded = root.embedded;
        record.files_seen = root.files_seen;
        record.files_total = root.files_total;
        out.roots.push_back(std::move(record));
    }
    out.model = status.model;
    out.error = status.error;
    out.embedded = status.embedded;
    out.to_embed = status.to_embed;
    out.phase = service_phase(status.state);
    return out;
}

std::optional<std::string> embedding_provider_key(const ::quillon::ai::ProviderConfig& provider) {
    if (lumenforge::providers::is_local_kind(provider.kind)) return std::nullopt;
    // Flattens two layers: a failed read and a missing key both come back as none, so callers
    // cannot tell them apart.
    return lumenforge::providers::provider_key_entry(provider.id).value_or(std::nullopt);
}

}  // namespace quillon::app::ai::knowledge
