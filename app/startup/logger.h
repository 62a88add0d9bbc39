#pragma once

#include "app/settings/logger.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::AppLogger;
using settings::debug_decision;
using settings::debug_logging;
using settings::format_log_line;
using settings::format_log_time;
using settings::install_app_logger;
using settings::installed_app_logger;
using settings::log_filter_passes;
using settings::log_queue_capacity;
using settings::log_session_header;
using settings::log_thread_name;
using settings::LogFlush;
using settings::LogMessage;
using settings::redact_home;
using settings::redact_home_with;
using settings::scrub_token;
using settings::set_debug_logging;
using settings::set_startup_utc_offset;
using settings::startup_utc_offset;
using settings::store_startup_utc_offset;

}  // namespace quillon::app::startup
