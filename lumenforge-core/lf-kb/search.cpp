/*
 * Answers a question with passages from the knowledge store by ranking chunks in two ways and
 * merging the results. The question is cut into tokens for the full-text index and, where an
 * embedder may be used, turned into a vector that is compared with the stored vectors of the same
 * model. Both stages yield chunk ids, best first, which are fused, loaded as rows and cut down to
 * hits. The indexed search shares its store, settings and vector cache under separate mutexes and
 * releases the store during the embedding request. A stage that fails there counts as an empty
 * list, so keywords still answer when the embedding does not.
 */
#include "lumenforge-core/lf-kb/search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-kb/indexer.h"
#include "lumenforge-core/lf-kb/keyword_rank.h"
#include "lumenforge-core/lf-providers/index_folding.h"
#include "lumenforge-core/lf-providers/provider_address.h"

namespace lumenforge::kb {
namespace {

// Damps the lead of the top places in the fusion: first place is worth 1/61 and second 1/62, so no
// single ranking dominates.
constexpr float kRrfK = 60.0f;
// Below this many matches FTS5's own ranking query is quicker than the shortcut.
constexpr std::int64_t kShortcutMatches = 1000;
// SQLite's SQLITE_MISMATCH, without its header here.
constexpr int kSqliteMismatch = 20;

// Question words that say nothing about the subject, in English and Persian; the Persian
// ones spelled as the fold leaves them (Farsi yeh, keheh, gaf).
constexpr std::array<std::string_view, 89> kStopWords = {
    "what",  "whats", "which", "who",   "whom", "whose", "when", "where", "why", "how",  "is",   "are",   "was",
    "were",  "be",    "am",    "do",    "does", "did",   "the",  "an",    "my",  "our",  "your", "me",    "of",
    "to",    "in",    "on",    "at",    "for",  "and",   "or",   "it",    "its", "this", "that", "these", "those",
    "can",   "could", "tell",  "give",  "show", "find",  "with", "چه",    "چی",  "چیست", "کی",   "کیست",  "کجا",
    "کجاست", "چرا",   "چطور",  "چگونه", "کدام", "چند",   "چقدر", "آیا",   "است", "هست",  "بود",  "هستند", "بودم",
    "را",    "رو",    "از",    "به",    "با",   "در",    "که",   "یا",    "این", "آن",   "من",   "ما",    "شما",
    "تو",    "او",    "برای",  "هم",    "یک",   "می",    "ها",   "های",   "بگو", "بده",  "کن",
};

// The comparison is exact, so the token must already be folded and lower-cased, as question_tokens
// leaves it.
bool is_stop_word(std::string_view token) {
    return std::find(kStopWords.begin(), kStopWords.end(), token) != kStopWords.end();
}

// The question's tokens: folded, cut at every character that is neither alphabetic nor
// numeric, one-character pieces dropped, the rest lower-cased.
std::vector<std::string> question_tokens(std::string_view question) {
    const std::string folded = providers::fold_index_words(question, " ");
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // Counts characters, not bytes: a single Persian letter takes two bytes in UTF-8 and must
    // still be dropped. Zero also means that no token is open.
    std::size_t scalars = 0;
    // Ends the open token just before `end` and is harmless when none is open. The folded text
    // "C++ in 20 steps" gives "in", "20" and "steps"; the lone "C" is too short.
    auto close = [&](std::size_t end) {
        if (scalars >= 2)
            tokens.push_back(quillon::unicode::to_lower_full(std::string_view(folded).substr(start, end - start)));
        scalars = 0;
    };
    std::size_t pos = 0;
    while (pos < folded.size()) {
        const quillon::DecodedChar c = quillon::decode_utf8(folded, pos);
        // An invalid byte sequence separates tokens just as punctuation does.
        const bool word =
            c.valid && (quillon::unicode::is_alphabetic(c.code_point) || quillon::unicode::is_numeric(c.code_point));
        if (word) {
            if (scalars == 0) start = pos;
            ++scalars;
        } else {
            close(pos);
        }
        pos += c.length;
    }
    // A token that runs to the end of the text has no separator after it to close it.
    close(folded.size());
    return tokens;
}

// A key whose signed order is the IEEE-754 total order of the float.
std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // For a negative float the shift gives a mask of 0x7FFFFFFF, which flips all bits but the
    // sign, as a larger magnitude must sort lower; a positive float is left alone. So -1.0
    // (0xBF800000) becomes 0xC07FFFFF and -2.0 (0xC0000000) becomes 0xBFFFFFFF, which is smaller
    // as a signed number. Even NaN gets a fixed place, so the sorts below keep a valid ordering,
    // which a plain float comparison would not ensure.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

namespace {

// "what is the budget" leaves only "budget", while "what is this" keeps all three words. Order and
// repeated words are preserved.
std::vector<std::string> keyword_tokens(std::string_view question) {
    std::vector<std::string> tokens = question_tokens(question);
    std::vector<std::string> kept;
    for (std::string& token : tokens)
        if (!is_stop_word(token)) kept.push_back(token);
    // A question of question words alone is searched for those words.
    return kept.empty() ? tokens : kept;
}

}  // namespace

std::string keyword_expression(std::string_view question) {
    return quoted_or(keyword_tokens(question));
}

// Tries the bound-based ranking first and falls back to the full-text query when that gives no
// result; only errors of the fallback reach the caller.
std::expected<RankedIds, SqlError> search_knowledge_keywords(KnowledgeStore& store, std::string_view question) {
    const std::vector<std::string> tokens = keyword_tokens(question);
    if (tokens.empty()) return RankedIds{};
    if (auto ranked = rank_keywords_by_bound(store, tokens, kRankingDepth, kShortcutMatches)) return *ranked;
    const std::string expression = quoted_or(tokens);
    // FTS5's bm25() gives better matches lower values, so the plain ascending order puts the best
    // first.
    auto query =
        store.cached("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1 ORDER BY bm25(chunks_fts) LIMIT ?2");
    if (!query) return std::unexpected(std::move(query.error()));
    Statement& ranking = **query;
    if (auto bound = ranking.bind_text(1, expression); !bound) return std::unexpected(std::move(bound.error()));
    if (auto bound = ranking.bind_int64(2, static_cast<std::int64_t>(kRankingDepth)); !bound)
        return std::unexpected(std::move(bound.error()));
    RankedIds ids;
    while (true) {
        auto row = ranking.step();
        if (!row) return std::unexpected(std::move(row.error()));
        // A step without a row marks the end of the results, not an error.
        if (!*row) return ids;
        ids.push_back(ranking.column_int64(0));
    }
}

std::optional<std::pair<std::string, std::vector<float>>> embed_question(const Embedder& embedder,
                                                                         std::string_view question, bool local_only) {
    // Has to come before the request: with `local_only` set, the question must not go to a remote
    // provider.
    if (local_only && !providers::runs_on_this_machine(embedder.spec)) return std::nullopt;
    auto answer = embed_texts(embedder, {std::string(question)});
    if (!answer || answer->empty()) return std::nullopt;
    // One text was sent, so the last vector is the question's. The model name goes with it because
    // vectors of different models cannot be compared.
    return std::pair{embedder.model, std::move(answer->back())};
}

std::vector<float> decode_vector(std::span<const std::uint8_t> blob) {
    std::vector<float> vector(blob.size() / 4);
    for (std::size_t i = 0; i < vector.size(); ++i) {
        std::uint32_t bits = 0;
        // Assembles the bytes from the highest down, so the result does not depend on the
        // machine's byte order: 00 00 80 3F becomes 0x3F800000, which is 1.0. A blob of 10 bytes
        // gives two floats.
        for (int b = 3; b >= 0; --b) bits = (bits << 8) | blob[i * 4 + static_cast<std::size_t>(b)];
        vector[i] = std::bit_cast<float>(bits);
    }
    return vector;
}

std::expected<std::vector<StoredVector>, SqlError> load_vectors(KnowledgeStore& store, std::string_view model) {
    auto query = store.prepare("SELECT chunk_id, data FROM vectors WHERE model = ?1");
    if (!query) return std::unexpected(std::move(query.error()));
    if (auto bound = query->bind_text(1, model); !bound) return std::unexpected(std::move(bound.error()));
    std::vector<StoredVector> vectors;
    while (true) {
        auto row = query->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return vectors;
        // SQLite columns can hold values of other types than declared, so the type is checked
        // before decoding. One bad row fails the whole load.
        if (!query->column_is_blob(1))
            return std::unexpected(SqlError{kSqliteMismatch, "vector data is not a blob", {}});
        vectors.emplace_back(query->column_int64(0), decode_vector(query->column_blob(1)));
    }
}

// Runs the same query as load_vectors but packs the rows into a table grouped by dimension, which
// saves a separate allocation for each vector. An error discards the partly filled table.
std::expected<VectorTable, SqlError> load_vector_table(KnowledgeStore& store, std::string_view model) {
    auto query = store.prepare("SELECT chunk_id, data FROM vectors WHERE model = ?1");
    if (!query) return std::unexpected(std::move(query.error()));
    if (auto bound = query->bind_text(1, model); !bound) return std::unexpected(std::move(bound.error()));
    VectorTable table;
    while (true) {
        auto row = query->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) {
            // The table may stay in the cache between searches, so spare capacity left from
            // growing is given back.
            table.shrink_to_fit();
            return table;
        }
        if (!query->column_is_blob(1))
            return std::unexpected(SqlError{kSqliteMismatch, "vector data is not a blob", {}});
        table.add_blob(query->column_int64(0), query->column_blob(1));
    }
}

// Goes through a table so that both overloads share one scoring and tie rule.
RankedIds rank_by_cosine(std::span<const float> question, std::span<const StoredVector> stored) {
    VectorTable table;
    for (const auto& [id, vector] : stored) table.add(id, vector);
    return rank_by_cosine(question, table);
}

RankedIds rank_by_cosine(std::span<const float> question, const VectorTable& table) {
    // Only vectors with as many components as the question can be compared; null means that there
    // are none of that length.
    const VectorTable::Block* block = table.block(question.size());
    if (block == nullptr) return {};
    const float qn = vector_norm(question);
    const std::size_t count = block->ids.size();
    // (score key, row): the best first, equal scores in stored order.
    std::vector<std::pair<std::int32_t, std::uint32_t>> scored(count);
    for (std::size_t k = 0; k < count; ++k) {
        // The vectors lie one after another, so with 768 components the vector at k = 2 starts at
        // offset 1536.
        const float dot =
            dot_product(block->components.data() + k * block->dimensions, question.data(), block->dimensions);
        // The stored norms are reused, so the question's norm is the only one computed per search.
        scored[k] = {total_order_key(dot / (block->norms[k] * qn)), static_cast<std::uint32_t>(k)};
    }
    // partial_sort is not stable, so the row number has to break ties. As rows are unique, no two
    // entries compare equal and the order is the same on every run.
    const auto better = [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    // With fewer vectors than the depth, the sort would otherwise run past the end.
    const std::size_t depth = std::min(kRankingDepth, count);
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(depth), scored.end(), better);
    RankedIds ids;
    ids.reserve(depth);
    for (std::size_t i = 0; i < depth; ++i) ids.push_back(block->ids[scored[i].second]);
    return ids;
}

// Adds up 1/(place + 60) per chunk, with places counted from 1. A chunk at places 1 and 3 scores
// 1/61 + 1/63 = 0.03227 and just beats one at second place in both, with 2/62 = 0.03226. With
// lists of 30, even last place in both (2/90 = 0.0222) beats first place in only one (0.0164).
RankedIds fuse_rankings(const RankedIds& keywords, const RankedIds& vectors) {
    std::vector<std::pair<std::int64_t, float>> scores;
    auto add = [&](const RankedIds& list) {
        for (std::size_t p = 0; p < list.size(); ++p) {
            const float term = 1.0f / (static_cast<float>(p) + kRrfK + 1.0f);
            // A linear search is enough for lists this short: two of 30 give at most 60 entries.
            auto it = std::find_if(scores.begin(), scores.end(), [&](const auto& s) { return s.first == list[p]; });
            if (it == scores.end())
                scores.emplace_back(list[p], 0.0f + term);
            else
                it->second += term;
        }
    };
    add(keywords);
    add(vectors);
    std::sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
        const auto ka = total_order_key(a.second);
        const auto kb = total_order_key(b.second);
        // Ties are common, for example between the first keyword chunk and the first vector chunk,
        // so the id decides and the result stays repeatable.
        return ka != kb ? ka > kb : a.first < b.first;
    });
    RankedIds ids;
    ids.reserve(scores.size());
    for (const auto& [id, score] : scores) ids.push_back(id);
    return ids;
}

