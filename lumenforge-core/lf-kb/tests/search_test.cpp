/*
 * Checks knowledge search from the single steps up to whole queries. The plain tests feed
 * questions, vectors and ranked lists straight to the functions that build an expression, rank,
 * fuse and cut snippets. Two randomized tests compare fast rankings with a slow reference, using
 * fixed seeds. The fixture tests plant chunks through a second connection, let a fake HTTP server
 * answer embedding requests, and then check both the hits and how many requests or SQL statements
 * they cost.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "indexer_test_support.h"
#include "lumenforge-core/lf-kb/keyword_rank.h"
#include "lumenforge-core/lf-kb/search.h"
#include "lumenforge-core/lf-providers/index_folding.h"

namespace {

namespace fs = std::filesystem;
using namespace kb_test;
using lumenforge::kb::build_search_hits;
using lumenforge::kb::ChunkRow;
using lumenforge::kb::decode_vector;
using lumenforge::kb::embed_question;
using lumenforge::kb::Embedder;
using lumenforge::kb::fuse_rankings;
using lumenforge::kb::keyword_expression;
using lumenforge::kb::KnowledgeHit;
using lumenforge::kb::load_chunk;
using lumenforge::kb::load_vectors;
using lumenforge::kb::rank_by_cosine;
using lumenforge::kb::RankedIds;
using lumenforge::kb::search_knowledge;
using lumenforge::kb::search_knowledge_keywords;
using lumenforge::kb::search_knowledge_store;
using lumenforge::kb::StoredVector;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

TEST(KeywordExpression, TokensFoldingAndStopWords) {
    struct Case {
        std::string question;
        std::string expression;
    };
    // Text is lowercased and split at punctuation, and single letters fall away: "e-mail from R&D
    // team" loses "e", "R" and "D". "how" and "do" are dropped beside more telling words, yet
    // "What is this?" still yields its three words. Repeated words stay repeated, because the
    // ranking counts them twice.
    const std::vector<Case> cases = {
        {"how do I rotate backups", R"("rotate" OR "backups")"},
        {"What is this?", R"("what" OR "is" OR "this")"},
        {"e-mail from R&D team", R"("mail" OR "from" OR "team")"},
        {"backup backup", R"("backup" OR "backup")"},
        // Arabic yeh and kaf fold to the Persian letters of the stop words.
        {"\u0643\u062C\u0627 \u0641\u0627\u06CC\u0644", "\"\u0641\u0627\u06CC\u0644\""},
        {"\u0686\u064A\u0633\u062A \u0631\u0648\u0634", "\"\u0631\u0648\u0634\""},
        {"\u06F1\u06F4\u06F0\u06F2", R"("1402")"},
        {"Straße ÉTÉ", "\"straße\" OR \"été\""},
        // Quotes and FTS5 operators never reach the expression as syntax.
        {"\"NEAR(ab cd)\" OR xy*", R"("near" OR "ab" OR "cd" OR "xy")"},
        {"", ""},
        {"?! ... a I", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(keyword_expression(c.question), c.expression) << c.question;
}

TEST(VectorRanking, ZeroVectorsOtherDimensionsAndBlobs) {
    // Id 4 has three dimensions against the question's two, so it is missing from both expected
    // lists. Ids 3 and 5 point the same way with different lengths; both have cosine 1, and the
    // stored order decides between them.
    const std::vector<StoredVector> stored = {
        {1, {0.0f, 0.0f}}, {2, {-1.0f, 0.0f}}, {3, {1.0f, 0.0f}}, {4, {1.0f, 0.0f, 0.0f}}, {5, {2.0f, 0.0f}},
    };
    // A zero vector scores 0, below a match and above an opposite; equal scores keep order.
    EXPECT_EQ(rank_by_cosine(std::vector<float>{1.0f, 0.0f}, stored), (RankedIds{3, 5, 1, 2}));
    // With a zero question each comparable vector scores 0, so the result is simply the stored
    // order without id 4.
    EXPECT_EQ(rank_by_cosine(std::vector<float>{0.0f, 0.0f}, stored), (RankedIds{1, 2, 3, 5}));

    std::vector<StoredVector> many;
    // Forty comparable vectors go in and the ranking stops at its cap of 30.
    for (int i = 0; i < 40; ++i) many.push_back({i, {static_cast<float>(i), 1.0f}});
    EXPECT_EQ(rank_by_cosine(std::vector<float>{1.0f, 0.0f}, many).size(), 30u);

    // Ten bytes hold two whole four-byte floats; the two bytes left over are dropped and do not
    // make the decoding fail.
    const std::uint8_t blob[10] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x80, 0xBF, 0xAA, 0xBB};
    EXPECT_EQ(decode_vector(blob), (std::vector<float>{1.5f, -1.0f}));
}

// An id earns 1/(60 + place) from each list that holds it. In the first case 8 and 9 are both
// second in one list and get 1/62 each, so the smaller id decides their order.
TEST(Fusion, ReciprocalRanksAndTies) {
    // First in both lists: 2/61 beats 1/61.
    EXPECT_EQ(fuse_rankings({7, 8}, {7, 9}), (RankedIds{7, 8, 9}));
    // Equal scores: the smaller id first.
    EXPECT_EQ(fuse_rankings({9}, {4}), (RankedIds{4, 9}));
    // With one list empty the other keeps its order: 5 gets 1/61 and 3 gets 1/62, so the id plays
    // no part.
    EXPECT_EQ(fuse_rankings({5, 3}, {}), (RankedIds{5, 3}));
    EXPECT_EQ(fuse_rankings({}, {}), RankedIds{});
}

TEST(SearchHits, LimitPerFileCapAndSnippets) {
    std::vector<ChunkRow> rows;
    // Ten chunks of one file in rank order. At most three hits may come from the same file, so a
    // limit of 5 still gives 3, and they are the three best ranked.
    for (int i = 0; i < 10; ++i) rows.push_back({i, "/docs/a.md", std::nullopt, "text " + std::to_string(i)});
    EXPECT_TRUE(build_search_hits(rows, 0).empty());
    auto hits = build_search_hits(rows, 5);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[2].snippet, "text 2");
    // The same file written another way still counts as that file.
    rows.insert(rows.begin() + 3, ChunkRow{20, "/docs//a.md", "H", "x"});
    // The row inserted at position 3 is the fourth for a.md and is passed over. The search for
    // hits goes on past the capped file, so b.md at the very end becomes the fourth hit.
    rows.push_back({30, "/docs/b.md", "B", "y"});
    hits = build_search_hits(rows, 5);
    ASSERT_EQ(hits.size(), 4u);
    // The field orders differ: a row is id, path, heading, text, while a hit is path, snippet,
    // heading.
    EXPECT_EQ(hits[3], (KnowledgeHit{"/docs/b.md", "y", "B"}));
    // A ".." is not folded away: past a symbolic link it may lead to another file.
    rows.resize(3);
    rows.push_back({40, "/docs/link/../a.md", std::nullopt, "z"});
    hits = build_search_hits(rows, 5);
    ASSERT_EQ(hits.size(), 4u);
    // The path comes back as it was stored; the folded spelling serves only to count hits per
    // file.
    EXPECT_EQ(hits[3].path, "/docs/link/../a.md");

    std::string text;
    // One-byte and two-byte characters alternate, so a cut that counted bytes would give another
    // size than one that counts characters.
    for (int i = 0; i < 1000; ++i) text += (i % 2) ? "é" : "a";
    hits = build_search_hits({{1, "/f", std::nullopt, text}}, 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet.size(), 400u + 400u * 2u);  // 800 characters, none split
    // Character 799, counted from 0, is odd and so an "é"; the snippet must end with both of its
    // bytes.
    EXPECT_TRUE(hits[0].snippet.ends_with("é"));
}

TEST(VectorRanking, TableMatchesAPlainCosineRanking) {
    // Dimensions that are not a multiple of the dot product's sixteen lanes included.
    std::mt19937 random(5);
    // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
    std::normal_distribution<float> component;
    for (const std::size_t dimensions : {1u, 3u, 16u, 37u, 768u}) {
        std::vector<StoredVector> stored;
        for (std::int64_t id = 1; id <= 300; ++id) {
            std::vector<float> v(dimensions);
            for (float& c : v) c = component(random);
            stored.push_back({id, v});
        }
        // Duplicates tie: the earlier stored one comes first.
        stored.push_back({1000, stored[4].second});
        std::vector<float> question(dimensions);
        for (float& c : question) c = component(random);
        std::vector<std::pair<double, std::int64_t>> expected;
        // The reference remembers the position in the stored list, not the id, and the sort is
        // stable, so equal scores stay in stored order as the ranking under test promises.
        for (std::size_t k = 0; k < stored.size(); ++k) {
            double dot = 0, qq = 0, vv = 0;
            for (std::size_t i = 0; i < dimensions; ++i) {
                dot += double(stored[k].second[i]) * question[i];
                qq += double(question[i]) * question[i];
                vv += double(stored[k].second[i]) * stored[k].second[i];
            }
            // The score is negated so that an ascending sort puts the best match first.
            expected.push_back({-dot / std::sqrt(qq * vv), static_cast<std::int64_t>(k)});
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const RankedIds ranked = rank_by_cosine(question, stored);
        ASSERT_EQ(ranked.size(), 30u);
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            // Single-precision sums may swap neighbours whose scores differ in the last bits.
            const auto& want = expected[i];
            if (ranked[i] != stored[static_cast<std::size_t>(want.second)].first) {
                // A different id is accepted where the reference scores of this place and the next
                // are within 1e-5. Reading place i + 1 stays in range: i ends at 29 and the
                // reference has 301 entries.
                EXPECT_NEAR(expected[i].first, expected[i + 1].first, 1e-5) << dimensions << " at " << i;
            }
        }
        // Gives the place in the ranking, or 30 when the id is absent.
        const auto at = [&](std::int64_t id) { return std::find(ranked.begin(), ranked.end(), id) - ranked.begin(); };
        // The copy must follow its original directly. If id 5 takes the last place, 29, then id
        // 1000 is cut off and reported as 30, which still satisfies the check.
        if (at(5) < 30 || at(1000) < 30) {
            EXPECT_EQ(at(1000), at(5) + 1);
        }
    }
}

// The shortcut over the rarer words must give exactly the order of FTS5's own query,
// ties included, or give way to it.
TEST(KeywordRanking, ShortcutGivesTheFullQueryOrder) {
    TempDir dir;
    auto store = lumenforge::kb::open_knowledge_store(dir / "index.sqlite");
    ASSERT_TRUE(store.has_value());
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit;
    // Words of Zipf's skew: "w1" is in most passages, "w300" in a few.
    const auto word = [&] { return "w" + std::to_string(static_cast<int>(std::pow(300.0, unit(random)))); };
    // One transaction for the 3000 rows; otherwise SQLite would commit after each insert, which is
    // far slower.
    ASSERT_TRUE(store->execute("BEGIN"));
    auto insert = store->prepare("INSERT INTO chunks_fts(rowid, text, heading) VALUES (?1, ?2, ?3)");
    ASSERT_TRUE(insert.has_value());
    std::string previous;
    for (std::int64_t id = 1; id <= 3000; ++id) {
        std::string text;
        // Lengths run from 5 to 64 words, so the length part of the bm25 score differs between
        // passages.
        const int length = 5 + static_cast<int>(random() % 60);
        for (int w = 0; w < length; ++w) text += word() + " ";
        // Copies tie with their original on every score.
        if (id % 7 == 0) text = previous;
        // Kept after the copy step, so passage 7 repeats the text of passage 6. Their scores can
        // still differ where a heading is present on one of them.
        previous = text;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert->reset();
        ASSERT_TRUE(insert->bind_int64(1, id));
        ASSERT_TRUE(insert->bind_text(2, text));
        // Every fifth passage has a heading, so matches can come from either column of the index.
        ASSERT_TRUE(id % 5 == 0 ? insert->bind_text(3, word() + " " + word()) : insert->bind_null(3));
        ASSERT_TRUE(insert->step());
    }
    ASSERT_TRUE(store->execute("COMMIT"));

    // FTS5's bm25 gives smaller numbers to better matches, so the plain ascending order is best
    // first. The limit of 30 equals the one handed to the shortcut below.
    auto full =
        store->prepare("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH ?1 ORDER BY bm25(chunks_fts) LIMIT 30");
    ASSERT_TRUE(full.has_value());
    int answered = 0;
    for (int q = 0; q < 300; ++q) {
        std::vector<std::string> tokens;
        // Questions have two to five words, and every tenth one gets its first word a second time.
        const int count = 2 + q % 4;
        for (int t = 0; t < count; ++t) tokens.push_back(word());
        if (q % 10 == 0) tokens.push_back(tokens.front());  // a repeated word counts twice
        std::string expression;
        // The first word opens with a quote and later ones with OR before it: w1 and w7 become
        // "w1" OR "w7".
        for (const auto& t : tokens) expression += (expression.empty() ? "\"" : " OR \"") + t + "\"";
        full->reset();
        ASSERT_TRUE(full->bind_text(1, expression));
        RankedIds expected;
        while (full->step().value_or(false)) expected.push_back(full->column_int64(0));
        // The shortcut may decline with nullopt, and such a question is skipped. What it does
        // answer must equal the full query id for id, ties included.
        const auto shortcut = lumenforge::kb::rank_keywords_by_bound(*store, tokens, 30, 0);
        if (!shortcut) continue;
        ++answered;
        EXPECT_EQ(*shortcut, expected) << expression;
    }
    // Without this count a shortcut that declined every question would pass the loop without one
    // comparison.
    EXPECT_GT(answered, 100);
    // Nothing matches: an empty list without the full query.
    EXPECT_EQ(lumenforge::kb::rank_keywords_by_bound(*store, {"zzz", "yyy"}, 30, 0), RankedIds{});
    // Too few matches for the shortcut to pay: the full query runs.
    EXPECT_EQ(lumenforge::kb::rank_keywords_by_bound(*store, {"w299", "w298"}, 30, 1'000'000), std::nullopt);
}

// A store with chunks written straight into its tables; vectors as little-endian blobs.
class SearchTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the store path needs the folder,
    // the index needs the path, and the index is let go before the folder is deleted.
    TempDir dir;
    fs::path store_path = dir / "index.sqlite";
    std::shared_ptr<KnowledgeIndex> index = open_index(store_path);
    FakeHttpServer server;
    std::shared_ptr<lumenforge::providers::ProviderRuntime> runtime = lumenforge::providers::new_provider_runtime();

    // Plants one chunk through a connection of its own, which closes on return. The same id ties
    // together the rows in chunks, chunks_fts and vectors, which is how a keyword or vector hit
    // finds its text.
    void add_chunk(std::int64_t id, const std::string& path, const std::string& text,
                   const std::vector<float>& vector = {}, const std::string& model = "embed-model") {
        Db db(store_path);
        // Repeated calls share root 1; OR IGNORE skips a row that is already there.
        db.exec("INSERT OR IGNORE INTO roots VALUES (1, '/docs', 1)");
        auto* handle = db.handle();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            handle, "INSERT OR IGNORE INTO files(root_id, path, size, mtime, indexed_at) VALUES (1, ?1, 0, 0, 0)", -1,
            &s, nullptr);
        sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
        // The file's id is looked up by path. The last inserted rowid would be wrong whenever the
        // insert above was ignored.
        sqlite3_prepare_v2(handle,
                           "INSERT INTO chunks(id, file_id, ord, heading, text) SELECT ?1, id, 0, NULL, ?2 FROM files "
                           "WHERE path = ?3",
                           -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_text(s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, path.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        // The keyword table gets the folded text because questions are folded too, while chunks
        // keeps the original wording that hits show.
        const std::string folded = lumenforge::providers::fold_index_text(text);
        sqlite3_prepare_v2(handle, "INSERT INTO chunks_fts(rowid, text) VALUES (?1, ?2)", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_text(s, 2, folded.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
        // A chunk without a vector has no row in vectors, so it can be found by keywords but not
        // by meaning.
        if (vector.empty()) return;
        std::string blob;
        for (float f : vector) {
            const auto bits = std::bit_cast<std::uint32_t>(f);
            // Writes the low byte first whatever the machine's own byte order: 1.0f has the bits
            // 0x3F800000 and becomes 00 00 80 3F.
            for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<char>(bits >> shift));
        }
        sqlite3_prepare_v2(handle, "INSERT INTO vectors VALUES (?1, ?2, ?3)", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_bind_text(s, 2, model.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(s, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    // The default model name equals that of add_chunk. Vectors are loaded by model name, so a test
    // that changes one must change the other.
    Embedder embedder(ProviderKind kind, const std::string& model = "embed-model") {
        return Embedder{{server.base_url(), "chat", std::nullopt, kind}, model, runtime};
    }

    // Every question embeds to (1, 0).
    void answer_embeddings() {
        server.set_responder([](const auto& request) {
            (void)request;
            return FakeAnswer::text(200, R"({"data":[{"embedding":[1.0,0.0],"index":0}]})");
        });
    }

    std::vector<std::string> paths(const std::vector<KnowledgeHit>& hits) {
        std::vector<std::string> out;
        for (const auto& hit : hits) out.push_back(hit.path);
        return out;
    }
};

TEST_F(SearchTest, KeywordStageBindsItsExpressionAndSkipsEmptyQuestions) {
    add_chunk(1, "/docs/a.md", "rotate the backups weekly");
    add_chunk(2, "/docs/b.md", "backups backups backups");
    add_chunk(3, "/docs/c.md", "nothing here");
    auto& store = *index->store.value;
    // The trace sits on the index's own connection, so statements run by add_chunk would not show
    // up in it.
    StatementTrace trace(store.native_handle());
    EXPECT_EQ(search_knowledge_keywords(store, "?! a"), RankedIds{});
    // Nothing is left of the question after tokenizing, so the store is not asked at all; an empty
    // MATCH expression would be an FTS5 syntax error.
    EXPECT_TRUE(trace.statements().empty());
    auto ids = search_knowledge_keywords(store, "how do I rotate backups");
    ASSERT_TRUE(ids.has_value());
    // Compared as sets, because this test is about which chunks match and not about their order.
    EXPECT_EQ(std::set<std::int64_t>(ids->begin(), ids->end()), (std::set<std::int64_t>{1, 2}));
    // The trace fills in bound values, so the prefix shows the expression as one quoted SQL
    // string. The count of 1 also shows that the full query ran once.
    const std::string query = "SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH '\"rotate\" OR \"backups\"'";
    EXPECT_EQ(trace.count_starting(query), 1u);
}

TEST_F(SearchTest, VanishedChunksAreSkippedAndVectorsLoadByModel) {
    add_chunk(1, "/docs/a.md", "one", {1.0f, 2.0f});
    add_chunk(2, "/docs/b.md", "two", {3.0f}, "other");
    add_chunk(3, "/docs/c.md", "three");
    auto& store = *index->store.value;
    // Rows come back in the order asked for, 3 before 1, and the unknown id 99 leaves no gap and
    // no error.
    auto rows = load_chunk(store, {3, 99, 1});
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], (ChunkRow{3, "/docs/c.md", std::nullopt, "three"}));
    EXPECT_EQ((*rows)[1].id, 1);
    auto vectors = load_vectors(store, "embed-model");
    ASSERT_TRUE(vectors.has_value());
    // Chunk 2 has a vector of another model and chunk 3 has none, so one entry remains.
    EXPECT_EQ(*vectors, (std::vector<StoredVector>{{1, {1.0f, 2.0f}}}));
    // A value of the wrong type makes the whole load fail instead of dropping that one row. The
    // temporary connection is closed at the end of this statement.
    Db(store_path).exec("UPDATE vectors SET data = 'text' WHERE chunk_id = 1");
    EXPECT_FALSE(load_vectors(store, "embed-model").has_value());
}

TEST_F(SearchTest, QuickSearchEmbedsOnlyWhenKeywordsFindFewerThanThree) {
    add_chunk(1, "/docs/a.md", "alpha", {0.0f, 1.0f});
    add_chunk(2, "/docs/b.md", "alpha", {0.0f, 1.0f});
    add_chunk(3, "/docs/c.md", "gamma", {1.0f, 0.0f});
    answer_embeddings();
    index->embedder.value = embedder(ProviderKind::Ollama);
    // Two keyword hits: the question is embedded, and the meaning ranking adds c.md.
    auto hits = search_knowledge(*index, "alpha", 10, true);
    EXPECT_EQ(server.request_count(), 1u);
    // The question vector matches c.md with cosine 1, while a.md and b.md score 0 and follow in
    // stored order. Fusion gives b.md 1/62 + 1/63, which still beats c.md's single 1/61.
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].path, "/docs/a.md");  // 1/61 + 1/62 from both lists; c.md has 1/61 alone
    // This third keyword match is what makes the quick search stop early. The request count stays
    // at 1, and c.md, which had come from the vectors alone, is gone from the hits.
    add_chunk(4, "/docs/d.md", "alpha");
    hits = search_knowledge(*index, "alpha", 10, true);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(paths(hits), (std::vector<std::string>{"/docs/a.md", "/docs/b.md", "/docs/d.md"}));
    // Not quick: asked again.
    search_knowledge(*index, "alpha", 10, false);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(SearchTest, VectorCacheReadsOncePerModel) {
    add_chunk(1, "/docs/a.md", "alpha", {1.0f, 0.0f});
    add_chunk(2, "/docs/b.md", "beta", {1.0f, 0.0f}, "second-model");
    answer_embeddings();
    index->embedder.value = embedder(ProviderKind::Ollama);
    StatementTrace trace(index->store.value->native_handle());
    const std::string load = "SELECT chunk_id, data FROM vectors";
    // No chunk contains "zzz" or "yyy", so these hits come from the vector ranking alone.
    EXPECT_EQ(paths(search_knowledge(*index, "zzz", 5, false)), (std::vector<std::string>{"/docs/a.md"}));
    EXPECT_EQ(paths(search_knowledge(*index, "yyy", 5, false)), (std::vector<std::string>{"/docs/a.md"}));
    // Two searches but one load: the second question is ranked against the cached vectors.
    EXPECT_EQ(trace.count_starting(load), 1u);
    index->embedder.value = embedder(ProviderKind::Ollama, "second-model");
    // A change of model must not be answered from the old cache. The vectors are read again, and
    // the chunk embedded with the first model is no longer found.
    EXPECT_EQ(paths(search_knowledge(*index, "zzz", 5, false)), (std::vector<std::string>{"/docs/b.md"}));
    EXPECT_EQ(trace.count_starting(load), 2u);
    ASSERT_TRUE(index->vector_cache.value.has_value());
    EXPECT_EQ(index->vector_cache.value->model, "second-model");
}

TEST_F(SearchTest, PrivacyModeKeepsQuestionsFromRemoteEmbedders) {
    add_chunk(1, "/docs/a.md", "alpha", {1.0f, 0.0f});
    answer_embeddings();
    // open-ai on this machine's address still counts as remote.
    const Embedder remote = embedder(ProviderKind::OpenAi);
    // Privacy mode refuses before anything is sent, which the request count of 0 confirms.
    EXPECT_EQ(embed_question(remote, "alpha", true), std::nullopt);
    EXPECT_EQ(server.request_count(), 0u);
    auto embedded = embed_question(remote, "alpha", false);
    ASSERT_TRUE(embedded.has_value());
    // The result pairs the model's name with the vector, since vectors of different models cannot
    // be compared.
    EXPECT_EQ(embedded->first, "embed-model");
    EXPECT_EQ(embedded->second, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(server.request_count(), 1u);

    index->embedder.value = remote;
    index->policy.value.privacy_mode = true;
    // The search still answers under privacy mode, from keywords alone, and the count stays at the
    // one request made above.
    EXPECT_EQ(paths(search_knowledge(*index, "alpha", 5, false)), (std::vector<std::string>{"/docs/a.md"}));
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(SearchTest, FailingEmbedderFallsBackToKeywordsAndNoStoreGivesNothing) {
    add_chunk(1, "/docs/a.md", "alpha", {1.0f, 0.0f});
    server.set_responder([](const auto&) { return FakeAnswer::text(500, "{}"); });
    index->embedder.value = embedder(ProviderKind::Ollama);
    EXPECT_EQ(paths(search_knowledge(*index, "alpha", 5, false)), (std::vector<std::string>{"/docs/a.md"}));
    // With no question vector there is nothing to rank, so the stored vectors are not even loaded.
    EXPECT_FALSE(index->vector_cache.value.has_value());
    // A missing store is an ordinary state for a search and gives an empty list, not an error.
    index->store.value.reset();
    EXPECT_TRUE(search_knowledge(*index, "alpha", 5, false).empty());
}

TEST_F(SearchTest, ReadOnlyConnectionRunsTheSameStages) {
    add_chunk(1, "/docs/a.md", "alpha", {0.0f, 1.0f});
    add_chunk(2, "/docs/b.md", "beta", {1.0f, 0.0f});
    answer_embeddings();
    auto store = lumenforge::kb::open_knowledge_store_read_only(store_path);
    ASSERT_TRUE(store.has_value());
    const std::optional<Embedder> local = embedder(ProviderKind::Ollama);
    // Only a.md contains the word, while b.md is nearest by meaning. a.md gets 1/61 + 1/62 and
    // b.md gets 1/61, so both are found and a.md leads.
    EXPECT_EQ(paths(search_knowledge_store(*store, local, true, "alpha", 5)),
              (std::vector<std::string>{"/docs/a.md", "/docs/b.md"}));
    // Without an embedder the keyword hits are the whole answer.
    EXPECT_EQ(paths(search_knowledge_store(*store, std::nullopt, false, "alpha", 5)),
              (std::vector<std::string>{"/docs/a.md"}));
    // The read-only opening does not create a missing file; it fails.
    EXPECT_FALSE(lumenforge::kb::open_knowledge_store_read_only(dir / "missing.sqlite").has_value());
}

}  // namespace
