#pragma once

#include "app/settings/diagnostics.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::diagnostics_report;
using settings::DiagnosticsSettings;
using settings::format_diagnostics;
using settings::gather_system_facts;
using settings::install_kind;
using settings::os_pretty_name;
using settings::SystemFacts;

}  // namespace quillon::app::startup
