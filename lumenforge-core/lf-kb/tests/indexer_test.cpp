/*
 * Exercises a background knowledge indexer with real files, a real SQLite store and real folder
 * watching. The indexer tests start a worker thread over a temporary folder, hold it at a chosen
 * point through the extractor hook or a fake embedding server, and then judge it by the recorded
 * phases, the number of extractor calls and the reference count of the index. The store tests
 * drive the opening step directly with damaged files, and the watch tests count the wakes that
 * file events put on a channel. Because the work happens on other threads, conditions are polled
 * with a time limit, and hooks, setup and debounce must be set before the start or watch call that
 * copies them.
 */
#include "lumenforge-core/lf-kb/indexer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/log.h"
#include "indexer_test_support.h"
#include "lumenforge-core/lf-kb/knowledge_watch.h"

namespace {

namespace fs = std::filesystem;
using namespace kb_test;
using lumenforge::kb::indexer_status;
using lumenforge::kb::IndexerStatus;
using lumenforge::kb::KnowledgeIndexer;
using lumenforge::kb::KnowledgeIndexSetup;
using lumenforge::kb::kPhaseReady;
using lumenforge::kb::open_or_set_aside;
using lumenforge::kb::spawn_knowledge_indexer;
using lumenforge::kb::TreeWatch;
using lumenforge::kb::WakeMessage;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

// A running indexer over a store in a temporary folder, recording every status it
// announces.
class IndexerTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "root";
    fs::path store_path = dir / "ai/kb/index.sqlite";
    // Shared with the worker thread, so its use count tells whether the thread still holds it.
    std::shared_ptr<KnowledgeIndex> index;
    std::shared_ptr<KnowledgeIndexer> indexer;
    // The extractor copies the hook when start() runs, so a hook assigned later is never called;
    // the call counter is shared and stays readable from the test.
    PlainExtractor plain;
    std::mutex seen_mutex;
    // Guarded by seen_mutex, since the notifier appends to it while the test thread counts phases.
    std::vector<IndexerStatus> seen;

    void SetUp() override { fs::create_directories(root); }
    void TearDown() override {
        // The notifier captures the fixture, so the indexer is told to stop before the members go
        // away. Tests that drop the handle themselves leave it null here.
        if (indexer) indexer->stop();
    }

    void start(KnowledgeIndexSetup setup = {}, bool with_roots = true) {
        // Works on its own copy of the pointer, which keeps the index alive during the call and
        // gives up if there is none. The status is taken before seen_mutex is locked, so that
        // mutex covers only the append.
        setup.notifier = [this] {
            auto current = index;
            if (!current) return;
            auto status = indexer_status(*current);
            std::lock_guard lock(seen_mutex);
            seen.push_back(std::move(status));
        };
        index = lumenforge::kb::make_knowledge_index(std::move(setup));
        // Done before the thread is spawned, so the first walk already runs with default settings.
        index->walk_settings = {};
        indexer = spawn_knowledge_indexer(store_path, index, plain.extractor());
        if (with_roots) indexer->start({root});
    }

    // How many passes finished (the status went to ready).
    int passes_done() {
        // Counts changes into ready, not ready entries, because one phase can be announced several
        // times in a row: reading, ready, ready, reading, ready gives 2.
        std::lock_guard lock(seen_mutex);
        int n = 0;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].phase == kPhaseReady && (i == 0 || seen[i - 1].phase != kPhaseReady)) ++n;
        return n;
    }
    // Counts changes into the reading phase in the same way, so a pass that has begun but not
    // finished shows up as one more than passes_done().
    int passes_started() {
        std::lock_guard lock(seen_mutex);
        int n = 0;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].phase == lumenforge::kb::kPhaseReading &&
                (i == 0 || seen[i - 1].phase != lumenforge::kb::kPhaseReading))
                ++n;
        return n;
    }
    // Waits until the thread has let go of the index; the handle holds one reference.
    bool thread_ended() {
        // The fixture's own pointer is one reference and a live handle the second, so 2 is
        // expected after stop() and 1 after the handle was dropped. Polling also rides out the
        // short-lived copy the notifier makes.
        const long others = indexer ? 2 : 1;
        return eventually([&] { return index.use_count() == others; });
    }
};

