/*
 * Turns the program's knowledge requests into JSON calls over one shared connection and turns the
 * answers back into plain values. The request functions go through `call`, which holds the link's
 * lock from sending to answer, so users of one link take turns. Failures collapse into an empty
 * result, `false` or nothing at all, so a caller cannot tell an unreachable service from an empty
 * answer. `ChangeFeed::poll` is the exception: it calls the connection directly so that it can
 * pass its interrupt, reports its errors, and remembers the last revision between calls.
 */
#include "lumenforge-core/lf-kb/service.h"

#include <utility>

#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::kb {
namespace {

// Shorter than the 30 s default receive limit, so on a connection opened with that default a quiet
// service can still answer "nothing changed" before the read times out. A time-out would close the
// feed.
constexpr std::uint64_t kHeldAnswerMs = 25'000;

ServiceError transport(std::string text) {
    return ServiceError{ServiceError::Kind::Transport, std::move(text)};
}

ServiceError protocol(std::string text) {
    return ServiceError{ServiceError::Kind::Protocol, std::move(text)};
}

}  // namespace

// --- Register request ----------------------------------------------------------------

namespace {

// The return after the switch catches a value outside the enum and gives the most restrictive
// name. With no `default` label, a compiler can still warn when a new enumerator is left out.
std::string_view rule_access_name(providers::FolderAccess access) {
    switch (access) {
        case providers::FolderAccess::Allow:
            return "allow";
        case providers::FolderAccess::LocalOnly:
            return "localOnly";
        case providers::FolderAccess::Never:
            return "never";
    }
    return "never";
}

// An unset value becomes JSON null, so the key stays in the request; an empty string is sent as an
// empty string.
JsonValue optional_text(const std::optional<std::string>& text) {
    return text ? JsonValue(*text) : JsonValue();
}

JsonValue path_list(const std::vector<std::filesystem::path>& paths) {
    JsonValue::Array list;
    for (const auto& path : paths) list.emplace_back(path.native());
    return list;
}

}  // namespace

// The name doubles as the id, and `register_request_json` names the embedder by that same string,
// so the two must stay equal. For a local kind the key is replaced by null even when the caller
// filled it in.
JsonValue service_provider_json(const ServiceProvider& provider) {
    const bool local = providers::is_local_kind(provider.kind);
    return JsonValue::Object{
        {"id", provider.name},
        {"name", provider.name},
        {"kind", providers::provider_kind_name(provider.kind)},
        {"baseUrl", provider.base_url.value_or(std::string(providers::default_base_url(provider.kind)))},
        {"model", provider.model},
        {"embedModel", optional_text(provider.embed_model)},
        {"apiKey", local ? JsonValue() : optional_text(provider.api_key)},
    };
}

JsonValue service_consents_json() {
    return JsonValue::Array{};
}

JsonValue register_request_json(const RegisterRequest& request) {
    JsonValue::Array rules;
    for (const auto& rule : request.rules)
        rules.emplace_back(
            JsonValue::Object{{"path", rule.folder.native()}, {"access", rule_access_name(rule.access)}});
    JsonValue::Array providers_list;
    if (request.provider) providers_list.push_back(service_provider_json(*request.provider));
    // The `error_code` overload keeps `exists` from throwing. A path that cannot be examined then
    // counts as no index, and "importIndex" is sent as null.
    std::error_code ignored;
    const bool have_index = !request.database.empty() && std::filesystem::exists(request.database, ignored);
    return JsonValue::Object{
        {"app", kThisApp},
        {"roots", path_list(request.roots)},
        {"rules", std::move(rules)},
        {"privacyMode", request.privacy_mode},
        {"providers", std::move(providers_list)},
        {"embedder", request.provider ? JsonValue(request.provider->name) : JsonValue()},
        {"processor", JsonValue()},
        {"consents", service_consents_json()},
        {"importIndex", have_index ? JsonValue(request.database.native()) : JsonValue()},
        {"skip", path_list(request.skip)},
    };
}
// --- Methods -------------------------------------------------------------------------

namespace {

// A call that breaks the stream closes the connection but leaves the optional filled. Later calls
// then pass this check and fail inside `knowledge_service_call`, until the owner puts a new
// connection in the link.
std::expected<JsonValue, ServiceError> call(ServiceLink& link, std::string_view method, JsonValue params) {
    std::lock_guard lock(link.mutex);
    if (!link.connection) return std::unexpected(transport("no connection to the knowledge service"));
    return knowledge_service_call(*link.connection, method, std::move(params));
}

JsonValue no_params() {
    return JsonValue::Object{};
}

}  // namespace

