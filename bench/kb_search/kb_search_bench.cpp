// Times the knowledge search over a generated store of 100,000 passages, each with a
// 768-dimension vector: the hybrid stages (keywords, cosine over the cached vectors,
// fusion, chunk fetch, hits) with the question's vector given, so no network is asked,
// and keyword-only search. Prints the median and 95th-percentile latency against the
// goals:
//   hybrid         median at most 50 ms
//   keyword-only   median at most 5 ms
//
// Usage: bench_kb_search [--chunks N] [--runs N] [--skewed] [DIR]
// DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "bench/support/timing.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-providers/index_folding.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumenforge::kb::KnowledgeStore;
using quillon::bench::clock_ms;

constexpr std::size_t kDimensions = 768;
constexpr std::string_view kWords[] = {"index",   "folder",  "passage", "search", "meaning", "document", "quiet",
                                       "river",   "lantern", "paper",   "window", "harbour", "signal",   "garden",
                                       "measure", "copper",  "evening", "letter", "backup",  "rotate",   "invoice"};

bool check(const std::expected<void, lumenforge::kb::SqlError>& done, std::string_view what) {
    if (!done) fmt::print(stderr, "{}: {}\n", what, done.error().message);
    return done.has_value();
}

// Sixty words of prose drawn from a vocabulary of 50,000 words with Zipf's skew (the
// word of rank r about as frequent as 1/r), as real passages have. The everyday words
// that the questions use stand at ranks 200 to 2,200, where real texts have their
// common subject words, so each is in 0.25% to 3% of the passages. `skewed`
// restores the earlier generator, which drew every third word from the everyday list:
// each of them was then in 62% of the passages, more than any real subject word and
// beyond the half at which bm25 gives a word no weight, so every question paid for
// scoring most of the store.
std::string passage(std::mt19937& random, bool skewed) {
    std::string text;
    std::uniform_real_distribution<double> unit;
    for (int w = 0; w < 60; ++w) {
        if (skewed && w % 3 == 0) {
            text += kWords[random() % std::size(kWords)];
        } else {
            const auto rank = static_cast<std::size_t>(std::pow(50'000.0, unit(random)));
            const std::size_t everyday = (rank - 200) / 100;
            if (!skewed && rank >= 200 && rank % 100 == 0 && everyday < std::size(kWords))
                text += kWords[everyday];
            else
                text += fmt::format("w{}x", rank);
        }
        text += ' ';
    }
    return text;
}

bool fill(KnowledgeStore& store, std::size_t chunks, std::size_t per_file, bool skewed) {
    std::mt19937 random(42);
    std::normal_distribution<float> component;
    if (!check(store.execute("BEGIN; INSERT INTO roots VALUES (1, '/bench', 0);"), "begin")) return false;
    auto file =
        store.prepare("INSERT INTO files(id, root_id, path, size, mtime, indexed_at) VALUES (?1, 1, ?2, 0, 0, 0)");
    auto chunk = store.prepare("INSERT INTO chunks(id, file_id, ord, heading, text) VALUES (?1, ?2, ?3, NULL, ?4)");
    auto fts = store.prepare("INSERT INTO chunks_fts(rowid, text) VALUES (?1, ?2)");
    auto vector = store.prepare("INSERT INTO vectors(chunk_id, model, data) VALUES (?1, 'bench-model', ?2)");
    if (!file || !chunk || !fts || !vector) return false;
    std::vector<std::uint8_t> blob(kDimensions * 4);
    for (std::size_t i = 0; i < chunks; ++i) {
        const auto id = static_cast<std::int64_t>(i + 1);
        const auto file_id = static_cast<std::int64_t>(i / per_file + 1);
        if (i % per_file == 0) {
            file->reset();
            (void)file->bind_int64(1, file_id);
            (void)file->bind_text(2, fmt::format("/bench/doc{}.md", file_id));
            if (!file->step()) return false;
        }
        const std::string text = passage(random, skewed);
        chunk->reset();
        (void)chunk->bind_int64(1, id);
        (void)chunk->bind_int64(2, file_id);
        (void)chunk->bind_int64(3, static_cast<std::int64_t>(i % per_file));
        (void)chunk->bind_text(4, text);
        fts->reset();
        (void)fts->bind_int64(1, id);
        (void)fts->bind_text(2, lumenforge::providers::fold_index_text(text));
        for (std::size_t c = 0; c < kDimensions; ++c) {
            const auto bits = std::bit_cast<std::uint32_t>(component(random));
            for (int b = 0; b < 4; ++b)
                blob[c * 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        vector->reset();
        (void)vector->bind_int64(1, id);
        (void)vector->bind_blob(2, blob);
        if (!chunk->step() || !fts->step() || !vector->step()) return false;
    }
    return check(store.execute("COMMIT"), "commit");
}

struct Figures {
    double median_ms = 0;
    double p95_ms = 0;
};

Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 95 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t chunks = 100'000;
    std::size_t runs = 200;
    bool skewed = false;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--chunks" && i + 1 < argc)
            chunks = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--skewed")
            skewed = true;
        else
            base = arg;
    }
    const fs::path dir = base / fmt::format("bench-kb-search-{}", ::getpid());
    fs::create_directories(dir);
    int status = 0;
    {
        auto store = lumenforge::kb::open_knowledge_store(dir / "index.sqlite");
        if (!store) {
            fmt::print(stderr, "cannot open the store: {}\n", store.error().message);
            return 1;
        }
        fmt::print("filling {} passages with {}-dimension vectors...\n", chunks, kDimensions);
        if (!fill(*store, chunks, 10, skewed)) return 1;

        auto cache = lumenforge::kb::load_vector_table(*store, "bench-model");
        if (!cache) return 1;
        std::mt19937 random(7);
        std::normal_distribution<float> component;
        const std::vector<std::string> questions = {"how do I rotate w4711x", "w120x w9000x by the river",
                                                    "where is the w33x w5123x", "w2500x w777x"};
        std::vector<double> hybrid;
        std::vector<double> keywords;
        std::vector<double> hybrid_cpu;
        std::vector<double> keywords_cpu;
        for (std::size_t run = 0; run < runs; ++run) {
            const std::string& question = questions[run % questions.size()];
            std::vector<float> query(kDimensions);
            for (float& c : query) c = component(random);

            // The processor time of this thread too: on a machine shared with other work it
            // shows the cost that the wall-clock time hides.
            auto start = Clock::now();
            double cpu_start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
            auto ids = lumenforge::kb::search_knowledge_keywords(*store, question);
            auto meaning = lumenforge::kb::rank_by_cosine(query, *cache);
            auto rows = lumenforge::kb::load_chunk(
                *store, lumenforge::kb::fuse_rankings(ids.value_or(lumenforge::kb::RankedIds{}), meaning));
            auto hits = lumenforge::kb::build_search_hits(rows.value_or(std::vector<lumenforge::kb::ChunkRow>{}), 8);
            hybrid.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            hybrid_cpu.push_back(clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_start);

            start = Clock::now();
            cpu_start = clock_ms(CLOCK_THREAD_CPUTIME_ID);
            ids = lumenforge::kb::search_knowledge_keywords(*store, question);
            rows = lumenforge::kb::load_chunk(
                *store, lumenforge::kb::fuse_rankings(ids.value_or(lumenforge::kb::RankedIds{}), {}));
            hits = lumenforge::kb::build_search_hits(rows.value_or(std::vector<lumenforge::kb::ChunkRow>{}), 8);
            keywords.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            keywords_cpu.push_back(clock_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_start);
            if (hits.empty()) status = 1;
        }
        const Figures h = figures(hybrid);
        const Figures k = figures(keywords);
        fmt::print(
            "hybrid        median {:7.2f} ms  p95 {:7.2f} ms  cpu median {:7.2f} ms  (goal: median at most 50 ms) {}\n",
            h.median_ms, h.p95_ms, figures(hybrid_cpu).median_ms, h.median_ms <= 50 ? "ok" : "MISSED");
        fmt::print(
            "keyword-only  median {:7.2f} ms  p95 {:7.2f} ms  cpu median {:7.2f} ms  (goal: median at most 5 ms) {}\n",
            k.median_ms, k.p95_ms, figures(keywords_cpu).median_ms, k.median_ms <= 5 ? "ok" : "MISSED");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return status;
}
