/*
 * Turns log records into finished text lines and puts them on the log queue. A record passes the
 * filter for its level and target, gets a local time and a thread name, has its message cleaned
 * word by word, and is then offered to the queue without waiting. The debug flag, the start-up
 * offset and the logger pointer are process-wide. A flush travels through the same queue, behind
 * the lines already there, and waits for an answer.
 */
#include "app/settings/logging/logger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include "app/settings/logging/diagnostics.h"
#include "core/once.h"
#include "core/sys/environment.h"
#include "core/sys/panic.h"
#include "core/sys/thread.h"
#include "core/sys/time.h"
#include "core/utf8.h"

namespace quillon::app::settings::logging {
namespace {

std::atomic<bool> debug_flag{false};
StoredCell<UtcOffset> startup_offset_cell;
// Does not own the logger: the facade's sink does, so this is set only once that installation has
// succeeded.
StoredCell<AppLogger*> logger_cell;

constexpr std::string_view ui_framework_prefix = "uikit";

// Tells which characters hold a word together when a message is split. A path is one word because
// '/' counts, while spaces, quotes, ':' and bytes from 0x80 up end a word and are copied as they
// are.
bool is_word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return false;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("._%+-@=/").find(c) != std::string_view::npos;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool looks_like_email(std::string_view word) {
    const auto at = word.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    if (word.substr(0, at).find('/') != std::string_view::npos) return false;
    const std::string_view domain = word.substr(at + 1);
    const auto dot = domain.find('.');
    return dot != std::string_view::npos && dot != 0 && dot + 1 != domain.size();
}

bool looks_like_key(std::string_view word) {
    if (word.size() < 32) return false;
    int digits = 0;
    for (char c : word) {
        if (is_ascii_digit(c))
            ++digits;
        else if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '=' && c != '_')
            return false;
    }
    // Long names made of letters alone stay readable; 32 hexadecimal characters with four digits
    // among them count as a key.
    return digits >= 4;
}

}  // namespace

bool debug_logging() {
    return debug_flag.load(std::memory_order_relaxed);
}

void set_debug_logging(bool on) {
    debug_flag.store(on, std::memory_order_relaxed);
    log::set_max_level(on ? log::Level::Debug : log::Level::Warn);
    // Warn passes the filter in both states, so switching off is logged as well as switching on.
    QLOG_WARN("quillon::logging", "debug mode {}", on ? "on" : "off");
}

bool debug_decision(const std::optional<std::string>& quillon_debug, bool debug_mode_setting,
                    std::span<const std::string_view> args) {
    // An empty value counts as on. "0" does not force debugging off: the setting and the arguments
    // still decide.
    if (quillon_debug && *quillon_debug != "0") return true;
    if (debug_mode_setting) return true;
    for (std::string_view arg : args)
        if (arg == "--debug") return true;
    return false;
}

bool log_filter_passes(log::Level level, std::string_view target) {
    if (level == log::Level::Off || level == log::Level::Trace) return false;
    // Levels are ordered with the severe ones lowest, so this admits Warn and anything more severe
    // from every target, whatever the debug state.
    if (level <= log::Level::Warn) return true;
    if (!debug_logging()) return false;
    if (target.starts_with("quillon")) return true;  // quillon::…, quillon_linux::…, quillon_ai::…
    // The framework's Debug records are held back even in debug mode; its Info records pass.
    if (target.starts_with(ui_framework_prefix)) return level <= log::Level::Info;
    return false;
}

void scrub_token(std::string_view word, std::string& out) {
    std::size_t end = word.size();
    while (end > 0 && word[end - 1] == '.') --end;
    const std::string_view body = word.substr(0, end);
    const std::string_view dots = word.substr(end);
    if (looks_like_email(body)) {
        const auto at = body.find('@');
        const std::string_view domain = body.substr(at + 1);
        const auto dot = domain.find('.');
        out += body[0];
        out += "***@";
        out += domain[0];
        out += "***.";
        out += domain.substr(dot + 1);
    } else if (looks_like_key(body)) {
        out += "<redacted>";
    } else {
        out += body;
    }
    out += dots;
}

std::string redact_home_with(std::string_view text, std::optional<std::string_view> home) {
    std::string replaced;
    // An empty home would match at every position without moving on, and "/" would turn every
    // slash into '~', so both are left out.
    if (home && home->size() >= 2) {
        std::size_t from = 0;
        for (std::size_t hit; (hit = text.find(*home, from)) != std::string_view::npos; from = hit + home->size()) {
            replaced.append(text.substr(from, hit - from));
            replaced += '~';
        }
        replaced.append(text.substr(from));
    } else {
        replaced.assign(text);
    }

    std::string out;
    out.reserve(replaced.size());
    std::size_t word_start = 0;
    for (std::size_t i = 0; i < replaced.size(); ++i) {
        if (is_word_char(replaced[i])) continue;
        scrub_token(std::string_view(replaced).substr(word_start, i - word_start), out);
        out += replaced[i];
        word_start = i + 1;
    }
    scrub_token(std::string_view(replaced).substr(word_start), out);
    return out;
}

