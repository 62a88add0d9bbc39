#include "app/ai/knowledge/hookup.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "app/ai/knowledge/local_index.h"
#include "app/ai/knowledge/marks.h"
#include "app/ai/knowledge/service_session.h"
#include "core/log.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/service_connection.h"

namespace quillon::app::ai::knowledge {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
namespace kb = lumenforge::kb;
using knowledge::KnowledgeServiceClient;

void join_hookup(KnowledgeRecord& hub, KnowledgeHost& host) {
    std::vector<HubLink>& hubs = hub.knowledge->hubs;
    HubLink self = host.hub_link();
    const bool listed = std::ranges::any_of(hubs, [&](const HubLink& other) { return other.id() == self.id(); });
    if (!listed) hubs.push_back(std::move(self));
}

bool same_roots(const std::vector<stdfs::path>& a, const std::vector<stdfs::path>& b) {
    return std::ranges::equal(a, b, [](const stdfs::path& x, const stdfs::path& y) { return same_path(x, y); });
}

std::optional<knowledge::KnowledgeEmbedder> embedder_record(const store::ProviderConfig* provider) {
    if (provider == nullptr) return std::nullopt;
    return knowledge::KnowledgeEmbedder{provider->id, provider->embed_model.value_or(std::string()),
                                        store::resolve_provider_spec(*provider, std::nullopt).base_url};
}

// A new status of the set-up in use: its end announced, stored, the marks asked again.
void store_status(KnowledgeRecord& hub, KnowledgeHost& host, knowledge::KnowledgeStatus status) {
    post_knowledge_outcome(hub, host, status);
    hub.knowledge_status = std::move(status);
    refresh_folder_entries(hub, host);
    host.notify();
}

// The service, when one answers as the knowledge service within the ping limit: a
// client with the request connection and, when a second connect succeeds, the change
// feed's. None when the local index is to be used.
std::shared_ptr<KnowledgeServiceClient> connect_shared_knowledge() {
    // Present with any value, an empty one too.
    if (std::getenv("QUILLON_NO_SHARED_KB") != nullptr) return nullptr;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return nullptr;
    const stdfs::path socket = kb::knowledge_socket_path(home);
    std::error_code error;
    if (!stdfs::exists(stdfs::symlink_status(socket, error))) return nullptr;
    auto request = kb::connect_knowledge_service(socket, kb::kServiceReceiveTimeout, kKnowledgePingLimit);
    if (!request) return nullptr;
    std::optional<kb::KnowledgeConnection> feed;
    if (auto second = kb::connect_knowledge_service(socket, kb::kServiceReceiveTimeout, kKnowledgePingLimit))
        feed.emplace(std::move(*second));
    return std::make_shared<KnowledgeServiceClient>(std::move(*request), std::move(feed));
}

// Knowledge without folders keeps no text of any: once the indexer that held the local
// index file (if one ran) has ended, every folder's rows leave the file. An emptying that
// finds folders wanted again by then leaves the file to the new indexer.
void empty_local_index(KnowledgeHookup& hookup, KnowledgeHost& host, std::shared_ptr<kb::KnowledgeIndexer> indexer) {
    hookup.emptying->no_folders.store(true);
    std::optional<stdfs::path> index_path = knowledge_index_path(host.settings_path());
    host.app()
        .background()
        .spawn(
            [indexer = std::move(indexer), index_path = std::move(index_path), emptying = hookup.emptying]() mutable {
                if (indexer) indexer->stop();
                indexer.reset();
                std::lock_guard serial(emptying->serial);
                if (!index_path || !emptying->no_folders.load()) return;
                if (auto emptied = kb::sync_stored_roots(*index_path, {}); !emptied)
                    QLOG_WARN("quillon::ai", "knowledge index not emptied: {}", emptied.error().message);
            })
        .detach();
}

void switch_off(KnowledgeRecord& hub, KnowledgeHost& host, const store::AiSettings& settings) {
    KnowledgeHookup& hookup = *hub.knowledge;
    if (std::shared_ptr<KnowledgeServiceClient> client = std::exchange(hookup.shared_knowledge, nullptr)) {
        // Its session ends at its next status read; a poll the service holds meanwhile
        // would keep a thread of the pool for up to 25 s.
        client->close_change_feed();
        // With folders left, the switch-off is the assistant's: a service that shares
        // both ways keeps this program's folders for the sibling.
        const bool keep = knowledge::knowledge_status_snapshot(*client).linked && !settings.knowledge.empty();
        if (!keep) knowledge::knowledge_service_unregister(host.app().background(), std::move(client));
    }
    hookup.unconfirmed_client.reset();
    std::shared_ptr<kb::KnowledgeIndexer> indexer = std::exchange(hookup.local_index, nullptr);
    if (settings.knowledge.empty()) {
        // Once per stretch without folders, and after every indexer that ran in it.
        if (indexer || !hookup.emptying->no_folders.load()) empty_local_index(hookup, host, std::move(indexer));
    } else if (indexer) {
        // Dropping the handle waits for the file being read: the pool waits, not the
        // main thread.
        host.app().background().spawn([indexer = std::move(indexer)]() mutable { indexer.reset(); }).detach();
    }
    hookup.progress.reset();
    hookup.roots_handover.reset();
    hookup.handed_roots.clear();
    hookup.knowledge_setup.reset();
    for_each_knowledge_hub(hub, host, [](KnowledgeRecord& each, KnowledgeHost& each_host) {
        if (!each.knowledge_status) return;
        each.knowledge_status.reset();
        each_host.notify();
    });
}

knowledge::KnowledgeSessionHooks session_hooks() {
    return {
        .register_failed =
            [](KnowledgeRecord& h, KnowledgeHost& host, const std::shared_ptr<KnowledgeServiceClient>& client) {
                // A failure of a client given up already changes nothing.
                if (!h.knowledge || h.knowledge->shared_knowledge != client) return;
                KnowledgeHookup& hookup = *h.knowledge;
                hookup.shared_knowledge.reset();
                hookup.skip_service_once = hookup.unconfirmed_client == client;
                hookup.unconfirmed_client.reset();
                refresh_knowledge(h, host);
            },
        .status_read =
            [](KnowledgeRecord& h, KnowledgeHost& host, const std::shared_ptr<KnowledgeServiceClient>& client,
               std::optional<knowledge::KnowledgeStatus> status) {
                if (!h.knowledge || h.knowledge->shared_knowledge != client) return false;
                if (h.knowledge->unconfirmed_client == client) h.knowledge->unconfirmed_client.reset();
                if (status)
                    for_each_knowledge_hub(h, host, [&](KnowledgeRecord& each, KnowledgeHost& each_host) {
                        store_status(each, each_host, *status);
                    });
                return true;
            },
    };
}

void take_shared_way(KnowledgeRecord& hub, KnowledgeHost& host, const store::AiSettings& settings,
                     std::shared_ptr<KnowledgeServiceClient> client, bool made_now) {
    KnowledgeHookup& hookup = *hub.knowledge;
    std::optional<stdfs::path> import = knowledge_index_path(host.settings_path());
    std::error_code error;
    if (import && !stdfs::exists(*import, error)) import.reset();
    kb::RegisterRequest request = knowledge::knowledge_register_request(settings, import);
    hookup.shared_knowledge = client;
    if (made_now) {
        hookup.unconfirmed_client = client;
        // The service may hold a change poll for up to 25 s, and the pool's threads are
        // waited for when the program ends: quitting ends the poll.
        host.app().on_quit([weak = std::weak_ptr<KnowledgeServiceClient>(client)](uikit::App&) {
            if (std::shared_ptr<KnowledgeServiceClient> held = weak.lock()) held->close_change_feed();
        });
    }
    // One session follows the service's status; another takes over when its hub closed.
    const bool follow = made_now || !hookup.session_follower.alive();
    if (follow) hookup.session_follower = host.hub_link();
    knowledge::start_knowledge_service_session(
        host, std::move(client), std::move(request),
        follow ? knowledge::SessionClient::New : knowledge::SessionClient::Reused, session_hooks());
}

void take_local_way(KnowledgeRecord& hub, KnowledgeHost& host, const store::AiSettings& settings) {
    KnowledgeHookup& hookup = *hub.knowledge;
    lumenforge::providers::PrivacyPolicy policy = host.privacy_policy();
    const store::ProviderConfig* provider = store::pick_embedding_provider(settings.providers);
    const std::optional<knowledge::KnowledgeEmbedder> embedder = embedder_record(provider);
    if (hookup.local_index) {
        follow_running_index(hub, host);
        hookup.local_index->set_policy(policy);
        if (!same_roots(hookup.handed_roots, settings.knowledge)) {
            hookup.handed_roots = settings.knowledge;
            hookup.roots_handover->hand_over(host.app().background(), settings.knowledge);
        }
        if (embedder == hookup.knowledge_setup) return;
    } else if (hookup.knowledge_pending) {
        // The refresh that follows the opening applies whatever changed meanwhile.
        return;
    }
    hookup.knowledge_setup = embedder;
    ++hookup.setup_generation;
    LocalIndexInputs inputs{
        .read_text = host.index_text_reader(policy),
        .policy = std::move(policy),
        .roots = settings.knowledge,
        .skip = settings.knowledge_skip,
        .embedding_provider = provider != nullptr ? std::optional<store::ProviderConfig>(*provider) : std::nullopt,
        .index_path = knowledge_index_path(host.settings_path()),
        .runtime = host.provider_runtime(),
        .running = hookup.local_index,
        .generation = hookup.setup_generation,
        .progress = nullptr,
        .emptying = hookup.emptying,
    };
    uikit::Receiver<std::uint8_t> progress;
    if (!hookup.local_index) {
        hookup.knowledge_pending = true;
        inputs.progress = std::make_shared<ProgressRelay>();
        auto [sender, receiver] = uikit::make_channel<std::uint8_t>(1);
        inputs.progress->add(host.hub_link().id(), std::move(sender));
        progress = std::move(receiver);
    }
    host.app()
        .spawn([link = host.hub_link(), inputs = std::move(inputs),
                progress = std::move(progress)](uikit::AsyncCtx acx) mutable {
            return run_local_knowledge_index(std::move(link), acx, std::move(inputs), std::move(progress));
        })
        .detach();
}

}  // namespace

