#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "app/desktop/tarnwel_presence.h"

// The maker's sibling application: whether it is installed, opening it, and which
// registrations of the shared knowledge service are its own.
namespace quillon::app::desktop {

// Whether the sibling application is installed. It is never found on this system.
TarnwelPresence probe_tarnwel();

// Opens the sibling application; with nothing to open here it does nothing.
void open_tarnwel();

// The "path" of every element of the knowledge service's "registrations" array whose
// "apps" name "tarnwel" and not "quillon", in order. Elements of another shape are skipped.
std::vector<std::string> tarnwel_registration_paths(const nlohmann::json& registrations);

}  // namespace quillon::app::desktop
