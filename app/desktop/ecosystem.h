#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <variant>
#include <vector>

// The maker's sibling application: whether it is installed, opening it, and which
// registrations of the shared knowledge service are its own.
namespace quillon::app {

struct TarnwelAbsent {
    bool operator==(const TarnwelAbsent&) const = default;
};
struct TarnwelPresentVersionUnknown {
    bool operator==(const TarnwelPresentVersionUnknown&) const = default;
};
struct TarnwelPresent {
    std::string version;
    bool operator==(const TarnwelPresent&) const = default;
};
using TarnwelPresence = std::variant<TarnwelAbsent, TarnwelPresentVersionUnknown, TarnwelPresent>;

// Whether the sibling application is installed. It is never found on this system.
TarnwelPresence probe_tarnwel();

// Opens the sibling application; with nothing to open here it does nothing.
void open_tarnwel();

// The "path" of every element of the knowledge service's "registrations" array whose
// "apps" name "tarnwel" and not "quillon", in order. Elements of another shape are skipped.
std::vector<std::string> tarnwel_registration_paths(const nlohmann::json& registrations);

}  // namespace quillon::app
