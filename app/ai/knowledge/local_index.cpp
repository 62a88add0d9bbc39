#include "app/ai/knowledge/local_index.h"

#include <mutex>
#include <optional>
#include <utility>

#include "app/ai/knowledge/marks.h"
#include "app/ai/knowledge/status.h"
#include "lumenforge-core/lf-kb/indexer.h"

namespace quillon::app::ai::knowledge {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;

// The hub takes the new indexer: false when the assistant was switched off meanwhile,
// when the indexer is dropped.
bool take_new_index(KnowledgeRecord& hub, KnowledgeHost& host, const std::shared_ptr<kb::KnowledgeIndexer>& indexer,
                    const LocalIndexInputs& inputs) {
    KnowledgeHookup& hookup = *hub.knowledge;
    hookup.knowledge_pending = false;
    if (!host.ai_enabled()) return false;
    hub.knowledge_status = kb::indexer_status(*indexer->index());
    hookup.local_index = indexer;
    hookup.progress = inputs.progress;
    hookup.roots_handover = std::make_shared<RootsHandover>(indexer);
    hookup.handed_roots = inputs.roots;
    // The other hubs follow the same indexer, each through a channel of its own.
    for_each_knowledge_hub(
        hub, host, [](KnowledgeRecord& each, KnowledgeHost& each_host) { follow_running_index(each, each_host); });
    refresh_knowledge(hub, host);
    host.notify();
    return true;
}

}  // namespace

std::optional<kb::Embedder> local_index_embedder(
    const std::optional<store::ProviderConfig>& provider,
    const std::shared_ptr<lumenforge::providers::ProviderRuntime>& runtime) {
    if (!provider) return std::nullopt;
    std::optional<std::string> key = knowledge::embedding_provider_key(*provider);
    return kb::Embedder{store::resolve_provider_spec(*provider, std::move(key)), provider->embed_model.value_or(""),
                        runtime};
}

LocalIndexWork local_knowledge_index_worker(const LocalIndexInputs& inputs) {
    LocalIndexWork work;
    work.embedder = local_index_embedder(inputs.embedding_provider, inputs.runtime);
    // A running indexer gets the embedder from the main thread, once the set-up is known
    // to want it still.
    if (inputs.running || !inputs.index_path) return work;
    std::unique_lock<std::mutex> serial;
    if (inputs.emptying) serial = std::unique_lock(inputs.emptying->serial);
    kb::KnowledgeIndexSetup setup;
    if (inputs.progress) setup.notifier = [relay = inputs.progress] { relay->signal(); };
    setup.embedder = std::exchange(work.embedder, std::nullopt);
    setup.policy = inputs.policy;
    setup.excluded_folders = inputs.skip;
    std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index(std::move(setup));
    work.started = kb::spawn_knowledge_indexer(*inputs.index_path, std::move(index), inputs.read_text);
    work.started->start(inputs.roots);
    return work;
}

uikit::Task<void> run_local_knowledge_index(HubLink hub, uikit::AsyncCtx acx, LocalIndexInputs inputs,
                                            uikit::Receiver<std::uint8_t> progress) {
    // Made outside its co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto working = acx.background().spawn([inputs] { return local_knowledge_index_worker(inputs); });
    LocalIndexWork work = co_await std::move(working);
    if (inputs.running) {
        (void)hub.update([&](KnowledgeRecord& h, KnowledgeHost&) {
            const KnowledgeHookup& hookup = *h.knowledge;
            // An embedder set up since, or an indexer dropped meanwhile, wins.
            if (hookup.local_index != inputs.running || hookup.setup_generation != inputs.generation) return;
            inputs.running->set_embedder(std::move(work.embedder));
        });
        co_return;
    }
    if (!work.started) {
        // Nothing was opened (no settings folder): the hookup is not left opening for ever.
        (void)hub.update([](KnowledgeRecord& h, KnowledgeHost& host) {
            h.knowledge->knowledge_pending = false;
            host.notify();
        });
        co_return;
    }
    const std::expected<bool, uikit::EntityReleased> taken = hub.update(
        [&](KnowledgeRecord& h, KnowledgeHost& host) { return take_new_index(h, host, work.started, inputs); });
    work.started.reset();
    if (!taken || !*taken) co_return;
    co_await follow_local_index(std::move(hub), acx, std::move(progress));
}

uikit::Task<void> follow_local_index(HubLink hub, uikit::AsyncCtx, uikit::Receiver<std::uint8_t> progress) {
    // Each step is a named value: GCC destroys temporaries of an awaited expression twice.
    while (const std::optional<std::uint8_t> step = co_await progress.recv()) {
        const std::expected<bool, uikit::EntityReleased> goes_on =
            hub.update([](KnowledgeRecord& h, KnowledgeHost& host) {
                const std::shared_ptr<lumenforge::kb::KnowledgeIndexer>& indexer = h.knowledge->local_index;
                if (!indexer) return false;
                knowledge::KnowledgeStatus status = kb::indexer_status(*indexer->index());
                post_knowledge_outcome(h, host, status);
                h.knowledge_status = std::move(status);
                refresh_folder_entries(h, host);
                host.notify();
                return true;
            });
        if (!goes_on || !*goes_on) co_return;
    }
}

void follow_running_index(KnowledgeRecord& hub, KnowledgeHost& host) {
    if (!hub.knowledge || !hub.knowledge->local_index || !hub.knowledge->progress) return;
    HubLink self = host.hub_link();
    if (!host.ai_enabled() || hub.knowledge->progress->has(self.id())) return;
    auto [sender, receiver] = uikit::make_channel<std::uint8_t>(1);
    hub.knowledge->progress->add(self.id(), std::move(sender));
    hub.knowledge_status = kb::indexer_status(*hub.knowledge->local_index->index());
    host.app()
        .spawn([self = std::move(self), receiver = std::move(receiver)](uikit::AsyncCtx acx) mutable {
            return follow_local_index(std::move(self), acx, std::move(receiver));
        })
        .detach();
    host.notify();
}

}  // namespace quillon::app::ai::knowledge
