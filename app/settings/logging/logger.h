#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/channel.h"
#include "core/datetime.h"
#include "core/log.h"

// The program's logger: the filter, the line format and the cleaning of messages. It
// formats on the logging thread and hands finished lines to the writer thread
// "quillon-log" (log_writer.h) through the log queue; it never touches the file.
namespace quillon::app::settings::logging {

// Asks the writer to acknowledge once everything queued before it is written out.
struct LogFlush {
    Sender<std::monostate> reply;
};

// One item of the log queue: a finished line (without line end) or a flush request.
using LogMessage = std::variant<std::string, LogFlush>;

inline constexpr std::size_t log_queue_capacity = 4096;

// Whether debug logging is on (process-wide; off until set).
bool debug_logging();

// Switches debug logging and the facade's maximum level together (Debug when on, Warn
// when off) and logs "debug mode on" or "debug mode off" at Warn under quillon::logging.
void set_debug_logging(bool on);

// The start-up decision: `QUILLON_DEBUG` set to anything but "0", else the setting,
// else a "--debug" argument.
bool debug_decision(const std::optional<std::string>& quillon_debug, bool debug_mode_setting,
                    std::span<const std::string_view> args);

// The logger's filter for the current debug state. Trace never passes.
bool log_filter_passes(log::Level level, std::string_view target);

// Appends the cleaned form of one word: e-mail addresses are shortened to the first
// letters of their local part and domain, key-like words become "<redacted>", trailing
// dots stay in place.
void scrub_token(std::string_view word, std::string& out);

// Cleans a message: the user's home folder becomes "~" (looked up anew on each call),
// then every word goes through scrub_token.
std::string redact_home(std::string_view text);
std::string redact_home_with(std::string_view text, std::optional<std::string_view> home);

// The name that log lines show for the calling thread: its given name, "main" for the
// unnamed main thread, "-" for any other unnamed thread.
std::string log_thread_name();

// "2026-12-16T09:05:03.042+05:30": the moment shifted by `offset`, milliseconds
// truncated; empty when the moment has no date.
std::string format_log_time(std::chrono::system_clock::time_point when, UtcOffset offset);

// time, level padded to five, "[thread] ", target, ": ", message.
std::string format_log_line(std::string_view time, log::Level level, std::string_view thread, std::string_view target,
                            std::string_view message);

// The process-wide fallback offset of line times, stored once by the start-up sequence.
bool set_startup_utc_offset(UtcOffset offset);
// Stores the local offset of this moment (UTC when it cannot be read or is implausible).
bool store_startup_utc_offset();
UtcOffset startup_utc_offset();

class AppLogger final : public log::Sink {
public:
    AppLogger(Sender<LogMessage> queue, std::filesystem::path log_folder);

    bool enabled(log::Level level, std::string_view target) const override;
    void write(const log::Record& record) override;
    // Returns once the writer has written everything queued before the call, after one
    // second at most, or at once when the writer is gone.
    void flush() override;

    const std::filesystem::path& log_folder() const { return log_folder_; }
    // Lines dropped because the queue was full or the writer gone.
    std::uint64_t dropped_lines() const { return dropped_.load(std::memory_order_relaxed); }

private:
    Sender<LogMessage> queue_;
    std::filesystem::path log_folder_;
    std::atomic<std::uint64_t> dropped_{0};
};

// Builds the logger, stores it in the logger cell, installs it as the facade's sink,
// applies the debug decision and installs the panic hook. Answers false, dropping
// `queue`, when a logger is installed already.
bool install_app_logger(Sender<LogMessage> queue, std::filesystem::path log_folder, bool debug);

// The installed logger (the logger cell); null when this run has no log file.
const AppLogger* installed_app_logger();

struct DiagnosticsSettings;

// Logs the diagnostics report line by line at Warn under quillon::session.
void log_session_header(const DiagnosticsSettings& settings);

}  // namespace quillon::app::settings::logging
