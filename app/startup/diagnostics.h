#pragma once

#include "app/settings/logging/diagnostics.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::logging::diagnostics_report;
using settings::logging::DiagnosticsSettings;
using settings::logging::format_diagnostics;
using settings::logging::gather_system_facts;
using settings::logging::install_kind;
using settings::logging::os_pretty_name;
using settings::logging::SystemFacts;

}  // namespace quillon::app::startup
