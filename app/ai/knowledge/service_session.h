#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/knowledge/host.h"
#include "app/ai/knowledge/record.h"
#include "app/ai/knowledge/status.h"
#include "lumenforge-core/lf-kb/service.h"
#include "uikit/app.h"

// The session with the sibling application's knowledge service: the client that holds
// its two connections, the folders this program registered and the ones the sibling
// shares, and the task that registers this program and then follows the service's
// status, reading it every 2 s while the service reads or embeds and otherwise after
// each answer of the change feed.
namespace quillon::app::ai::knowledge {

// Waits of the session between two status reads: while the service is busy, and while
// idle without a change feed.
inline constexpr std::chrono::seconds kBusyStatusInterval{2};
inline constexpr std::chrono::seconds kNoFeedStatusInterval{60};

// What the sibling application shares through the service, as the last status read
// told: its folders, and whether the two applications share knowledge both ways.
struct SharedKnowledge {
    std::vector<std::filesystem::path> sibling_roots;
    bool linked = false;

    bool operator==(const SharedKnowledge&) const = default;
};

// The one object that stands for a session with the service; shared by the hub, the
// session task and each background job, and alive while any of them holds it. Every
// part has a lock of its own; requests other than the change feed queue on the request
// connection's lock.
class KnowledgeServiceClient {
public:
    // A client over the request connection and, when the second connect succeeded, the
    // change-feed connection.
    explicit KnowledgeServiceClient(lumenforge::kb::KnowledgeConnection request,
                                    std::optional<lumenforge::kb::KnowledgeConnection> feed = std::nullopt);
    KnowledgeServiceClient(const KnowledgeServiceClient&) = delete;
    KnowledgeServiceClient& operator=(const KnowledgeServiceClient&) = delete;

    // The request connection with its lock.
    lumenforge::kb::ServiceLink& request() { return request_; }
    // Whether the request connection is still open; a closed one never opens again.
    bool request_open();
    // The change feed; null when the client never had one.
    lumenforge::kb::ChangeFeed* change_feed() { return feed_ ? &*feed_ : nullptr; }
    // Ends the change feed's poll at once, also one the service holds, and every later
    // one: for a client let go of, and at quit. Callable from any thread.
    void close_change_feed() {
        if (feed_) feed_->close();
    }

    // The roots of the last registration that went out.
    std::vector<std::filesystem::path> registered_roots() const;
    SharedKnowledge shared() const;
    void set_shared(SharedKnowledge shared);

    // Keeps `request` as the newest registration; answers its number, which
    // `knowledge_service_register` is given.
    std::uint64_t queue_registration(lumenforge::kb::RegisterRequest request);

private:
    friend bool knowledge_service_register(KnowledgeServiceClient& client, std::uint64_t generation);

    lumenforge::kb::ServiceLink request_;
    std::optional<lumenforge::kb::ChangeFeed> feed_;

    mutable std::mutex roots_mutex_;
    std::vector<std::filesystem::path> registered_roots_;

    mutable std::mutex shared_mutex_;
    SharedKnowledge shared_;

    // Registrations go out one at a time under `register_mutex_`, always the newest
    // queued, so an older one never reaches the service after a newer one.
    std::mutex register_mutex_;
    std::mutex queue_mutex_;  // guards the four below
    std::optional<lumenforge::kb::RegisterRequest> newest_;
    std::uint64_t queued_ = 0;  // number of the newest registration
    std::uint64_t sent_ = 0;    // number of the last one sent
    bool sent_ok_ = false;      // whether the service answered it
};

// The registration of the settings' knowledge set-up: their folders, folder rules,
// privacy mode and skip list, the embedding provider (its key is read when the
// registration goes out) and the local index file to import when it exists.
lumenforge::kb::RegisterRequest knowledge_register_request(const ::quillon::ai::AiSettings& settings,
                                                           const std::optional<std::filesystem::path>& index_path);

// Sends the newest registration not yet sent, with its provider's key, unless one
// numbered `generation` or later went already. True when the service answered the
// registration that covers `generation`. The client's registered roots become the
// registration's roots before it goes out. Blocks: background executor only.
bool knowledge_service_register(KnowledgeServiceClient& client, std::uint64_t generation);

// One status read: the status (none when the read failed) and whether the read found
// the request connection closed, after which no request on this client can succeed.
struct ServiceStatusRead {
    std::optional<KnowledgeStatus> status;
    bool connection_lost = false;
};

// Reads the service's status and, when it came, stores what the sibling shares in the
// client; a failed read keeps what the client had. Blocks: background executor only.
ServiceStatusRead knowledge_service_status_read(KnowledgeServiceClient& client);

// What a long poll of the change feed found.
enum class FeedAnswer : std::uint8_t { NoChange, Changed, Unavailable };

// One long poll of the change feed (up to 25 s of waiting in the service); Unavailable
// without a feed and from the first failure on. Blocks: background executor only.
FeedAnswer knowledge_service_changes(KnowledgeServiceClient& client);

// The sibling's folders and the linked flag, taken together.
SharedKnowledge knowledge_status_snapshot(const KnowledgeServiceClient& client);

// The folders whose contents are in the knowledge as this program sees them: the
// registered roots, then, when linked, each sibling folder not listed yet (compared by
// components).
std::vector<std::filesystem::path> effective_knowledge_roots(const KnowledgeServiceClient& client);

// Sends "knowledge/unregister" on the background executor and returns at once; a
// failure is dropped.
void knowledge_service_unregister(uikit::BackgroundExecutor& background,
                                  std::shared_ptr<KnowledgeServiceClient> client);

// Sends one "knowledge/forget" per folder, in order, on the background executor and
// returns at once; failures are dropped.
void forget_knowledge_folders(uikit::BackgroundExecutor& background, std::shared_ptr<KnowledgeServiceClient> client,
                              std::vector<std::filesystem::path> folders);

// How the session reaches the hub. Both run in an update of the hub.
struct KnowledgeSessionHooks {
    // The service refused the registration, or the request connection was found closed:
    // the hub gives up this client and sets knowledge up again.
    std::function<void(KnowledgeRecord&, KnowledgeHost&, const std::shared_ptr<KnowledgeServiceClient>&)>
        register_failed;
    // A status read came back (none when it failed); answers whether the session goes
    // on, which it does while the hub still holds this client.
    std::function<bool(KnowledgeRecord&, KnowledgeHost&, const std::shared_ptr<KnowledgeServiceClient>&,
                       std::optional<KnowledgeStatus>)>
        status_read;
};

// Whether the client was made by the refresh that starts the session: only such a
// session goes on to follow the status once registered.
enum class SessionClient : std::uint8_t { New, Reused };

// The session task: registers registration `generation`, tells the hub when that
// failed, and for a new client then reads the status and hands it to the hub until the
// hub answers stop, the request connection is found closed or the hub is gone.
uikit::Task<void> run_knowledge_service_session(HubLink hub, uikit::AsyncCtx acx,
                                                std::shared_ptr<KnowledgeServiceClient> client,
                                                std::uint64_t generation, SessionClient which,
                                                KnowledgeSessionHooks hooks);

// Queues `request` as the client's newest registration and starts the session task for
// it, detached.
void start_knowledge_service_session(KnowledgeHost& host, std::shared_ptr<KnowledgeServiceClient> client,
                                     lumenforge::kb::RegisterRequest request, SessionClient which,
                                     KnowledgeSessionHooks hooks);

}  // namespace quillon::app::ai::knowledge
