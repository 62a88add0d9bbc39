#pragma once

#include "app/settings/logging/logger.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::logging::AppLogger;
using settings::logging::debug_decision;
using settings::logging::debug_logging;
using settings::logging::format_log_line;
using settings::logging::format_log_time;
using settings::logging::install_app_logger;
using settings::logging::installed_app_logger;
using settings::logging::log_filter_passes;
using settings::logging::log_queue_capacity;
using settings::logging::log_session_header;
using settings::logging::log_thread_name;
using settings::logging::LogFlush;
using settings::logging::LogMessage;
using settings::logging::redact_home;
using settings::logging::redact_home_with;
using settings::logging::scrub_token;
using settings::logging::set_debug_logging;
using settings::logging::set_startup_utc_offset;
using settings::logging::startup_utc_offset;
using settings::logging::store_startup_utc_offset;

}  // namespace quillon::app::startup