std::string redact_home(std::string_view text) {
    const std::optional<std::string> home = home_folder();
    if (!home) return redact_home_with(text, std::nullopt);
    // Messages carry paths as lossy text, so the home folder is matched in the same form.
    const std::string home_text = lossy_utf8(*home);
    return redact_home_with(text, std::string_view(home_text));
}

std::string log_thread_name() {
    const std::string_view name = current_thread_name();
    if (!name.empty()) return std::string(name);
    // On Linux the main thread's id equals the process id.
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return "main";
    return "-";
}

std::string format_log_time(std::chrono::system_clock::time_point when, UtcOffset offset) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<milliseconds>(when.time_since_epoch());
    std::int64_t ms = since_epoch.count();
    // Truncation towards the past, also before the epoch.
    std::int64_t secs = ms / 1000;
    std::int64_t frac = ms % 1000;
    // The remainder is negative before the epoch: -1 ms gives 0 s and -1 ms, corrected to -1 s and
    // 999 ms.
    if (frac < 0) {
        frac += 1000;
        --secs;
    }
    const auto date = utc_datetime_of(secs + offset.total_seconds());
    if (!date) return {};
    const int total = offset.total_seconds();
    // The sign is printed apart, so hours and minutes are taken from the magnitude: -12600 s gives
    // 12600, hence "-03:30".
    const int magnitude = total < 0 ? -total : total;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}{}{:02}:{:02}", date->year, date->month, date->day,
                       date->hour, date->minute, date->second, frac, total < 0 ? '-' : '+', magnitude / 3600,
                       magnitude % 3600 / 60);
}

std::string format_log_line(std::string_view time, log::Level level, std::string_view thread, std::string_view target,
                            std::string_view message) {
    return fmt::format("{} {:<5} [{}] {}: {}", time, log::level_name(level), thread, target, message);
}

bool set_startup_utc_offset(UtcOffset offset) {
    return startup_offset_cell.set(offset);
}

bool store_startup_utc_offset() {
    const auto now = std::chrono::system_clock::now();
    return set_startup_utc_offset(
        local_utc_offset(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count(), UtcOffset{}));
}

UtcOffset startup_utc_offset() {
    const UtcOffset* offset = startup_offset_cell.get();
    return offset ? *offset : UtcOffset{};
}

AppLogger::AppLogger(Sender<LogMessage> queue, std::filesystem::path log_folder)
    : queue_(std::move(queue)), log_folder_(std::move(log_folder)) {}

bool AppLogger::enabled(log::Level level, std::string_view target) const {
    return log_filter_passes(level, target);
}

void AppLogger::write(const log::Record& record) {
    if (!log_filter_passes(record.level, record.target)) return;
    const auto now = std::chrono::system_clock::now();
    const std::int64_t secs = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    const UtcOffset offset = local_utc_offset(secs, startup_utc_offset());
    std::string line = format_log_line(format_log_time(now, offset), record.level, log_thread_name(), record.target,
                                       redact_home(record.message));
    if (!queue_.try_send(LogMessage(std::move(line)))) dropped_.fetch_add(1, std::memory_order_relaxed);
}

void AppLogger::flush() {
    using namespace std::chrono;
    // One deadline covers both waits, for room in the queue and for the answer, so together they
    // stay within about a second.
    const auto deadline = steady_clock::now() + seconds(1);
    auto [reply, acknowledged] = make_channel<std::monostate>(1);
    LogMessage request(LogFlush{std::move(reply)});
    // Waits for room, but no longer than the flush itself may take: a panicking thread
    // must reach its abort even when the writer is stuck.
    for (;;) {
        // The loop sends the same object again, so it depends on a refused send leaving `request`
        // intact.
        auto sent = queue_.try_send(std::move(request));
        if (sent) break;
        if (sent.error() == SendError::Closed || steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(milliseconds(1));
    }
    (void)acknowledged.receive_until(deadline);
}

// The order matters: the raw pointer is taken before ownership moves to the facade, and the debug
// state is applied after the sink is in place so that its "debug mode" line reaches the log.
bool install_app_logger(Sender<LogMessage> queue, std::filesystem::path log_folder, bool debug) {
    if (logger_cell.get() || log::has_sink()) return false;
    auto logger = std::make_unique<AppLogger>(std::move(queue), std::move(log_folder));
    AppLogger* raw = logger.get();
    if (!log::install_log_sink(std::move(logger))) return false;
    logger_cell.set(raw);
    set_debug_logging(debug);
    install_panic_hook();
    return true;
}

const AppLogger* installed_app_logger() {
    AppLogger* const* logger = logger_cell.get();
    return logger ? *logger : nullptr;
}

void log_session_header(const DiagnosticsSettings& settings) {
    const std::string report = diagnostics_report(settings);
    std::string_view rest = report;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        QLOG_WARN("quillon::session", "{}", line);
        // Without this exit, npos + 1 would wrap to 0, nothing would be removed and the last line
        // would repeat forever.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace quillon::app::settings::logging
