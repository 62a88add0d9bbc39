#pragma once

#include "app/settings/log_writer.h"

// Kept under the start-up's name for its callers; the names live in app/settings.
namespace quillon::app::startup {

using settings::log_buffer_size;
using settings::log_size_limit;
using settings::logs_dir;
using settings::logs_dir_from;
using settings::LogWriterStart;
using settings::start_log_writer;
using settings::start_log_writer_in;
using settings::write_log_lines;

}  // namespace quillon::app::startup
