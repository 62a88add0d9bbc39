/*
 * Keeps the index in step with the folders on disk. A pass lines up the stored roots with the
 * wanted ones, walks each root, hands its files to index_file in batched transactions, deletes the
 * rows of files no longer found, then has missing passages embedded and the counts refreshed.
 * Passes work on the store in the index's slot, which open_or_set_aside must have filled first; it
 * moves a damaged database out of the way and starts a new one. Store, status, embedder, policy
 * and excluded folders each have their own mutex, held for short stretches and not nested here,
 * while StopFlag lets another thread cut a pass or a wait short.
 */
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include <fmt/core.h>

#include "core/log.h"
#include "core/path.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace lumenforge::kb {
namespace {

namespace fs = std::filesystem;

// The pointer leads into status.roots, so it is good only while the caller holds the status lock
// and leaves the list alone. Null means the root is not in the list, which can happen when the
// list changes during a pass.
RootStatus* find_root(IndexerStatus& status, const fs::path& path) {
    for (RootStatus& root : status.roots)
        if (quillon::same_path(root.path, path)) return &root;
    return nullptr;
}

// The statement must take the root id as ?1, and the model as ?2 exactly when `model` is not null.
// No row or a non-integer value is reported as a mismatch rather than as zero, and a negative
// count becomes 0.
std::expected<std::uint64_t, SqlError> count(KnowledgeStore& store, std::string_view sql, std::int64_t root_id,
                                             const std::string* model) {
    auto statement = store.prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_int64(1, root_id); !bound) return std::unexpected(std::move(bound.error()));
    if (model) {
        if (auto bound = statement->bind_text(2, *model); !bound) return std::unexpected(std::move(bound.error()));
    }
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row || !statement->column_is_integer(0))
        return std::unexpected(SqlError{SQLITE_MISMATCH, "datatype mismatch", {}});
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, statement->column_int64(0)));
}

// One root's figures, gathered under the store lock and moved into the status later under the
// status lock.
struct RootCounts {
    std::string path;
    std::vector<std::pair<std::string, std::string>> errors;
    std::uint64_t files = 0;
    std::uint64_t passages = 0;
    std::uint64_t embedded = 0;
};

// Errors are appended as their rows arrive, but the three numbers are set only once all queries
// have succeeded. A failure can therefore leave `counts` half filled, and the caller has to
// discard it.
std::expected<void, SqlError> count_root(KnowledgeStore& store, std::int64_t root_id,
                                         const std::optional<std::string>& model, RootCounts& counts) {
    auto files = count(store, "SELECT COUNT(*) FROM files WHERE root_id = ?1 AND error IS NULL", root_id, nullptr);
    if (!files) return std::unexpected(std::move(files.error()));
    auto passages =
        count(store, "SELECT COUNT(*) FROM chunks JOIN files ON files.id = chunks.file_id WHERE files.root_id = ?1",
              root_id, nullptr);
    if (!passages) return std::unexpected(std::move(passages.error()));
    std::uint64_t embedded = 0;
    if (model) {
        auto vectors = count(store,
                             "SELECT COUNT(*) FROM vectors JOIN chunks ON chunks.id = vectors.chunk_id JOIN files ON "
                             "files.id = chunks.file_id WHERE files.root_id = ?1 AND vectors.model = ?2",
                             root_id, &*model);
        if (!vectors) return std::unexpected(std::move(vectors.error()));
        embedded = *vectors;
    }
    // Files with an error row are left out of the file count above and listed here instead, the
    // first 50 by path, so the list can be shorter than the true number of failures.
    auto list =
        store.prepare("SELECT path, error FROM files WHERE root_id = ?1 AND error IS NOT NULL ORDER BY path LIMIT 50");
    if (!list) return std::unexpected(std::move(list.error()));
    if (auto bound = list->bind_int64(1, root_id); !bound) return bound;
    while (true) {
        auto row = list->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) break;
        counts.errors.emplace_back(std::string(list->column_text(0)), std::string(list->column_text(1)));
    }
    counts.files = *files;
    counts.passages = *passages;
    counts.embedded = embedded;
    return {};
}

constexpr const char* kLogSuffixes[] = {"-wal", "-shm"};

