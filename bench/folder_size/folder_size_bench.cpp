// Times count_folder_size against `du -s -b -x` on the same generated tree, on disk and
// in memory (/dev/shm), and prints both times and their ratio; the goal is a ratio of
// at most 1.0. du also counts the folders' and links' own sizes, so both totals are
// printed rather than compared.
//
// Usage: folder_size_bench [--files N] [--runs N] [DIR...]
// Each DIR (default: the temporary folder and /dev/shm) gets a fresh tree that is
// removed afterwards.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/files.h"
#include "bench/support/timing.h"
#include "fs/folder_size.h"
#include "linux/exec.h"

namespace {

using Clock = std::chrono::steady_clock;
using quillon::bench::median;
using quillon::bench::write_filler;

struct Tree {
    std::size_t files = 0;
    std::size_t hard_links = 0;
    std::size_t symlinks = 0;
    std::size_t sparse = 0;
};

// About `count` entries in 20 × 20 folders: small files, every 50th a second hard link
// to an earlier file, every 100th a symbolic link, every 1000th a 1 GiB sparse file.
Tree generate(const std::filesystem::path& root, std::size_t count) {
    Tree tree;
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> size(0, 512);
    const std::size_t per_folder = std::max<std::size_t>(count / 400, 1);
    std::string previous;
    for (int top = 0; top < 20; ++top) {
        for (int sub = 0; sub < 20; ++sub) {
            const std::filesystem::path folder = root / fmt::format("d{:02}", top) / fmt::format("s{:02}", sub);
            std::filesystem::create_directories(folder);
            for (std::size_t i = 0; i < per_folder; ++i) {
                const std::string path = (folder / fmt::format("file-{:05}", i)).native();
                const std::size_t n = tree.files + tree.hard_links + tree.symlinks + tree.sparse;
                if (n % 1000 == 999) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (fd < 0 || ::ftruncate(fd, 1LL << 30) != 0) std::exit(1);
                    ::close(fd);
                    ++tree.sparse;
                } else if (n % 100 == 50 && !previous.empty()) {
                    std::filesystem::create_symlink(previous, path);
                    ++tree.symlinks;
                } else if (n % 50 == 25 && !previous.empty()) {
                    std::filesystem::create_hard_link(previous, path);
                    ++tree.hard_links;
                } else {
                    write_filler(path, size(random));
                    previous = path;
                    ++tree.files;
                }
            }
        }
    }
    return tree;
}

std::string_view status_name(quillon::fs::FolderSizeStatus status) {
    switch (status) {
        case quillon::fs::FolderSizeStatus::Complete:
            return "complete";
        case quillon::fs::FolderSizeStatus::Partial:
            return "partial";
        case quillon::fs::FolderSizeStatus::Skipped:
            return "skipped";
    }
    return "?";
}

void run(const std::filesystem::path& base, std::size_t files, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "folder-size");
    if (!made) return;
    const std::filesystem::path& root = *made;
    const Tree tree = generate(root, files);
    fmt::print("{}: {} files, {} hard links, {} symbolic links, {} sparse files\n", root.native(), tree.files,
               tree.hard_links, tree.symlinks, tree.sparse);

    const std::atomic<bool> stop{false};
    std::vector<double> ours, theirs;
    quillon::fs::FolderSize size;
    std::string du_total;
    // The first round warms the caches for both and is not timed.
    for (int i = 0; i <= runs; ++i) {
        auto start = Clock::now();
        size = quillon::fs::count_folder_size(root, stop);
        const double our_time = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        auto du = quillon_linux::run_output("du", {"-s", "-b", "-x", root.native()});
        const double du_time = std::chrono::duration<double>(Clock::now() - start).count();
        if (!du) {
            fmt::print(stderr, "du failed: {}\n", du.error().text);
            break;
        }
        du_total = du->substr(0, du->find('\t'));
        if (i == 0) continue;
        ours.push_back(our_time);
        theirs.push_back(du_time);
    }
    if (!ours.empty()) {
        const double a = median(ours), b = median(theirs);
        fmt::print("  count_folder_size  {:8.3f} s   {} bytes ({})\n", a, size.bytes, status_name(size.status));
        fmt::print("  du -s -b -x        {:8.3f} s   {} bytes (with folders' and links' own sizes)\n", b, du_total);
        fmt::print("  ratio {:.2f} (goal <= 1.0), median of {} runs\n", a / b, ours.size());
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 200'000;
    int runs = 5;
    std::vector<std::filesystem::path> bases;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::stoul(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            bases.emplace_back(arg);
        }
    }
    if (bases.empty()) bases = {std::filesystem::temp_directory_path(), "/dev/shm"};
    for (const auto& base : bases) run(base, files, runs);
    return 0;
}
