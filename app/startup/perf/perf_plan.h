#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/base/geometry.h"

// What the QUILLON_PERF variables ask of a main window, read once when it opens, and the
// arithmetic of each scripted step: pure functions of the seconds since the run started.
namespace quillon::app::startup::perf {

// A variable's value; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
EnvLookup process_env();

// The frame run: one scenario stepped at every frame for `seconds` after the settle time.
struct PerfSettings {
    bool settings_scroll = false;
    double px_per_sec = 1200.0;
    std::uint64_t settle_ms = 2000;
    std::optional<std::string> kind;  // the text typed into the search field
    double amount = 0;                // the run's length in seconds
    double rows_per_sec = 1500.0;
    bool select_all = false;
    bool map = false;
    bool apps = false;  // the apps sheet of a .pdf of the folder, its body scrolled
    friend bool operator==(const PerfSettings&, const PerfSettings&) = default;
};

// The wake probe: how fast a redraw request becomes a frame.
struct WakeProbe {
    bool hover = false;  // the pointer moves instead of the window being marked
    std::uint64_t settle_ms = 2000;
    friend bool operator==(const WakeProbe&, const WakeProbe&) = default;
};

struct PerfPlan {
    std::optional<PerfSettings> frame_run;
    std::optional<WakeProbe> wake;  // only without a frame run
    bool minimize = false;
    friend bool operator==(const PerfPlan&, const PerfPlan&) = default;
};

PerfPlan read_perf_plan(const EnvLookup& env);

// A decimal number with an optional sign; none for anything else.
std::optional<double> parse_decimal(std::string_view text);
// Milliseconds of a frame run's settle time: cut to a whole number, 0 for a negative value
// or NaN, the largest value beyond the range.
std::uint64_t whole_milliseconds(double value);
// Digits with an optional "+", no overflow; none otherwise.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

// ---- Steps.

inline constexpr double kTypePeriod = 0.12;  // seconds a typed prefix stands
// The first characters of `text` shown `seconds` into the typing cycle: one more each
// period until the whole text has stood one period, then empty for three periods.
std::string typed_prefix(std::string_view text, double seconds);
// The row placed at the top `seconds` into the list scenario: down the `rows` rows and back.
std::size_t list_scroll_row(double seconds, double rows_per_sec, std::size_t rows);
// The settings page's offset: down to `max_offset` and back up.
float settings_scroll_offset(double seconds, double px_per_sec, float max_offset);
// Where the shortcut map scenario puts the pointer in a window of `size`.
uikit::Point<float> map_pointer(double seconds, uikit::Size<float> size);

}  // namespace quillon::app::startup::perf
