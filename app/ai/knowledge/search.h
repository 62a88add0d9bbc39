#pragma once

#include <optional>
#include <utility>

#include "app/ai/knowledge/record.h"
#include "lumenforge-core/lf-agent/tool_set.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// The knowledge searches an answer gets: through the sibling application's knowledge
// service while the hub uses it, else through the local index.
namespace quillon::app::ai::knowledge {

// One search for the question's own passages and one for the agent's tools. Through the
// service both send where the chat's provider `spec` runs; through the local index the
// question's search is full and the tools' quick (no embedding request when the
// keywords alone found three passages or more). Neither while the hub uses no
// knowledge. Each holds its own reference to the client or indexer and never fails.
std::pair<std::optional<lumenforge::agent::KnowledgeSearch>, std::optional<lumenforge::agent::KnowledgeSearch>>
knowledge_searches(const KnowledgeRecord& hub, const lumenforge::providers::ProviderSpec& spec);

}  // namespace quillon::app::ai::knowledge
