#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumenforge-core/lf-kb/chunk.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/lf-kb/vector_table.h"
#include "lumenforge-core/lf-kb/walk.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

// The shared state of one local knowledge index: the open store, the status the
// knowledge view shows, the embedder, the privacy rules and the folders left out. The
// indexer thread, the application's handle and the searches hold it by shared pointer.
namespace lumenforge::kb {

// Phases of IndexerStatus::phase.
inline constexpr std::uint8_t kPhaseWaiting = 0;    // the store is not open
inline constexpr std::uint8_t kPhaseReading = 1;    // syncing roots and indexing files
inline constexpr std::uint8_t kPhaseEmbedding = 2;  // sending passages to the embedder
inline constexpr std::uint8_t kPhasePaused = 3;     // the user paused indexing
inline constexpr std::uint8_t kPhaseReady = 4;      // the last pass ended normally

// The byte budget handed to the text extractor for one file.
inline constexpr std::size_t kTextLimit = 2'097'152;
// Passages per embedding request.
inline constexpr std::size_t kEmbedBatch = 32;
// Files whose rows a pass commits together at most.
inline constexpr std::size_t kBatchFiles = 64;

// One knowledge folder's figures.
struct RootStatus {
    std::filesystem::path path;
    std::vector<std::pair<std::string, std::string>> errors;  // (file, message), at most 50, by path bytes
    std::uint64_t files = 0;                                  // files indexed without error
    std::uint64_t passages = 0;                               // passages of those files
    std::uint64_t embedded = 0;                               // passages with a vector of the current model
    std::uint64_t files_seen = 0;                             // files examined so far in the running pass
    std::uint64_t files_total = 0;                            // files the walk found in the running pass

    bool operator==(const RootStatus&) const = default;
};

struct IndexerStatus {
    std::vector<RootStatus> roots;
    std::optional<std::string> model;               // the embedding model at the end of the last pass
    std::optional<std::string> error;               // the last failure: opening the store, embedding
    std::optional<std::chrono::milliseconds> wait;  // the slow-down pause being slept through
    std::uint64_t embedded = 0;                     // passages embedded in the running pass
    std::uint64_t to_embed = 0;  // passages still without a vector, privacy-withheld ones not counted
    std::uint8_t phase = kPhaseWaiting;

