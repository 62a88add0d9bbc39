/*
 * Finds the best chunks for a question without scoring every row that holds a common word. One
 * query fetches the table's figures through the first auxiliary function; these give each word's
 * idf and the most it can add to a score. The words are then split into rare and common, and the
 * second function scores just the rows with a rare word. If the last wanted place does not beat
 * what the common words could give together, one more word joins the rare ones. Both functions
 * must be registered on the store's connection first. An empty list means no match, while nullopt
 * sends the caller to the full query.
 */
#include "lumenforge-core/lf-kb/keyword_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace lumenforge::kb {
namespace {

// FTS5's bm25 constants.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
// Room for rounding in the sum of the bounds.
constexpr double kBoundMargin = 1e-9;

// The SQL texts in rank_keywords_by_bound spell these names out, so a rename has to be made there
// too.
constexpr const char* kStatsFunction = "lf_kb_match_stats";
constexpr const char* kScoreFunction = "lf_kb_bm25_tail";

// FTS5 calls this once for each row that holds the phrase; `user` is the counter given to
// xQueryPhrase. Any result but SQLITE_OK would end the count early.
int count_row(const Fts5ExtensionApi*, Fts5Context*, void* user) {
    ++*static_cast<std::int64_t*>(user);
    return SQLITE_OK;
}

// lf_kb_match_stats(table): the figures bm25 works from, as a blob of 64-bit integers:
// the rows of the table, their tokens, then for each phrase of the query the rows that
// hold it.
void match_stats(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    const int phrases = api->xPhraseCount(fts);
    // Three phrases give five integers, a blob of 40 bytes. The reader checks that size against
    // its own token count.
    std::vector<sqlite3_int64> figures(2 + static_cast<std::size_t>(phrases), 0);
    int rc = api->xRowCount(fts, &figures[0]);
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &figures[1]);
    // Each phrase runs a query of its own over the index, so the function is costly per row; its
    // caller asks for one row with LIMIT 1.
    for (int i = 0; rc == SQLITE_OK && i < phrases; ++i) {
        std::int64_t hits = 0;
        rc = api->xQueryPhrase(fts, i, &hits, count_row);
        figures[2 + static_cast<std::size_t>(i)] = hits;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    // SQLITE_TRANSIENT makes SQLite take a copy, which is needed because the vector dies on
    // return.
    sqlite3_result_blob(context, figures.data(), static_cast<int>(figures.size() * sizeof(sqlite3_int64)),
                        SQLITE_TRANSIENT);
}

// lf_kb_bm25_tail(table, skip, weights): bm25 of the row over the phrases from `skip` on,
// computed as FTS5's bm25 computes it; `weights` holds the average row length and then
// one idf per phrase counted.
void bm25_tail(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int count,
               sqlite3_value** values) {
    if (count != 2) {
        sqlite3_result_error(context, "lf_kb_bm25_tail takes a skip count and a weight blob", -1);
        return;
    }
    const int skip = sqlite3_value_int(values[0]);
    const auto* blob = static_cast<const unsigned char*>(sqlite3_value_blob(values[1]));
    const int bytes = sqlite3_value_bytes(values[1]);
    const int phrases = api->xPhraseCount(fts) - skip;
    // This check keeps the copy and the indexing below in range. A query of 5 phrases with a skip
    // of 2 counts 3 phrases and needs 4 doubles, 32 bytes.
    if (skip < 0 || phrases < 0 || blob == nullptr || bytes != static_cast<int>((1 + phrases) * sizeof(double))) {
        sqlite3_result_error(context, "lf_kb_bm25_tail: weights do not fit the query", -1);
        return;
    }
    std::vector<double> weights(static_cast<std::size_t>(1 + phrases));
    // Copied rather than cast, as a blob need not be aligned for doubles.
    std::memcpy(weights.data(), blob, weights.size() * sizeof(double));
    std::vector<double> frequency(static_cast<std::size_t>(phrases), 0.0);
    int instances = 0;
    int rc = api->xInstCount(fts, &instances);
    for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        rc = api->xInst(fts, i, &phrase, &column, &offset);
        // Phrases before `skip` belong to the rare-word filter and appear again later in the
        // query; counting them would score those words twice.
        if (rc == SQLITE_OK && phrase >= skip) frequency[static_cast<std::size_t>(phrase - skip)] += 1.0;
    }
    int tokens = 0;
    if (rc == SQLITE_OK) rc = api->xColumnSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    const double length = static_cast<double>(tokens);
    const double average = weights[0];
    double score = 0.0;
    for (int i = 0; i < phrases; ++i) {
        const double f = frequency[static_cast<std::size_t>(i)];
        // In a row of average length, one occurrence gives 2.2 / 2.2 = 1, the bare idf, and three
        // give 6.6 / 4.2, about 1.57. The factor stays below kK1 + 1 = 2.2 however large f grows,
        // and the bound in rank_keywords_by_bound rests on that.
        score += weights[1 + static_cast<std::size_t>(i)] *
                 ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * length / average)));
    }
    sqlite3_result_double(context, -1.0 * score);
}

