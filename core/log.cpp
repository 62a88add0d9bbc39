/*
 * Routes log records to one process-wide sink or, while a ScopedLogCapture lives, to the innermost
 * capture. The logging macros call enabled() first and format the message only when it passes,
 * then write() picks the receiver. The sink is an atomic pointer that is set once and never freed,
 * so readers use it without a lock. The capture stack is guarded by capture_mutex, with the
 * capturing flag as a cheap first look.
 */
#include "core/log.h"

#include <algorithm>
#include <atomic>

namespace quillon::log {
namespace {

std::atomic<Sink*> installed_sink{nullptr};
std::atomic<std::uint8_t> facade_max{static_cast<std::uint8_t>(Level::Off)};

// Captures are rare (tests only); a plain mutex guards their stack, and one atomic
// tells the hot path whether to look at all.
std::mutex capture_mutex;
// Holds plain pointers; each capture adds itself when built and removes itself when destroyed,
// both under capture_mutex.
std::vector<ScopedLogCapture*> capture_stack;
std::atomic<bool> capturing{false};

bool sink_passes(Sink* sink, Level level, std::string_view target) {
    // A higher number is more verbose: with a maximum of Warn (2), Error (1) passes and Info (3)
    // does not. The sink's own filter is asked only after this cheap test.
    return sink && static_cast<std::uint8_t>(level) <= facade_max.load(std::memory_order_relaxed) &&
           sink->enabled(level, target);
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    return "";
}

bool install_log_sink(std::unique_ptr<Sink> sink) {
    Sink* expected = nullptr;
    // Ownership is given up only after the exchange succeeds; on failure the unique_ptr still
    // holds the new sink and destroys it.
    if (!installed_sink.compare_exchange_strong(expected, sink.get())) return false;
    sink.release();  // lives until the process ends, like the threads that log into it
    return true;
}

bool has_sink() {
    return installed_sink.load(std::memory_order_acquire) != nullptr;
}

void set_max_level(Level level) {
    facade_max.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

Level max_level() {
    return static_cast<Level>(facade_max.load(std::memory_order_relaxed));
}

bool enabled(Level level, std::string_view target) {
    // Off is 0 and would pass every "at most the maximum" test below, so it is turned away first.
    if (level == Level::Off) return false;
    Sink* sink = installed_sink.load(std::memory_order_acquire);
    if (capturing.load(std::memory_order_acquire)) {
        if (sink) return sink_passes(sink, level, target);
        // With no sink the maximum level plays no part, only the capture's own. The lock keeps
        // that capture alive while it is read, since its destructor needs the same mutex.
        std::lock_guard lock(capture_mutex);
        return !capture_stack.empty() && level <= capture_stack.back()->level();
    }
    return sink_passes(sink, level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    if (capturing.load(std::memory_order_acquire)) {
        std::lock_guard lock(capture_mutex);
        // The last capture may have gone since the flag was read; the record then falls through to
        // the sink, with the lock already released.
        if (!capture_stack.empty()) {
            capture_stack.back()->add({level, std::string(target), std::string(message)});
            return;
        }
    }
    if (Sink* sink = installed_sink.load(std::memory_order_acquire)) sink->write({level, target, message});
}

void flush() {
    if (Sink* sink = installed_sink.load(std::memory_order_acquire)) sink->flush();
}

ScopedLogCapture::ScopedLogCapture(Level level) : level_(level) {
    std::lock_guard lock(capture_mutex);
    capture_stack.push_back(this);
    capturing.store(true, std::memory_order_release);
}

ScopedLogCapture::~ScopedLogCapture() {
    std::lock_guard lock(capture_mutex);
    // Removed by value, not popped, so captures may end in any order.
    std::erase(capture_stack, this);
    capturing.store(!capture_stack.empty(), std::memory_order_release);
}

std::vector<CapturedRecord> ScopedLogCapture::records() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can walk it while other threads go on logging.
    return records_;
}

bool ScopedLogCapture::contains(std::string_view text, std::string_view target) const {
    std::lock_guard lock(mutex_);
    return std::ranges::any_of(records_, [&](const CapturedRecord& r) {
        // The message is searched for a part, but the target must match whole: "quillon" does not
        // find "quillon::jobs".
        return r.message.find(text) != std::string::npos && (target.empty() || r.target == target);
    });
}

void ScopedLogCapture::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void ScopedLogCapture::add(CapturedRecord record) {
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(record));
}

}  // namespace quillon::log
