// Times the knowledge indexer over a generated tree of text and Markdown files beside a
// floor taken in the same run, and a pass over the unchanged tree. No embedder is
// configured; the extractor reads the file as plain text.
//
// The floor is the least any indexer of these files can do: it reads the same files
// (paths known in advance, no walk), cuts them with the same chunker, and inserts the
// same rows (file with its fingerprint, passages, folded full-text rows) into a store of
// the same schema opened with the same settings, in one transaction with prepared
// statements, and nothing else. Each run indexes both into fresh stores, alternating
// which goes first; medians are compared.
//   first pass       at most 1.3 times the floor's time
//   no-change pass   at least 20,000 files/s
//
// Usage: bench_kb_index [--files N] [--size BYTES] [--runs N] [--only floor|indexer] [DIR]
// DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.
// --only runs one side, for a profiler; no ratio is printed then.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "bench/support/timing.h"
#include "lumenforge-core/lf-kb/chunk.h"
#include "lumenforge-core/lf-kb/index_text.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"

namespace {

namespace fs = std::filesystem;
namespace kb = lumenforge::kb;
using Clock = std::chrono::steady_clock;
using quillon::bench::clock_ms;
using quillon::bench::median_averaged;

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

// The whole file, read as the floor and the extractor both read it: one open, one
// status, reads into a buffer of the file's size.
bool read_file(const fs::path& path, std::string& text, struct stat& st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

void remove_store(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.native() + suffix, ignored);
}

struct Timing {
    double seconds = 0;
    double cpu = 0;
};

template <typename Body>
Timing timed(Body&& body) {
    const auto start = Clock::now();
    // The processor time of this process, user and system together: on a machine shared with
    // other work it shows the cost that the wall-clock time hides.
    const double cpu_start = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    body();
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            (clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu_start) / 1e3};
}

bool check(const std::expected<void, kb::SqlError>& done, std::string_view what) {
    if (!done) fmt::print(stderr, "floor: {}: {}\n", what, done.error().message);
    return done.has_value();
}

// The floor: the same rows into the same schema, in one transaction, nothing else.
bool index_floor(const fs::path& store_path, const fs::path& root, const std::vector<fs::path>& files) {
    auto store = kb::open_knowledge_store(store_path);
    if (!store) {
        fmt::print(stderr, "floor: cannot open the store: {}\n", store.error().message);
        return false;
    }
    if (!check(store->execute("BEGIN"), "begin")) return false;
    auto root_insert = store->prepare("INSERT INTO roots(path, added) VALUES (?1, ?2)");
    auto file_insert = store->prepare(
        "INSERT INTO files(root_id, path, size, mtime, indexed_at, text_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    auto chunk_insert = store->prepare("INSERT INTO chunks(file_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4)");
    auto fts_insert = store->prepare("INSERT INTO chunks_fts(rowid, text, heading) VALUES (?1, ?2, ?3)");
    if (!root_insert || !file_insert || !chunk_insert || !fts_insert) {
        fmt::print(stderr, "floor: cannot prepare the statements\n");
        return false;
    }
    const std::int64_t now = kb::unix_now();
    if (!check(root_insert->bind_text(1, root.native()), "root") || !check(root_insert->bind_int64(2, now), "root") ||
        !root_insert->step())
        return false;
    const std::int64_t root_id = store->last_insert_rowid();

    std::string text;
    for (const fs::path& path : files) {
        struct stat st {};
        if (!read_file(path, text, st)) {
            fmt::print(stderr, "floor: cannot read {}\n", path.string());
            return false;
        }

        const std::vector<kb::Chunk> chunks = kb::chunk_text(text);
        file_insert->reset();
        bool ok = check(file_insert->bind_int64(1, root_id), "file") &&
                  check(file_insert->bind_text(2, path.native()), "file") &&
                  check(file_insert->bind_int64(3, st.st_size), "file") &&
                  check(file_insert->bind_int64(4, st.st_mtim.tv_sec), "file") &&
                  check(file_insert->bind_int64(5, now), "file") &&
                  check(file_insert->bind_text(6, kb::chunk_fingerprint(chunks)), "file") && file_insert->step();
        if (!ok) return false;
        const std::int64_t file_id = store->last_insert_rowid();
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            const kb::Chunk& chunk = chunks[k];
            chunk_insert->reset();
            ok = check(chunk_insert->bind_int64(1, file_id), "chunk") &&
                 check(chunk_insert->bind_int64(2, static_cast<std::int64_t>(k)), "chunk") &&
                 check(chunk.heading ? chunk_insert->bind_text(3, *chunk.heading) : chunk_insert->bind_null(3),
                       "chunk") &&
                 check(chunk_insert->bind_text(4, chunk.text), "chunk") && chunk_insert->step();
            if (!ok) return false;
            fts_insert->reset();
            ok = check(fts_insert->bind_int64(1, store->last_insert_rowid()), "fts") &&
                 check(fts_insert->bind_text(2, kb::fold_for_index(chunk.text)), "fts") &&
                 check(chunk.heading ? fts_insert->bind_text(3, kb::fold_for_index(*chunk.heading))
                                     : fts_insert->bind_null(3),
                       "fts") &&
                 fts_insert->step();
            if (!ok) return false;
        }
    }
    return check(store->execute("COMMIT"), "commit");
}

