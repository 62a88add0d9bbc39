#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ai/config.h"
#include "app/ai/knowledge/hookup.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "uikit/app.h"
#include "uikit/exec/channel.h"

namespace lumenforge::kb {
class KnowledgeIndexer;
}  // namespace lumenforge::kb

// The program's own knowledge index: the task that opens it and starts its indexer
// thread "quillon-ai-index", or hands a running indexer a new embedder, and the loop
// that copies the indexer's status into a hub at each of its progress signals.
namespace quillon::app::ai::knowledge {

// What the set-up hands one run of the task.
struct LocalIndexInputs {
    // How the indexer reads each file, under its own copy of the privacy rules; a file it
    // cannot read gives the reason instead.
    lumenforge::kb::TextExtractor read_text;
    lumenforge::providers::PrivacyPolicy policy;
    std::vector<std::filesystem::path> roots;  // in settings order
    std::vector<std::filesystem::path> skip;   // the folders left out
    std::optional<::quillon::ai::ProviderConfig> embedding_provider;
    std::optional<std::filesystem::path> index_path;  // none: nothing is opened
    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime;
    // The indexer the hub runs already, whose embedder is replaced; none: a new one.
    std::shared_ptr<lumenforge::kb::KnowledgeIndexer> running;
    std::uint64_t generation = 0;  // the set-up's number for the embedder
    // A new indexer signals here.
    std::shared_ptr<ProgressRelay> progress;
    // An emptying of the index file under way ends before a new indexer opens it.
    std::shared_ptr<IndexEmptying> emptying;
};

// What the worker did: the indexer it started, or the embedder for the running one.
struct LocalIndexWork {
    std::shared_ptr<lumenforge::kb::KnowledgeIndexer> started;
    std::optional<lumenforge::kb::Embedder> embedder;
};

// The embedder of the provider, with its stored key (a missing or unreadable key counts
// as none); none without a provider. Waits for the secret store: background only.
std::optional<lumenforge::kb::Embedder> local_index_embedder(
    const std::optional<::quillon::ai::ProviderConfig>& provider,
    const std::shared_ptr<lumenforge::providers::ProviderRuntime>& runtime);

// The background half: resolves the embedder, then for a running indexer only hands the
// embedder back; otherwise, with an index path, opens the index with the embedder, the
// privacy rules and the skip list, starts its thread on the roots and hands it back.
LocalIndexWork local_knowledge_index_worker(const LocalIndexInputs& inputs);

// The task: runs the worker, then in an update of the hub sets the new embedder (while
// the set-up still wants it) or takes the new indexer and follows its progress through
// `progress`, the hub's channel on the new indexer's relay.
uikit::Task<void> run_local_knowledge_index(HubLink hub, uikit::AsyncCtx acx, LocalIndexInputs inputs,
                                            uikit::Receiver<std::uint8_t> progress);

// The hub's progress loop: at each signal copies the indexer's status into the hub
// (announcing a run's end first) while the hookup still runs an indexer.
uikit::Task<void> follow_local_index(HubLink hub, uikit::AsyncCtx acx, uikit::Receiver<std::uint8_t> progress);

// Makes the hub follow the running indexer when it does not yet: a channel of its own
// on the indexer's relay, its loop, and the indexer's status now.
void follow_running_index(KnowledgeRecord& hub, KnowledgeHost& host);

}  // namespace quillon::app::ai::knowledge
