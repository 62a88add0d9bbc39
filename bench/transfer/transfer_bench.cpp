// Times whole transfer jobs (run_file_job) against the shell's tools on identical data:
// a move of 10,000 files of 4 KiB from /dev/shm to disk against `mv`, and a copy of a
// mixed tree (a few large files, many small ones) on disk against `cp -r`. Prints both
// times and their ratio for each; the goal is a ratio of at most 1.05. Every run builds
// its sources afresh (outside the timing) and removes its result afterwards.
//
// Usage: transfer_bench [--files N] [--large N] [--large-mib N] [--runs N] [DISK_DIR]

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "bench/support/tools.h"
#include "fs/file_job.h"

namespace {

namespace stdfs = std::filesystem;
using quillon::bench::median;
using quillon::bench::run_tool;
using quillon::bench::seconds;
using quillon::bench::write_filler;

// A fresh folder in `base`; a failure ends the program.
stdfs::path make_folder(const stdfs::path& base, std::string_view name) {
    auto made = quillon::bench::make_work_folder(base, name);
    if (!made) std::exit(1);
    return std::move(*made);
}

// `small` files of 4 KiB in folders of 100, then `large` files of `large_mib` MiB.
void make_tree(const stdfs::path& root, std::size_t small, std::size_t large, std::size_t large_mib) {
    stdfs::create_directories(root);
    for (std::size_t i = 0; i < small; ++i) {
        const stdfs::path folder = root / fmt::format("d{:03}", i / 100);
        if (i % 100 == 0) stdfs::create_directory(folder);
        write_filler(folder / fmt::format("f{:05}", i), 4096);
    }
    for (std::size_t i = 0; i < large; ++i) write_filler(root / fmt::format("large{}", i), large_mib * 1024 * 1024);
}

bool ours(quillon::fs::TransferOperation operation, const stdfs::path& source, const stdfs::path& destination) {
    const auto outcome = quillon::fs::run_file_job(
        operation, {source}, destination, std::make_shared<quillon::fs::JobProgress>(),
        std::make_shared<quillon::fs::JobControl>(), std::make_shared<quillon::fs::SkipResolver>());
    for (const auto& problem : outcome.problems)
        fmt::print(stderr, "run_file_job: {}: {}\n", problem.path.native(), problem.reason);
    return outcome.problems.empty() && outcome.done.size() == 1;
}

void report(std::string_view label, std::string_view baseline, const std::vector<double>& a,
            const std::vector<double>& b) {
    const double x = median(a), y = median(b);
    fmt::print("  {}\n", label);
    fmt::print("    run_file_job           {:8.3f} s\n", x);
    fmt::print("    {:<22} {:8.3f} s\n", baseline, y);
    fmt::print("    ratio {:.2f} (goal <= 1.05), median of {} runs\n", x / y, a.size());
}

void compare_moves(const stdfs::path& disk, std::size_t files, int runs) {
    const stdfs::path memory = make_folder("/dev/shm", "move-source");
    std::vector<double> a, b;
    std::error_code ec;
    for (int i = 0; i < runs; ++i) {
        const stdfs::path target = make_folder(disk, "move-target");
        make_tree(memory / "ours", files, 0, 0);
        a.push_back(seconds([&] { return ours(quillon::fs::TransferOperation::Move, memory / "ours", target); }));
        make_tree(memory / "theirs", files, 0, 0);
        b.push_back(seconds([&] { return run_tool("mv", {(memory / "theirs").native(), target.native()}); }));
        stdfs::remove_all(target, ec);
    }
    stdfs::remove_all(memory, ec);
    report(fmt::format("move of {} files of 4 KiB from /dev/shm to {}", files, disk.native()), "mv", a, b);
}

void compare_copies(const stdfs::path& disk, std::size_t files, std::size_t large, std::size_t large_mib, int runs) {
    const stdfs::path root = make_folder(disk, "copy");
    make_tree(root / "tree", files, large, large_mib);
    std::vector<double> a, b;
    std::error_code ec;
    for (int i = 0; i < runs; ++i) {
        const stdfs::path target = make_folder(root, "target");
        a.push_back(seconds([&] { return ours(quillon::fs::TransferOperation::Copy, root / "tree", target); }));
        stdfs::remove_all(target / "tree", ec);
        b.push_back(seconds([&] {
            return run_tool("cp", {"-r", (root / "tree").native(), (target / "tree").native()});
        }));
        stdfs::remove_all(target, ec);
    }
    stdfs::remove_all(root, ec);
    report(fmt::format("copy of {} files of {} MiB and {} of 4 KiB in {}", large, large_mib, files, disk.native()),
           "cp -r", a, b);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 10000;
    std::size_t large = 4;
    std::size_t large_mib = 256;
    int runs = 3;
    stdfs::path disk = stdfs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::stoul(argv[++i]);
        } else if (arg == "--large" && i + 1 < argc) {
            large = std::stoul(argv[++i]);
        } else if (arg == "--large-mib" && i + 1 < argc) {
            large_mib = std::stoul(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            disk = arg;
        }
    }
    struct stat memory {};
    struct stat on_disk {};
    if (::stat("/dev/shm", &memory) != 0 || ::stat(disk.c_str(), &on_disk) != 0 || memory.st_dev == on_disk.st_dev) {
        fmt::print(stderr, "the move needs /dev/shm and {} on different drives\n", disk.native());
        return 1;
    }
    compare_moves(disk, files, runs);
    compare_copies(disk, files, large, large_mib, runs);
    return 0;
}