TEST_F(IndexerTest, WakesDuringAPassGiveExactlyOneMorePass) {
    write_file(root / "a.md", "a");
    std::mutex mutex;
    std::condition_variable changed;
    bool in_extraction = false;
    bool release = false;
    // Blocks only the first extraction, which keeps the first pass open until the test sets
    // release; the read in a later pass goes straight through.
    plain.hook = [&](const fs::path&, int n) {
        if (n != 1) return;
        std::unique_lock lock(mutex);
        in_extraction = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return in_extraction; }));
    }
    // All three wakes arrive while the first pass is held, so they must merge: one running pass
    // plus one follow-up makes 2, where a pass for each wake would make 4.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(indexer->wake());
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(eventually([&] { return passes_done() == 2; }));
    // Leaves time for an unwanted third pass to begin; without the pause the counts below could be
    // checked too early to notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(passes_started(), 2);
    EXPECT_EQ(passes_done(), 2);
}

TEST_F(IndexerTest, SkipListIsInstalledBeforeTheFirstPass) {
    write_file(root / "Skip/hidden.md", "not for the index");
    write_file(root / "Keep/shown.md", "for the index");
    KnowledgeIndexSetup setup;
    // Passed in the setup and not through set_excluded_folders(), so the list is in place before
    // the thread exists.
    setup.excluded_folders = {root / "Skip"};
    start(std::move(setup));
    ASSERT_TRUE(eventually([&] { return passes_done() >= 1; }));
    Db db(store_path);
    EXPECT_EQ(db.rows("SELECT path FROM files"), (std::vector<Row>{{(root / "Keep/shown.md").string()}}));
}

TEST_F(IndexerTest, MissingRootIsLoggedKeptAtZeroAndStillWakes) {
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
    const fs::path missing = dir / "not-there";
    // Starts without roots so that the test can hand over its own list, with the missing folder
    // first.
    start({}, false);
    indexer->start({missing, root});
    EXPECT_TRUE(capture.contains("knowledge folder not watched: ", "quillon::ai"));
    EXPECT_TRUE(capture.contains(missing.string()));
    ASSERT_TRUE(eventually([&] { return passes_done() >= 1; }));
    const auto status = indexer_status(*index);
    ASSERT_EQ(status.roots.size(), 2u);
    EXPECT_EQ(status.roots[0].path, missing);
    // A root that cannot be watched keeps its place in the list with all its counters at zero, so
    // positions in the status still match those in roots().
    EXPECT_EQ(status.roots[0], (lumenforge::kb::RootStatus{missing, {}, 0, 0, 0, 0, 0}));
    EXPECT_EQ(indexer->roots(), (std::vector<fs::path>{missing, root}));
}

TEST_F(IndexerTest, StopDuringAPassEndsBeforeTheNextFile) {
    for (int i = 0; i < 10; ++i) write_file(root / ("f" + std::to_string(i) + ".md"), "text " + std::to_string(i));
    std::atomic<bool> second_call{false};
    plain.hook = [&](const fs::path&, int n) {
        if (n != 2) return;
        second_call = true;
        // Keeps the second file in extraction until the stop flag is up, so the stop is certain to
        // land in the middle of a pass. Of ten files exactly two are then read; a third call would
        // mean the flag was not checked between files.
        eventually([&] { return index->stop->raised(); });
    };
    start();
    ASSERT_TRUE(eventually([&] { return second_call.load(); }));
    indexer->stop();
    EXPECT_EQ(plain.calls->load(), 2);
    EXPECT_TRUE(thread_ended());
}