void ProgressRelay::add(uikit::EntityId hub, quillon::Sender<std::uint8_t> sender) {
    std::lock_guard lock(mutex_);
    const bool listed = std::ranges::any_of(senders_, [&](const auto& entry) { return entry.first == hub; });
    if (!listed) senders_.emplace_back(hub, std::move(sender));
}

bool ProgressRelay::has(uikit::EntityId hub) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(senders_, [&](const auto& entry) { return entry.first == hub; });
}

void ProgressRelay::signal() {
    std::lock_guard lock(mutex_);
    // A hub that went closed its end; its sender goes too.
    std::erase_if(senders_, [](auto& entry) {
        const auto sent = entry.second.try_send(0);
        return !sent && sent.error() == SendError::Closed;
    });
}

RootsHandover::RootsHandover(std::shared_ptr<kb::KnowledgeIndexer> indexer) : indexer_(std::move(indexer)) {}

void RootsHandover::hand_over(uikit::BackgroundExecutor& background, std::vector<stdfs::path> roots) {
    {
        std::lock_guard lock(newest_mutex_);
        newest_ = std::move(roots);
    }
    // The job holds the hand-over, and through it the indexer, until it ran.
    background.spawn([self = shared_from_this()] { self->install_newest(); }).detach();
}

void RootsHandover::install_newest() {
    std::lock_guard serial(serial_);
    std::optional<std::vector<stdfs::path>> roots;
    {
        std::lock_guard lock(newest_mutex_);
        roots = std::exchange(newest_, std::nullopt);
    }
    if (roots) indexer_->start(*roots);
}

