#include "app/ai/knowledge/folders.h"

#include <algorithm>
#include <expected>
#include <utility>

#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/scan/scan_tasks.h"
#include "app/settings/copy.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/service.h"

namespace quillon::app::ai::knowledge {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;

bool is_addition(const KnowledgeOutcome& outcome) {
    return std::holds_alternative<Added>(outcome) || std::holds_alternative<AddedTakingIn>(outcome);
}

// The link request and the status read after it, on the background executor; the
// client's record of what the sibling shares follows the status read as in a session.
std::optional<KnowledgeStatus> link_and_read(KnowledgeServiceClient& client, bool on) {
    std::optional<kb::ServiceStatus> status = kb::service_link(client.request(), on);
    if (!status) return std::nullopt;
    SharedKnowledge shared;
    shared.linked = status->linked;
    shared.sibling_roots.assign(status->sibling_folders.begin(), status->sibling_folders.end());
    client.set_shared(std::move(shared));
    return status_from_service(*status);
}

uikit::Task<void> run_link_task(HubLink hub, uikit::AsyncCtx acx, std::shared_ptr<KnowledgeServiceClient> client,
                                bool on) {
    // Made outside its co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto linking = acx.background().spawn([client, on] { return link_and_read(*client, on); });
    std::optional<KnowledgeStatus> status = co_await std::move(linking);
    (void)hub.update([&](KnowledgeRecord& h, KnowledgeHost& host) {
        // The hub may have switched knowledge off or taken the local way meanwhile: the
        // service's figures then belong to no set-up the hub shows.
        if (status && h.knowledge && h.knowledge->shared_knowledge == client) store_knowledge_status(h, host, *status);
        host.notify();
    });
}

}  // namespace

std::optional<KnowledgeOutcome> knowledge_membership(const KnowledgeRecord& hub, const store::AiSettings& settings,
                                                     const stdfs::path& folder) {
    for (const stdfs::path& root : settings.knowledge) {
        if (same_path(root, folder)) return AlreadyRoot{};
        if (path_within(folder, root)) return InsideRoot{root};
    }
    if (hub.knowledge && hub.knowledge->shared_knowledge) {
        const SharedKnowledge shared = knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
        if (shared.linked)
            for (const stdfs::path& sibling : shared.sibling_roots)
                if (path_within(folder, sibling)) return InsideSiblingFolder{sibling};
    }
    return std::nullopt;
}

std::vector<KnowledgeOutcome> add_knowledge_folder(KnowledgeRecord& hub, KnowledgeHost& host,
                                                   const std::vector<stdfs::path>& folders) {
    std::vector<KnowledgeOutcome> outcomes;
    std::vector<stdfs::path> fresh;
    for (const stdfs::path& folder : folders) {
        if (std::optional<KnowledgeOutcome> covered = knowledge_membership(hub, host.ai_settings(), folder))
            outcomes.push_back(std::move(*covered));
        else
            fresh.push_back(folder);
    }
    if (fresh.empty()) return outcomes;
    std::vector<std::size_t> taken;
    host.change_ai_settings([&](store::AiSettings& settings) {
        for (const stdfs::path& folder : fresh) {
            std::vector<stdfs::path> inside;
            for (const stdfs::path& root : settings.knowledge)
                if (!same_path(root, folder) && path_within(root, folder)) inside.push_back(root);
            std::erase_if(settings.knowledge, [&](const stdfs::path& root) {
                return std::ranges::any_of(inside, [&](const stdfs::path& gone) { return same_path(root, gone); });
            });
            settings.knowledge.push_back(folder);
            taken.push_back(inside.size());
        }
    });
    for (const std::size_t count : taken) {
        if (count == 0)
            outcomes.emplace_back(Added{});
        else
            outcomes.emplace_back(AddedTakingIn{count});
    }
    return outcomes;
}

std::string knowledge_added_notice(const settings::CopyCatalog& copy, const std::vector<KnowledgeOutcome>& outcomes) {
    if (std::ranges::none_of(outcomes, is_addition)) {
        const auto folder_text = [&](std::string_view key, const stdfs::path& folder) {
            return settings::fill_placeholder(settings::fill_product_name(settings::copy_str(copy, "ai", key)),
                                              "{folder}", scan::folder_item_name(folder));
        };
        if (!outcomes.empty()) {
            if (const auto* inside = std::get_if<InsideRoot>(&outcomes.front()))
                return folder_text("knowledge_already_in", inside->root);
            if (const auto* sibling = std::get_if<InsideSiblingFolder>(&outcomes.front()))
                return folder_text("knowledge_already_tarnwel", sibling->folder);
        }
        return settings::fill_product_name(settings::copy_str(copy, "ai", "knowledge_already"));
    }
    for (const KnowledgeOutcome& outcome : outcomes) {
        if (const auto* taking = std::get_if<AddedTakingIn>(&outcome)) {
            const std::string_view text = settings::counted_str(copy, "ai", "knowledge_added_takes_in", taking->count,
                                                                "knowledge_added_takes_in_one");
            return settings::fill_placeholder(settings::fill_product_name(text), "{count}",
                                              std::to_string(taking->count));
        }
    }
    return settings::fill_product_name(settings::copy_str(copy, "ai", "knowledge_added"));
}

void set_shared_knowledge(KnowledgeRecord& hub, KnowledgeHost& host, bool on) {
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return;
    std::shared_ptr<KnowledgeServiceClient> client = hub.knowledge->shared_knowledge;
    if (on) host.change_ai_settings([](store::AiSettings& settings) { settings.tarnwel_offer_dismissed = false; });
    host.app()
        .spawn([link = host.hub_link(), client = std::move(client), on](uikit::AsyncCtx acx) mutable {
            return run_link_task(std::move(link), acx, std::move(client), on);
        })
        .detach();
}

void pause_knowledge(uikit::BackgroundExecutor& background, const std::shared_ptr<kb::KnowledgeIndexer>& indexer,
                     const std::shared_ptr<KnowledgeServiceClient>& client, bool paused) {
    if (indexer) {
        indexer->set_paused(paused);
        return;
    }
    if (!client) return;
    // The request waits for the client's connection, which a search or a status read
    // may hold for a long while: it goes out in the background, and the new state
    // shows with the next status read.
    background.spawn([client, paused] { kb::service_pause(client->request(), paused); }).detach();
}

}  // namespace quillon::app::ai::knowledge
