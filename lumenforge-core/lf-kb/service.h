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

#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-kb/service_connection.h"
#include "lumenforge-core/lf-kb/service_decoders.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "lumenforge-core/lf-providers/strict_json.h"

// The methods this program sends to the sibling application's knowledge service, over
// the connection of service_connection.h.
namespace lumenforge::kb {

// A connection with the lock its calls are made under; empty when none is open.
struct ServiceLink {
    std::mutex mutex;
    std::optional<KnowledgeConnection> connection;
};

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
    // Ends a poll waiting for its answer at once and fails every later one; callable from
    // any thread, while a poll runs too.
    void close() { interrupt_.raise(); }

private:
    mutable ServiceLink link_;
    std::optional<std::uint64_t> revision_;
    CallInterrupt interrupt_;
};

}  // namespace lumenforge::kb
