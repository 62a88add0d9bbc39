#include "lumenforge-core/lf-kb/service.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "core/sys/system_error.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/json_text.h"
#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::kb {
namespace {

using providers::decode_bool;
using providers::decode_string;
using providers::decode_u64;
using providers::JsonError;
using providers::JsonRecord;
using providers::JsonResult;

constexpr std::string_view kSocketTail = "Library/Application Support/LumenForge/knowledge/knowledge.sock";
constexpr std::size_t kLongestSocketPath = 100;
constexpr std::size_t kReadChunk = 8192;
constexpr std::string_view kServiceName = "lumenforge-knowledge";
constexpr std::string_view kThisApp = "quillon";
constexpr std::string_view kSiblingApp = "tarnwel";
constexpr std::uint64_t kHeldAnswerMs = 25'000;

ServiceError transport(std::string text) {
    return ServiceError{ServiceError::Kind::Transport, std::move(text)};
}

ServiceError protocol(std::string text) {
    return ServiceError{ServiceError::Kind::Protocol, std::move(text)};
}

ServiceError os_error(int number) {
    return transport(quillon::SystemError::from_errno(number).text);
}

// --- Answer lines --------------------------------------------------------------------

bool is_json_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Line and column (1-based column of the last byte read) after reading `consumed` bytes.
std::pair<std::size_t, std::size_t> position_after(std::string_view text, std::size_t consumed) {
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i < consumed && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The reader's refusal in the words the service's peers use: what went wrong, then
// where.
std::string parse_failure_text(std::string_view line, const JsonError& error) {
    std::size_t first = 0;
    while (first < line.size() && is_json_space(line[first])) ++first;
    if (first == line.size()) {
        auto [l, c] = position_after(line, line.size());
        return fmt::format("EOF while parsing a value at line {} column {}", l, c);
    }
    if (std::string_view("{[\"-0123456789tfn").find(line[first]) == std::string_view::npos) {
        auto [l, c] = position_after(line, first + 1);
        return fmt::format("expected value at line {} column {}", l, c);
    }
    // "… at line L, column C" becomes "… at line L column C".
    std::string text = error.reason;
    if (auto comma = text.find(", column "); comma != std::string::npos) text.erase(comma, 1);
    return text;
}

}  // namespace

// --- Socket path ---------------------------------------------------------------------

std::filesystem::path knowledge_socket_path(const std::filesystem::path& base) {
    std::string joined = base.native();
    if (!joined.ends_with('/')) joined += '/';
    joined += kSocketTail;
    if (joined.size() <= kLongestSocketPath) return joined;
    struct stat info {};
    const unsigned long owner = ::stat(base.c_str(), &info) == 0 ? static_cast<unsigned long>(info.st_uid) : 0;
    return fmt::format("/tmp/lumenforge-{}/knowledge.sock", owner);
}

// --- Connection ----------------------------------------------------------------------

void KnowledgeConnection::close() {
    reader_.reset();
    writer_.reset();
    buffer_.clear();
}

std::expected<KnowledgeConnection, ServiceError> connect_knowledge_service(const std::filesystem::path& path,
                                                                           std::chrono::milliseconds receive_timeout) {
    quillon::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected(os_error(errno));
    const int fd = socket.get();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = path.native();
    if (name.size() >= sizeof address.sun_path) return std::unexpected(os_error(ENAMETOOLONG));
    std::memcpy(address.sun_path, name.data(), name.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(os_error(errno));
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(receive_timeout).count();
    timeval timeout{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    quillon::UniqueFd reader(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!reader) return std::unexpected(os_error(errno));
    KnowledgeConnection connection(std::move(reader), std::move(socket));

    // Anyone may bind a socket at a path under /tmp: only a peer of this user is believed.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid())
        return std::unexpected(transport(std::string(kSomethingElseListening)));

    auto pong = knowledge_service_call(connection, "ping", JsonValue(JsonValue::Object{}));
    if (!pong) return std::unexpected(std::move(pong.error()));
    const JsonValue* service = pong->find("service");
    const auto* text = service != nullptr ? service->get_if<std::string>() : nullptr;
    if (text == nullptr || *text != kServiceName)
        return std::unexpected(transport(std::string(kSomethingElseListening)));
    return connection;
}

std::expected<JsonValue, ServiceError> knowledge_service_call(KnowledgeConnection& connection, std::string_view method,
                                                              JsonValue params) {
    const std::uint64_t id = connection.next_id_++;
    if (!connection.is_open()) return std::unexpected(transport("the connection was closed after an earlier failure"));
    // Every failure that may leave an answer unread, or has read one not ours, ends the
    // connection: otherwise the next call would take that answer for its own.
    auto broken = [&](ServiceError error) {
        connection.close();
        return std::unexpected(std::move(error));
    };

    std::string request =
        providers::compact_json(
            JsonValue::Object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}})
            .text;
    request += '\n';
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(connection.writer_.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return broken(os_error(errno));
        }
        sent += static_cast<std::size_t>(n);
    }

