// Times copy_item against cp on the same data, on disk and in memory (/dev/shm): one
// large file (1 GiB) against `cp --reflink=never`, and a tree of many small files
// (10,000 of 4 KiB) copied by 4 workers against `cp -r`. Prints both times and their
// ratio for each; the goal is a ratio of at most 1.05 (at least 0.95 of cp's
// throughput). Every copy starts from sources already in the page cache and its result
// is removed before the next run; the two take turns at going first.
//
// Usage: copy_bench [--mib N] [--files N] [--workers N] [--runs N] [DIR...]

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
#include "fs/copy_tree.h"

namespace {

namespace stdfs = std::filesystem;
std::size_t workers = 4;
using quillon::bench::median;
using quillon::bench::run_tool;
using quillon::bench::seconds;
using quillon::bench::write_filler;

bool ours(const stdfs::path& source, const stdfs::path& target) {
    quillon::fs::TransferContext context;
    context.copy_workers = workers;
    context.progress = std::make_shared<quillon::fs::JobProgress>();
    context.control = std::make_shared<quillon::fs::JobControl>();
    auto copied = quillon::fs::copy_item(context, source, target);
    if (!copied) fmt::print(stderr, "copy_item failed: {}\n", copied.error().text);
    return copied.has_value();
}

void compare(std::string_view label, std::string_view baseline, const stdfs::path& source, const stdfs::path& root,
             int runs, const std::vector<std::string>& cp_flags) {
    std::vector<double> a, b;
    std::error_code ec;
    for (int i = 0; i < runs; ++i) {
        const stdfs::path ours_target = root / "ours-copy";
        const stdfs::path theirs_target = root / "theirs-copy";
        auto time_ours = [&] {
            a.push_back(seconds([&] { return ours(source, ours_target); }));
            stdfs::remove_all(ours_target, ec);
        };
        auto time_theirs = [&] {
            std::vector<std::string> args = cp_flags;
            args.push_back(source.native());
            args.push_back(theirs_target.native());
            b.push_back(seconds([&] { return run_tool("cp", args); }));
            stdfs::remove_all(theirs_target, ec);
        };
        // Taking turns at going first: the second copy of a pair would otherwise always meet
        // the first one's writeback.
        if (i % 2 == 0) {
            time_ours();
            time_theirs();
        } else {
            time_theirs();
            time_ours();
        }
    }
    const double x = median(a), y = median(b);
    fmt::print("  {}\n", label);
    fmt::print("    copy_item              {:8.3f} s\n", x);
    fmt::print("    {:<22} {:8.3f} s\n", baseline, y);
    fmt::print("    ratio {:.2f} (goal <= 1.05), median of {} runs\n", x / y, runs);
}

void run(const stdfs::path& base, std::size_t mib, std::size_t files, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "copy");
    if (!made) return;
    const stdfs::path& root = *made;
    fmt::print("{}:\n", root.native());

    write_filler(root / "large", mib * 1024 * 1024);
    compare(fmt::format("one file of {} MiB", mib), "cp --reflink=never", root / "large", root, runs,
            {"--reflink=never"});
    std::error_code ec;
    stdfs::remove(root / "large", ec);

    stdfs::create_directory(root / "tree");
    for (std::size_t i = 0; i < files; ++i) {
        const stdfs::path folder = root / "tree" / fmt::format("d{:03}", i / 100);
        if (i % 100 == 0) stdfs::create_directory(folder);
        write_filler(folder / fmt::format("f{:05}", i), 4096);
    }
    compare(fmt::format("a tree of {} files of 4 KiB, {} workers", files, workers), "cp -r", root / "tree", root, runs,
            {"-r"});
    stdfs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t mib = 1024;
    std::size_t files = 10000;
    int runs = 9;
    std::vector<stdfs::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--mib" && i + 1 < argc) {
            mib = std::stoul(argv[++i]);
        } else if (arg == "--files" && i + 1 < argc) {
            files = std::stoul(argv[++i]);
        } else if (arg == "--workers" && i + 1 < argc) {
            workers = std::max<std::size_t>(1, std::stoul(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {stdfs::temp_directory_path(), "/dev/shm"};
    for (const auto& base : bases) run(base, mib, files, runs);
    return 0;
}
