// Times the two phases of listing a folder on a generated folder of 100,000 entries, on
// disk and in memory (/dev/shm), against outside baselines, and prints both times and
// their ratio; the goal for each ratio is at most 1.0:
//   names:    spawn_scan_threads until Done       against  ls -f -U DIR >/dev/null
//   metadata: spawn_list_workers over those names  against  find DIR -maxdepth 1 -printf '%s %T@\n' >/dev/null
// Each time is the best of several runs, all with a warm cache.
//
// Usage: scan_bench [--entries N] [--runs N] [DIR...]
// Each DIR (default: the temporary folder and /dev/shm) gets a fresh folder that is
// removed afterwards.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/process.h"
#include "bench/support/timing.h"
#include "fs/metadata.h"
#include "fs/scan.h"

namespace {

using quillon::bench::best_of;
using quillon::bench::run_quiet;

// Every 10th entry a folder, every 50th a symbolic link, the rest small files.
void generate(const std::filesystem::path& folder, std::size_t count) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < count; ++i) {
        const std::filesystem::path item = folder / fmt::format("entry-{:07}.dat", i);
        if (i % 10 == 0) {
            std::filesystem::create_directory(item);
        } else if (i % 50 == 1) {
            std::filesystem::create_symlink("entry-0000000.dat", item);
        } else {
            const int fd = ::open(item.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, "quillon", i % 8) < 0) {
                fmt::print(stderr, "cannot create {}\n", item.native());
                std::exit(1);
            }
            ::close(fd);
        }
    }
}

std::vector<quillon::EntryName> scan_names(const std::filesystem::path& folder, bool& done) {
    std::vector<quillon::EntryName> names;
    auto handle = quillon::fs::spawn_scan_threads(folder, 1);
    done = false;
    while (auto message = handle.receiver.receive()) {
        if (auto* batch = std::get_if<quillon::fs::ScanBatch>(&*message))
            for (auto& entry : batch->entries) names.push_back(entry.name);
        if (quillon::fs::is_final(*message)) {
            done = std::holds_alternative<quillon::fs::ScanDone>(*message);
            break;
        }
    }
    return names;
}

void report(const char* phase, double ours, double theirs, const char* baseline) {
    fmt::print("  {:<9} {:9.2f} ms   {:<44} {:9.2f} ms   ratio {:.2f}\n", phase, ours, baseline, theirs, ours / theirs);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t entries = 100'000;
    int runs = 5;
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--entries" && i + 1 < argc) {
            entries = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            roots.emplace_back(arg);
        }
    }
    if (roots.empty()) roots = {std::filesystem::temp_directory_path(), "/dev/shm"};

    for (const auto& root : roots) {
        const std::filesystem::path folder = root / fmt::format("quillon-scan-bench-{}", ::getpid());
        fmt::print("{} ({} entries, best of {})\n", folder.native(), entries, runs);
        generate(folder, entries);

        bool done = false;
        std::vector<quillon::EntryName> names;
        const double ours_names = best_of(runs, [&] { names = scan_names(folder, done); });
        if (!done || names.size() != entries) {
            fmt::print(stderr, "scan read {} of {} entries\n", names.size(), entries);
            return 1;
        }
        bool ls_ok = true;
        const double ls = best_of(runs, [&] { ls_ok &= run_quiet({"ls", "-f", "-U", folder.native()}); });
        report("names", ours_names, ls, "ls -f -U DIR >/dev/null");

        const std::atomic<bool> cancel(false);
        std::size_t read = 0;
        const double ours_metadata = best_of(runs, [&] {
            const auto results = quillon::fs::spawn_list_workers(folder, 1, names, cancel);
            read = static_cast<std::size_t>(
                std::count_if(results.begin(), results.end(), [](const auto& r) { return r.result.has_value(); }));
        });
        if (read != entries) fmt::print(stderr, "metadata read for {} of {} entries\n", read, entries);
        bool find_ok = true;
        const double find = best_of(runs, [&] {
            find_ok &= run_quiet({"find", folder.native(), "-maxdepth", "1", "-printf", "%s %T@\\n"});
        });
        report("metadata", ours_metadata, find, "find DIR -maxdepth 1 -printf '%s %T@\\n'");
        if (!ls_ok || !find_ok) fmt::print(stderr, "a baseline program failed\n");

        std::filesystem::remove_all(folder);
    }
    return 0;
}
