/*
 * Builds the two search functions from whichever knowledge source the hub uses at the time of the
 * call. A later change of source does not reach functions already handed out.
 */
#include "app/ai/knowledge/search.h"

#include <memory>
#include <string>

#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-kb/service.h"

namespace quillon::app::ai::knowledge {

namespace kb = lumenforge::kb;
using lumenforge::agent::KnowledgeSearch;

std::pair<std::optional<KnowledgeSearch>, std::optional<KnowledgeSearch>> knowledge_searches(
    const KnowledgeRecord& hub, const lumenforge::providers::ProviderSpec& spec) {
    if (!hub.knowledge) return {};
    if (std::shared_ptr<KnowledgeServiceClient> client = hub.knowledge->shared_knowledge) {
        // Client and `spec` are captured by value, as the function may run after this call has
        // returned and the hub has changed.
        KnowledgeSearch through_service = [client, spec](const std::string& query, std::size_t limit) {
            return kb::service_search(client->request(), query, limit, spec);
        };
        return {through_service, through_service};
    }
    if (std::shared_ptr<kb::KnowledgeIndexer> indexer = hub.knowledge->local_index) {
        // Makes one search per mode: false for the question's search, true for the tools', in the
        // order of the returned pair.
        const auto local = [indexer](bool quick) -> KnowledgeSearch {
            return [indexer, quick](const std::string& query, std::size_t limit) {
                return kb::search_knowledge(*indexer, query, limit, quick);
            };
        };
        return {local(false), local(true)};
    }
    return {};
}

}  // namespace quillon::app::ai::knowledge