// A failed opening may already delete the write-ahead log and shared memory of the file
// it gave up on, so a second name is kept for each while the store is being opened.
fs::path held_name(const fs::path& store_path, const char* suffix) {
    // The suffix stays last: "kb.sqlite" with "-wal" gives "kb.sqlite.opening-wal".
    return store_path.native() + ".opening" + suffix;
}

// A hard link is a second name for the same data, so the log survives even if its usual name is
// deleted. A name left over from an interrupted opening is unlinked first, because link fails when
// its target exists. A log that is absent simply gets no held name.
void hold_logs(const fs::path& store_path) {
    for (const char* suffix : kLogSuffixes) {
        const fs::path held = held_name(store_path, suffix);
        ::unlink(held.c_str());
        ::link((store_path.native() + suffix).c_str(), held.c_str());
    }
}

// Drops only the second names; logs still present under their usual names stay usable. After
// set_aside has renamed them there is nothing left to unlink, and the failure is ignored.
void release_logs(const fs::path& store_path) {
    for (const char* suffix : kLogSuffixes) ::unlink(held_name(store_path, suffix).c_str());
}

// The store's file, its write-ahead log and its shared memory, moved aside together so
// that an old log is never replayed into a new database. Older set-aside files go.
void set_aside(const fs::path& store_path) {
    fs::path bad = store_path;
    // Replaces the last extension, so "kb.sqlite" becomes "kb.sqlite.bad". The logs then become
    // "kb.sqlite.bad-wal" and "kb.sqlite.bad-shm", the names SQLite looks for beside that
    // database.
    bad.replace_extension("sqlite.bad");
    std::error_code ignored;
    fs::rename(store_path, bad, ignored);
    for (const char* suffix : kLogSuffixes) {
        const fs::path current = store_path.native() + suffix;
        const fs::path held = held_name(store_path, suffix);
        const fs::path to = bad.native() + suffix;
        // The held name comes first because the failed opening may have deleted the usual one.
        // With neither present, a log from an earlier set-aside is removed, so that it is not
        // paired with the database just moved there.
        if (fs::exists(fs::symlink_status(held, ignored)))
            fs::rename(held, to, ignored);
        else if (fs::exists(fs::symlink_status(current, ignored)))
            fs::rename(current, to, ignored);
        else
            fs::remove(to, ignored);
        // When the held name was renamed, the usual name can still exist as another link to the
        // same log, and the new database would pick it up.
        fs::remove(current, ignored);
    }
}

// The rows are gone, but words of their text would stay in the full-text index's
// segments until a merge, and whole pages of it in the write-ahead log until it is
// written over: the merge and the log's truncation take them out. Either may fail (a
// reader of another process holds the log) and leaves the text to later writes.
void clear_deleted_text(KnowledgeStore& store) {
    (void)store.execute("INSERT INTO chunks_fts(chunks_fts) VALUES('optimize')");
    (void)store.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace

// The flag is set under the mutex so that a waiter cannot test it, find it down, and then miss the
// notification before it starts to sleep.
void StopFlag::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

// Makes waiters test their condition again without raising the flag. The empty lock closes the gap
// between a waiter's test and its sleep, so the caller must change whatever `ready` looks at
// before poking.
void StopFlag::poke() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

// True when the whole duration passed, false as soon as the flag is up. A poke only repeats the
// test and does not shorten the sleep.
bool StopFlag::sleep_for(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, duration, [&] { return raised_.load(std::memory_order_acquire); });
}

// Returns what `ready` says at the end, so a raised flag gives true if the condition also holds.
// `ready` runs with mutex_ held and may run several times; it must not call this flag's raise,
// poke or waiting methods.
bool StopFlag::wait(const std::function<bool()>& ready) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return raised_.load(std::memory_order_acquire) || ready(); });
    return ready();
}

// `change` runs under the status lock, so it must be brief and must not call indexer_status or
// update_status. The notification goes out after the lock is released, which lets a listener read
// the new status.
void KnowledgeIndex::update_status(const std::function<void(IndexerStatus&)>& change) {
    {
        std::lock_guard lock(status.mutex);
        change(status.value);
    }
    notify();
}

// The slots are filled without their locks because no other thread has the pointer yet. The store
// slot is not set here; open_or_set_aside fills it.
std::shared_ptr<KnowledgeIndex> make_knowledge_index(KnowledgeIndexSetup setup) {
    auto index = std::make_shared<KnowledgeIndex>();
    index->notifier = std::move(setup.notifier);
    index->timings = setup.timings;
    index->embedder.value = std::move(setup.embedder);
    index->policy.value = std::move(setup.policy);
    index->excluded_folders.value = std::move(setup.excluded_folders);
    return index;
}