// Dropping the handle while a file is read returns once that file is done: nothing of
// the thread is left, so dropping the index then closes the store whole, log included.
TEST_F(IndexerTest, DroppingTheHandleDuringAPassReturnsWhenThePassIsOver) {
    for (int i = 0; i < 5; ++i) write_file(root / ("f" + std::to_string(i) + ".md"), "text " + std::to_string(i));
    std::atomic<bool> reading{false};
    std::atomic<bool> dropping{false};
    std::atomic<bool> dropped{false};
    plain.hook = [&](const fs::path&, int n) {
        if (n != 1) return;
        reading = true;
        eventually([&] { return dropping.load(); });
        // A drop that does not wait is back in the test while this read still runs.
        eventually([&] { return dropped.load(); }, std::chrono::milliseconds(500));
    };
    start();
    ASSERT_TRUE(eventually([&] { return reading.load(); }));
    dropping = true;
    indexer.reset();
    dropped = true;
    // Checked at once and without polling, unlike thread_ended(): dropping the handle has to wait
    // for the thread, so the fixture's reference must already be the only one.
    EXPECT_EQ(index.use_count(), 1) << "the thread still runs after the handle was dropped";
    EXPECT_EQ(plain.calls->load(), 1);
    ASSERT_TRUE(fs::exists(store_path));
    // Releases the last reference and with it the database connection. SQLite deletes the
    // write-ahead log when the last connection closes in good order, so a leftover log would
    // reveal an open store.
    index.reset();
    EXPECT_FALSE(fs::exists(store_path.native() + "-wal")) << "the store was not closed";
}

TEST_F(IndexerTest, StopDuringASlowDownWaitEndsAtOnce) {
    write_file(root / "a.md", "a");
    FakeHttpServer server;
    // Asks for a wait of 600 seconds, far beyond the 30 seconds that thread_ended() polls, so the
    // test can pass only if the stop interrupts the wait.
    server.set_responder([](const auto&) {
        return FakeAnswer{429, {{"Retry-After", "600"}}, {{R"({"error":{"message":"slow down"}})"}}};
    });
    KnowledgeIndexSetup setup;
    setup.embedder =
        lumenforge::kb::Embedder{{server.base_url(), "chat", std::nullopt, lumenforge::providers::ProviderKind::Ollama},
                                 "embed",
                                 lumenforge::providers::new_provider_runtime()};
    start(std::move(setup));
    // The wait appears in the status once the refusal has been handled, so the stop below hits the
    // waiting thread and not the request.
    ASSERT_TRUE(eventually([&] { return indexer_status(*index).wait.has_value(); }));
    indexer->stop();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(thread_ended());
}

TEST_F(IndexerTest, DroppingTheHandleDoesNotWaitForAnAnswer) {
    write_file(root / "a.md", "a");
    FakeHttpServer server;
    server.set_responder([](const auto&) {
        FakeAnswer answer;
        answer.silent = true;
        return answer;
    });
    KnowledgeIndexSetup setup;
    setup.embedder =
        lumenforge::kb::Embedder{{server.base_url(), "chat", std::nullopt, lumenforge::providers::ProviderKind::Ollama},
                                 "embed",
                                 lumenforge::providers::new_provider_runtime()};
    start(std::move(setup));
    // The request must be on its way before the handle is dropped, or the test would not cover a
    // thread stuck waiting for an answer.
    ASSERT_TRUE(server.wait_for_requests(1));
    indexer.reset();  // returns although the embedder never answers
    EXPECT_TRUE(thread_ended());
    server.stop();
}

TEST_F(IndexerTest, PauseAndResume) {
    write_file(root / "a.md", "a");
    start();
    ASSERT_TRUE(eventually([&] { return passes_done() >= 1; }));
    bool named = false;
    // Linux lists the threads of a process here. A thread name holds at most 15 characters, so the
    // expected name is cut off at that length, and the kernel ends it with a newline.
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        if (read_file(task.path() / "comm") == "quillon-ai-inde\n") named = true;
    EXPECT_TRUE(named);
    indexer->set_paused(true);
    // A wake sent while paused is still accepted, but it leads to the paused phase and not to a
    // pass.
    ASSERT_TRUE(indexer->wake());
    ASSERT_TRUE(eventually([&] { return indexer_status(*index).phase == lumenforge::kb::kPhasePaused; }));
    indexer->set_paused(false);  // resuming wakes the thread
    ASSERT_TRUE(eventually([&] { return passes_done() >= 2; }));
    // After the thread ended, a new skip list is stored and the failed send reported.
    indexer->stop();
    EXPECT_FALSE(indexer->set_excluded_folders({root / "x"}));
    EXPECT_EQ(index->excluded_folders.value, (std::vector<fs::path>{root / "x"}));
}

// --- Opening the store --------------------------------------------------------------------