// What both indexes hold, to show that they did the same work.
std::string contents(const fs::path& store_path) {
    auto store = kb::open_knowledge_store_read_only(store_path);
    if (!store) return "unreadable";
    auto query = store->prepare(
        "SELECT (SELECT COUNT(*) FROM files), COUNT(*), SUM(length(text)), SUM(length(heading)), "
        "(SELECT COUNT(*) FROM chunks_fts) FROM chunks");
    if (!query || !query->step().value_or(false)) return "unreadable";
    return fmt::format("{} files, {} passages of {} characters, {} heading characters, {} full-text rows",
                       query->column_int64(0), query->column_int64(1), query->column_int64(2), query->column_int64(3),
                       query->column_int64(4));
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 20'000;
    std::size_t size = 10'000;
    int runs = 5;
    std::string_view only;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            files = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--size" && i + 1 < argc)
            size = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            base = arg;
    }

    const fs::path work = base / fmt::format("kb-index-bench-{}", ::getpid());
    const fs::path root = work / "docs";
    fs::create_directories(root);
    std::uintmax_t bytes = 0;
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < files; ++i) {
        const bool markdown = i % 2 == 0;
        const fs::path path = root / fmt::format("d{:03}", i % 200) / fmt::format("f{}.{}", i, markdown ? "md" : "txt");
        fs::create_directories(path.parent_path());
        const std::string text = document(i, size, markdown);
        std::ofstream(path, std::ios::binary) << text;
        bytes += text.size();
        paths.push_back(path);
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    fmt::print("tree: {} files, {:.1f} MB in {}\n", files, megabytes, root.string());
    std::fflush(stdout);

    const kb::TextExtractor extractor = [](const fs::path& path,
                                           std::size_t) -> std::expected<std::string, std::string> {
        std::string text;
        struct stat st {};
        if (!read_file(path, text, st)) return std::unexpected("the file cannot be read");
        return text;
    };
    const fs::path floor_path = work / "floor.sqlite";
    const fs::path ours_path = work / "index.sqlite";

    std::vector<double> floor_times, first_times, unchanged_times, ratios;
    std::string floor_contents, ours_contents;
    for (int run = 0; run < runs; ++run) {
        remove_store(floor_path);
        remove_store(ours_path);
        Timing floor, first, unchanged;
        auto run_floor = [&] {
            if (only == "indexer") return;
            floor = timed([&] {
                if (!index_floor(floor_path, root, paths)) std::exit(1);
            });
        };
        auto run_ours = [&] {
            if (only == "floor") return;
            auto index = kb::make_knowledge_index({});
            auto store = kb::open_knowledge_store(ours_path);
            if (!store) {
                fmt::print(stderr, "cannot open the store: {}\n", store.error().message);
                std::exit(1);
            }
            index->store.value = std::move(*store);
            index->status.value.roots.push_back({root, {}, 0, 0, 0, 0, 0});
            first = timed([&] { (void)kb::run_index_pass(*index, extractor); });
            unchanged = timed([&] { (void)kb::run_index_pass(*index, extractor); });
        };
        // The one that goes second meets a warmer (or busier) machine; alternate.
        if (run % 2 == 0) {
            run_floor();
            run_ours();
        } else {
            run_ours();
            run_floor();
        }
        floor_times.push_back(floor.seconds);
        first_times.push_back(first.seconds);
        unchanged_times.push_back(unchanged.seconds);
        ratios.push_back(first.seconds / floor.seconds);
        fmt::print(
            "run {}: floor {:6.2f} s (cpu {:5.2f})  first pass {:6.2f} s (cpu {:5.2f})  ratio {:.2f}  "
            "no-change pass {:5.2f} s (cpu {:4.2f}, {:.0f} files/s)\n",
            run + 1, floor.seconds, floor.cpu, first.seconds, first.cpu, first.seconds / floor.seconds,
            unchanged.seconds, unchanged.cpu, files / unchanged.seconds);
        std::fflush(stdout);
        if (run == 0) {
            floor_contents = contents(floor_path);
            ours_contents = contents(ours_path);
        }
    }

    if (!only.empty()) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
        return 0;
    }
    fmt::print("floor:          {}\n", floor_contents);
    fmt::print("indexer:        {}{}\n", ours_contents, ours_contents == floor_contents ? " (same)" : " (DIFFERENT)");
    const double floor_median = median_averaged(floor_times);
    const double first_median = median_averaged(first_times);
    const double unchanged_median = median_averaged(unchanged_times);
    fmt::print("median of {} runs:\n", runs);
    fmt::print("  floor           {:6.2f} s  {:8.1f} MB/s\n", floor_median, megabytes / floor_median);
    fmt::print("  first pass      {:6.2f} s  {:8.1f} MB/s\n", first_median, megabytes / first_median);
    fmt::print("  ratio           {:.2f} (median of the runs' ratios {:.2f}); goal at most 1.30\n",
               first_median / floor_median, median_averaged(ratios));
    fmt::print("  no-change pass  {:6.2f} s  {:8.0f} files/s; goal at least 20000 files/s\n", unchanged_median,
               files / unchanged_median);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
