/*
 * Checks that the index of a folder tree stays true to the files on disk, whether a pass runs
 * through, is paused, fails on one file or is killed. The first group hands single files to
 * index_file; the second runs whole passes, which walk the roots, write files in batches, remove
 * vanished files and then embed. Most tests change the files or inject a failure between two runs.
 * They then compare rows read through a separate connection, the statements traced on the index's
 * own connection, and the number of extractor calls, which shows what was read again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "core/log.h"
#include "indexer_test_support.h"
#include "lumenforge-core/lf-kb/chunk.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/walk.h"

namespace {

namespace fs = std::filesystem;
using namespace kb_test;
using lumenforge::kb::chunk_text;
using lumenforge::kb::index_file;
using lumenforge::kb::indexer_status;
using lumenforge::kb::IndexerTimings;
using lumenforge::kb::kBatchFiles;
using lumenforge::kb::kPhasePaused;
using lumenforge::kb::kPhaseReady;
using lumenforge::kb::run_index_pass;
using lumenforge::kb::sync_stored_roots;
using lumenforge::kb::WalkItem;
using lumenforge::test_support::FakeHttpServer;

// Takes the file's status now, as a walk would, so a test can change the file before or during
// index_file. EXPECT is used because ASSERT cannot stand in a function that returns a value.
WalkItem item_of(const fs::path& path) {
    WalkItem item{path, {}};
    EXPECT_EQ(::lstat(path.c_str(), &item.status), 0);
    return item;
}

void shift_mtime(const fs::path& path, int seconds) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The access time is kept and the modification time moves by whole seconds, so the change
    // shows even if two writes fall within one tick of the file system's clock.
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// index_file needs the id of a stored root, which a whole pass would otherwise provide. The insert
// does nothing when the path is already there, so repeated calls give the same id.
std::int64_t root_id_of(KnowledgeIndex& index, const fs::path& root) {
    std::lock_guard lock(index.store.mutex);
    auto statement = index.store.value->prepare("INSERT OR IGNORE INTO roots(path, added) VALUES (?1, 0)");
    (void)statement->bind_text(1, root.native());
    (void)statement->step();
    // Asked for by path, since an ignored insert yields no new row id.
    auto query = index.store.value->prepare("SELECT id FROM roots WHERE path = ?1");
    (void)query->bind_text(1, root.native());
    (void)query->step();
    return query->column_int64(0);
}

class IndexFileTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "root";
    fs::path store_path = dir / "kb/index.sqlite";
    std::shared_ptr<KnowledgeIndex> index;
    // Its call counter runs on over all passes of a test, so a test that wants the calls of one
    // pass sets it to 0 first.
    PlainExtractor plain;

    void SetUp() override {
        fs::create_directories(root);
        fs::create_directories(store_path.parent_path());
        index = open_index(store_path);
    }
};

TEST_F(IndexFileTest, UnchangedRootMakesNoExtractorCall) {
    constexpr int kFiles = 10'000;
    for (int i = 0; i < kFiles; ++i)
        write_file(root / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i) + ".txt"),
                   "note " + std::to_string(i));
    // The files lie in 50 folders of 200 each, so the pass also has to descend.
    set_roots(*index, {root});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(plain.calls->load(), kFiles);

    *plain.calls = 0;
    // Size and modification time match the stored rows, so no file is opened for its text. The
    // files still count as seen, which keeps the totals below complete.
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(plain.calls->load(), 0);
    const auto status = indexer_status(*index);
    ASSERT_EQ(status.roots.size(), 1u);
    EXPECT_EQ(status.roots[0].files_total, static_cast<std::uint64_t>(kFiles));
    EXPECT_EQ(status.roots[0].files_seen, status.roots[0].files_total);
    EXPECT_EQ(status.roots[0].files, static_cast<std::uint64_t>(kFiles));
}

// A new modification time forces the file to be read again, but the text hash comes out the same.
// The passages then keep their rows and ids, and the vectors tied to those ids survive; writing
// the passages anew would cost an embedding request for each.
TEST_F(IndexFileTest, TouchedFileWithSamePassagesGetsOnlyTheUpdate) {
    const fs::path file = root / "a.md";
    write_file(file, long_text(3, "same"));
    const std::int64_t root_id = root_id_of(*index, root);
    index_file(*index, root_id, item_of(file), plain.extractor());
    Db db(store_path);
    // The vectors are put in by hand, so no embedder is needed; their content does not matter
    // here.
    db.exec("INSERT INTO vectors(chunk_id, model, data) SELECT id, 'm', x'00000000' FROM chunks");
    const auto vectors = db.number("SELECT COUNT(*) FROM vectors");
    ASSERT_GT(vectors, 0);

    shift_mtime(file, 100);
    StatementTrace trace(index->store.value->native_handle());
    index_file(*index, root_id, item_of(file), plain.extractor());
    const auto statements = trace.statements();
    EXPECT_EQ(trace.count_starting("UPDATE files SET size"), 1u);
    EXPECT_EQ(trace.count_starting("INSERT"), 0u);
    EXPECT_EQ(trace.count_starting("DELETE"), 0u);
    // A single UPDATE is atomic by itself, so no transaction is opened.
    EXPECT_EQ(trace.count_starting("BEGIN"), 0u);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors"), vectors);
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The new time has to be stored even though nothing else changed, or each later pass would
    // read the file again.
    EXPECT_EQ(db.number("SELECT mtime FROM files"), st.st_mtim.tv_sec);
}

TEST_F(IndexFileTest, FailedWriteKeepsTheOldRowsAndLogs) {
    const fs::path file = root / "long.md";
    write_file(file, long_text(14, "first"));
    const std::int64_t root_id = root_id_of(*index, root);
    index_file(*index, root_id, item_of(file), plain.extractor());
    Db db(store_path);
    // The trigger below fires at ord 9, the tenth passage counted from 0; with fewer passages
    // nothing would fail and the test would prove nothing.
    ASSERT_GE(db.number("SELECT COUNT(*) FROM chunks"), 10);
    db.exec("INSERT INTO vectors(chunk_id, model, data) SELECT id, 'm', x'0000803f' FROM chunks");
    // Ids are part of the snapshot, so old rows that were deleted and written again under new ids
    // would be noticed.
    const auto before_files = db.rows("SELECT id, size, mtime, text_hash FROM files");
    const auto before_chunks = db.rows("SELECT id, ord, text FROM chunks ORDER BY id");
    const auto before_vectors = db.number("SELECT COUNT(*) FROM vectors");

    {
        std::lock_guard lock(index->store.mutex);
        ASSERT_TRUE(
            index->store.value->execute("CREATE TEMP TRIGGER fail_tenth BEFORE INSERT ON chunks WHEN NEW.ord = 9 "
                                        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    }
    write_file(file, long_text(14, "second"));
    shift_mtime(file, 50);
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
    index_file(*index, root_id, item_of(file), plain.extractor());

    EXPECT_TRUE(capture.contains("knowledge index write: injected failure", "quillon::ai"));
    // The old size and time come back together with the old passages. The stored row therefore
    // still differs from the file on disk, and a later pass will try the file again.
    EXPECT_EQ(db.rows("SELECT id, size, mtime, text_hash FROM files"), before_files);
    EXPECT_EQ(db.rows("SELECT id, ord, text FROM chunks ORDER BY id"), before_chunks);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM vectors"), before_vectors);
    EXPECT_FALSE(index->store.value->in_transaction());
}

TEST_F(IndexFileTest, FileChangedDuringExtractionIsNotWritten) {
    const fs::path file = root / "moving.md";
    write_file(file, "before");
    const WalkItem item = item_of(file);
    // The item holds the status from before the extraction. The new text is longer, so the size
    // differs even if the clock has not moved on, and the text can no longer be matched to that
    // status. With no row stored, a later pass meets the file as new.
    plain.hook = [&](const fs::path& path, int) { write_file(path, "after, and longer"); };
    index_file(*index, root_id_of(*index, root), item, plain.extractor());
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(IndexFileTest, ExtractorMessageIsStoredVerbatimAndKept) {
    const fs::path file = root / "scan.pdf";
    // The marker at the start makes the plain extractor fail with the rest of the content as its
    // message.
    write_file(file, std::string(kUnreadable) + "that picture's text cannot be read on this computer");
    const std::int64_t root_id = root_id_of(*index, root);
    index_file(*index, root_id, item_of(file), plain.extractor());
    Db db(store_path);
    // No text was read, so there is no hash; the row exists to hold the message along with the
    // file's size and time.
    EXPECT_EQ(db.rows("SELECT error, text_hash FROM files"),
              (std::vector<Row>{{"that picture's text cannot be read on this computer", std::nullopt}}));
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM chunks"), 0);
    // Unchanged, it is not read again; an empty text then gives a good row without passages.
    index_file(*index, root_id, item_of(file), plain.extractor());
    EXPECT_EQ(plain.calls->load(), 1);
    write_file(file, "");
    shift_mtime(file, 10);
    index_file(*index, root_id, item_of(file), plain.extractor());
    // The good row replaces the failed one, so the old message must not linger.
    EXPECT_EQ(db.rows("SELECT error FROM files"), (std::vector<Row>{{std::nullopt}}));
}

class IndexPassTest : public IndexFileTest {};

// Batches that close on their file count alone, whatever the machine's speed.
IndexerTimings count_only_batches() {
    IndexerTimings timings;
    timings.progress_interval = std::chrono::hours(1);
    timings.batch_interval = std::chrono::hours(1);
    return timings;
}

// Every stored file with its passages and their full-text rows, by path and position: what
// two indexes of the same files share, whatever their ids and times.
std::vector<Row> index_rows(Db& db) {
    // The outer joins keep a file without passages, and a passage without its full-text row, in
    // the result as nulls. With inner joins such rows would drop out and a damaged index could
    // look equal to a whole one.
    return db.rows(
        "SELECT f.path, f.size, f.mtime, f.error, f.text_hash, c.ord, c.heading, c.text, t.text, t.heading "
        "FROM files f LEFT JOIN chunks c ON c.file_id = f.id LEFT JOIN chunks_fts t ON t.rowid = c.id "
        "ORDER BY f.path, c.ord");
}

// Builds a reference index without interruption, lets a child process die in the middle of the
// same work on another store, then checks what the child left behind and what the next pass makes
// of it.
TEST_F(IndexPassTest, KilledPassLosesOnlyTheOpenBatchAndTheNextPassCompletesIt) {
    constexpr int kFiles = 200;
    constexpr int kDiesAt = 150;  // the extraction during which the child is killed
    for (int i = 0; i < kFiles; ++i)
        write_file(root / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".md"),
                   "# File " + std::to_string(i) + "\n\n" + long_text(1 + i % 3, "seed" + std::to_string(i)));
    const fs::path reference_path = dir / "reference/index.sqlite";
    fs::create_directories(reference_path.parent_path());
    {
        // Opened in its own block, so this index is let go before its rows are read and before the
        // fork.
        auto reference = open_index(reference_path);
        set_roots(*reference, {root});
        ASSERT_EQ(run_index_pass(*reference, plain.extractor()), kPhaseReady);
    }
    Db reference_db(reference_path);
    const std::vector<Row> reference = index_rows(reference_db);

    // A connection must not cross a fork: the child opens its own.
    index.reset();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Batches that close on their file count alone make the number of committed files
        // predictable; a batch closed by time would depend on the machine.
        auto dying = open_index(store_path, {.timings = count_only_batches()});
        set_roots(*dying, {root});
        PlainExtractor extractor;
        // SIGKILL cannot be caught, so nothing gets a chance to commit or close the store. Should
        // the kill not happen, _exit ends the child without the parent's test teardown, and the
        // parent's check for the signal fails.
        extractor.hook = [](const fs::path&, int n) {
            if (n == kDiesAt) ::kill(::getpid(), SIGKILL);
        };
        (void)run_index_pass(*dying, extractor.extractor());
        ::_exit(0);
    }
    int child_status = 0;
    ASSERT_EQ(::waitpid(child, &child_status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(child_status) && WTERMSIG(child_status) == SIGKILL) << child_status;

    {
        Db db(store_path);
        EXPECT_EQ(db.rows("PRAGMA integrity_check"), (std::vector<Row>{{"ok"}}));
        db.exec("INSERT INTO chunks_fts(chunks_fts) VALUES('integrity-check')");
        // Whole batches of whole files: the rows of each committed file are exactly the
        // reference's; the open batch's files have none.
        const std::vector<Row> killed = index_rows(db);
        // A file has one row for each passage, so the set reduces the rows to distinct paths.
        std::set<std::optional<std::string>> committed;
        for (const Row& row : killed) committed.insert(row[0]);
        // 149 files were extracted before the fatal call. With 64 files to a batch, integer
        // division gives 149 / 64 = 2 whole batches, so 128 files are committed and 21 are lost
        // with the open batch.
        const std::size_t whole_batches = (kDiesAt - 1) / kBatchFiles * kBatchFiles;
        EXPECT_EQ(committed.size(), whole_batches);
        std::vector<Row> expected;
        for (const Row& row : reference)
            if (committed.contains(row[0])) expected.push_back(row);
        EXPECT_EQ(killed, expected);
    }

    // The next pass reads exactly the files that were lost and ends equal to an index
    // that was never interrupted.
    index = open_index(store_path);
    set_roots(*index, {root});
    PlainExtractor again;
    EXPECT_EQ(run_index_pass(*index, again.extractor()), kPhaseReady);
    // 200 - 128 = 72 files: the 21 lost ones, the one being read at the kill, and the 50 not yet
    // reached.
    EXPECT_EQ(again.calls->load(), kFiles - static_cast<int>((kDiesAt - 1) / kBatchFiles * kBatchFiles));
    Db db(store_path);
    EXPECT_EQ(index_rows(db), reference);
}

TEST_F(IndexPassTest, FailedFileInABatchTakesBackOnlyItsOwnRows) {
    constexpr int kFiles = 130;
    for (int i = 0; i < kFiles; ++i)
        write_file(root / ("f" + std::to_string(i) + ".md"),
                   long_text(3, i == 70 ? "poison" : "seed" + std::to_string(i)));
    // Replaces the index from SetUp, and has to come before the trigger, which belongs to the
    // connection it is made on.
    index = open_index(store_path, {.timings = count_only_batches()});
    {
        std::lock_guard lock(index->store.mutex);
        // The third passage of the poisoned file fails, after its file row and two
        // passages went in.
        ASSERT_TRUE(index->store.value->execute(
            "CREATE TEMP TRIGGER fail_poison BEFORE INSERT ON chunks WHEN NEW.ord = 2 AND NEW.text LIKE '%poison%' "
            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    }
    set_roots(*index, {root});
    StatementTrace trace(index->store.value->native_handle());
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    // A failure inside a batch must not end or leak the batch's transaction; by the end of the
    // pass it has to be closed.
    EXPECT_FALSE(index->store.value->in_transaction());

    EXPECT_TRUE(capture.contains("knowledge index write: injected failure", "quillon::ai"));
    // A single record shows that the other files in the batch did not fail along with the poisoned
    // one.
    EXPECT_EQ(capture.records().size(), 1u);
    // Seen from another connection, so committed: every other file whole, the poisoned
    // one not at all.
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), kFiles - 1);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files WHERE path LIKE '%/f70.md'"), 0);
    // The expected number is worked out with the same cutter the index uses, so a change to the
    // passage limits does not break this test.
    long long passages = 0;
    for (int i = 0; i < kFiles; ++i)
        if (i != 70) passages += static_cast<long long>(chunk_text(long_text(3, "seed" + std::to_string(i))).size());
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM chunks"), passages);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM chunks_fts"), passages);
    // The two passages written before the failure had full-text rows too, and those must be gone
    // as well.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM chunks_fts WHERE chunks_fts MATCH 'poison'"), 0);
    // 129 written files in batches of 64: three commits, besides those of the roots and
    // of the vanished-file step.
    EXPECT_EQ(trace.count_starting("COMMIT"), 5u);

    // The poisoned file is tried again by the next pass, and alone.
    {
        std::lock_guard lock(index->store.mutex);
        ASSERT_TRUE(index->store.value->execute("DROP TRIGGER fail_poison"));
    }
    *plain.calls = 0;
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    // The failed file left no row, so it looks new, while the other 129 match their stored size
    // and time and are skipped.
    EXPECT_EQ(plain.calls->load(), 1);
    EXPECT_EQ(
        db.number("SELECT COUNT(*) FROM chunks JOIN files ON files.id = chunks.file_id WHERE path LIKE '%/f70.md'"),
        static_cast<long long>(chunk_text(long_text(3, "poison")).size()));
}

TEST_F(IndexPassTest, RootDroppedFromTheStatusLosesItsRows) {
    const fs::path other = dir / "other";
    write_file(root / "a.md", long_text(2, "a"));
    write_file(other / "b.md", long_text(2, "b"));
    set_roots(*index, {root, other});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    Db db(store_path);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 2);

    // The folder and its file are still on disk; leaving the root out of the list is enough for
    // its rows to go.
    set_roots(*index, {root});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(db.rows("SELECT path FROM roots"), (std::vector<Row>{{root.string()}}));
    EXPECT_EQ(db.rows("SELECT path FROM files"), (std::vector<Row>{{(root / "a.md").string()}}));
    EXPECT_EQ(
        db.number("SELECT COUNT(*) FROM chunks JOIN files ON files.id = chunks.file_id WHERE files.path LIKE '%b.md'"),
        0);
    // Full-text rows have to be removed along with their passages, or searches would match text
    // that no longer has a passage.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM chunks_fts"), db.number("SELECT COUNT(*) FROM chunks"));

    // A file that is gone, or now under an excluded folder, goes in the same pass.
    write_file(root / "Excluded/c.md", "c");
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 2);
    // c.md stays on disk and is dropped because the walk no longer reaches it, while a.md is
    // dropped because it is deleted. Both end up as files the pass did not see.
    index->excluded_folders.value = {root / "Excluded"};
    fs::remove(root / "a.md");
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files"), 0);
}

// A root no longer wanted leaves no word of its text in the store's files, neither in
// the full-text index nor in the log; the same sync on a store file that no index holds
// (knowledge left without folders) empties it, and a missing file is not made.
TEST_F(IndexPassTest, ARemovedRootLeavesNoTextInTheStoreFiles) {
    const fs::path other = dir / "other";
    write_file(root / "a.md", long_text(2, "alpha"));
    write_file(other / "b.md", long_text(2, "beta"));
    set_roots(*index, {root, other});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    // Searches the raw bytes of the store and its write-ahead log, because deleted text can stay
    // in free pages where no query would show it.
    const auto holds = [&](std::string_view word) {
        return read_file(store_path).find(word) != std::string::npos ||
               read_file(store_path.native() + "-wal").find(word) != std::string::npos;
    };
    // Shows that the search can find the word at all; without this, its absence later would mean
    // nothing.
    ASSERT_TRUE(holds("alpha"));
    set_roots(*index, {other});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    EXPECT_FALSE(holds("alpha"));
    EXPECT_TRUE(holds("beta"));

    // Lets go of the index, so the sync below works on the file alone. An empty list of roots then
    // means that everything goes.
    index.reset();
    ASSERT_TRUE(sync_stored_roots(store_path, {}).has_value());
    {
        Db db(store_path);
        for (const char* sql : {"SELECT COUNT(*) FROM roots", "SELECT COUNT(*) FROM files",
                                "SELECT COUNT(*) FROM chunks", "SELECT COUNT(*) FROM chunks_fts"})
            EXPECT_EQ(db.number(sql), 0) << sql;
    }
    EXPECT_FALSE(holds("beta"));
    const fs::path none = dir / "none/index.sqlite";
    EXPECT_TRUE(sync_stored_roots(none, {}).has_value());
    EXPECT_FALSE(fs::exists(none.parent_path()));
    const fs::path absent = dir / "absent.sqlite";  // in a folder that exists
    // Nothing of SQLite is set up or allocated for a file that is not there.
    void* probe = sqlite3_malloc(4096);
    sqlite3_free(probe);
    // The block taken and freed above lifted the high-water mark over the current use, which
    // proves that SQLite keeps these counts. The argument 1 returns the old mark and resets it to
    // the present use.
    ASSERT_GT(sqlite3_memory_highwater(1), sqlite3_memory_used()) << "SQLite counts no memory here";
    EXPECT_TRUE(sync_stored_roots(absent, {}).has_value());
    // Even memory taken and freed again inside the call would have raised the mark, so equality
    // means that nothing was allocated.
    EXPECT_EQ(sqlite3_memory_highwater(0), sqlite3_memory_used());
    EXPECT_FALSE(fs::exists(absent));
}

TEST_F(IndexPassTest, PauseDuringTheWalkCutsThePassShortButCounts) {
    FakeHttpServer server;
    server.set_responder([](const auto& request) { return vectors_answer(request); });
    // Installed before the first pass, so that pass embeds gone.md itself, and the one request
    // counted below is the baseline for the paused pass.
    index->embedder.value =
        lumenforge::kb::Embedder{{server.base_url(), "chat", std::nullopt, lumenforge::providers::ProviderKind::Ollama},
                                 "embed",
                                 lumenforge::providers::new_provider_runtime()};
    write_file(root / "gone.md", "gone");
    set_roots(*index, {root});
    PlainExtractor first;
    EXPECT_EQ(run_index_pass(*index, first.extractor()), kPhaseReady);
    ASSERT_EQ(server.request_count(), 1u);
    fs::remove(root / "gone.md");
    for (int i = 0; i < 5; ++i) write_file(root / ("n" + std::to_string(i) + ".md"), "new " + std::to_string(i));

    // The flag is set during the first extraction. That file is still finished and stored, and the
    // other four new files are not read.
    plain.hook = [&](const fs::path&, int) { index->paused = true; };
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhasePaused);
    EXPECT_EQ(plain.calls->load(), 1);
    Db db(store_path);
    // A walk cut short has not seen every file, so a missing path proves nothing yet and its row
    // must stay.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM files WHERE path LIKE '%gone.md'"), 1);  // vanished step skipped
    EXPECT_EQ(server.request_count(), 1u);                                             // no embeddings
    const auto status = indexer_status(*index);
    // gone.md, still stored, and the one new file; of the two, gone.md has its vector from the
    // first pass.
    EXPECT_EQ(status.roots[0].files, 2u);  // counts refreshed
    EXPECT_EQ(status.roots[0].embedded, 1u);
    EXPECT_EQ(status.model, "embed");
}

TEST_F(IndexPassTest, FirstFiftyUnreadableFilesByByteOrder) {
    std::vector<std::string> unreadable;
    for (int i = 0; i < 120; ++i) {
        // In byte order the capital B comes before the small a, so the 60 names with B sort first
        // and fill the whole list of 50. An order that ignores case would start with the other
        // names.
        const std::string name = (i % 2 ? "B" : "a") + std::to_string(1000 - i) + ".txt";
        write_file(root / name, std::string(kUnreadable) + "that file has no text to read " + std::to_string(i));
        unreadable.push_back((root / name).string());
    }
    for (int i = 0; i < 3; ++i) write_file(root / ("ok" + std::to_string(i) + ".md"), "fine");
    set_roots(*index, {root});
    EXPECT_EQ(run_index_pass(*index, plain.extractor()), kPhaseReady);
    std::sort(unreadable.begin(), unreadable.end());
    const auto status = indexer_status(*index);
    // Fifty of the 120 messages are reported; the ASSERT guards the indexing in the loop below.
    ASSERT_EQ(status.roots[0].errors.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(status.roots[0].errors[i].first, unreadable[i]);
    EXPECT_TRUE(status.roots[0].errors[0].second.starts_with("that file has no text to read"));
    // files counts the readable ones, so the 120 failed files are left out although they have rows
    // of their own.
    EXPECT_EQ(status.roots[0].files, 3u);
    EXPECT_EQ(status.roots[0].passages, 3u);
    EXPECT_EQ(status.roots[0].embedded, 0u);
    // No embedder is installed in this test, so there is no model to name.
    EXPECT_EQ(status.model, std::nullopt);
}

}  // namespace
