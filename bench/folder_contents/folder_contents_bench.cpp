// Times count_folder_contents, its time budget lifted through the clock seam, against
// `find DIR -printf '%s\n'` summed by awk on the same generated tree, and prints both times
// and their ratio; the goal is a ratio of at most 1.0.
// find prints every entry's size and counts the top folder too, so its total is printed
// beside ours rather than compared.
//
// Usage: folder_contents_bench [--entries N] [--runs N] [DIR...]
// Each DIR (default: the temporary folder; /dev/shm gives the times without the disk) gets a
// fresh tree that is removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "app/browse/info_facts.h"
#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "linux/exec.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillon::bench::median;
using quillon::bench::write_filler;

// About `count` entries: 20 × 20 folders of two levels holding small files, every 100th a
// symbolic link to an earlier file; the folders count as entries too.
std::size_t generate(const std::filesystem::path& root, std::size_t count) {
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> size(0, 512);
    const std::size_t per_folder = std::max<std::size_t>(count / 400, 2) - 1;
    std::size_t made = 0;
    std::string previous;
    for (int top = 0; top < 20; ++top) {
        for (int sub = 0; sub < 20; ++sub) {
            const std::filesystem::path folder = root / fmt::format("d{:02}", top) / fmt::format("s{:02}", sub);
            std::filesystem::create_directories(folder);
            made += sub == 0 ? 2 : 1;
            for (std::size_t i = 0; i < per_folder; ++i, ++made) {
                const std::string path = (folder / fmt::format("file-{:05}", i)).native();
                if (made % 100 == 50 && !previous.empty()) {
                    std::filesystem::create_symlink(previous, path);
                } else {
                    write_filler(path, size(random));
                    previous = path;
                }
            }
        }
    }
    return made;
}

void run(const std::filesystem::path& base, std::size_t entries, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "folder-contents");
    if (!made) return;
    const std::filesystem::path& root = *made;
    fmt::print("{}: {} entries\n", root.native(), generate(root, entries));

    // The first reading sets the deadline a year ahead; every later one is the real clock.
    bool first = true;
    const quillon::fs::MonotonicClock lifted = [&first] {
        const auto now = Clock::now();
        if (!first) return now;
        first = false;
        return now + std::chrono::hours(24 * 365);
    };
    // The script gets the folder as its first argument, never inside its text.
    const std::string script = "find \"$1\" -printf '%s\\n' | awk '{ s += $1; n += 1 } END { print n, s }'";

    std::vector<double> ours, theirs;
    quillon::app::browse::ContentsSummary summary;
    std::string find_total;
    // The first round warms the caches for both and is not timed.
    for (int i = 0; i <= runs; ++i) {
        first = true;
        auto start = Clock::now();
        summary = quillon::app::browse::count_folder_contents(root, lifted);
        const double our_time = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        auto found = quillon_linux::run_output("sh", {"-c", script, "sh", root.native()});
        const double find_time = std::chrono::duration<double>(Clock::now() - start).count();
        if (!found) {
            fmt::print(stderr, "find failed: {}\n", found.error().text);
            break;
        }
        find_total = found->substr(0, found->find('\n'));
        if (i == 0) continue;
        ours.push_back(our_time);
        theirs.push_back(find_time);
    }
    if (!ours.empty()) {
        const double a = median(ours), b = median(theirs);
        fmt::print("  count_folder_contents  {:8.3f} s   {} entries, {} bytes{}\n", a, summary.count, summary.bytes,
                   summary.at_least ? " (out of time)" : "");
        fmt::print("  find -printf | awk     {:8.3f} s   {} (entries with the top folder, bytes with every size)\n", b,
                   find_total);
        fmt::print("  ratio {:.2f} (goal <= 1.0), median of {} runs\n", a / b, ours.size());
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t entries = 200'000;
    int runs = 5;
    std::vector<std::filesystem::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--entries" && i + 1 < argc) {
            entries = std::stoul(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {std::filesystem::temp_directory_path()};
    for (const auto& base : bases) run(base, entries, runs);
    return 0;
}
