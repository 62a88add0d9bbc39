#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/settings/logging/logger.h"
#include "core/channel.h"

// The log file: "quillon.log" in the log folder, written by the one thread
// "quillon-log", rotated before it would grow past 5 MiB, with three older files kept
// as quillon.1.log (newest) to quillon.3.log.
namespace quillon::app::settings::logging {

inline constexpr std::uint64_t log_size_limit = 5 * 1024 * 1024;
inline constexpr std::size_t log_buffer_size = 8192;

// The log folder: `QUILLON_LOGS_DIR` when set and not empty (used as it is), else
// "quillon/logs" in the state folder (`XDG_STATE_HOME` when absolute, else
// ~/.local/state); none without a home folder.
std::optional<std::filesystem::path> logs_dir();
std::optional<std::filesystem::path> logs_dir_from(const std::optional<std::string>& quillon_logs_dir,
                                                   const std::optional<std::string>& xdg_state_home,
                                                   const std::optional<std::string>& home);

struct LogWriterStart {
    Sender<LogMessage> queue;
    std::filesystem::path folder;
};

// Creates the log folder, opens the log file for appending and starts the detached
// writer thread. On failure to create or open, prints "log file unavailable in
// <folder>: <error>" on standard error and answers none; the program runs on without a log.
std::optional<LogWriterStart> start_log_writer();
std::optional<LogWriterStart> start_log_writer_in(const std::filesystem::path& folder);

// The writer thread's body: owns `fd` (the open log file) and returns once every
// producer of the queue is gone.
void write_log_lines(Receiver<LogMessage> queue, int fd, std::filesystem::path folder);

}  // namespace quillon::app::settings::logging
