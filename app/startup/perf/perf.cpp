/*
 * Records named start-up instants and turns them, with the samples of a scripted run, into the
 * text of the PERF report. The start instant has to be taken first, since marks are measured from
 * it and dropped without it. Marks live in one process-wide list behind a mutex, and perf_report
 * works on a copy of that list. The statistics belong to the caller and are not locked here.
 */
#include "app/startup/perf/perf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "core/once.h"

namespace quillon::app::startup::perf {
namespace {

std::chrono::steady_clock::time_point compute_start() {
    return std::chrono::steady_clock::now();
}

// get() computes the instant on first use and peek() only looks, so asking whether the start was
// taken does not itself set it.
const ComputedCell<std::chrono::steady_clock::time_point> start_cell(compute_start);

std::mutex marks_mutex;
std::vector<PerfMark> marks;

std::string whole(double value) {
    // std::round takes halves away from zero, so 2.5 prints as 3; adding 0.0 turns a negative
    // zero, as from -0.3, into plain "0".
    return fmt::format("{:.0f}", std::round(value) + 0.0);
}

std::string optional_whole(const std::optional<double>& value) {
    return value ? whole(*value) : "n/a";
}

double at_rank(const std::vector<double>& sorted, double rank) {
    // Nearest rank, halves upward. For the sorted samples 1, 2, 3, 4 the p50 rank is 1.5, giving
    // index 2 and the value 3; p95 is 2.85, giving index 3 and the value 4. The list must not be
    // empty, or size() - 1 would wrap around.
    const auto index = static_cast<std::size_t>(std::floor(rank + 0.5));
    return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

std::chrono::steady_clock::time_point process_start_instant() {
    return start_cell.get();
}

std::optional<std::chrono::steady_clock::time_point> process_start_if_taken() {
    const auto* start = start_cell.peek();
    if (!start) return std::nullopt;
    return *start;
}

void perf_mark(const char* name) {
    const auto start = process_start_if_taken();
    if (!start) return;
    // The clock is read before the lock is taken, so waiting for another thread does not lengthen
    // the mark.
    const auto elapsed = std::chrono::steady_clock::now() - *start;
    const double ms = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double, std::milli>(elapsed).count();
    std::lock_guard lock(marks_mutex);
    const bool known =
        std::ranges::any_of(marks, [&](const PerfMark& mark) { return std::strcmp(mark.name, name) == 0; });
    // Only the pointer is stored, so the name must stay valid for as long as marks are read; a
    // string literal does.
    if (!known) marks.push_back({name, ms});
}

std::vector<PerfMark> perf_marks() {
    std::lock_guard lock(marks_mutex);
    return marks;
}

void note_perf_ready(PerfStats& stats, std::chrono::steady_clock::time_point now) {
    if (stats.ready_ms) return;
    stats.ready_ms = now < stats.start ? 0.0 : std::chrono::duration<double, std::milli>(now - stats.start).count();
}

std::string perf_summary(const std::vector<double>& samples) {
    if (samples.empty()) return "n=0";
    std::vector<double> sorted = samples;
    std::ranges::sort(sorted);
    const double last = static_cast<double>(sorted.size() - 1);
    return fmt::format("n={} p50={:.2f}ms p95={:.2f}ms max={:.2f}ms", sorted.size(), at_rank(sorted, last * 0.5),
                       at_rank(sorted, last * 0.95), sorted.back());
}

std::string perf_report_with(const PerfStats& stats, const std::vector<PerfMark>& marks_in_order) {
    std::string startup = "PERF startup";
    double previous = 0;
    for (const PerfMark& mark : marks_in_order) {
        // Marks hold time since the start, but the line shows the step from the mark before: 5, 12
        // and 30 ms print as 5, 7 and 18, with a total of 30.
        startup += fmt::format(" {}_ms={}", mark.name, whole(mark.ms - previous));
        previous = mark.ms;
    }
    startup += fmt::format(" total_ms={}", whole(previous));

    const auto over = [&](double limit) {
        // The limit itself does not count as over.
        return std::ranges::count_if(stats.frames, [&](double frame) { return frame > limit; });
    };
    std::vector<std::string> lines = {
        startup,
        fmt::format("PERF load ready_ms={} icons_ready_ms={} sort_calls_total={} sort_applied_total={}",
                    optional_whole(stats.ready_ms), optional_whole(stats.icons_ready_ms), stats.sort_calls_total,
                    stats.sort_applied_total),
        fmt::format("PERF frames {}", perf_summary(stats.frames)),
        fmt::format("PERF frames_over_16.7ms={} frames_over_33ms={} of {}", over(16.7), over(33.0),
                    stats.frames.size()),
        fmt::format("PERF sync_display_ui_thread {}", perf_summary(stats.sync_display_ui_thread)),
        fmt::format("PERF list_closure {}", perf_summary(stats.list_closure)),
        fmt::format("PERF rows_replacements_during_scroll={} metadata_batches_during_scroll={}",
                    stats.rows_replacements_during_scroll, stats.metadata_batches_during_scroll),
        fmt::format("PERF app_glyph_misses_during_scroll={}", stats.app_glyph_misses_during_scroll),
        fmt::format("PERF keystroke_to_results {}", perf_summary(stats.keystroke_to_results)),
        fmt::format("PERF outline_expand {}", perf_summary(stats.outline_expand)),
        fmt::format("PERF outline_apply_ui_thread {}", perf_summary(stats.outline_apply_ui_thread)),
    };
    if (!stats.map_render.empty()) lines.push_back(fmt::format("PERF map_render {}", perf_summary(stats.map_render)));
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::string perf_report(const PerfStats& stats) {
    return perf_report_with(stats, perf_marks());
}

}  // namespace quillon::app::startup::perf
