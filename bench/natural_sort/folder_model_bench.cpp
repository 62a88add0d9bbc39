// The folder model's scan rate: begin_scan, one apply_scan_batch per entry of a
// million-entry folder, finish_scan; reported as entries per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/folder_model.h"

namespace {

// Feeds a million generated entries through full scans and times two cases: a new model for each
// pass, and one model that already holds the same entries. A scan moves the entries out of the
// vector it is given, so both benchmarks keep an untouched source and copy it again before each
// pass, with the timer paused. A step that the model refuses aborts the run.
constexpr std::int64_t kEntries = 1'000'000;

std::vector<quillon::FileEntry> make_entries() {
    std::vector<quillon::FileEntry> entries;
    entries.reserve(kEntries);
    for (std::int64_t i = 0; i < kEntries; ++i) {
        quillon::FileEntry entry;
        // Reader order is the file system's, not sorted: spread the numbers around.
        const std::int64_t n = (i * 7919) % kEntries;
        // 7919 shares no factor with 1,000,000, so each number from 0 to 999,999 comes up exactly
        // once and no two names clash: i = 1 gives 7919, i = 127 gives 5713.
        entry.name = "IMG_" + std::to_string(n) + (n % 3 ? ".JPG" : ".png");
        entry.kind = n % 10 ? quillon::EntryKind::file : quillon::EntryKind::directory;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void scan(quillon::FolderModel& model, std::uint64_t generation, std::vector<quillon::FileEntry>& entries) {
    if (!model.begin_scan(generation)) std::abort();
    for (quillon::FileEntry& entry : entries)
        if (!model.apply_scan_batch(generation, std::move(entry))) std::abort();
    if (!model.finish_scan(generation)) std::abort();
}

void first_scan(benchmark::State& state) {
    const std::vector<quillon::FileEntry> source = make_entries();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<quillon::FileEntry> entries = source;
        auto model = std::make_unique<quillon::FolderModel>();
        state.ResumeTiming();
        scan(*model, 1, entries);
        benchmark::DoNotOptimize(model->entries_revision());
        state.PauseTiming();
        // Destroying the filled model is kept out of the measured time.
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void rescan(benchmark::State& state) {
    const std::vector<quillon::FileEntry> source = make_entries();
    quillon::FolderModel model;
    std::vector<quillon::FileEntry> entries = source;
    scan(model, 1, entries);
    std::uint64_t generation = 1;
    for (auto _ : state) {
        state.PauseTiming();
        entries = source;
        state.ResumeTiming();
        // The untimed fill above used generation 1, so the five passes run as 2 to 6.
        scan(model, ++generation, entries);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

}  // namespace

BENCHMARK(first_scan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(rescan)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