std::shared_ptr<KnowledgeHookup> make_knowledge_hookup() {
    return std::make_shared<KnowledgeHookup>();
}

std::optional<stdfs::path> knowledge_index_path(const std::optional<stdfs::path>& settings_path) {
    if (!settings_path || !settings_path->has_parent_path()) return std::nullopt;
    return settings_path->parent_path() / "ai" / "kb" / "index.sqlite";
}

void refresh_knowledge(KnowledgeRecord& hub, KnowledgeHost& host) {
    if (!hub.knowledge) hub.knowledge = make_knowledge_hookup();
    KnowledgeHookup& hookup = *hub.knowledge;
    ++hookup.refreshes;
    const bool skip_service = std::exchange(hookup.skip_service_once, false);
    join_hookup(hub, host);
    const store::AiSettings settings = host.ai_settings();
    // Before any new indexer can be started on the file.
    if (!settings.knowledge.empty()) hookup.emptying->no_folders.store(false);
    if (!host.ai_enabled() || settings.knowledge.empty()) {
        switch_off(hub, host, settings);
        return;
    }
    // A program that opened its own index keeps it until knowledge is switched off.
    if (hookup.local_index || hookup.knowledge_pending) {
        take_local_way(hub, host, settings);
        return;
    }
    if (hookup.shared_knowledge) {
        take_shared_way(hub, host, settings, hookup.shared_knowledge, false);
        return;
    }
    if (std::shared_ptr<KnowledgeServiceClient> client = skip_service ? nullptr : connect_shared_knowledge()) {
        take_shared_way(hub, host, settings, std::move(client), true);
        return;
    }
    take_local_way(hub, host, settings);
}

void post_knowledge_outcome(KnowledgeRecord& hub, KnowledgeHost& host, const knowledge::KnowledgeStatus& status) {
    const knowledge::KnowledgeState state = knowledge::knowledge_state(status);
    if (state == knowledge::KnowledgeState::Reading || state == knowledge::KnowledgeState::Embedding) {
        hub.indexing_seen = true;
        return;
    }
    if (!std::exchange(hub.indexing_seen, false)) return;
    if (state == knowledge::KnowledgeState::Paused) return;
    if (status.error) {
        const std::string text(settings::copy_str(host.copy(), "ai", "kb_failed"));
        host.add_activity(settings::fill_placeholder(text, "{error}", *status.error), true);
    } else {
        host.add_activity(std::string(settings::copy_str(host.copy(), "ai", "kb_done")), false);
    }
}

void store_knowledge_status(KnowledgeRecord& hub, KnowledgeHost& host, const knowledge::KnowledgeStatus& status) {
    for_each_knowledge_hub(
        hub, host, [&](KnowledgeRecord& each, KnowledgeHost& each_host) { store_status(each, each_host, status); });
}

}  // namespace quillon::app::ai::knowledge
