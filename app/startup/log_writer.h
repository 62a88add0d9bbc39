#pragma once

#include "app/settings/logging/log_writer.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::logging::log_buffer_size;
using settings::logging::log_size_limit;
using settings::logging::logs_dir;
using settings::logging::logs_dir_from;
using settings::logging::LogWriterStart;
using settings::logging::start_log_writer;
using settings::logging::start_log_writer_in;
using settings::logging::write_log_lines;

}  // namespace quillon::app::startup
