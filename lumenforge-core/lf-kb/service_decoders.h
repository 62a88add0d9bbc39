#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumenforge-core/lf-providers/strict_json.h"

// The knowledge service's answers as the program reads them: search hits, the change
// feed's events and the status.
namespace lumenforge::kb {

using providers::JsonValue;

// The names the service knows this program and its sibling application by.
inline constexpr std::string_view kThisApp = "quillon";
inline constexpr std::string_view kSiblingApp = "tarnwel";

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

}  // namespace lumenforge::kb