    std::string& buffer = connection.buffer_;
    std::size_t end = buffer.find('\n');
    while (end == std::string::npos) {
        char chunk[kReadChunk];
        const ssize_t n = ::recv(connection.reader_.get(), chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return broken(os_error(errno));
        }
        if (n == 0) break;
        const std::size_t before = buffer.size();
        buffer.append(chunk, static_cast<std::size_t>(n));
        end = buffer.find('\n', before);
    }
    const std::size_t taken = end == std::string::npos ? buffer.size() : end + 1;
    const std::string line = buffer.substr(0, taken);
    buffer.erase(0, taken);

    if (!quillon::is_valid_utf8(line)) return broken(transport("stream did not contain valid UTF-8"));
    auto answer = providers::read_strict_json(line);
    if (!answer) return broken(protocol(parse_failure_text(line, answer.error())));

    if (answer->kind() != JsonValue::Kind::Object) return JsonValue();
    const JsonValue* answered = answer->find("id");
    const auto* answered_id = answered != nullptr ? answered->get_if<std::uint64_t>() : nullptr;
    if (answered_id == nullptr || *answered_id != id)
        return broken(transport(fmt::format("the answer does not belong to request {}", id)));
    if (const JsonValue* error = answer->find("error")) {
        const JsonValue* message = error->find("message");
        const auto* text = message != nullptr ? message->get_if<std::string>() : nullptr;
        return std::unexpected(protocol(text != nullptr ? *text : "error"));
    }
    const JsonValue* result = answer->find("result");
    return result != nullptr ? *result : JsonValue();
}

// --- Records -------------------------------------------------------------------------

namespace {

JsonResult<std::optional<std::string>> nullable_string(const JsonRecord& record, std::string_view field) {
    return record.optional(field, decode_string);
}

}  // namespace

JsonResult<ServiceHit> decode_service_hit(const JsonValue& value) {
    auto record = JsonRecord::read(value, {"path", "heading", "snippet"});
    if (!record) return std::unexpected(std::move(record.error()));
    auto path = record->required("path", decode_string);
    if (!path) return std::unexpected(std::move(path.error()));
    auto heading = nullable_string(*record, "heading");
    if (!heading) return std::unexpected(std::move(heading.error()));
    auto snippet = record->required("snippet", decode_string);
    if (!snippet) return std::unexpected(std::move(snippet.error()));
    return ServiceHit{std::move(*path), std::move(*heading), std::move(*snippet)};
}

namespace {

JsonResult<ChangeEvent> decode_change_event(const JsonValue& value) {
    auto record = JsonRecord::read(value, {"revision", "kind", "app", "path"});
    if (!record) return std::unexpected(std::move(record.error()));
    auto revision = record->required("revision", decode_u64);
    if (!revision) return std::unexpected(std::move(revision.error()));
    auto kind = record->required("kind", decode_string);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto app = nullable_string(*record, "app");
    if (!app) return std::unexpected(std::move(app.error()));
    auto path = nullable_string(*record, "path");
    if (!path) return std::unexpected(std::move(path.error()));
    return ChangeEvent{*revision, std::move(*kind), std::move(*app), std::move(*path)};
}

}  // namespace

JsonResult<std::vector<ChangeEvent>> decode_change_events(const JsonValue& value) {
    return providers::decode_list(value, decode_change_event);
}

JsonResult<Changed> decode_changed(const JsonValue& value) {
    auto record = JsonRecord::read(value, {"revision", "events", "gap"});
    if (!record) return std::unexpected(std::move(record.error()));
    auto revision = record->required("revision", decode_u64);
    if (!revision) return std::unexpected(std::move(revision.error()));
    Changed changed{*revision, {}, false};
    if (const JsonValue* events = record->get("events")) {
        auto decoded = decode_change_events(*events);
        if (!decoded) return std::unexpected(providers::json_error_inside(std::move(decoded.error()), ".events"));
        changed.events = std::move(*decoded);
    }
    auto gap = record->value_or("gap", decode_bool, false);
    if (!gap) return std::unexpected(std::move(gap.error()));
    changed.gap = *gap;
    return changed;
}

// --- Status --------------------------------------------------------------------------