IndexerStatus indexer_status(const KnowledgeIndex& index) {
    std::lock_guard lock(index.status.mutex);
    return index.status.value;
}

// Whole seconds, with a clock set before 1970 giving 0, the same floor index_file puts under
// modification times.
std::int64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

// Makes the stored roots equal to `wanted` in one transaction. With A and B stored and B and C
// wanted, A is deleted, B keeps its row and C is added. Paths are compared as exact text.
std::expected<void, SqlError> sync_roots(KnowledgeStore& store, const std::vector<fs::path>& wanted) {
    std::vector<std::string> wanted_texts;
    for (const fs::path& root : wanted) wanted_texts.push_back(path_text(root));
    const std::int64_t now = unix_now();
    bool removed = false;
    // The early returns inside leave the transaction open; the one check after the call rolls it
    // back for all of them.
    auto run = [&]() -> std::expected<void, SqlError> {
        if (auto begun = store.execute("BEGIN"); !begun) return begun;
        std::vector<std::string> stored;
        {
            // The paths are copied out and the statement is finished before any delete, so no read
            // is under way on the table being changed.
            auto select = store.prepare("SELECT path FROM roots");
            if (!select) return std::unexpected(std::move(select.error()));
            while (true) {
                auto row = select->step();
                if (!row) return std::unexpected(std::move(row.error()));
                if (!*row) break;
                stored.emplace_back(select->column_text(0));
            }
        }
        for (const std::string& path : stored) {
            if (std::find(wanted_texts.begin(), wanted_texts.end(), path) != wanted_texts.end()) continue;
            auto remove = store.prepare("DELETE FROM roots WHERE path = ?1");
            if (!remove) return std::unexpected(std::move(remove.error()));
            if (auto bound = remove->bind_text(1, path); !bound) return bound;
            if (auto done = remove->step(); !done) return std::unexpected(std::move(done.error()));
            removed = true;
        }
        for (const std::string& path : wanted_texts) {
            // OR IGNORE turns an insert that clashes with a stored path into nothing, which keeps
            // that root's id and the time it was added.
            auto insert = store.prepare("INSERT OR IGNORE INTO roots(path, added) VALUES (?1, ?2)");
            if (!insert) return std::unexpected(std::move(insert.error()));
            if (auto bound = insert->bind_text(1, path); !bound) return bound;
            if (auto bound = insert->bind_int64(2, now); !bound) return bound;
            if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
        }
        return commit_transaction(store);
    };
    auto done = run();
    if (!done) {
        abandon_transaction(store);
        return done;
    }
    // Has to follow the commit, since SQLite refuses a checkpoint inside a transaction. It is
    // skipped when no root went, sparing ordinary passes the full merge.
    if (removed) clear_deleted_text(store);
    return done;
}

// Works on a connection of its own, without a KnowledgeIndex. When the opening yields no store
// there is nothing to bring in step, and that counts as success.
std::expected<void, SqlError> sync_stored_roots(const fs::path& store_path, const std::vector<fs::path>& wanted) {
    auto store = open_existing_knowledge_store(store_path);
    if (!store) return std::unexpected(std::move(store.error()));
    if (!*store) return {};
    return sync_roots(**store, wanted);
}

// `seen` must be the root's complete walk: each stored file missing from it is deleted, and an
// empty list deletes all of the root's files. On failure the deletes are rolled back together and
// a later call finds the same files again.
void remove_vanished_files(KnowledgeIndex& index, std::int64_t root_id, const std::vector<std::string>& seen) {
    std::lock_guard lock(index.store.mutex);
    if (!index.store.value) return;
    KnowledgeStore& store = *index.store.value;
    std::unordered_set<std::string> seen_keys;
    for (const std::string& path : seen) seen_keys.insert(path);
    auto run = [&]() -> std::expected<void, SqlError> {
        std::vector<std::string> stored;
        {
            auto select = store.prepare("SELECT path FROM files WHERE root_id = ?1");
            if (!select) return std::unexpected(std::move(select.error()));
            if (auto bound = select->bind_int64(1, root_id); !bound) return bound;
            while (true) {
                auto row = select->step();
                if (!row) return std::unexpected(std::move(row.error()));
                if (!*row) break;
                stored.emplace_back(select->column_text(0));
            }
        }
        if (auto begun = store.execute("BEGIN"); !begun) return begun;
        for (std::string& path : stored) {
            if (seen_keys.contains(path)) continue;
            if (auto deleted = delete_file_rows(store, std::move(path)); !deleted)
                return std::unexpected(std::move(deleted.error()));
        }
        return commit_transaction(store);
    };
    if (!run()) abandon_transaction(store);
}

