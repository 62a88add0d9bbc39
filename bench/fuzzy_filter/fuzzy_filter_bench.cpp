// Times the fuzzy filters over 100,000 generated names for queries of 1 to 8 letters
// (goal: under 30 ms per query on one core):
//   row filter:  from sending an EngineQuery to filter_rows_fuzzy until its result arrives
//   item filter: fuzzy_filter_items over the same names
// and, for reference, grep -c -i with the query's letters joined by ".*" over the same
// names in a file (a process start included). Each time is the best of several runs.
//
// Usage: fuzzy_filter_bench [--names N] [--runs N] [--word WORD]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "bench/support/generated_names.h"
#include "bench/support/process.h"
#include "bench/support/timing.h"
#include "search/name_block.h"

using quillon::bench::best_of;
using quillon::bench::run_quiet;

int main(int argc, char** argv) {
    std::size_t count = 100'000;
    int runs = 5;
    std::string word = "contract";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--names" && i + 1 < argc)
            count = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--word" && i + 1 < argc)
            word = argv[++i];
    }

    NameGenerator generator;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(generator.file());
    const std::vector<std::string_view> views(names.begin(), names.end());
    const std::filesystem::path names_file =
        std::filesystem::temp_directory_path() / fmt::format("quillon-fuzzy-bench-{}.txt", ::getpid());
    {
        std::ofstream out(names_file);
        for (const auto& name : names) out << name << '\n';
    }

    using namespace quillon::search;
    auto [query_tx, query_rx] = quillon::make_channel<EngineQuery>(0);
    auto [result_tx, result_rx] = quillon::make_channel<EngineResult>(1);
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    // Handed over in one block, as a tab hands its listing.
    std::thread worker(
        [block = NameBlock(names), rx = std::move(query_rx), generation, tx = std::move(result_tx)]() mutable {
            filter_rows_fuzzy(std::move(block), std::move(rx), generation, std::move(tx));
        });

    fmt::print("{} names, best of {}; goal: under 30 ms per query\n", count, runs);
    fmt::print("  {:<10} {:>8} {:>14} {:>15} {:>12}\n", "query", "matches", "row filter ms", "item filter ms",
               "grep -c -i ms");
    for (std::size_t length = 1; length <= word.size() && length <= 8; ++length) {
        const std::string query = word.substr(0, length);
        std::size_t matches = 0;
        const double rows = best_of(runs, [&] {
            const auto gen = generation->fetch_add(1) + 1;
            (void)query_tx.send({gen, query});
            auto result = result_rx.receive();
            matches = result ? result->names.size() : 0;
        });
        const double items = best_of(runs, [&] { (void)fuzzy_filter_items(query, views); });
        std::string regex;
        for (char c : query) {
            if (!regex.empty()) regex += ".*";
            regex += c;
        }
        // grep -c answers 1 when nothing matched, which is no failure here.
        const double grep = best_of(runs, [&] { (void)run_quiet({"grep", "-c", "-i", regex, names_file.native()}); });
        fmt::print("  {:<10} {:>8} {:>14.2f} {:>15.2f} {:>12.2f}\n", query, matches, rows, items, grep);
    }

    query_tx = {};
    worker.join();
    std::filesystem::remove(names_file);
    return 0;
}
