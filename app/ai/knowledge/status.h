#pragma once

#include "lumenforge-core/lf-kb/knowledge_index.h"

// The knowledge records the assistant's hub keeps: the last status of the knowledge
// set-up, the embedding provider it was last set up with, and the session with the
// sibling application's knowledge service.
namespace quillon::app::ai::knowledge {

// The last status of the knowledge set-up, local or from the knowledge service.
using KnowledgeStatus = lumenforge::kb::IndexerStatus;

// The embedding provider the knowledge set-up was last applied with; the set-up compares
// it to tell a change.
struct KnowledgeEmbedder {
    bool operator==(const KnowledgeEmbedder&) const = default;
};

// The session with the sibling application's knowledge service.
class KnowledgeServiceClient;

}  // namespace quillon::app::ai::knowledge