// The three locks are taken one after another, never two at once, so counting does not hold up
// readers of the status and no lock order has to be kept.
void refresh_root_counts(KnowledgeIndex& index) {
    std::optional<std::string> model;
    {
        std::lock_guard lock(index.embedder.mutex);
        if (index.embedder.value) model = index.embedder.value->model;
    }
    std::vector<RootCounts> records;
    {
        std::lock_guard lock(index.store.mutex);
        if (!index.store.value) return;
        KnowledgeStore& store = *index.store.value;
        auto roots = list_roots(store);
        if (roots) {
            for (const RootRow& root : *roots) {
                RootCounts counts;
                counts.path = root.path;
                // A root that fails part way is shown with zeros and no errors instead of a
                // mixture, and the other roots are still counted.
                if (!count_root(store, root.id, model, counts)) counts = RootCounts{root.path, {}, 0, 0, 0};
                records.push_back(std::move(counts));
            }
        }
    }
    std::lock_guard lock(index.status.mutex);
    index.status.value.model = model;
    for (RootCounts& record : records) {
        RootStatus* entry = find_root(index.status.value, record.path);
        if (!entry) continue;
        entry->errors = std::move(record.errors);
        entry->files = record.files;
        entry->passages = record.passages;
        entry->embedded = record.embedded;
    }
}

// Runs one pass on the calling thread and returns the phase to show next. Locks are released while
// files are walked and read, so roots or settings may change meanwhile; such changes count from
// the next pass.
std::uint8_t run_index_pass(KnowledgeIndex& index, const TextExtractor& extractor) {
    using Clock = std::chrono::steady_clock;
    std::vector<fs::path> wanted;
    {
        std::lock_guard lock(index.status.mutex);
        for (const RootStatus& root : index.status.value.roots) wanted.push_back(root.path);
    }

    std::vector<RootRow> roots;
    {
        std::lock_guard lock(index.store.mutex);
        if (!index.store.value) return index.paused.load() ? kPhasePaused : kPhaseWaiting;
        // A failure is undone and leaves the rows as they were, for the next pass.
        (void)sync_roots(*index.store.value, wanted);
        // Listed after the sync so that newly added roots already have ids. If listing fails there
        // are no roots to walk, but the embedding step below still runs.
        if (auto listed = list_roots(*index.store.value)) roots = std::move(*listed);
    }
    index.update_status([](IndexerStatus& status) { status.phase = kPhaseReading; });

    // Copied once, like the excluded folders below, so that all roots of this pass are walked
    // under the same rules.
    providers::PrivacyPolicy policy;
    {
        std::lock_guard lock(index.policy.mutex);
        policy = index.policy.value;
    }
    std::vector<fs::path> excluded;
    {
        std::lock_guard lock(index.excluded_folders.mutex);
        excluded = index.excluded_folders.value;
    }

    Clock::time_point progress_clock = Clock::now();
    bool cut_short = false;
    WriteBatch batch;
    for (const RootRow& root : roots) {
        // The wanted root itself, so that a folder name that is not UTF-8 keeps its bytes.
        fs::path root_path = root.path;
        for (const fs::path& path : wanted)
            if (path_text(path) == root.path) root_path = path;
        std::vector<WalkItem> items;
        {
            IndexWalk walk = walk_index_files(root_path, policy, excluded, index.walk_settings);
            while (auto item = walk.next()) {
                items.push_back(std::move(*item));
                // Returning here leaves no transaction open, because the previous root's batch was
                // committed before this walk began.
                if (index.stop->raised()) return kPhasePaused;
            }
        }
        {
            std::lock_guard lock(index.status.mutex);
            if (RootStatus* entry = find_root(index.status.value, root_path)) {
                entry->files_total = items.size();
                entry->files_seen = 0;
            }
        }
        std::vector<std::string> seen;
        seen.reserve(items.size());
        // Built from the whole walk before any file is read, so a file that index_file skips or
        // cannot extract does not count as vanished.
        for (const WalkItem& item : items) seen.push_back(path_text(item.path));

        for (std::size_t n = 1; n <= items.size(); ++n) {
            // An interruption ends the loop between files, not inside one, and what has been
            // written so far is still committed below.
            if (index.interrupted()) {
                cut_short = true;
                break;
            }
            index_file(index, root.id, items[n - 1], extractor, &batch);
            const Clock::time_point now = Clock::now();
            // Used for both the commit and the report, so when a report is due the batch is
            // committed first and the first n files are no longer waiting in it. The times are
            // tested only after a file is done, so one slow file can stretch an interval.
            const bool progress_due = now - progress_clock >= index.timings.progress_interval;
            // Progress counts committed files only.
            if (batch.open && (progress_due || batch.files.size() >= kBatchFiles ||
                               now - batch.begun >= index.timings.batch_interval))
                commit_batch(index, batch);
            if (progress_due) {
                progress_clock = now;
                index.update_status([&](IndexerStatus& status) {
                    if (RootStatus* entry = find_root(status, root_path)) entry->files_seen = n;
                });
            }
        }
        // Comes before the break so that an interrupted pass keeps its finished files, and before
        // remove_vanished_files, whose own BEGIN would fail inside an open transaction on the same
        // connection.
        commit_batch(index, batch);
        if (cut_short) break;
        remove_vanished_files(index, root.id, seen);
        {
            std::lock_guard lock(index.status.mutex);
            if (RootStatus* entry = find_root(index.status.value, root_path)) entry->files_seen = entry->files_total;
        }
    }
    // A stop ends the thread at once: no embedding requests, no counting.
    if (index.stop->raised()) return kPhasePaused;

    // A pass cut short reports itself as paused and requests no embeddings, but unless a stop was
    // raised its counts are still refreshed.
    std::uint8_t phase = kPhasePaused;
    if (!cut_short) phase = embed_missing_passages(index);
    if (index.stop->raised()) return phase;
    refresh_root_counts(index);
    return phase;
}

