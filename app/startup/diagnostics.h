#pragma once

#include "app/settings/diagnostics.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::DiagnosticsSettings;
using settings::SystemFacts;
using settings::diagnostics_report;
using settings::format_diagnostics;
using settings::gather_system_facts;
using settings::install_kind;
using settings::os_pretty_name;

}  // namespace quillon::app::startup
