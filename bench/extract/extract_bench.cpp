// Times extract_archive against `bsdtar -xf` on the same archives, on disk and in memory
// (/dev/shm): a generated tree of about 20,000 files and 1 GiB in mixed sizes and kinds
// of content, packed as tar.gz, tar.zst, multi-block tar.xz (`xz -T0`), zip and LZMA2
// 7z (`7zz a -mx5`). Every extraction goes into an empty folder, from an archive already
// in the page cache, and its result is removed before the next one. Prints both times and their ratio for each
// format; the goal is a ratio of at most 1.1.
//
// Usage: extract_bench [--files N] [--mib N] [--runs N] [--only FORMAT] [--keep] [DIR...]
//        extract_bench --archive FILE [--runs N] [--ours-only]
// `--only` times one format (gz, zst, xz, zip, 7z); `--keep` leaves the generated archives in
// place for `--archive`, which times one existing archive in its own folder (with
// `--ours-only`, extract_archive alone: for a profiler).

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "archive/extract.h"
#include "bench/support/files.h"
#include "bench/support/generated_tree.h"
#include "bench/support/timing.h"
#include "bench/support/tools.h"

namespace {

namespace stdfs = std::filesystem;
using quillon::bench::median;
using quillon::bench::run_tool;
using quillon::bench::seconds;

void drop(const stdfs::path& path) {
    std::error_code ec;
    stdfs::remove_all(path, ec);
}

bool ours(const stdfs::path& archive, const stdfs::path& into) {
    quillon::archive::ExtractProgress progress;
    std::atomic<bool> cancel{false};
    auto result = quillon::archive::extract_archive(archive, into, {}, progress, cancel);
    if (!result) fmt::print(stderr, "extract_archive failed: {}\n", result.error().message());
    return result.has_value();
}

struct Options {
    std::size_t files = 20'000;
    std::size_t mib = 1024;
    int runs = 3;
    std::string only;
    bool keep = false;
    bool ours_only = false;
};

void compare(const stdfs::path& root, const std::string& name, const Options& options) {
    const int runs = options.runs;
    const stdfs::path archive = root / name;
    std::vector<double> a, b;
    double cpu_a = 0, cpu_b = 0;
    for (int i = 0; i < runs; ++i) {
        // Alternate which one goes first, so that neither always meets a cooler cache.
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours_turn = (i + turn) % 2 == 0;
            if (options.ours_only && !ours_turn) continue;
            const stdfs::path into = root / (ours_turn ? "ours-out" : "theirs-out");
            stdfs::create_directory(into);
            const int who = ours_turn ? RUSAGE_SELF : RUSAGE_CHILDREN;
            const double cpu_before = quillon::bench::rusage_seconds(who);
            if (ours_turn)
                a.push_back(seconds([&] { return ours(archive, into); }));
            else
                b.push_back(seconds([&] {
                    return run_tool("bsdtar", {"-xf", archive.native(), "-C", into.native()});
                }));
            (ours_turn ? cpu_a : cpu_b) += quillon::bench::rusage_seconds(who) - cpu_before;
            ::sync();
            drop(into);
        }
    }
    if (options.ours_only) {
        fmt::print("  {:<8} extract_archive {:7.3f} s, median of {}; processor time per run {:.3f} s\n",
                   name.substr(name.find('.') + 1), median(a), runs, cpu_a / runs);
        return;
    }
    const double x = median(a), y = median(b);
    fmt::print(
        "  {:<8} extract_archive {:7.3f} s   bsdtar -xf {:7.3f} s   ratio {:.2f} (goal <= 1.1), median of {}; "
        "processor time per run {:.3f} s and {:.3f} s\n",
        name.substr(name.find('.') + 1), x, y, x / y, runs, cpu_a / runs, cpu_b / runs);
    const auto list = [](const std::vector<double>& values) {
        std::string text;
        for (const double value : values) text += fmt::format(" {:.3f}", value);
        return text;
    };
    fmt::print("           every run: extract_archive{} s; bsdtar -xf{} s\n", list(a), list(b));
}

void run(const stdfs::path& base, const Options& options) {
    const std::size_t files = options.files, mib = options.mib;
    const auto made = quillon::bench::make_work_folder(base, "extract");
    if (!made) return;
    const stdfs::path& root = *made;
    fmt::print("{}: {} files, {} MiB\n", root.native(), files, mib);
    generate_tree(root / "tree", files, mib);
    const auto in_root = [&](const char* name) { return (root / name).native(); };
    const bool packed =
        run_tool("bsdtar", {"-cf", in_root("tree.tar"), "-C", root.native(), "tree"}) &&
        run_tool("bsdtar", {"-czf", in_root("tree.tar.gz"), "-C", root.native(), "tree"}) &&
        run_tool("bsdtar", {"--zstd", "-cf", in_root("tree.tar.zst"), "-C", root.native(), "tree"}) &&
        run_tool("xz", {"-T0", "-3", "-k", in_root("tree.tar")}) &&
        run_tool("bsdtar", {"--format", "zip", "-cf", in_root("tree.zip"), "-C", root.native(), "tree"}) &&
        run_tool("7zz", {"a", "-bd", "-bso0", "-snl", "-mx5", "-m0=lzma2", in_root("tree.7z"), in_root("tree")});
    drop(root / "tree");
    drop(root / "tree.tar");
    if (packed) {
        for (const char* name : {"tree.tar.gz", "tree.tar.zst", "tree.tar.xz", "tree.zip", "tree.7z"}) {
            const std::string_view format = std::string_view(name).substr(std::string_view(name).rfind('.') + 1);
            if (options.only.empty() || options.only == format) compare(root, name, options);
        }
    }
    if (options.keep)
        fmt::print("archives kept in {}\n", root.native());
    else
        drop(root);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<stdfs::path> bases;
    std::vector<stdfs::path> archives;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            options.files = std::max<std::size_t>(10, std::stoul(argv[++i]));
        } else if (arg == "--mib" && i + 1 < argc) {
            options.mib = std::max<std::size_t>(1, std::stoul(argv[++i]));
        } else if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = argv[++i];
        } else if (arg == "--keep") {
            options.keep = true;
        } else if (arg == "--ours-only") {
            options.ours_only = true;
        } else if (arg == "--archive" && i + 1 < argc) {
            archives.emplace_back(argv[++i]);
        } else {
            bases.emplace_back(arg);
        }
    }
    if (!archives.empty()) {
        for (const auto& archive : archives) {
            const stdfs::path absolute = stdfs::absolute(archive);
            compare(absolute.parent_path(), absolute.filename().native(), options);
        }
        return 0;
    }
    if (bases.empty()) bases = {"/dev/shm", "/var/tmp"};
    for (const auto& base : bases) run(base, options);
    return 0;
}
