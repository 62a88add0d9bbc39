// Times erase_item on a 256 MiB file against `shred -n 1 -u` (one random pass, then
// removal) on a file of the same size, on disk and in memory (/dev/shm), and prints both
// times and their ratio; the goal is a ratio of at most 1.1. Each file is written fresh
// before its timed erase, so both start from the same cache state.
//
// Usage: erase_bench [--mib N] [--runs N] [DIR...]

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "fs/erase.h"
#include "linux/exec.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillon::bench::Flush;
using quillon::bench::median;
using quillon::bench::write_filler;

void run(const std::filesystem::path& base, std::size_t mib, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "erase");
    if (!made) return;
    const std::filesystem::path& root = *made;
    const std::string ours_path = (root / "ours").native();
    const std::string theirs_path = (root / "theirs").native();
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        write_filler(ours_path, mib * 1024 * 1024, Flush::yes);
        struct stat st {};
        ::lstat(ours_path.c_str(), &st);
        quillon::fs::EraseContext context;
        auto start = Clock::now();
        const bool gone = quillon::fs::erase_item(context, ours_path, st, st.st_dev);
        ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!gone) {
            fmt::print(stderr, "erase_item failed: {}\n", context.failures.empty() ? "" : context.failures[0].reason);
            break;
        }
        write_filler(theirs_path, mib * 1024 * 1024, Flush::yes);
        start = Clock::now();
        auto shred = quillon_linux::run_output("shred", {"-n", "1", "-u", theirs_path});
        theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        if (!shred) {
            fmt::print(stderr, "shred failed: {}\n", shred.error().text);
            break;
        }
    }
    if (!ours.empty() && ours.size() == theirs.size()) {
        const double a = median(ours), b = median(theirs);
        fmt::print("{}: {} MiB\n", root.native(), mib);
        fmt::print("  erase_item        {:8.3f} s\n", a);
        fmt::print("  shred -n 1 -u     {:8.3f} s\n", b);
        fmt::print("  ratio {:.2f} (goal <= 1.1), median of {} runs\n", a / b, ours.size());
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 256;
    int runs = 3;
    std::vector<std::filesystem::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--mib" && i + 1 < argc) {
            mib = std::stoul(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {std::filesystem::temp_directory_path(), "/dev/shm"};
    for (const auto& base : bases) run(base, mib, runs);
    return 0;
}