// The SQL function fts5() writes the API's address through the bound pointer, and it accepts only
// the type name "fts5_api_ptr". Without FTS5 the prepare fails, `api` stays null and finalizing
// the null statement does nothing.
fts5_api* fts5_of(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api != nullptr && api->iVersion >= 2 ? api : nullptr;
}

// The idf FTS5's bm25 gives a phrase found in `hits` of `rows` rows.
double idf_of(std::int64_t rows, std::int64_t hits) {
    // With 1000 rows, 10 hits give log(990.5 / 10.5), about 4.55. With 600 hits the logarithm is
    // negative and the tiny positive value takes its place, so no word lowers a score or a bound.
    const double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
    return idf <= 0.0 ? 1e-6 : idf;
}

}  // namespace

bool register_keyword_ranking(sqlite3* db) {
    fts5_api* api = fts5_of(db);
    if (api == nullptr) return false;
    return api->xCreateFunction(api, kStatsFunction, nullptr, match_stats, nullptr) == SQLITE_OK &&
           api->xCreateFunction(api, kScoreFunction, nullptr, bm25_tail, nullptr) == SQLITE_OK;
}

std::optional<std::vector<std::int64_t>> rank_keywords_by_bound(KnowledgeStore& store,
                                                                const std::vector<std::string>& tokens,
                                                                std::size_t depth, std::int64_t min_matches) {
    // A depth of 0 would also make the index `depth - 1` below wrap around.
    if (tokens.empty() || depth == 0) return std::nullopt;
    // Repeated tokens stay in, so phrase i of this expression is tokens[i]; the figures and the
    // weights are indexed by that.
    const std::string full = quoted_or(tokens);

    // The figures come with the first matching row; no row means no match at all.
    std::vector<std::int64_t> figures(2 + tokens.size());
    {
        auto stats =
            store.cached("SELECT lf_kb_match_stats(chunks_fts) FROM chunks_fts WHERE chunks_fts MATCH ?1 LIMIT 1");
        if (!stats || !(*stats)->bind_text(1, full)) return std::nullopt;
        auto row = (*stats)->step();
        if (!row) return std::nullopt;
        if (!*row) return std::vector<std::int64_t>{};
        const auto blob = (*stats)->column_blob(0);
        // Another size means that FTS5 counted a different number of phrases than there are
        // tokens, so the figures could not be matched to words.
        if (blob.size() != figures.size() * sizeof(std::int64_t)) return std::nullopt;
        std::memcpy(figures.data(), blob.data(), blob.size());
    }
    const std::int64_t rows = figures[0];
    if (rows <= 0) return std::nullopt;
    const double average = static_cast<double>(figures[1]) / static_cast<double>(rows);

    // Per distinct word: its phrases' idf and the most its phrases can add to a score.
    struct Word {
        std::string token;
        std::int64_t hits = 0;
        double bound = 0.0;
    };
    std::vector<double> idf(tokens.size());
    std::vector<Word> words;
    std::int64_t matches = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::int64_t hits = figures[2 + i];
        idf[i] = idf_of(rows, hits);
        auto word = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.token == tokens[i]; });
        if (word == words.end()) {
            words.push_back({tokens[i], hits, 0.0});
            // Hits are added once per distinct word, but a row holding two of the words counts
            // twice, so the sum can exceed the number of matching rows.
            matches += hits;
            word = std::prev(words.end());
        }
        // A repeated word is scored once per phrase, so its bound grows with each repeat: for log,
        // log, disk the bound of log is 2 × idf × 2.2.
        word->bound += idf[i] * (kK1 + 1.0);
    }
    if (matches < min_matches || words.size() < 2) return std::nullopt;
    // Rarest first: they hold the best chunks and the fewest.
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.hits < b.hits; });

    // The weights keep the question's order, not the sorted order of `words`, because the scored
    // phrases are those of `full`.
    std::vector<double> weights(1 + tokens.size());
    weights[0] = average;
    std::copy(idf.begin(), idf.end(), weights.begin() + 1);

    std::int64_t candidates = 0;
    // At least one word is always left out, since otherwise this would be the full query. For hits
    // of 4, 11, 40 and 900 and a depth of 30, the sums 4 and 15 are skipped and the first query
    // runs at 55, with only the last word in `rest`.
    for (std::size_t kept = 1; kept < words.size(); ++kept) {
        candidates += words[kept - 1].hits;
        if (candidates < static_cast<std::int64_t>(depth)) continue;
        double rest = 0.0;
        for (std::size_t w = kept; w < words.size(); ++w) rest += words[w].bound;
        rest *= 1.0 + kBoundMargin;

        // The rare words come first so that `kept` is also the number of phrases to skip. For log,
        // disk, log with disk rare, the query is ("disk") AND ("log" OR "disk" OR "log"): phrase 0
        // filters, and phrases 1 to 3 are scored. The second part excludes no row; it is there so
        // that the common words count in the score.
        std::vector<std::string> rare;
        for (std::size_t w = 0; w < kept; ++w) rare.push_back(words[w].token);
        // Rows with a rare word; the phrases after the rare ones are the question's own.
        const std::string expression = "(" + quoted_or(rare) + ") AND (" + full + ")";
        auto query =
            store.cached("SELECT rowid, lf_kb_bm25_tail(chunks_fts, ?2, ?3) FROM chunks_fts WHERE chunks_fts MATCH ?1");
        if (!query) return std::nullopt;
        Statement& scoring = **query;
        if (!scoring.bind_text(1, expression) || !scoring.bind_int64(2, static_cast<std::int64_t>(kept)) ||
            !scoring.bind_blob(
                3, {reinterpret_cast<const std::uint8_t*>(weights.data()), weights.size() * sizeof(double)}))
            return std::nullopt;
        // The score comes first in the pair and the rowid second, so the default order puts the
        // best score first and breaks ties by rowid.
        std::vector<std::pair<double, std::int64_t>> scored;
        while (true) {
            auto next = scoring.step();
            if (!next) return std::nullopt;
            if (!*next) break;
            scored.emplace_back(scoring.column_double(1), scoring.column_int64(0));
        }
        // The hit sum counted rows with two rare words twice, so there may be fewer rows than it
        // promised; the next round adds a word.
        if (scored.size() < depth) continue;
        // For a depth of 3 and scores of -9.1, -7.4 and -6.0, a `rest` of 5.2 proves the answer. A
        // `rest` of 6.0 would not: the lead must be strict, since an unscored row with an equal
        // score could have the lower rowid.
        std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(depth), scored.end());
        // Scores are negated: the 30th place must beat every row without a rare word.
        if (!(-scored[depth - 1].first > rest)) continue;
        std::vector<std::int64_t> ids;
        ids.reserve(depth);
        for (std::size_t i = 0; i < depth; ++i) ids.push_back(scored[i].second);
        return ids;
    }
    return std::nullopt;
}

// The quotes keep words such as OR or NEAR from being read as operators. Nothing is escaped, so a
// token must not contain a double quote. An empty list gives an empty string.
std::string quoted_or(const std::vector<std::string>& tokens) {
    std::string expression;
    for (const std::string& token : tokens) {
        if (!expression.empty()) expression += " OR ";
        expression += '"';
        expression += token;
        expression += '"';
    }
    return expression;
}

}  // namespace lumenforge::kb
