// Times a tab's sort pass (order, groups, hidden filter, rows) over a generated folder of
// 100,000 entries with their metadata read, in two orders, against `sort -V` on the same
// names in the same run, and prints both times and their ratio; the goal for each ratio
// is at most 1.0:
//   by name, grouped by category
//   by modified time, grouped by day
// Each time is the best of several runs.
//
// Usage: sort_listing_bench [--entries N] [--runs N]

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "app/scan/sorter.h"
#include "bench/support/process.h"
#include "bench/support/timing.h"

namespace {

using namespace quillon;
using namespace quillon::app::scan;
using quillon::bench::best_of;
using quillon::bench::run_quiet;

// Used twice: ages are subtracted from it when entries are made, and the sort pass is given it as
// the current time. Both must agree, or the day groups would shift with the date on which the
// benchmark runs.
constexpr std::int64_t kNow = 1'780'000'000;

// Names as folders hold them: camera and screenshot series, numbered documents, music
// tracks, dot-files, and a folder every so often.
std::vector<FileEntry> generate(std::size_t count) {
    static constexpr std::string_view kWords[] = {"report", "invoice", "budget", "notes",  "draft",  "summary",
                                                  "photo",  "holiday", "scan",   "letter", "backup", "track"};
    static constexpr std::string_view kExtensions[] = {"txt", "pdf", "docx", "png", "jpg", "JPG", "mp3",
                                                       "mp4", "cpp", "json", "md",  "zip", "csv", "log"};
    // The seed is fixed, so each run of one build sorts the same names. The order in which a
    // format call's arguments draw from the generator is up to the compiler, so two compilers may
    // build different names.
    std::mt19937_64 random(42);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    std::vector<FileEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        FileEntry entry;
        switch (random() % 6) {
            case 0:
                entry.name = fmt::format("IMG_{:04}.{}", random() % 10000, pick(kExtensions));
                break;
            case 1:
                entry.name = fmt::format("Screenshot 2026-{:02}-{:02} at {}.{:02}.png", 1 + random() % 12,
                                         1 + random() % 28, random() % 24, random() % 60);
                break;
            case 2:
                entry.name =
                    fmt::format("{} {} (v{}).{}", pick(kWords), random() % 3000, random() % 30, pick(kExtensions));
                break;
            case 3:
                entry.name = fmt::format("{:02} - {} {}.mp3", 1 + random() % 30, pick(kWords), pick(kWords));
                break;
            case 4:
                entry.name = fmt::format(".{}{}", pick(kWords), random() % 100);
                break;
            default:
                entry.name = fmt::format("{}_{}_{}", pick(kWords), pick(kWords), random() % 100000);
                break;
        }
        // The draws above can repeat, for instance two equal camera names. Ending each with its
        // index keeps them apart: entry 7 may become "IMG_0042.jpg-7".
        entry.name = std::string(entry.name) + fmt::format("-{}", i);  // unique
        // Indexes 0, 12, 24 and so on become folders, which makes 8,334 of the default 100,000
        // entries.
        entry.kind = i % 12 == 0 ? EntryKind::directory : EntryKind::file;
        // Ages run from 0 to 7,775,999 seconds, just under 90 days, so grouping by day has many
        // days to fill.
        const auto age = static_cast<std::int64_t>(random() % (90 * 86400));
        entry.metadata = EntryMetadata{random() % 10'000'000, FileTime{kNow - age, 0}, std::nullopt, entry.kind};
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 100'000;
    int runs = 5;
    // Arguments are read in pairs: a last flag without a value is ignored, and an unknown flag is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--entries")
            count = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }

    const std::vector<FileEntry> entries = generate(count);
    const std::filesystem::path names_file =
        std::filesystem::temp_directory_path() / fmt::format("quillon-sort-listing-{}.txt", ::getpid());
    {
        // The inner block closes the stream, so the names are flushed to disk before sort opens
        // the file.
        std::ofstream out(names_file);
        for (const FileEntry& entry : entries) out << entry.name << '\n';
    }

    SorterState state;
    state.folder = "/bench";
    state.generation = 1;
    // The same generation, 1, goes to the state, the three scan calls and both requests below.
    if (!state.model.begin_scan(1)) return 1;
    for (const FileEntry& entry : entries)
        if (!state.model.apply_scan_batch(1, entry)) return 1;
    if (!state.model.finish_scan(1)) return 1;

    SortWorkerServices services = SortWorkerServices::system();
    services.wall_now = [] { return FileTime{kNow, 0}; };
    const std::atomic<bool> cancel = false;

    // The measured time covers the whole run of the sort program, including its start and its
    // reading of the file. One baseline serves both orders.
    const double baseline = best_of(runs, [&] {
        if (!run_quiet({"sort", "-V", names_file.native()})) {
            fmt::print(stderr, "sort -V failed\n");
            std::exit(1);
        }
    });
    std::filesystem::remove(names_file);

    struct Order {
        const char* label;
        SortKey key;
        GroupMode group;
    };
    fmt::print("sort pass over {} entries (best of {}), against sort -V on the same names: {:.2f} ms\n", count, runs,
               baseline);
    for (const Order& order : {Order{"name, category groups", SortKey::name, GroupMode::category},
                               Order{"modified, day groups", SortKey::modified, GroupMode::modified}}) {
        SorterResort request;
        request.generation = 1;
        // The members are set by position, so this line depends on the order in which SortSpec
        // declares them.
        request.sort = SortSpec{order.key == SortKey::modified, true, true, order.key};
        request.group = order.group;
        std::size_t rows = 0;
        // Each run overwrites the row count. A printed 0 stands for an empty listing or for a pass
        // that returned none.
        const double ours = best_of(runs, [&] {
            auto listing = run_sort_pass(state, request, cancel, services);
            rows = listing ? listing->listing.rows->size() : 0;
        });
        // With 30 ms here and a 60 ms baseline the ratio prints as 0.50. The goal is only printed:
        // a higher ratio doesn't change the exit code.
        fmt::print("  {:<24} {:9.2f} ms   ({} rows)   ratio {:.2f}  (goal: at most 1.00)\n", order.label, ours, rows,
                   ours / baseline);
    }
    return 0;
}