TEST(OpenStore, DamagedStoreIsSetAsideWithItsLog) {
    TempDir dir;
    const fs::path store = dir / "kb/index.sqlite";
    write_file(store, "this is not a database, just words that fill the first page of the file");
    write_file(fs::path(store.native() + "-wal"), "old log");
    write_file(fs::path(store.native() + "-shm"), "old shared memory");
    // Leftovers of an earlier set-aside occupy the target names, so the move has to replace them
    // and must not fail or mix old with new.
    write_file(dir / "kb/index.sqlite.bad", "an older damaged file");
    write_file(dir / "kb/index.sqlite.bad-shm", "an older shared memory");
    auto index = lumenforge::kb::make_knowledge_index({});
    quillon::log::ScopedLogCapture capture(quillon::log::Level::Warn);
    ASSERT_TRUE(open_or_set_aside(store, *index));
    EXPECT_TRUE(capture.contains("knowledge index set aside: file is not a database", "quillon::ai"));
    EXPECT_EQ(read_file(dir / "kb/index.sqlite.bad"),
              "this is not a database, just words that fill the first page of the file");
    EXPECT_EQ(read_file(dir / "kb/index.sqlite.bad-wal"), "old log");
    // SQLite rebuilds the shared memory in place while it tries the file; it moves all the same.
    EXPECT_TRUE(fs::exists(dir / "kb/index.sqlite.bad-shm"));
    EXPECT_TRUE(read_file(dir / "kb/index.sqlite.bad-shm") != "an older shared memory");
    EXPECT_TRUE(index->store.value.has_value());
    EXPECT_EQ(indexer_status(*index).error, std::nullopt);
    EXPECT_TRUE(read_file(fs::path(store.native() + "-wal")) != "old log");
    EXPECT_FALSE(fs::exists(dir / "kb/index.sqlite.opening-wal"));

    // Set aside again without a log: the older set-aside log goes with it.
    index->store.value.reset();
    fs::remove(store);
    fs::remove(fs::path(store.native() + "-wal"));
    fs::remove(fs::path(store.native() + "-shm"));
    write_file(store, "damaged again, and again not a database at all, not even close to one");
    ASSERT_TRUE(open_or_set_aside(store, *index));
    EXPECT_FALSE(fs::exists(dir / "kb/index.sqlite.bad-wal"));
    EXPECT_FALSE(fs::exists(dir / "kb/index.sqlite.bad-shm"));
}

TEST(OpenStore, BadAndKeptErrors) {
    using lumenforge::kb::is_bad_store_file;
    using lumenforge::kb::SqlError;
    // SQLITE_CORRUPT_VTAB is an extended code: 267 carries the primary code 11, SQLITE_CORRUPT, in
    // its low byte, so extended codes must be judged like their primary ones.
    for (int code : {SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_ERROR, SQLITE_CORRUPT_VTAB})
        EXPECT_TRUE(is_bad_store_file(SqlError{code, "x", {}})) << code;
    // These describe locks, permissions, space or memory, not the content of the file, so the
    // store may be intact and must stay where it is. Extended forms count too: 517 is SQLITE_BUSY
    // (5) in its low byte.
    for (int code : {SQLITE_BUSY, SQLITE_LOCKED, SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_IOERR_SHORT_READ, SQLITE_FULL,
                     SQLITE_READONLY, SQLITE_PERM, SQLITE_BUSY_SNAPSHOT, SQLITE_NOMEM})
        EXPECT_FALSE(is_bad_store_file(SqlError{code, "x", {}})) << code;
}

TEST_F(IndexerTest, BusyStoreIsKeptAndOpensAtALaterWake) {
    fs::create_directories(store_path.parent_path());
    write_file(root / "a.md", "a");
    auto holder = std::make_unique<Db>(store_path);
    // The transaction is left open on purpose: its lock makes the indexer's attempt fail as busy
    // until the COMMIT further down.
    holder->exec("CREATE TABLE keep(x); INSERT INTO keep VALUES (1); BEGIN EXCLUSIVE; INSERT INTO keep VALUES (2);");
    start();
    ASSERT_TRUE(eventually([&] { return indexer_status(*index).error.has_value(); }));
    EXPECT_EQ(indexer_status(*index).error, "database is locked");
    EXPECT_FALSE(fs::exists(dir / "ai/kb/index.sqlite.bad"));

    holder->exec("COMMIT");
    holder.reset();
    ASSERT_TRUE(indexer->wake());
    // Also waits for the file count, so a pass that finished without storing the file does not
    // satisfy the condition.
    ASSERT_TRUE(eventually([&] { return passes_done() >= 1 && indexer_status(*index).roots[0].files == 1; }));
    EXPECT_EQ(indexer_status(*index).error, std::nullopt);
    Db db(store_path);
    // One row was committed before the lock and one with it; a store that had been replaced would
    // have no such table.
    EXPECT_EQ(db.number("SELECT COUNT(*) FROM keep"), 2);  // the user's data survived
}