// Fetches the ids one by one because a single query over the whole set would not promise to return
// rows in ranking order.
std::expected<std::vector<ChunkRow>, SqlError> load_chunk(KnowledgeStore& store, const RankedIds& ids) {
    auto query = store.prepare(
        "SELECT chunks.id, files.path, chunks.heading, chunks.text FROM chunks JOIN files ON files.id = "
        "chunks.file_id WHERE chunks.id = ?1");
    if (!query) return std::unexpected(std::move(query.error()));
    std::vector<ChunkRow> rows;
    for (std::int64_t id : ids) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        query->reset();
        if (auto bound = query->bind_int64(1, id); !bound) return std::unexpected(std::move(bound.error()));
        auto row = query->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) continue;  // re-indexed or removed since it was ranked
        if (!query->column_is_integer(0))
            return std::unexpected(SqlError{kSqliteMismatch, "chunk id is not an integer", {}});
        ChunkRow chunk;
        chunk.id = query->column_int64(0);
        const std::string_view path = query->column_text(1);
        const std::string_view text = query->column_text(3);
        // Checked before the row is used, as SQLite does not itself guarantee that stored text is
        // valid UTF-8. One bad row fails the whole call.
        if (!quillon::is_valid_utf8(path) || !quillon::is_valid_utf8(text))
            return std::unexpected(SqlError{kSqliteMismatch, "chunk row is not valid UTF-8", {}});
        // The column views point into memory that SQLite may reuse at the next step or reset, so
        // the text is copied into the row.
        chunk.path = std::string(path);
        chunk.text = std::string(text);
        // A null heading stays unset, which keeps it distinct from an empty one.
        if (!query->column_is_null(2)) {
            const std::string_view heading = query->column_text(2);
            if (!quillon::is_valid_utf8(heading))
                return std::unexpected(SqlError{kSqliteMismatch, "chunk heading is not valid UTF-8", {}});
            chunk.heading = std::string(heading);
        }
        rows.push_back(std::move(chunk));
    }
    return rows;
}