// True means the file is to be moved aside and the index built anew, so only errors that speak
// against its contents qualify. Testing the primary code covers the extended ones too:
// SQLITE_CORRUPT_INDEX, 779, has 11, SQLITE_CORRUPT, in its low byte.
bool is_bad_store_file(const SqlError& error) {
    switch (error.primary_code()) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        // A schema the migration cannot apply to; and the failed integrity check, which
        // reports itself as corruption.
        case SQLITE_ERROR:
        case SQLITE_SCHEMA:
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_FORMAT:
            return true;
        default:
            // Busy, locked, cannot open, I/O, full, read-only, permission and the rest say
            // nothing against the file: it is kept and opened again later.
            return false;
    }
}

// The logs must be held before the first opening and released after the last. A bad file is set
// aside once; if the second opening fails too, its error goes into the status, the store slot
// stays as it was and the result is false.
bool open_or_set_aside(const fs::path& store_path, KnowledgeIndex& index) {
    std::error_code ignored;
    fs::create_directories(store_path.parent_path(), ignored);
    hold_logs(store_path);
    auto opened = open_knowledge_store(store_path);
    if (!opened && is_bad_store_file(opened.error())) {
        QLOG_WARN("quillon::ai", "knowledge index set aside: {}", opened.error().message);
        set_aside(store_path);
        opened = open_knowledge_store(store_path);
    }
    release_logs(store_path);
    if (!opened) {
        const std::string text = opened.error().message;
        index.update_status([&](IndexerStatus& status) { status.error = text; });
        return false;
    }
    {
        // The lock is taken only to hand over the finished store, so a slow opening or migration
        // does not block other users of the slot.
        std::lock_guard lock(index.store.mutex);
        index.store.value = std::move(*opened);
    }
    bool had_error = false;
    {
        std::lock_guard lock(index.status.mutex);
        had_error = index.status.value.error.has_value();
        index.status.value.error.reset();
    }
    // Listeners are told only when an earlier error has just been cleared, and after the status
    // lock is released.
    if (had_error) index.notify();
    return true;
}

}  // namespace lumenforge::kb
