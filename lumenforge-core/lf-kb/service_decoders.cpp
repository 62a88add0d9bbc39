/*
 * Turns the service's JSON answers into typed values in two different ways. Search hits and change
 * answers are decoded strictly: the first field that does not fit ends the decoding with its
 * error. The status is read leniently by `interpret_status`, which cannot report an error and
 * leaves a default or an empty value where something is missing or of the wrong type.
 */
#include "lumenforge-core/lf-kb/service_decoders.h"

#include <utility>

namespace lumenforge::kb {
namespace {

using providers::decode_bool;
using providers::decode_string;
using providers::decode_u64;
using providers::JsonRecord;
using providers::JsonResult;

}  // namespace

// --- Records -------------------------------------------------------------------------

namespace {

// The outer result carries a decoding error, the inner optional an absent value, so callers test
// the first and pass the second on.
JsonResult<std::optional<std::string>> nullable_string(const JsonRecord& record, std::string_view field) {
    return record.optional(field, decode_string);
}

}  // namespace

// Path and snippet must be present; the heading may be missing.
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

// The kind is kept as the service's own text and not checked against a list, so an unfamiliar kind
// does not fail the answer.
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

// Only the revision is required. An answer with just revision 12 decodes to no events and no gap,
// which `ChangeFeed::poll` reports as no change while still moving on to 12.
JsonResult<Changed> decode_changed(const JsonValue& value) {
    auto record = JsonRecord::read(value, {"revision", "events", "gap"});
    if (!record) return std::unexpected(std::move(record.error()));
    auto revision = record->required("revision", decode_u64);
    if (!revision) return std::unexpected(std::move(revision.error()));
    Changed changed{*revision, {}, false};
    if (const JsonValue* events = record->get("events")) {
        auto decoded = decode_change_events(*events);
        // Adds the field name to the error, so its text points into the event list rather than at
        // the top of the answer.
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

// Zero stands both for a real count of zero and for a value that is missing or not an unsigned
// integer.
std::uint64_t count_of(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    const auto* number = value != nullptr ? value->get_if<std::uint64_t>() : nullptr;
    return number != nullptr ? *number : 0;
}

// Unlike `count_of`, this keeps a missing value apart from an empty one.
std::optional<std::string> text_of(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    const auto* text = value != nullptr ? value->get_if<std::string>() : nullptr;
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// Accepts a null pointer and values that are not arrays, and answers false for both, so callers
// may pass a lookup's result unchecked. Elements that are not strings are skipped.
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
    // Both applications must stand in the same group: one group holding the two sets `linked`,
    // while two groups with one application each do not.
    if (const auto* links = result.find("links") ? result.find("links")->get_if<JsonValue::Array>() : nullptr) {
        for (const JsonValue& group : *links)
            if (array_holds(&group, kSiblingApp) && array_holds(&group, kThisApp)) status.linked = true;
    }
    const JsonValue* registrations = result.find("registrations");
    const JsonValue* sibling = registrations != nullptr ? registrations->find(kSiblingApp) : nullptr;
    const auto* roots = result.find("roots") ? result.find("roots")->get_if<JsonValue::Array>() : nullptr;
    // The sibling's own registration decides when it is an array, even an empty one. The roots are
    // consulted only when there is no such list.
    if (const auto* folders = sibling != nullptr ? sibling->get_if<JsonValue::Array>() : nullptr) {
        for (const JsonValue& folder : *folders)
            if (const auto* text = folder.get_if<std::string>()) status.sibling_folders.push_back(*text);
    } else if (roots != nullptr) {
        for (const JsonValue& root : *roots) {
            const JsonValue* apps = root.find("apps");
            // Keeps the folders that the sibling has and this program does not: a root whose apps
            // are both is skipped, one with the sibling alone is listed.
            if (!array_holds(apps, kSiblingApp) || array_holds(apps, kThisApp)) continue;
            if (auto path = text_of(root, "path")) status.sibling_folders.push_back(std::move(*path));
        }
    }
    // At most one comparison matches. A missing or unfamiliar state leaves the default of
    // `ServiceStatus` in place.
    const std::optional<std::string> state = text_of(result, "state");
    if (state == "reading") status.state = ServiceState::Reading;
    if (state == "embedding") status.state = ServiceState::Embedding;
    if (state == "paused") status.state = ServiceState::Paused;
    if (state == "ready") status.state = ServiceState::Ready;
    if (roots != nullptr) {
        for (const JsonValue& root : *roots) {
            // A root without a path is kept with an empty one, so the list has as many entries as
            // the answer. The values go in by position, and four of the five counts have similar
            // names, so a swapped pair would still compile.
            status.roots.push_back({text_of(root, "path").value_or(""), count_of(root, "filesSeen"),
                                    count_of(root, "filesTotal"), count_of(root, "files"), count_of(root, "passages"),
                                    count_of(root, "embedded")});
        }
    }
    // These totals come from the answer's top level and are not summed from the roots, so the two
    // need not agree.
    status.embedded = count_of(result, "embedded");
    status.to_embed = count_of(result, "toEmbed");
    status.model = text_of(result, "model");
    status.error = text_of(result, "error");
    return status;
}

}  // namespace lumenforge::kb
