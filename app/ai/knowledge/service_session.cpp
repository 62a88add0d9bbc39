/*
 * Keeps a session with the knowledge service going. start_knowledge_service_session queues the
 * registration and spawns the task, which registers, then reads the status again and again,
 * passing it to the hub through the hooks and pausing on a timer or polling the change feed in
 * between. Calls to the service run on the background executor, while the client's roots, shared
 * status and registration queue each have a mutex of their own, so that other threads can read or
 * queue meanwhile.
 */
#include "app/ai/knowledge/service_session.h"

#include <algorithm>
#include <utility>

#include "core/path.h"

namespace quillon::app::ai::knowledge {

namespace kb = lumenforge::kb;

KnowledgeServiceClient::KnowledgeServiceClient(kb::KnowledgeConnection request,
                                               std::optional<kb::KnowledgeConnection> feed) {
    request_.connection.emplace(std::move(request));
    if (feed) feed_.emplace(std::move(feed));
}

bool KnowledgeServiceClient::request_open() {
    std::lock_guard lock(request_.mutex);
    return request_.connection && request_.connection->is_open();
}

std::vector<std::filesystem::path> KnowledgeServiceClient::registered_roots() const {
    std::lock_guard lock(roots_mutex_);
    return registered_roots_;
}

SharedKnowledge KnowledgeServiceClient::shared() const {
    std::lock_guard lock(shared_mutex_);
    return shared_;
}

void KnowledgeServiceClient::set_shared(SharedKnowledge shared) {
    std::lock_guard lock(shared_mutex_);
    shared_ = std::move(shared);
}

// Only the newest request is kept; one not yet sent is replaced. The number returned is what
// knowledge_service_register compares with the last one sent.
std::uint64_t KnowledgeServiceClient::queue_registration(kb::RegisterRequest request) {
    std::lock_guard lock(queue_mutex_);
    newest_ = std::move(request);
    return ++queued_;
}

kb::RegisterRequest knowledge_register_request(const ::quillon::ai::AiSettings& settings,
                                               const std::optional<std::filesystem::path>& index_path) {
    kb::RegisterRequest request;
    request.roots = settings.knowledge;
    request.rules.reserve(settings.folder_rules.size());
    for (const ::quillon::ai::FolderRule& rule : settings.folder_rules) request.rules.push_back({rule.path, rule.rule});
    request.privacy_mode = settings.privacy_mode;
    // The last field, the key, is left empty here; knowledge_service_register fills it in on the
    // background executor, where waiting for the secret store is allowed.
    if (const ::quillon::ai::ProviderConfig* provider = ::quillon::ai::pick_embedding_provider(settings.providers))
        request.provider = kb::ServiceProvider{provider->id,    provider->kind,        provider->base_url,
                                               provider->model, provider->embed_model, std::nullopt};
    if (index_path) request.database = *index_path;
    request.skip = settings.knowledge_skip;
    return request;
}

// Sends the newest queued request, not necessarily the caller's. With 1 and 2 queued, the task of
// 1 sends request 2 and sets sent_ to 2; the task of 2 then finds 2 >= 2 and returns that answer
// without sending.
bool knowledge_service_register(KnowledgeServiceClient& client, std::uint64_t generation) {
    // Held through the whole call, so registrations go out one at a time. queue_mutex_ is taken
    // only briefly around it, so queue_registration need not wait for the service's answer.
    std::lock_guard serial(client.register_mutex_);
    kb::RegisterRequest request;
    std::uint64_t number = 0;
    {
        std::lock_guard lock(client.queue_mutex_);
        // A registration as new as this one's went out already: its answer stands for both.
        if (client.sent_ >= generation || !client.newest_) return client.sent_ok_;
        request = *client.newest_;
        // Read under the same lock as the request, so the number belongs to exactly what is sent.
        number = client.queued_;
    }
    if (request.provider) {
        const kb::ServiceProvider& provider = *request.provider;
        // The `name` field carries the provider's id, put there by knowledge_register_request, and
        // returns to the first field of the config here.
        request.provider->api_key = embedding_provider_key(::quillon::ai::ProviderConfig{
            provider.name, provider.kind, provider.base_url, provider.model, provider.embed_model});
    }
    {
        // Stored before the service answers, so effective_knowledge_roots gives the new roots
        // while the registration is still under way.
        std::lock_guard lock(client.roots_mutex_);
        client.registered_roots_ = request.roots;
    }
    const bool answered = kb::service_register(client.request_, request);
    std::lock_guard lock(client.queue_mutex_);
    // A request queued during the sending has a higher number than this, so its own task still
    // sends it.
    client.sent_ = number;
    client.sent_ok_ = answered;
    return answered;
}

ServiceStatusRead knowledge_service_status_read(KnowledgeServiceClient& client) {
    std::optional<kb::ServiceStatus> status = kb::service_status(client.request());
    // A missing status alone does not end the session: only a closed connection counts as lost.
    // The shared state keeps its last value.
    if (!status) return {std::nullopt, !client.request_open()};
    SharedKnowledge shared;
    shared.linked = status->linked;
    shared.sibling_roots.assign(status->sibling_folders.begin(), status->sibling_folders.end());
    client.set_shared(std::move(shared));
    return {status_from_service(*status), false};
}

FeedAnswer knowledge_service_changes(KnowledgeServiceClient& client) {
    kb::ChangeFeed* feed = client.change_feed();
    if (feed == nullptr) return FeedAnswer::Unavailable;
    const std::expected<bool, kb::ServiceError> answer = feed->poll();
    if (!answer) return FeedAnswer::Unavailable;
    return *answer ? FeedAnswer::Changed : FeedAnswer::NoChange;
}

SharedKnowledge knowledge_status_snapshot(const KnowledgeServiceClient& client) {
    return client.shared();
}

// Registered roots come first, then the siblings not yet listed: /a and /b with siblings /b and /c
// give /a, /b, /c. The check runs on the growing list, so a sibling told twice is added once.
// Without a link the siblings are left out.
std::vector<std::filesystem::path> effective_knowledge_roots(const KnowledgeServiceClient& client) {
    std::vector<std::filesystem::path> roots = client.registered_roots();
    const SharedKnowledge shared = knowledge_status_snapshot(client);
    if (!shared.linked) return roots;
    for (const std::filesystem::path& sibling : shared.sibling_roots) {
        const bool listed =
            std::ranges::any_of(roots, [&](const std::filesystem::path& root) { return same_path(root, sibling); });
        if (!listed) roots.push_back(sibling);
    }
    return roots;
}

void knowledge_service_unregister(uikit::BackgroundExecutor& background,
                                  std::shared_ptr<KnowledgeServiceClient> client) {
    // The job owns its reference, so the client outlives the request even when the caller was its
    // last holder. Nobody waits for the result.
    background.spawn([client = std::move(client)] { kb::service_unregister(client->request()); }).detach();
}

void forget_knowledge_folders(uikit::BackgroundExecutor& background, std::shared_ptr<KnowledgeServiceClient> client,
                              std::vector<std::filesystem::path> folders) {
    background
        .spawn([client = std::move(client), folders = std::move(folders)] {
            kb::service_forget(client->request(), folders);
        })
        .detach();
}

uikit::Task<void> run_knowledge_service_session(HubLink hub, uikit::AsyncCtx acx,
                                                std::shared_ptr<KnowledgeServiceClient> client,
                                                std::uint64_t generation, SessionClient which,
                                                KnowledgeSessionHooks hooks) {
    const auto give_up = [&] {
        (void)hub.update([&](KnowledgeRecord& h, KnowledgeHost& host) {
            if (hooks.register_failed) hooks.register_failed(h, host, client);
        });
    };
    // Each job is made outside its co_await: g++ 12 destroys a lambda temporary of a
    // co_await twice.
    auto registering =
        acx.background().spawn([client, generation] { return knowledge_service_register(*client, generation); });
    const bool registered = co_await std::move(registering);
    if (!registered) {
        give_up();
        co_return;
    }
    // Every refresh registers again, but only the session of a new client follows it.
    if (which == SessionClient::Reused) co_return;
    while (hub.alive()) {
        auto reading = acx.background().spawn([client] { return knowledge_service_status_read(*client); });
        ServiceStatusRead read = co_await std::move(reading);
        // A closed request connection never opens again: every later request would
        // fail at once, so the hub is told as for a refused registration.
        if (read.connection_lost) {
            give_up();
            co_return;
        }
        // Worked out before the update, which moves the status away. A read without a status
        // counts as not busy.
        const bool busy = read.status && is_knowledge_busy(*read.status);
        const std::expected<bool, uikit::EntityReleased> goes_on =
            hub.update([&](KnowledgeRecord& h, KnowledgeHost& host) {
                return hooks.status_read && hooks.status_read(h, host, client, std::move(read.status));
            });
        // Ends the session when the hub is released, when there is no status_read hook or when the
        // hook returns false.
        if (!goes_on || !*goes_on) co_return;
        if (busy) {
            co_await acx.timer(kBusyStatusInterval);
            continue;
        }
        auto polling = acx.background().spawn([client] { return knowledge_service_changes(*client); });
        const FeedAnswer answer = co_await std::move(polling);
        // Changed and NoChange both lead straight to the next status read. Without a usable feed
        // the timer sets the pace, or the loop would send requests without a pause.
        if (answer == FeedAnswer::Unavailable) co_await acx.timer(kNoFeedStatusInterval);
    }
}

void start_knowledge_service_session(KnowledgeHost& host, std::shared_ptr<KnowledgeServiceClient> client,
                                     kb::RegisterRequest request, SessionClient which, KnowledgeSessionHooks hooks) {
    // Queued before the task is spawned, so the numbers follow the order of the calls and not the
    // order in which the tasks run. It also has to precede the move of `client` into the task.
    const std::uint64_t generation = client->queue_registration(std::move(request));
    host.app()
        .spawn([hub = host.hub_link(), client = std::move(client), generation, which,
                hooks = std::move(hooks)](uikit::AsyncCtx acx) mutable {
            return run_knowledge_service_session(std::move(hub), acx, std::move(client), generation, which,
                                                 std::move(hooks));
        })
        .detach();
}

}  // namespace quillon::app::ai::knowledge