namespace {

std::uint64_t count_of(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    const auto* number = value != nullptr ? value->get_if<std::uint64_t>() : nullptr;
    return number != nullptr ? *number : 0;
}

std::optional<std::string> text_of(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    const auto* text = value != nullptr ? value->get_if<std::string>() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

bool array_holds(const JsonValue* array, std::string_view text) {
    const auto* elements = array != nullptr ? array->get_if<JsonValue::Array>() : nullptr;
    if (elements == nullptr) return false;
    for (const JsonValue& element : *elements) {
        const auto* s = element.get_if<std::string>();
        if (s != nullptr && *s == text) return true;
    }
    return false;
}

}  // namespace

ServiceStatus interpret_status(const JsonValue& result) {
    ServiceStatus status;
    if (const auto* links = result.find("links") ? result.find("links")->get_if<JsonValue::Array>() : nullptr) {
        for (const JsonValue& group : *links)
            if (array_holds(&group, kSiblingApp) && array_holds(&group, kThisApp)) status.linked = true;
    }
    const JsonValue* registrations = result.find("registrations");
    const JsonValue* sibling = registrations != nullptr ? registrations->find(kSiblingApp) : nullptr;
    const auto* roots = result.find("roots") ? result.find("roots")->get_if<JsonValue::Array>() : nullptr;
    if (const auto* folders = sibling != nullptr ? sibling->get_if<JsonValue::Array>() : nullptr) {
        for (const JsonValue& folder : *folders)
            if (const auto* text = folder.get_if<std::string>()) status.sibling_folders.push_back(*text);
    } else if (roots != nullptr) {
        for (const JsonValue& root : *roots) {
            const JsonValue* apps = root.find("apps");
            if (!array_holds(apps, kSiblingApp) || array_holds(apps, kThisApp)) continue;
            if (auto path = text_of(root, "path")) status.sibling_folders.push_back(std::move(*path));
        }
    }
    const std::optional<std::string> state = text_of(result, "state");
    if (state == "reading") status.state = ServiceState::Reading;
    if (state == "embedding") status.state = ServiceState::Embedding;
    if (state == "paused") status.state = ServiceState::Paused;
    if (state == "ready") status.state = ServiceState::Ready;
    if (roots != nullptr) {
        for (const JsonValue& root : *roots) {
            status.roots.push_back({text_of(root, "path").value_or(""), count_of(root, "filesSeen"),
                                    count_of(root, "filesTotal"), count_of(root, "files"), count_of(root, "passages"),
                                    count_of(root, "embedded")});
        }
    }
    status.embedded = count_of(result, "embedded");
    status.to_embed = count_of(result, "toEmbed");
    status.model = text_of(result, "model");
    status.error = text_of(result, "error");
    return status;
}

// --- Register request ----------------------------------------------------------------

namespace {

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

JsonValue optional_text(const std::optional<std::string>& text) {
    return text ? JsonValue(*text) : JsonValue();
}

JsonValue path_list(const std::vector<std::filesystem::path>& paths) {
    JsonValue::Array list;
    for (const auto& path : paths) list.emplace_back(path.native());
    return list;
}

}  // namespace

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
    return call(link, "knowledge/register", register_request_json(request)).has_value();
}

void service_unregister(ServiceLink& link) {
    (void)call(link, "knowledge/unregister", JsonValue::Object{{"app", kThisApp}});
}

void service_forget(ServiceLink& link, const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) (void)call(link, "knowledge/forget", JsonValue::Object{{"path", path.native()}});
}

void service_rescan(ServiceLink& link) {
    (void)call(link, "knowledge/rescan", no_params());
}

std::expected<bool, ServiceError> ChangeFeed::poll() {
    std::lock_guard lock(link_.mutex);
    if (!link_.connection) return std::unexpected(transport("the change feed is closed"));
    const bool known = revision_.has_value();
    auto result = knowledge_service_call(
        *link_.connection, "knowledge/changes",
        JsonValue::Object{{"since", revision_.value_or(0)}, {"timeoutMs", known ? kHeldAnswerMs : std::uint64_t{0}}});
    if (!result) {
        link_.connection.reset();
        return std::unexpected(std::move(result.error()));
    }
    auto changed = decode_changed(*result);
    if (!changed) {
        link_.connection.reset();
        return std::unexpected(protocol(changed.error().message()));
    }
    revision_ = changed->revision;
    return known && (!changed->events.empty() || changed->gap);
}

std::optional<std::uint64_t> ChangeFeed::revision() const {
    std::lock_guard lock(link_.mutex);
    return revision_;
}

}  // namespace lumenforge::kb
