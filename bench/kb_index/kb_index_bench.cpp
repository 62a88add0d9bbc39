// Times two indexing passes over a generated tree of text and Markdown files: the first
// pass, which reads, chunks and stores every file, and a pass over the unchanged tree,
// which must only compare sizes and times. No embedder is configured. Prints files/s and
// MB/s of each pass against the goals:
//   first pass       at least 30 MB/s
//   no-change pass   at least 20,000 files/s
//
// Usage: bench_kb_index [--files N] [--size BYTES] [DIR]
// DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "lumenforge-core/lf-kb/knowledge_index.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Prose-like text in paragraphs, with a Markdown heading now and then.
std::string document(std::size_t index, std::size_t size, bool markdown) {
    static constexpr std::string_view kWords[] = {"index",  "folder", "passage", "search", "meaning", "document",
                                                  "quiet",  "river",  "lantern", "paper",  "window",  "harbour",
                                                  "signal", "garden", "measure", "copper", "evening", "letter"};
    std::string text;
    text.reserve(size + 64);
    std::size_t word = index * 7;
    std::size_t paragraph = 0;
    while (text.size() < size) {
        if (markdown && paragraph % 6 == 0) text += fmt::format("## Section {} of file {}\n\n", paragraph / 6, index);
        for (int w = 0; w < 90 && text.size() < size; ++w) {
            text += kWords[(word++ * 2654435761u) % std::size(kWords)];
            text += w % 15 == 14 ? ". " : " ";
        }
        text += "\n\n";
        ++paragraph;
    }
    return text;
}

// The processor time of this process so far, user and system together, in seconds: on a
// machine shared with other work it shows the cost that the wall-clock time hides.
double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 20'000;
    std::size_t size = 10'000;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            files = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--size" && i + 1 < argc)
            size = std::strtoull(argv[++i], nullptr, 10);
        else
            base = arg;
    }

    const fs::path work = base / fmt::format("kb-index-bench-{}", ::getpid());
    const fs::path root = work / "docs";
    fs::create_directories(root);
    std::uintmax_t bytes = 0;
    for (std::size_t i = 0; i < files; ++i) {
        const bool markdown = i % 2 == 0;
        const fs::path path = root / fmt::format("d{:03}", i % 200) / fmt::format("f{}.{}", i, markdown ? "md" : "txt");
        fs::create_directories(path.parent_path());
        const std::string text = document(i, size, markdown);
        std::ofstream(path, std::ios::binary) << text;
        bytes += text.size();
    }

    auto index = lumenforge::kb::make_knowledge_index({});
    auto store = lumenforge::kb::open_knowledge_store(work / "index.sqlite");
    if (!store) {
        fmt::print(stderr, "cannot open the store: {}\n", store.error().message);
        return 1;
    }
    index->store.value = std::move(*store);
    index->status.value.roots.push_back({root, {}, 0, 0, 0, 0, 0});
    const lumenforge::kb::TextExtractor extractor =
        [](const fs::path& path, std::size_t) -> std::expected<std::string, std::string> { return read_all(path); };

    const double megabytes = static_cast<double>(bytes) / 1e6;
    fmt::print("tree: {} files, {:.1f} MB in {}\n", files, megabytes, root.string());
    for (const char* name : {"first pass", "no-change pass"}) {
        const auto start = Clock::now();
        const double cpu_start = cpu_seconds();
        const auto phase = lumenforge::kb::run_index_pass(*index, extractor);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = cpu_seconds() - cpu_start;
        fmt::print("{:15} {:8.2f} s  {:10.0f} files/s  {:8.1f} MB/s  (phase {})  cpu {:.2f} s\n", name, seconds,
                   files / seconds, megabytes / seconds, phase, cpu);
    }
    const auto status = lumenforge::kb::indexer_status(*index);
    fmt::print("indexed: {} files, {} passages\n", status.roots[0].files, status.roots[0].passages);
    fmt::print("goals: first pass >= 30 MB/s, no-change pass >= 20000 files/s\n");

    index.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
