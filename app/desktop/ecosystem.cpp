/*
 * Picks the sibling application's own paths out of a JSON array of registrations, while probing
 * for that application reports it absent and opening it is an empty call.
 */
#include "app/desktop/ecosystem.h"

#include <nlohmann/json.hpp>

namespace quillon::app::desktop {
namespace {

// Entries that are not strings are passed over, because get_ref throws on a type mismatch.
bool names(const nlohmann::json& apps, std::string_view app) {
    for (const nlohmann::json& entry : apps)
        if (entry.is_string() && entry.get_ref<const std::string&>() == app) return true;
    return false;
}

}  // namespace

TarnwelPresence probe_tarnwel() {
    return TarnwelAbsent{};
}

void open_tarnwel() {}

// A registration with apps ["tarnwel"] and path "/a" yields "/a", while one with ["tarnwel",
// "quillon"] yields nothing. Duplicate paths are kept.
std::vector<std::string> tarnwel_registration_paths(const nlohmann::json& registrations) {
    std::vector<std::string> paths;
    if (!registrations.is_array()) return paths;
    for (const nlohmann::json& registration : registrations) {
        if (!registration.is_object()) continue;
        const auto apps = registration.find("apps");
        if (apps == registration.end() || !apps->is_array() || apps->empty()) continue;
        // A registration shared with this program is not the sibling's alone.
        if (!names(*apps, "tarnwel") || names(*apps, "quillon")) continue;
        const auto path = registration.find("path");
        if (path == registration.end() || !path->is_string()) continue;
        paths.push_back(path->get<std::string>());
    }
    return paths;
}

}  // namespace quillon::app::desktop
