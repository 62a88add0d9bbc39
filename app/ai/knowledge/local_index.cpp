#include "app/ai/knowledge/local_index.h"

#include <utility>

#include "app/ai/extract.h"
#include "app/ai/knowledge/marks.h"
#include "app/ai/knowledge/status.h"
#include "lumenforge-core/lf-kb/indexer.h"

namespace quillon::app::ai::knowledge {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;

// The indexer reads each file as the assistant reads files for a provider, under its own
// copy of the privacy rules; a file it cannot read gives the reason instead.
kb::TextExtractor index_text_reader(lumenforge::providers::PrivacyPolicy policy) {
    return [policy = std::move(policy)](const stdfs::path& path, std::size_t budget) {
        return why_file_not_readable(path, policy, false, budget);
    };
}

// The hub takes the new indexer: false when the assistant was switched off meanwhile,
// when the indexer is dropped.
bool take_new_index(AiHub& hub, HubCx& cx, const std::shared_ptr<kb::KnowledgeIndexer>& indexer,
                    const LocalIndexInputs& inputs) {
    KnowledgeHookup& hookup = *hub.knowledge;
    hookup.knowledge_pending = false;
    if (!hub.ai_enabled) return false;
    hub.knowledge_status = kb::indexer_status(*indexer->index());
    hookup.local_index = indexer;
    hookup.progress = inputs.progress;
    hookup.roots_handover = std::make_shared<RootsHandover>(indexer);
    hookup.handed_roots = inputs.roots;
    // The other hubs follow the same indexer, each through a channel of its own.
    for_each_knowledge_hub(hub, cx, [](AiHub& each, HubCx& each_cx) { follow_running_index(each, each_cx); });
    refresh_knowledge(hub, cx);
    cx.notify();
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
    kb::KnowledgeIndexSetup setup;
    if (inputs.progress) setup.notifier = [relay = inputs.progress] { relay->signal(); };
    setup.embedder = std::exchange(work.embedder, std::nullopt);
    setup.policy = inputs.policy;
    setup.excluded_folders = inputs.skip;
    std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index(std::move(setup));
    work.started = kb::spawn_knowledge_indexer(*inputs.index_path, std::move(index), index_text_reader(inputs.policy));
    work.started->start(inputs.roots);
    return work;
}

uikit::Task<void> run_local_knowledge_index(uikit::WeakHandle<AiHub> hub, uikit::AsyncCtx acx, LocalIndexInputs inputs,
                                            uikit::Receiver<std::uint8_t> progress) {
    // Made outside its co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto working = acx.background().spawn([inputs] { return local_knowledge_index_worker(inputs); });
    LocalIndexWork work = co_await std::move(working);
    if (inputs.running) {
        (void)acx.update(hub, [&](AiHub& h, HubCx&) {
            const KnowledgeHookup& hookup = *h.knowledge;
            // An embedder set up since, or an indexer dropped meanwhile, wins.
            if (hookup.local_index != inputs.running || hookup.setup_generation != inputs.generation) return;
            inputs.running->set_embedder(std::move(work.embedder));
        });
        co_return;
    }
    if (!work.started) {
        // Nothing was opened (no settings folder): the hookup is not left opening for ever.
        (void)acx.update(hub, [](AiHub& h, HubCx& cx) {
            h.knowledge->knowledge_pending = false;
            cx.notify();
        });
        co_return;
    }
    const std::expected<bool, uikit::EntityReleased> taken =
        acx.update(hub, [&](AiHub& h, HubCx& cx) { return take_new_index(h, cx, work.started, inputs); });
    work.started.reset();
    if (!taken || !*taken) co_return;
    co_await follow_local_index(std::move(hub), acx, std::move(progress));
}

uikit::Task<void> follow_local_index(uikit::WeakHandle<AiHub> hub, uikit::AsyncCtx acx,
                                     uikit::Receiver<std::uint8_t> progress) {
    while (co_await progress.recv()) {
        const std::expected<bool, uikit::EntityReleased> goes_on = acx.update(hub, [](AiHub& h, HubCx& cx) {
            const std::shared_ptr<lumenforge::kb::KnowledgeIndexer>& indexer = h.knowledge->local_index;
            if (!indexer) return false;
            knowledge::KnowledgeStatus status = kb::indexer_status(*indexer->index());
            post_knowledge_outcome(h, cx, status);
            h.knowledge_status = std::move(status);
            refresh_folder_entries(h, cx);
            cx.notify();
            return true;
        });
        if (!goes_on || !*goes_on) co_return;
    }
}

void follow_running_index(AiHub& hub, HubCx& cx) {
    if (!hub.knowledge || !hub.knowledge->local_index || !hub.knowledge->progress) return;
    if (!hub.ai_enabled || hub.knowledge->progress->has(cx.entity_id())) return;
    auto [sender, receiver] = uikit::make_channel<std::uint8_t>(1);
    hub.knowledge->progress->add(cx.entity_id(), std::move(sender));
    hub.knowledge_status = kb::indexer_status(*hub.knowledge->local_index->index());
    cx.spawn([receiver = std::move(receiver)](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
          return follow_local_index(std::move(weak), acx, std::move(receiver));
      }).detach();
    cx.notify();
}

}  // namespace quillon::app::ai::knowledge