    bool operator==(const IndexerStatus&) const = default;
};

// The provider that makes vectors, and the runtime through which it is asked.
struct Embedder {
    providers::ProviderSpec spec;
    std::string model;  // the embedding model, written into vectors.model
    std::shared_ptr<providers::ProviderRuntime> runtime;
};

// The search's cache of one model's vectors; the indexer drops it once unused too long.
struct VectorCache {
    std::string model;
    VectorTable vectors;
    std::chrono::steady_clock::time_point last_used;
};

// The application's text extraction of one file: its text, or the message why there is
// none (stored verbatim). Called with no lock held, possibly for thousands of files.
using TextExtractor =
    std::function<std::expected<std::string, std::string>(const std::filesystem::path& path, std::size_t budget)>;

// Called after every status change, never under a lock; cheap, and never calls back.
using ChangeNotifier = std::function<void()>;

// The waits of the indexer. Tests shorten them; the program keeps the defaults.
struct IndexerTimings {
    std::chrono::milliseconds pass_interval{900'000};  // between passes without a wake
    std::chrono::milliseconds cache_age{600'000};      // a vector cache unused longer is dropped
    std::chrono::milliseconds progress_interval{250};  // files_seen reaches the status at most this often
    std::chrono::milliseconds batch_interval{250};     // written files wait at most about this long for their commit
    std::chrono::milliseconds debounce{2'000};         // file changes within it give one wake
    std::chrono::milliseconds backoff_unit{1'000};     // one second of the slow-down back-off
};

// The indexer thread's stop request: raised once, it ends every wait the thread is in
// (the wake wait, a slow-down sleep, an embedding answer) at once.
class StopFlag {
public:
    void raise();
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Wakes the waiters so they look at their condition again.
    void poke();
    // Sleeps for `duration`; false when the flag was raised first.
    bool sleep_for(std::chrono::nanoseconds duration);
    // Waits until `ready()` holds or the flag is raised; answers `ready()`.
    bool wait(const std::function<bool()>& ready);

private:
    std::atomic<bool> raised_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A value with its own lock. A C++ mutex is never left poisoned, so a holder that threw
// leaves it usable.
template <typename T>
struct Guarded {
    mutable std::mutex mutex;
    T value{};
};

struct KnowledgeIndex {
    ChangeNotifier notifier;
    IndexerTimings timings;
    WalkSettings walk_settings = WalkSettings::from_environment();

    // Lock order: store before status, store before vector cache; never the other way.
    Guarded<std::optional<KnowledgeStore>> store;
    Guarded<IndexerStatus> status;
    Guarded<std::optional<Embedder>> embedder;
    Guarded<std::optional<VectorCache>> vector_cache;
    Guarded<providers::PrivacyPolicy> policy;
    Guarded<std::vector<std::filesystem::path>> excluded_folders;
    std::atomic<bool> paused{false};
    std::shared_ptr<StopFlag> stop = std::make_shared<StopFlag>();

    // Calls the change notifier when there is one.
    void notify() const {
        if (notifier) notifier();
    }
    // Changes the status under its lock, then notifies.
    void update_status(const std::function<void(IndexerStatus&)>& change);
    // Whether the running step must end now: paused or stopping.
    bool interrupted() const { return paused.load() || stop->raised(); }
};

// What the application installs before the indexer's first pass.
struct KnowledgeIndexSetup {
    ChangeNotifier notifier{};
    std::optional<Embedder> embedder{};
    providers::PrivacyPolicy policy{};
    // The AI settings' knowledge_skip list, so that the very first pass leaves them out.
    std::vector<std::filesystem::path> excluded_folders{};
    IndexerTimings timings;
};

std::shared_ptr<KnowledgeIndex> make_knowledge_index(KnowledgeIndexSetup setup);

// A copy of the status, taken under its lock.
IndexerStatus indexer_status(const KnowledgeIndex& index);

// Seconds since the Unix epoch by the system clock; 0 before the epoch.
std::int64_t unix_now();

// --- The steps of one pass -------------------------------------------------------------

// One file's rows as a pass writes them: an error row, the fingerprint shortcut's update
// of size and time, or the file's row with its passages.
struct FileWrite {
    enum class Kind : std::uint8_t { ErrorRow, Touch, Rewrite };
    Kind kind = Kind::Rewrite;
    std::int64_t root_id = 0;
    std::string path;  // the path as the store's text
    std::int64_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t now = 0;       // indexed_at
    std::string message;        // ErrorRow: the extractor's message
    std::vector<Chunk> chunks;  // Rewrite
    std::string fingerprint;    // Rewrite and Touch
};

// The write transaction that a pass keeps open over several files, so that it pays one
// commit for many files instead of one each. A file's rows are always written whole
// inside it; the pass commits it after kBatchFiles written files or
// timings.batch_interval, after each root's files, and before it embeds, pauses or
// stops. A crash loses at most the files of the open batch: their rows are as before,
// so the next pass reads them again.
struct WriteBatch {
    bool open = false;  // a transaction of the batch is open on the store
    std::chrono::steady_clock::time_point begun{};
    // The files written into it, in order, kept until the commit so that a later file's
    // failed write can be taken back without losing them.
    std::vector<FileWrite> files;
};

// Brings the store's rows of one walked file in line with it (size and time shortcut,
// extraction without a lock, re-check, then an error row, the fingerprint shortcut's
// UPDATE or a rewrite). Without a batch, a file is written in a transaction of its own;
// with one, inside the batch's transaction, opening it when needed. A failed write
// undoes that file's writes alone and is logged as "knowledge index write: {}".
void index_file(KnowledgeIndex& index, std::int64_t root_id, const WalkItem& item, const TextExtractor& extractor,
                WriteBatch* batch = nullptr);

// Commits the batch's transaction when one is open. A failed commit is rolled back and
// logged as "knowledge index write: {}"; the batch's files keep their former rows and are
// read again by the next pass.
void commit_batch(KnowledgeIndex& index, WriteBatch& batch);

// Sends the texts to the embedder and waits for the answer; a raised stop flag ends the
// wait at once with the Stopped error.
std::expected<std::vector<providers::Embedding>, providers::ProviderError> embed_texts(
    const Embedder& embedder, std::vector<std::string> texts, const std::shared_ptr<StopFlag>& stop = nullptr);

// Gives vectors to the passages that lack one of the current model, in batches of 32,
// keeping privacy-withheld passages out; answers the phase the pass ends in.
std::uint8_t embed_missing_passages(KnowledgeIndex& index);

// Recounts every root's files, passages, vectors and unreadable files into the status.
void refresh_root_counts(KnowledgeIndex& index);

// Makes the roots table equal to the wanted list, in one transaction; a failure leaves
// it as it was. The rows of a root no longer wanted go with it: files, passages,
// vectors and full-text rows.
std::expected<void, SqlError> sync_roots(KnowledgeStore& store, const std::vector<std::filesystem::path>& wanted);

// The same on the store file at `store_path`, through a connection of its own that is
// closed before the answer, for a store no pass will read again (knowledge left without
// folders). Without a file nothing is done and none is made.
std::expected<void, SqlError> sync_stored_roots(const std::filesystem::path& store_path,
                                                const std::vector<std::filesystem::path>& wanted);

// Deletes the rows of the root's files that are not in `seen`, in one transaction.
void remove_vanished_files(KnowledgeIndex& index, std::int64_t root_id, const std::vector<std::string>& seen);

// One pass over every root; answers the phase it ends in.
std::uint8_t run_index_pass(KnowledgeIndex& index, const TextExtractor& extractor);

// Opens the store into the index's slot. A bad file (damaged, not a database, failing
// its check, or a schema that cannot be migrated) is set aside as index.sqlite.bad with
// its -wal and -shm, and a new one made; a busy, locked, unreadable or full store is
// kept. When no store could be opened, the error's text goes into the status and the
// answer is false.
bool open_or_set_aside(const std::filesystem::path& store_path, KnowledgeIndex& index);

// Whether an opening error means the file itself is bad (and may be set aside).
bool is_bad_store_file(const SqlError& error);

}  // namespace lumenforge::kb
