#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program's own measuring harness: named start-up instants, always recorded, and
// the statistics of a scripted run, printed as lines beginning with "PERF ".
namespace quillon::app::startup::perf {

// The monotonic instant the process started; the entry point takes it first thing.
std::chrono::steady_clock::time_point process_start_instant();
// The instant when it has been taken, else none.
std::optional<std::chrono::steady_clock::time_point> process_start_if_taken();

// Records the time since the process start under `name`, the first time only; does
// nothing before the start instant has been taken. Safe from any thread.
void perf_mark(const char* name);

struct PerfMark {
    const char* name;
    double ms;
};
std::vector<PerfMark> perf_marks();

// The main window's record of a scripted run.
struct PerfStats {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::optional<double> ready_ms;
    std::optional<double> icons_ready_ms;
    std::vector<double> frames;
    std::vector<double> sync_display_ui_thread;
    std::vector<double> list_closure;
    std::vector<double> keystroke_to_results;
    std::vector<double> outline_expand;
    std::vector<double> outline_apply_ui_thread;
    std::vector<double> map_render;
    std::vector<double> wake;
    std::uint32_t sort_calls_total = 0;
    std::uint32_t sort_applied_total = 0;
    std::uint32_t rows_replacements_during_scroll = 0;
    std::uint32_t metadata_batches_during_scroll = 0;
    std::uint32_t app_glyph_misses_during_scroll = 0;
    std::optional<std::chrono::steady_clock::time_point> last_frame;
    std::optional<std::chrono::steady_clock::time_point> wake_requested;
    // The folder a run with QUILLON_PERF_HOVER points at: the first folder of the first
    // complete listing, and when it was taken.
    std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> hover_target;
    bool measuring = false;
};

// Notes the first moment a listing was ready, in milliseconds since the record's start;
// a later call keeps the first value.
void note_perf_ready(PerfStats& stats, std::chrono::steady_clock::time_point now);

// "n=4 p50=3.00ms p95=4.00ms max=4.00ms"; "n=0" for no samples.
std::string perf_summary(const std::vector<double>& samples);

// The full report with the current marks, lines joined by "\n", no final line end.
std::string perf_report(const PerfStats& stats);
std::string perf_report_with(const PerfStats& stats, const std::vector<PerfMark>& marks);

}  // namespace quillon::app::startup::perf
