// Times the folder block of a question (folder_context_worker with only a folder: the
// folder read on a thread of its own, its 300 first names in lower-cased order, the
// block written) over a generated folder of 100,000 entries, against
// `ls -f DIR | sort -f | head -n 300` on the same folder, alternating which goes first;
// prints the medians and their ratio. The goal is a ratio of at most 1.0.
//
// Usage: assistant_listing_bench [--entries N] [--runs N] [DIR...]
// Each DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "app/ai/hub/folder_context.h"
#include "bench/support/files.h"
#include "bench/support/generated_names.h"
#include "bench/support/process.h"
#include "bench/support/timing.h"

namespace {

using quillon::bench::median;
using quillon::bench::seconds;

// `count` entries: one in twenty a folder, the rest empty files, with generated names.
void generate(const std::filesystem::path& root, std::size_t count) {
    NameGenerator names;
    for (std::size_t i = 0; i < count; ++i) {
        const bool folder = i % 20 == 0;
        const std::string name = fmt::format("{} {}", folder ? names.folder() : names.file(), i);
        if (folder)
            std::filesystem::create_directory(root / name);
        else
            quillon::bench::write_filler(root / name, 0);
    }
}

void run(const std::filesystem::path& base, std::size_t entries, int runs) {
    const auto made = quillon::bench::make_work_folder(base, "assistant-listing");
    if (!made) return;
    const std::filesystem::path& root = *made;
    generate(root, entries);
    fmt::print("{}: {} entries\n", root.native(), entries);

    std::size_t block_size = 0;
    const auto ours = [&] {
        quillon::app::ai::hub::QuestionContextRequest request;
        request.question = "what is in this folder?";
        request.folder = root;
        const quillon::app::ai::hub::QuestionContext context =
            quillon::app::ai::hub::folder_context_worker(std::move(request));
        block_size = context.folder_block ? context.folder_block->size() : 0;
        return block_size > 0;
    };
    // The folder comes as the script's first argument, never inside its text.
    const std::vector<std::string> baseline = {"sh", "-c", "ls -f \"$1\" | sort -f | head -n 300", "sh", root.native()};
    const auto theirs = [&] { return quillon::bench::run_quiet(baseline); };

    std::vector<double> our_times, their_times;
    // The first round warms the caches for both and is not timed.
    for (int i = 0; i <= runs; ++i) {
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = seconds(ours);
            b = seconds(theirs);
        } else {
            b = seconds(theirs);
            a = seconds(ours);
        }
        if (i == 0) continue;
        our_times.push_back(a);
        their_times.push_back(b);
    }
    const double a = median(our_times), b = median(their_times);
    fmt::print("  folder block                       {:8.4f} s   {} bytes\n", a, block_size);
    fmt::print("  ls -f | sort -f | head -n 300      {:8.4f} s\n", b);
    fmt::print("  ratio {:.2f} (goal <= 1.0), median of {} runs\n", a / b, our_times.size());
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t entries = 100'000;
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