std::vector<KnowledgeHit> build_search_hits(const std::vector<ChunkRow>& rows, std::size_t limit) {
    std::vector<KnowledgeHit> hits;
    // The limit is tested only after a hit is added, so zero would never match there and would let
    // every hit through.
    if (limit == 0) return hits;
    std::vector<std::pair<std::filesystem::path, std::size_t>> per_file;
    for (const ChunkRow& row : rows) {
        const std::filesystem::path path(row.path);
        // Files are matched with same_path, not by comparing strings, so the per-file count
        // follows that function's idea of equality.
        auto it = std::find_if(per_file.begin(), per_file.end(),
                               [&](const auto& f) { return quillon::same_path(f.first, path); });
        if (it == per_file.end()) {
            per_file.emplace_back(path, 0);
            it = std::prev(per_file.end());
        }
        // The fourth passage of a file raises the count to 4 and is skipped; the loop goes on, so
        // lower-ranked files can fill the remaining places.
        if (++it->second > kHitsPerFile) continue;
        hits.push_back({row.path, std::string(quillon::unicode::first_scalars(row.text, kSnippetChars)), row.heading});
        if (hits.size() == limit) break;
    }
    return hits;
}

// Works in three steps: copy the settings and rank keywords under short locks, ask the embedder
// with none held, then lock the store again for the vector ranking and the rows.
std::vector<KnowledgeHit> search_knowledge(KnowledgeIndex& index, std::string_view question, std::size_t limit,
                                           bool quick) {
    std::optional<Embedder> embedder;
    {
        std::lock_guard lock(index.embedder.mutex);
        // Copied so that the request further down can use it after the lock is released, even if
        // the shared embedder is replaced meanwhile.
        embedder = index.embedder.value;
    }
    bool local_only = false;
    {
        std::lock_guard lock(index.policy.mutex);
        local_only = index.policy.value.privacy_mode;
    }

    RankedIds keywords;
    {
        std::lock_guard lock(index.store.mutex);
        if (!index.store.value) return {};
        // A keyword error becomes an empty list, which leaves the search to the vectors.
        keywords = search_knowledge_keywords(*index.store.value, question).value_or(RankedIds{});
    }

    // The provider may take long: no lock is held while it is asked.
    std::optional<std::pair<std::string, std::vector<float>>> embedding;
    if (embedder && !(quick && keywords.size() > 2)) embedding = embed_question(*embedder, question, local_only);

    std::vector<ChunkRow> rows;
    {
        std::lock_guard lock(index.store.mutex);
        // Checked again because the store may have been closed while the lock was released. Chunks
        // that vanished in that time are skipped by load_chunk.
        if (!index.store.value) return {};
        KnowledgeStore& store = *index.store.value;
        RankedIds meaning;
        if (embedding) {
            // Taken while the store's mutex is held. Code that needs both must take them in this
            // order, or two threads could deadlock.
            std::lock_guard cache_lock(index.vector_cache.mutex);
            std::optional<VectorCache>& cache = index.vector_cache.value;
            // The cache holds the vectors of one model at a time, so a question embedded with
            // another model replaces it.
            bool ready = cache && cache->model == embedding->first;
            if (!ready) {
                // If loading fails, the old cache stays as it was but is not used, since its
                // vectors belong to another model; the search goes on with keywords alone.
                if (auto loaded = load_vector_table(store, embedding->first)) {
                    cache = VectorCache{embedding->first, std::move(*loaded), {}};
                    ready = true;
                }
            }
            if (ready) {
                cache->last_used = std::chrono::steady_clock::now();
                meaning = rank_by_cosine(embedding->second, cache->vectors);
            }
        }
        // When `meaning` is empty, the fusion simply keeps the keyword order. An error while
        // loading rows gives no hits at all.
        rows = load_chunk(store, fuse_rankings(keywords, meaning)).value_or(std::vector<ChunkRow>{});
    }
    return build_search_hits(rows, limit);
}

std::vector<KnowledgeHit> search_knowledge(const KnowledgeIndexer& indexer, std::string_view question,
                                           std::size_t limit, bool quick) {
    // An indexer without an index gives no hits, the same answer as a search that finds nothing.
    if (!indexer.index()) return {};
    return search_knowledge(*indexer.index(), question, limit, quick);
}

std::vector<KnowledgeHit> search_knowledge_store(KnowledgeStore& store, const std::optional<Embedder>& embedder,
                                                 bool local_only, std::string_view question, std::size_t limit) {
    const RankedIds keywords = search_knowledge_keywords(store, question).value_or(RankedIds{});
    RankedIds meaning;
    if (embedder) {
        if (auto embedding = embed_question(*embedder, question, local_only)) {
            // Reads the model's vectors from the database on each call, so the cost grows with the
            // number stored. A failed load leaves the keyword ranking to stand alone.
            if (auto loaded = load_vector_table(store, embedding->first))
                meaning = rank_by_cosine(embedding->second, *loaded);
        }
    }
    auto rows = load_chunk(store, fuse_rankings(keywords, meaning)).value_or(std::vector<ChunkRow>{});
    return build_search_hits(rows, limit);
}

}  // namespace lumenforge::kb
