/*
 * Runs the step that sends stored passages without a vector to an embedding provider and writes
 * the answers to the store, with a fake HTTP server as the provider. Each test first indexes small
 * files while no embedder is set, then sets the policy and the server's answers, installs the
 * embedder and starts the step. Results are read from three sides: the requests the server got,
 * the rows seen through a second database connection, and the indexer's status. The order matters,
 * because an index pass with an embedder in place would send the passages itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "indexer_test_support.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"

namespace {

namespace fs = std::filesystem;
using namespace kb_test;
using lumenforge::kb::embed_missing_passages;
using lumenforge::kb::Embedder;
using lumenforge::kb::indexer_status;
using lumenforge::kb::kPhaseReady;
using lumenforge::kb::run_index_pass;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

// A store whose passages come from `files` one-passage files in `root`, indexed
// without an embedder; the embedder is installed afterwards.
class EmbedTest : public ::testing::Test {
protected:
    // Declared first because root and store_path are built from it; members are destroyed in
    // reverse order, so it also outlives the open index.
    TempDir dir;
    fs::path root = dir / "root";
    fs::path store_path = dir / "kb/index.sqlite";
    std::shared_ptr<KnowledgeIndex> index;
    FakeHttpServer server;
    std::mutex seen_mutex;
    std::vector<lumenforge::kb::IndexerStatus> seen;  // the status at every notification

    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(store_path.parent_path());
        lumenforge::kb::KnowledgeIndexSetup setup;
        setup.notifier = [this] {
            // The member is still null while open_index runs, so a notification from inside that
            // call has no index to ask.
            if (!index) return;
            // The status is read before seen_mutex is taken, so that lock covers nothing but the
            // push.
            auto status = indexer_status(*index);
            std::lock_guard lock(seen_mutex);
            seen.push_back(std::move(status));
        };
        setup.timings.backoff_unit = std::chrono::milliseconds(10);
        index = open_index(store_path, std::move(setup));
    }

    // Numbering from 1000 keeps names at four digits, so their byte order is also their numeric
    // order. The root is the whole tree even when folder lies below it, so a second call keeps the
    // files of the first one indexed.
    void index_files(int count, const fs::path& folder) {
        for (int i = 0; i < count; ++i)
            write_file(folder / ("p" + std::to_string(1000 + i) + ".md"), "passage " + std::to_string(i));
        set_roots(*index, {root});
        PlainExtractor plain;
        // In a helper, ASSERT leaves the helper alone; the calling test goes on after a failure.
        ASSERT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    }

    // Each kind is pointed at the same local server, so kind is what decides whether the provider
    // counts as local or online, not the address.
    void use_embedder(ProviderKind kind) {
        index->embedder.value = Embedder{{server.base_url(), "chat", std::nullopt, kind},
                                         "embed-model",
                                         lumenforge::providers::new_provider_runtime()};
    }
};

// 33 passages are one more than a batch holds, which gives one request of 32 texts and one of 1.
TEST_F(EmbedTest, BatchesOfThirtyTwoAndLittleEndianBlobs) {
    index_files(33, root);
    server.set_responder([](const auto& request) { return vectors_answer(request, 768); });
    use_embedder(ProviderKind::Ollama);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(texts_in(requests[0]), 32u);
    EXPECT_EQ(texts_in(requests[1]), 1u);

    Db db(store_path);
    // 768 components of four bytes each are 3072 bytes.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors WHERE model = 'embed-model' AND length(data) = 3072"), 33);
    // The second passage of the first batch had 1.5 as its first component.
    auto blob = db.rows("SELECT hex(substr(data, 1, 4)) FROM vectors ORDER BY chunk_id LIMIT 1 OFFSET 1");
    // 1.5 as a 32-bit float is 0x3FC00000, so the lowest byte first reads 00 00 C0 3F.
    EXPECT_EQ(blob, (std::vector<Row>{{"0000C03F"}}));
    const auto status = indexer_status(*index);
    EXPECT_EQ(status.embedded, 33u);
    EXPECT_EQ(status.error, std::nullopt);
}

TEST_F(EmbedTest, PrivacyModeWithAnOnlineEmbedderSendsNothing) {
    index_files(40, root);
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    use_embedder(ProviderKind::OpenAi);  // on 127.0.0.1, but not a kind that runs here
    index->policy.value.privacy_mode = true;
    set_roots(*index, {root});
    PlainExtractor plain;
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(server.request_count(), 0u);
    // Withheld passages are not counted as waiting; otherwise the status would show work that
    // never finishes.
    EXPECT_EQ(indexer_status(*index).to_embed, 0u);
}

// LocalOnly still lets a local provider read a folder, while Never holds back its passages from
// every provider. Of the five passages, the two in the open folder are sent.
TEST_F(EmbedTest, NeverRuleKeepsPassagesEvenFromALocalEmbedder) {
    index_files(3, root / "secret");
    index_files(2, root / "open");
    index->policy.value.folder_rules = {{root / "secret", FolderAccess::Never}};
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    use_embedder(ProviderKind::Ollama);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    // ASSERT, because the lines below read the first request.
    ASSERT_EQ(server.request_count(), 1u);
    const auto body = server.requests()[0].body;
    EXPECT_EQ(texts_in(server.requests()[0]), 2u);
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors JOIN chunks ON chunks.id = vectors.chunk_id JOIN files ON "
                        "files.id = chunks.file_id WHERE files.path LIKE '%/secret/%'"),
              0);
    EXPECT_EQ(indexer_status(*index).to_embed, 0u);
}

TEST_F(EmbedTest, LeftOutPassagesWidenTheBatchQuery) {
    index_files(10, root / "local");
    index_files(5, root / "shared");
    index->policy.value.folder_rules = {{root / "local", FolderAccess::LocalOnly}};
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    use_embedder(ProviderKind::OpenAi);
    // Created after the indexing, so it records the statements of the embedding step on the
    // index's own connection.
    StatementTrace trace(index->store.value->native_handle());
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    // 42 is the batch of 32 plus the ten passages left out, so the query can pass over those and
    // still fill a batch. The test asks for at least one such query and leaves their number open.
    std::size_t limits_42 = 0;
    for (const std::string& statement : trace.statements())
        if (statement.starts_with("SELECT chunks.id") && statement.ends_with("LIMIT 42")) ++limits_42;
    EXPECT_GE(limits_42, 1u);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(texts_in(server.requests()[0]), 5u);
}

TEST_F(EmbedTest, ManyWithheldPassagesDoNotHideTheOthers) {
    // Forty withheld passages come first in chunk order; the ones behind them still get vectors.
    index_files(40, root / "local");
    // Forty is more than one batch, so a query limited to 32 rows would find nothing it may send
    // and could stop before reaching these three.
    index_files(3, root / "shared");
    index->policy.value.folder_rules = {{root / "local", FolderAccess::LocalOnly}};
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    use_embedder(ProviderKind::OpenAi);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors"), 3);
    EXPECT_EQ(indexer_status(*index).to_embed, 0u);
}

TEST_F(EmbedTest, SlowDownWaitsAndClearsTheWait) {
    index_files(2, root);
    // The pushed answer is served first and the responder takes over afterwards, so the same batch
    // is refused once and then accepted.
    server.push(FakeAnswer{429, {{"Retry-After", "1"}}, {{R"({"error":{"message":"slow down"}})"}}});
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    use_embedder(ProviderKind::Ollama);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    EXPECT_EQ(server.request_count(), 2u);
    std::lock_guard lock(seen_mutex);
    // The wait is gone by the time the step returns, so it can be found only in the statuses
    // recorded along the way. Retry-After counts seconds, hence 1000 milliseconds.
    const bool waited = std::any_of(seen.begin(), seen.end(),
                                    [](const auto& status) { return status.wait == std::chrono::milliseconds(1000); });
    EXPECT_TRUE(waited);
    EXPECT_EQ(seen.back().wait, std::nullopt);
    EXPECT_EQ(seen.back().embedded, 2u);
}

// With the wrong number of vectors there is no telling which passage each belongs to, so the whole
// batch is dropped. The step still ends as ready, and the status carries the error.
TEST_F(EmbedTest, WrongCountStoresNothing) {
    index_files(32, root);
    server.set_responder([](const auto& request) { return vectors_answer(request, 4, 1); });
    use_embedder(ProviderKind::Ollama);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    // A single request: the batch is not sent again within the same step.
    EXPECT_EQ(server.request_count(), 1u);
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors"), 0);
    EXPECT_EQ(indexer_status(*index).error, "the embedding model answered with the wrong count");
}

TEST_F(EmbedTest, ProviderErrorAndFailedStoreEndTheStep) {
    // Forty passages need two batches, so a step that went on after an error would show up as a
    // second request.
    index_files(40, root);
    server.push(FakeAnswer::text(401, R"({"error":{"message":"bad key"}})"));
    use_embedder(ProviderKind::Ollama);
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(indexer_status(*index).error.has_value());

    // A store that refuses the vectors ends the step after one request, not after many.
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    {
        // A TEMP trigger exists just for the connection that creates it, so it has to be made
        // through the index's own store and not through a separate Db. The block gives the mutex
        // back before the step runs.
        std::lock_guard lock(index->store.mutex);
        ASSERT_TRUE(index->store.value->execute(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON vectors BEGIN SELECT RAISE(ABORT, 'disk refused'); END"));
    }
    EXPECT_EQ(embed_missing_passages(*index), kPhaseReady);
    // The count runs on from the first half: one refused request and one whose vectors could not
    // be stored.
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(indexer_status(*index).error, "disk refused");
    // The failed insert must not leave its transaction open, or later writes on this connection
    // would land inside it.
    EXPECT_FALSE(index->store.value->in_transaction());
}

}  // namespace
