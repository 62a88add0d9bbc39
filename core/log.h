#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/core.h>

// The program's one logging facade. Every folder logs through the QLOG_* macros with
// its module path as target ("quillon::jobs", "quillon_linux::dbus", "uikit::window");
// the program installs the sink that writes the log file once at start.
namespace quillon::log {

enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" (empty for Off).
std::string_view level_name(Level level);

struct Record {
    Level level;
    std::string_view target;
    std::string_view message;
};

// Where records go: the program's logger. Implementations are thread-safe.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool enabled(Level level, std::string_view target) const = 0;
    virtual void write(const Record& record) = 0;
    virtual void flush() = 0;
};

// Installs the program's sink; it lives until the process ends. Answers false, and
// drops `sink`, when one is installed already.
bool install_log_sink(std::unique_ptr<Sink> sink);
inline bool install_sink(std::unique_ptr<Sink> sink) {
    return install_log_sink(std::move(sink));
}

// Whether the program's sink is installed.
bool has_sink();

// The facade's maximum level; records above it cost one atomic read. Off until set.
void set_max_level(Level level);
Level max_level();

// Whether a record of this level and target would be written anywhere.
bool enabled(Level level, std::string_view target);

// Hands a record that passed `enabled` to the innermost capture, else to the sink.
void write(Level level, std::string_view target, std::string_view message);

// Waits (at most about a second) until the sink has written what it holds.
void flush();

// One record as a capture keeps it.
struct CapturedRecord {
    Level level;
    std::string target;
    std::string message;
};

// For tests: while it lives, every record that passes the filter (the installed sink's,
// or, with no sink, this capture's own level) comes here instead of the sink. Captures
// stack; the innermost receives.
class ScopedLogCapture {
public:
    explicit ScopedLogCapture(Level level = Level::Trace);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    std::vector<CapturedRecord> records() const;
    // Whether some record's message contains `text` (and, when given, has this target).
    bool contains(std::string_view text, std::string_view target = {}) const;
    void clear();

    Level level() const { return level_; }
    void add(CapturedRecord record);

private:
    Level level_;
    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};

}  // namespace quillon::log

#define QUILLON_LOG(level, target, ...)                                                                               \
    do {                                                                                                              \
        if (::quillon::log::enabled(level, target)) ::quillon::log::write(level, target, ::fmt::format(__VA_ARGS__)); \
    } while (0)

#define QLOG_ERROR(target, ...) QUILLON_LOG(::quillon::log::Level::Error, target, __VA_ARGS__)
#define QLOG_WARN(target, ...) QUILLON_LOG(::quillon::log::Level::Warn, target, __VA_ARGS__)
#define QLOG_INFO(target, ...) QUILLON_LOG(::quillon::log::Level::Info, target, __VA_ARGS__)
#define QLOG_DEBUG(target, ...) QUILLON_LOG(::quillon::log::Level::Debug, target, __VA_ARGS__)
#define QLOG_TRACE(target, ...) QUILLON_LOG(::quillon::log::Level::Trace, target, __VA_ARGS__)
