// Times a name search over a generated tree of 1,000,000 entries with realistic names,
// on disk and in memory (/dev/shm), against find, and prints both times and their ratio
// (goal: at most 1.0):
//   ours:  walk_tree over the tree (max_names above the count) + one query_walk_index
//   find:  find ROOT -name '*WORD*' >/dev/null
// then the query alone. Each time is the best of several runs after one untimed run
// that warms the cache.
//
// Usage: name_search_bench [--entries N] [--runs N] [--word WORD] [DIR...]
// Each DIR (default: the temporary folder and /dev/shm) gets a fresh tree that is
// removed afterwards.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "bench/support/generated_names.h"
#include "bench/support/process.h"
#include "bench/support/timing.h"
#include "search/walk_index.h"

namespace {

using quillon::bench::run_quiet;
using quillon::bench::warm_best_of;

// A tree filled breadth first: each folder holds 8 to 40 files and 2 to 6 folders,
// until `count` entries exist.
void generate(const std::filesystem::path& root, std::size_t count) {
    std::filesystem::create_directories(root);
    NameGenerator names;
    std::deque<std::filesystem::path> folders{root};
    std::size_t made = 0;
    const auto make = [&](const std::filesystem::path& folder, bool is_folder) {
        for (;;) {
            std::filesystem::path item = folder / (is_folder ? names.folder() : names.file());
            const int rc = is_folder ? ::mkdir(item.c_str(), 0755)
                                     : ::open(item.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (rc >= 0) {
                if (!is_folder) ::close(rc);
                ++made;
                if (is_folder) folders.push_back(std::move(item));
                return;
            }
            if (errno != EEXIST) {
                fmt::print(stderr, "cannot create {}\n", item.native());
                std::exit(1);
            }
        }
    };
    while (made < count && !folders.empty()) {
        const std::filesystem::path folder = std::move(folders.front());
        folders.pop_front();
        const std::size_t files = 8 + names.pick(33);
        for (std::size_t i = 0; i < files && made < count; ++i) make(folder, false);
        const std::size_t subfolders = 2 + names.pick(5);
        for (std::size_t i = 0; i < subfolders && made < count; ++i) make(folder, true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t entries = 1'000'000;
    int runs = 3;
    std::string word = "invoice";
    std::vector<std::filesystem::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--entries" && i + 1 < argc) {
            entries = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--word" && i + 1 < argc) {
            word = argv[++i];
        } else {
            roots.emplace_back(arg);
        }
    }
    if (roots.empty()) roots = {std::filesystem::temp_directory_path(), "/dev/shm"};

    using namespace quillon::search;
    for (const auto& base : roots) {
        const std::filesystem::path root = base / fmt::format("quillon-name-search-bench-{}", ::getpid());
        fmt::print("{} ({} entries, query \"{}\", best of {})\n", root.native(), entries, word, runs);
        generate(root, entries);

        const std::atomic<std::uint64_t> generation{1};
        const WalkRoots plan{root, {root}, false};
        const WalkOptions options{entries + 1000, {}, true};
        std::size_t indexed = 0;
        std::size_t hits = 0;
        const double ours = warm_best_of(runs, [&] {
            const auto index = walk_tree(plan, options, generation, 1);
            indexed = index ? index->size() : 0;
            const auto found = index ? query_walk_index(*index, word, generation, 1) : std::nullopt;
            hits = found ? found->size() : 0;
        });
        bool find_ok = true;
        const double find = warm_best_of(runs, [&] {
            find_ok &= run_quiet({"find", root.native(), "-name", "*" + word + "*"});
        });
        if (!find_ok) fmt::print(stderr, "find failed\n");
        fmt::print("  walk + query  {:9.1f} ms   ({} names, {} hits)\n", ours, indexed, hits);
        fmt::print("  find -name    {:9.1f} ms\n", find);
        fmt::print("  ratio         {:9.2f}   (goal <= 1.0)\n", ours / find);

        const auto index = walk_tree(plan, options, generation, 1);
        const double query = warm_best_of(runs, [&] { (void)query_walk_index(*index, word, generation, 1); });
        fmt::print("  query alone   {:9.1f} ms\n", query);

        std::filesystem::remove_all(root);
    }
    return 0;
}
