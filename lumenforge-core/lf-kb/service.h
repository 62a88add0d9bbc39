#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/sys/unique_fd.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/strict_json.h"

// The client of the sibling application's knowledge service: a Unix-domain stream socket
// under the home folder speaking JSON-RPC 2.0, one compact request line and one answer
// line per call, and the methods this program sends over it.
namespace lumenforge::kb {

using providers::JsonValue;

// The failure of a call: `Transport` for the socket, the connection's check and text
// that is not UTF-8; `Protocol` for an answer that is not one JSON value or that carries
// an "error".
struct ServiceError {
    enum class Kind : std::uint8_t { Transport, Protocol };
    Kind kind = Kind::Transport;
    std::string text;

    bool operator==(const ServiceError&) const = default;
};

// The text of a peer that is not the knowledge service of this user.
inline constexpr std::string_view kSomethingElseListening = "something else is listening";

// The socket's path under `base` (the home folder); a path longer than a socket address
// holds goes under /tmp, named after the base folder's owner. Creates nothing.
std::filesystem::path knowledge_socket_path(const std::filesystem::path& base);

// One open connection to the service. Calls are blocking and must not overlap: the
// owner keeps it behind a lock held for a whole call. A call that fails in a way that
// leaves the stream out of step (a receive time-out, a transport error, an answer that
// is not one JSON value or answers another request) closes it; later calls then fail at
// once and the owner connects again.
class KnowledgeConnection {
public:
    KnowledgeConnection(KnowledgeConnection&& other) noexcept = default;
    KnowledgeConnection& operator=(KnowledgeConnection&& other) noexcept = default;

    // The id the next call carries.
    std::uint64_t next_id() const { return next_id_; }
    bool is_open() const { return static_cast<bool>(writer_); }

private:
    friend std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(
        const std::filesystem::path& path, std::chrono::milliseconds receive_timeout);
    friend std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection,
                                                                         std::string_view method, JsonValue params);
    KnowledgeConnection(quillon::UniqueFd reader, quillon::UniqueFd writer)
        : reader_(std::move(reader)), writer_(std::move(writer)) {}
    void close();

    quillon::UniqueFd reader_;  // a duplicate of the socket, read through buffer_
    quillon::UniqueFd writer_;  // the socket itself, written without a buffer
    std::uint64_t next_id_ = 1;
    std::string buffer_;  // bytes received past the last answer line
};

inline constexpr std::chrono::milliseconds kServiceReceiveTimeout{30'000};

// Connects, checks that the peer runs under this user and answers "ping" as the
// knowledge service, and hands back the connection (its next call carries id 2).
std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(
    const std::filesystem::path& path, std::chrono::milliseconds receive_timeout = kServiceReceiveTimeout);

// Sends one request and reads its answer line: the answer's "result", or null when it
// has none or is not an object.
std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection, std::string_view method,
                                                              JsonValue params);

// --- The methods ---------------------------------------------------------------------

// A connection with the lock its calls are made under; empty when none is open.
struct ServiceLink {
    std::mutex mutex;
    std::optional<KnowledgeConnection> connection;
};

struct ServiceHit {
    std::string path;
    std::optional<std::string> heading;
    std::string snippet;

    bool operator==(const ServiceHit&) const = default;
};

struct ChangeEvent {
    std::uint64_t revision = 0;
    std::string kind;
    std::optional<std::string> app;
    std::optional<std::string> path;

    bool operator==(const ChangeEvent&) const = default;
};

struct Changed {
    std::uint64_t revision = 0;
    std::vector<ChangeEvent> events;
    bool gap = false;

    bool operator==(const Changed&) const = default;
};

providers::JsonResult<ServiceHit> decode_service_hit(const JsonValue& value);
providers::JsonResult<std::vector<ChangeEvent>> decode_change_events(const JsonValue& value);
providers::JsonResult<Changed> decode_changed(const JsonValue& value);

enum class ServiceState : std::uint8_t { Unknown, Reading, Embedding, Paused, Ready };

struct ServiceRootProgress {
    std::string path;
    std::uint64_t files_seen = 0;
    std::uint64_t files_total = 0;
    std::uint64_t files = 0;
    std::uint64_t passages = 0;
    std::uint64_t embedded = 0;

    bool operator==(const ServiceRootProgress&) const = default;
};

// A "knowledge/status" answer as the program reads it.
struct ServiceStatus {
    bool linked = false;
    std::vector<std::string> sibling_folders;  // the folders the sibling application registered
    ServiceState state = ServiceState::Unknown;
    std::vector<ServiceRootProgress> roots;
    std::uint64_t embedded = 0;
    std::uint64_t to_embed = 0;
    std::optional<std::string> model;
    std::optional<std::string> error;

    bool operator==(const ServiceStatus&) const = default;
};

// Reads a status result; anything but an object reads as one with every member missing.
ServiceStatus interpret_status(const JsonValue& result);

// The provider the caller picked for knowledge embeddings, with its key (or none).
struct ServiceProvider {
    std::string name;
    providers::ProviderKind kind = providers::ProviderKind::Ollama;
    std::optional<std::string> base_url;  // the kind's default when not set
    std::string model;
    std::optional<std::string> embed_model;
    std::optional<std::string> api_key;  // never sent for the kinds that run on this machine
};

struct RegisterRequest {
    std::vector<std::filesystem::path> roots;
    std::vector<providers::FolderRule> rules;
    bool privacy_mode = false;
    std::optional<ServiceProvider> provider;
    std::filesystem::path database;  // sent as "importIndex" when the file exists
    std::vector<std::filesystem::path> skip;
};

JsonValue service_provider_json(const ServiceProvider& provider);
JsonValue service_consents_json();
JsonValue register_request_json(const RegisterRequest& request);

// Each method takes the link's lock for one call. A failure is dropped as each method
// says; none retries.
std::vector<KnowledgeHit> service_search(ServiceLink& link, std::string_view query, std::size_t limit,
                                         const providers::ProviderSpec& chat_provider);
std::optional<ServiceStatus> service_status(ServiceLink& link);
void service_pause(ServiceLink& link, bool paused);
// Links or unlinks the two applications, then reads the status again.
std::optional<ServiceStatus> service_link(ServiceLink& link, bool linked);
std::set<std::string> service_indexed_in(ServiceLink& link, const std::filesystem::path& folder);
bool service_register(ServiceLink& link, const RegisterRequest& request);
void service_unregister(ServiceLink& link);
// One call per path, in order, each under the lock on its own.
void service_forget(ServiceLink& link, const std::vector<std::filesystem::path>& paths);
void service_rescan(ServiceLink& link);

// The change feed over its own connection. Its first call learns the service's revision;
// later calls let the service hold the answer until something changes.
class ChangeFeed {
public:
    explicit ChangeFeed(std::optional<KnowledgeConnection> connection) { link_.connection = std::move(connection); }

    // Whether the index changed since the last call; a failure drops the connection and
    // every later call fails at once.
    std::expected<bool, ServiceError> poll();
    std::optional<std::uint64_t> revision() const;

private:
    mutable ServiceLink link_;
    std::optional<std::uint64_t> revision_;
};

}  // namespace lumenforge::kb