// --- The watch ------------------------------------------------------------------------------

class WatchTest : public ::testing::Test {
protected:
    TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<lumenforge::kb::StopFlag> stop = std::make_shared<lumenforge::kb::StopFlag>();
    std::pair<quillon::Sender<WakeMessage>, quillon::Receiver<WakeMessage>> channel =
        quillon::make_channel<WakeMessage>(0);
    std::shared_ptr<std::atomic<bool>> pending = std::make_shared<std::atomic<bool>>(false);
    // Copied into the callback by watch(), so a test has to change it before that call.
    std::chrono::milliseconds debounce{1000};

    void SetUp() override { fs::create_directories(root); }
    void TearDown() override { stop->raise(); }

    TreeWatch watch() {
        // The callback owns copies of the sender and the shared flags and never touches the
        // fixture, so a late event cannot reach destroyed members.
        auto added = TreeWatch::add(
            root, [sender = channel.first, pending = pending, debounce = debounce, stop = stop](auto event) {
                lumenforge::kb::on_knowledge_file_event(event, sender, pending, debounce, stop);
            });
        EXPECT_TRUE(added.has_value());
        return std::move(*added);
    }

    // The wakes that arrive within the debounce and a margin.
    int wakes() {
        int n = 0;
        // The deadline is fixed once and not extended by arriving wakes, so the count ends on
        // time: a debounce of 200 ms gives a window of 1.7 seconds.
        const auto end = std::chrono::steady_clock::now() + debounce + std::chrono::milliseconds(1500);
        while (true) {
            auto message = channel.second.receive_until(end);
            if (!message) return n;
            ++n;
        }
    }
};

TEST_F(WatchTest, BurstOfWritesGivesOneWake) {
    debounce = std::chrono::milliseconds(3000);  // long enough for the burst on a busy machine
    fs::create_directories(root / "sub");
    auto watching = watch();
    for (int i = 0; i < 1000; ++i) write_file(root / "sub" / ("f" + std::to_string(i) + ".txt"), "x");
    EXPECT_EQ(wakes(), 1);
}

TEST_F(WatchTest, FoldersMadeLaterAreWatched) {
    debounce = std::chrono::milliseconds(200);
    auto watching = watch();
    // Creates two nested folders and a file in one go, so the file may exist before its folder is
    // watched; a wake must come nevertheless.
    write_file(root / "later/deeper/new.txt", "x");
    EXPECT_GE(wakes(), 1);
    // The root, later and deeper make 3. Waiting for that count ensures the next write tests the
    // newly added watches.
    ASSERT_TRUE(eventually([&] { return watching.folder_count() == 3; }));
    write_file(root / "later/deeper/second.txt", "x");
    EXPECT_GE(wakes(), 1);
    fs::remove_all(root / "later");
    EXPECT_GE(wakes(), 1);
    ASSERT_TRUE(eventually([&] { return watching.folder_count() == 1; }));
}

TEST_F(WatchTest, ReadingFilesGivesNoWake) {
    debounce = std::chrono::milliseconds(200);
    // Written before the watch begins, so that only the reads below could cause events.
    for (int i = 0; i < 50; ++i) write_file(root / ("f" + std::to_string(i) + ".txt"), "x");
    auto watching = watch();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(read_file(root / ("f" + std::to_string(i) + ".txt")), "x");
    EXPECT_EQ(wakes(), 0);
}

TEST_F(WatchTest, SkippedAndHiddenFoldersAreNotWatched) {
    fs::create_directories(root / "node_modules/a/b");
    fs::create_directories(root / ".git/objects");
    fs::create_directories(root / "docs");
    auto watching = watch();
    // Only the root and docs count. Watching everything would give 7, and the folders nested in a
    // skipped one must be left out with it.
    EXPECT_EQ(watching.folder_count(), 2u);
}

}  // namespace