std::vector<KnowledgeHit> service_search(ServiceLink& link, std::string_view query, std::size_t limit,
                                         const providers::ProviderSpec& chat_provider) {
    // The locality tells the service where the hits will be read: "local" when the chat model runs
    // on this machine, "cloud" otherwise. It follows the chat provider, not the one used for
    // embeddings.
    auto result =
        call(link, "knowledge/search",
             JsonValue::Object{{"query", query},
                               {"limit", static_cast<std::uint64_t>(limit)},
                               {"app", kThisApp},
                               {"locality", providers::runs_on_this_machine(chat_provider) ? "local" : "cloud"}});
    if (!result) return {};
    auto hits = providers::decode_list(*result, decode_service_hit);
    if (!hits) return {};
    std::vector<KnowledgeHit> out;
    out.reserve(hits->size());
    // The order changes here: `ServiceHit` holds path, heading, snippet, while `KnowledgeHit`
    // takes path, snippet, heading.
    for (ServiceHit& hit : *hits) out.push_back({std::move(hit.path), std::move(hit.snippet), std::move(hit.heading)});
    return out;
}

std::optional<ServiceStatus> service_status(ServiceLink& link) {
    auto result = call(link, "knowledge/status", no_params());
    if (!result) return std::nullopt;
    return interpret_status(*result);
}

void service_pause(ServiceLink& link, bool paused) {
    (void)call(link, "knowledge/pause", JsonValue::Object{{"paused", paused}});
}

std::optional<ServiceStatus> service_link(ServiceLink& link, bool linked) {
    (void)call(link, "knowledge/link",
               JsonValue::Object{{"apps", JsonValue::Array{kThisApp, kSiblingApp}}, {"linked", linked}});
    // The answer to the link request is ignored; the status read here shows what really holds. The
    // lock is released between the two calls, so another thread's call may run in between.
    return service_status(link);
}

std::set<std::string> service_indexed_in(ServiceLink& link, const std::filesystem::path& folder) {
    auto result = call(link, "knowledge/indexedIn", JsonValue::Object{{"folder", folder.native()}, {"app", kThisApp}});
    if (!result) return {};
    auto paths = providers::decode_string_list(*result);
    if (!paths) return {};
    return std::set<std::string>(paths->begin(), paths->end());
}

bool service_register(ServiceLink& link, const RegisterRequest& request) {
    // True means that the service answered without an error; the content of its result is not
    // looked at.
    return call(link, "knowledge/register", register_request_json(request)).has_value();
}

void service_unregister(ServiceLink& link) {
    (void)call(link, "knowledge/unregister", JsonValue::Object{{"app", kThisApp}});
}

void service_forget(ServiceLink& link, const std::vector<std::filesystem::path>& paths) {
    // A failed path does not stop the loop. If the failure closed the connection, the remaining
    // calls fail at once without sending anything.
    for (const auto& path : paths) (void)call(link, "knowledge/forget", JsonValue::Object{{"path", path.native()}});
}

void service_rescan(ServiceLink& link) {
    (void)call(link, "knowledge/rescan", no_params());
}

// With no revision yet, the call sends since 0 and timeoutMs 0 and returns false whatever events
// come back, as it only sets the starting point. If that answer carries revision 7, the next call
// sends since 7 and timeoutMs 25000.
std::expected<bool, ServiceError> ChangeFeed::poll() {
    std::lock_guard lock(link_.mutex);
    if (!link_.connection) return std::unexpected(transport("the change feed is closed"));
    const bool known = revision_.has_value();
    auto result = knowledge_service_call(
        *link_.connection, "knowledge/changes",
        JsonValue::Object{{"since", revision_.value_or(0)}, {"timeoutMs", known ? kHeldAnswerMs : std::uint64_t{0}}},
        &interrupt_);
    if (!result) {
        // Any failure ends the feed, even an "error" answer that leaves the stream itself usable.
        // The revision is kept, so `revision()` still gives the last one learned.
        link_.connection.reset();
        return std::unexpected(std::move(result.error()));
    }
    auto changed = decode_changed(*result);
    if (!changed) {
        link_.connection.reset();
        return std::unexpected(protocol(changed.error().message()));
    }
    revision_ = changed->revision;
    // A gap counts as a change even with an empty event list.
    return known && (!changed->events.empty() || changed->gap);
}

std::optional<std::uint64_t> ChangeFeed::revision() const {
    // `poll` holds this lock while it waits, so reading the revision may block for as long as the
    // held answer takes.
    std::lock_guard lock(link_.mutex);
    return revision_;
}

}  // namespace lumenforge::kb
