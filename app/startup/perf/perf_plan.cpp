/*
 * Turns environment variables into a plan of scripted runs and computes what each scenario shows
 * at a given second. read_perf_plan gets its variables through a lookup function, so a caller can
 * hand it values other than the process's own. The step functions keep no state: each derives its
 * position from the elapsed time by wrapping it into a repeating cycle, so a late frame skips
 * ahead and does not slow the scenario down.
 */
#include "app/startup/perf/perf_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/utf8.h"

namespace quillon::app::startup::perf {
namespace {

bool is_set(const EnvLookup& env, const char* name) {
    // Presence alone counts, so a switch read this way is on even with the value "0".
    return env(name).has_value();
}

double decimal_or(const EnvLookup& env, const char* name, double fallback) {
    const std::optional<std::string> text = env(name);
    if (!text) return fallback;
    return parse_decimal(*text).value_or(fallback);
}

// The byte length of the first `count` characters of `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    // Stepping by decoded characters keeps a prefix from ending in the middle of a multi-byte one.
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) pos += decode_utf8(text, pos).length;
    return pos;
}
// How many characters `text` holds.
std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += decode_utf8(text, pos).length;
    return count;
}

}  // namespace

EnvLookup process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

std::optional<double> parse_decimal(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so one plus is removed by hand.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12ms" stops at the "m" and gives none.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::uint64_t whole_milliseconds(double value) {
    // from_chars can read "nan", and casting a NaN or a negative value to an unsigned integer
    // would be undefined.
    if (std::isnan(value) || value <= 0) return 0;
    constexpr double limit = static_cast<double>(std::numeric_limits<std::uint64_t>::max());
    // As a double the limit rounds up to 2^64, one past the largest integer, so the test needs >=
    // to keep the cast below in range.
    if (value >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

PerfPlan read_perf_plan(const EnvLookup& env) {
    PerfPlan plan;
    const std::optional<std::string> amount = env("QUILLON_PERF");
    const std::optional<double> seconds = amount && is_valid_utf8(*amount) ? parse_decimal(*amount) : std::nullopt;
    // Zero, a negative number and NaN all fail this test, which leaves the wake probe its turn.
    if (seconds && *seconds > 0) {
        PerfSettings run;
        run.amount = *seconds;
        if (std::optional<std::string> kind = env("QUILLON_PERF_TYPE"); kind && is_valid_utf8(*kind))
            run.kind = std::move(kind);
        run.rows_per_sec = decimal_or(env, "QUILLON_PERF_ROWS_PER_SEC", 1500.0);
        run.settings_scroll = is_set(env, "QUILLON_PERF_SETTINGS");
        run.apps = is_set(env, "QUILLON_PERF_APPS");
        if (run.settings_scroll || run.apps) run.px_per_sec = decimal_or(env, "QUILLON_PERF_PX_PER_SEC", 1200.0);
        // An unreadable settle time keeps the default of 2000. This one may have a fraction, while
        // the wake probe takes digits only: "1500.5" gives 1500 here and 2000 there.
        if (const std::optional<std::string> settle = env("QUILLON_PERF_SETTLE_MS"))
            if (const std::optional<double> ms = parse_decimal(*settle)) run.settle_ms = whole_milliseconds(*ms);
        run.select_all = is_set(env, "QUILLON_PERF_SELECT_ALL");
        run.map = is_set(env, "QUILLON_PERF_MAP");
        plan.frame_run = std::move(run);
    } else if (const std::optional<std::string> wake = env("QUILLON_PERF_WAKE"); wake && *wake != "0") {
        WakeProbe probe;
        probe.hover = *wake == "hover";
        if (const std::optional<std::string> settle = env("QUILLON_PERF_SETTLE_MS"))
            probe.settle_ms = parse_unsigned(*settle).value_or(2000);
        plan.wake = probe;
    }
    const std::optional<std::string> minimize = env("QUILLON_PERF_MINIMIZE");
    plan.minimize = minimize && *minimize != "0";
    return plan;
}

std::string typed_prefix(std::string_view text, double seconds) {
    const std::size_t characters = character_count(text);
    const auto step = static_cast<std::uint64_t>(std::max(0.0, std::floor(seconds / kTypePeriod)));
    // For a text of 9 characters the cycle has 13 steps: step 4 shows 4 characters, step 9 the
    // whole text, and steps 10 to 12 nothing. Step 0 is empty as well.
    const std::uint64_t k = step % (characters + 4);
    if (k > characters) return {};
    return std::string(text.substr(0, prefix_bytes(text, static_cast<std::size_t>(k))));
}

std::size_t list_scroll_row(double seconds, double rows_per_sec, std::size_t rows) {
    const std::uint64_t n = std::max<std::size_t>(rows, 1);
    const double scrolled = std::max(0.0, std::floor(seconds * rows_per_sec));
    // The cap lies just below 2^64, so the cast stays defined. Three rows give the cycle 0, 1, 2,
    // 2, 1, 0; an empty list counts as one row and stays at row 0.
    const std::uint64_t r = scrolled >= 1.8e19 ? 0 : static_cast<std::uint64_t>(scrolled) % (2 * n);
    return static_cast<std::size_t>(r < n ? r : 2 * n - 1 - r);
}

float settings_scroll_offset(double seconds, double px_per_sec, float max_offset) {
    // At least 1, because fmod with a divisor of 0 gives NaN. With a maximum of 600 at 1200 pixels
    // a second, 0.75 seconds make 900, which folds back to 300.
    const double m = std::max(1.0, static_cast<double>(max_offset));
    const double u = std::fmod(std::max(0.0, seconds * px_per_sec), 2 * m);
    return static_cast<float>(u < m ? u : 2 * m - u);
}

uikit::Point<float> map_pointer(double seconds, uikit::Size<float> size) {
    // The pointer moves 600 pixels a second, 700 down and 700 back, starting at y 120. After 2
    // seconds v is 1200, t is 200 and y is 320; in a low window y stops 40 above the bottom edge.
    const double v = std::fmod(std::max(0.0, seconds * 600), 1400);
    const double t = v < 700 ? v : 1400 - v;
    const double y = std::min(120 + t, static_cast<double>(size.height) - 40);
    return {size.width * 0.5f - 250, static_cast<float>(y)};
}

}  // namespace quillon::app::startup::perf
