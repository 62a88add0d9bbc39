#include "lumenforge-core/lf-kb/store.h"

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "lumenforge-core/lf-kb/index_text.h"
#include "lumenforge-core/lf-kb/keyword_rank.h"

namespace lumenforge::kb {
namespace {

constexpr int kBusyTimeoutMs = 5000;
// Statements kept prepared by execute(): more than the fixed texts of this library use.
constexpr std::size_t kCachedStatements = 64;

// The failed integrity check's text is fixed; the check's own answer goes in `detail`.
constexpr std::string_view kCheckFailed = "Query is not read-only";
constexpr std::string_view kNoRows = "Query returned no rows";

// Earlier schema (version 1): its insert trigger and its other form of full-text table go,
// and files gain their passage fingerprint.
constexpr std::string_view kDropVersion1 = R"(
DROP TRIGGER IF EXISTS chunks_ai;
DROP TRIGGER IF EXISTS chunks_ad;
DROP TABLE IF EXISTS chunks_fts;
ALTER TABLE files ADD COLUMN text_hash TEXT;
)";

constexpr std::string_view kCreateTables = R"(
CREATE TABLE IF NOT EXISTS roots (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, added INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS files (
    id INTEGER PRIMARY KEY,
    root_id INTEGER NOT NULL REFERENCES roots(id) ON DELETE CASCADE,
    path TEXT NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    error TEXT,
    indexed_at INTEGER NOT NULL,
    text_hash TEXT
);
CREATE INDEX IF NOT EXISTS files_root ON files(root_id);
CREATE TABLE IF NOT EXISTS chunks (
    id INTEGER PRIMARY KEY,
    file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    ord INTEGER NOT NULL,
    heading TEXT,
    text TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS chunks_file ON chunks(file_id);
CREATE TABLE IF NOT EXISTS vectors (
    chunk_id INTEGER PRIMARY KEY REFERENCES chunks(id) ON DELETE CASCADE,
    model TEXT NOT NULL,
    data BLOB NOT NULL
);
)";

// SQLite 3.40 has no contentless_delete, so the full-text table keeps its own copy of the
// folded text, which lets rows be deleted by rowid through the trigger.
constexpr std::string_view kCreateFullText = R"(
CREATE VIRTUAL TABLE IF NOT EXISTS chunks_fts USING fts5(
    text, heading, tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER IF NOT EXISTS chunks_ad AFTER DELETE ON chunks BEGIN
    DELETE FROM chunks_fts WHERE rowid = old.id;
END;
)";

// trusted_schema is ON because SQLite 3.40 does not mark FTS5 innocuous: with it OFF,
// every delete through chunks_ad fails as an "unsafe use of virtual table". The only
// functions a connection registers are the search's FTS5 ranking helpers, which read
// nothing but the full-text match they are given.
//
// The log is copied into the database every 10,000 pages (40 MB) instead of SQLite's
// 1,000: the indexer commits often (every few dozen files), and each copy writes the
// pages that every commit touches again and waits for two disk syncs.
constexpr std::string_view kSettings[] = {
    "PRAGMA journal_mode='WAL'",  "PRAGMA foreign_keys=1",       "PRAGMA secure_delete='ON'",
    "PRAGMA trusted_schema='ON'", "PRAGMA synchronous='NORMAL'", "PRAGMA wal_autocheckpoint=10000",
};

SqlError error_of(sqlite3* db, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return SqlError{code, message != nullptr ? message : sqlite3_errstr(code), {}};
}

// Opens a connection with the settings every connection gets; a failed opening closes it.
std::expected<sqlite3*, SqlError> open_connection(const std::filesystem::path& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        SqlError error = error_of(db, db != nullptr ? sqlite3_extended_errcode(db) : rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Without them the search takes FTS5's own ranking query, which gives the same order.
    (void)register_keyword_ranking(db);
    return db;
}

// The first column of the first row of `sql` as text; no row is an error.
std::expected<std::optional<std::string>, SqlError> first_text(KnowledgeStore& store, std::string_view sql,
                                                               int no_row_code) {
    auto statement = store.prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(SqlError{no_row_code, std::string(kNoRows), {}});
    if (statement->column_is_null(0)) return std::optional<std::string>();
    return std::optional<std::string>(std::string(statement->column_text(0)));
}

std::expected<void, SqlError> check_integrity(KnowledgeStore& store) {
    auto answer = first_text(store, "PRAGMA quick_check", SQLITE_CORRUPT);
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == "ok") return {};
    return std::unexpected(SqlError{SQLITE_CORRUPT, std::string(kCheckFailed), answer->value_or("")});
}

std::expected<void, SqlError> apply_settings(KnowledgeStore& store) {
    for (std::string_view pragma : kSettings) {
        // The journal-mode pragma answers the mode in force as a row; that row is no error.
        if (auto done = store.execute(pragma); !done) return done;
    }
    return {};
}

std::expected<void, SqlError> migrate_steps(KnowledgeStore& store, std::int64_t version) {
    if (version == 1) {
        if (auto done = store.execute(kDropVersion1); !done) return done;
    }
    if (auto done = store.execute(kCreateTables); !done) return done;
    if (auto done = store.execute(kCreateFullText); !done) return done;
    if (version == 1) {
        if (auto done = rebuild_fts(store); !done) return done;
    }
    return write_user_version(store);
}

// Brings a file below version 2 to the current schema in one transaction; on failure
// the transaction is rolled back and the file keeps its former version and contents.
std::expected<void, SqlError> migrate(KnowledgeStore& store, std::int64_t version) {
    if (auto begun = store.execute("BEGIN DEFERRED"); !begun) return begun;
    auto done = migrate_steps(store, version);
    if (done) done = store.execute("COMMIT");
    if (!done && store.in_transaction()) (void)store.execute("ROLLBACK");
    return done;
}

}  // namespace

// Statement ---------------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

namespace {
std::expected<void, SqlError> bound(sqlite3_stmt* statement, int rc) {
    if (rc == SQLITE_OK) return {};
    return std::unexpected(error_of(sqlite3_db_handle(statement), rc));
}
}  // namespace

std::expected<void, SqlError> Statement::bind_int64(int index, std::int64_t value) {
    return bound(statement_, sqlite3_bind_int64(statement_, index, value));
}

std::expected<void, SqlError> Statement::bind_text(int index, std::string_view text) {
    // A non-null pointer even for empty text, so that "" is bound as text, not NULL.
    return bound(statement_, sqlite3_bind_text64(statement_, index, text.empty() ? "" : text.data(), text.size(),
                                                 SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, SqlError> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
    // A null pointer would bind NULL; an empty blob is a zero-length blob.
    if (bytes.empty()) return bound(statement_, sqlite3_bind_zeroblob(statement_, index, 0));
    return bound(statement_, sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

std::expected<void, SqlError> Statement::bind_null(int index) {
    return bound(statement_, sqlite3_bind_null(statement_, index));
}

std::expected<bool, SqlError> Statement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error_of(sqlite3_db_handle(statement_), rc));
}

void Statement::reset() {
    sqlite3_reset(statement_);
}

bool Statement::column_is_null(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

bool Statement::column_is_integer(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER;
}

bool Statement::column_is_blob(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_BLOB;
}

std::int64_t Statement::column_int64(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double Statement::column_double(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::string_view Statement::column_text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return text != nullptr ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

std::span<const std::uint8_t> Statement::column_blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data != nullptr ? std::span(data, static_cast<std::size_t>(size)) : std::span<const std::uint8_t>();
}

// StatementLoan -----------------------------------------------------------------------

StatementLoan::StatementLoan(StatementLoan&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), lent_(std::exchange(other.lent_, nullptr)) {}

StatementLoan::~StatementLoan() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_->statement_);
    sqlite3_clear_bindings(statement_->statement_);
    *lent_ = false;
}

// KnowledgeStore ----------------------------------------------------------------------

struct KnowledgeStore::StatementCache {
    struct Entry {
        std::string sql;
        Statement statement;
        bool lent = false;
    };
    // Entries stay where they are, so loans keep pointing at them when the store moves.
    std::vector<std::unique_ptr<Entry>> entries;
};

KnowledgeStore::KnowledgeStore(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {}

KnowledgeStore::KnowledgeStore(KnowledgeStore&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {}

KnowledgeStore& KnowledgeStore::operator=(KnowledgeStore&& other) noexcept {
    if (this != &other) {
        cache_.reset();
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        cache_ = std::move(other.cache_);
    }
    return *this;
}

// close_v2 defers the close until every statement still alive has been finalised.
KnowledgeStore::~KnowledgeStore() {
    cache_.reset();
    sqlite3_close_v2(db_);
}

std::expected<StatementLoan, SqlError> KnowledgeStore::cached(std::string_view sql) {
    if (!cache_) cache_ = std::make_unique<StatementCache>();
    for (auto& entry : cache_->entries) {
        if (!entry->lent && entry->sql == sql) {
            entry->lent = true;
            return StatementLoan(&entry->statement, &entry->lent);
        }
    }
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    cache_->entries.push_back(
        std::make_unique<StatementCache::Entry>(StatementCache::Entry{std::string(sql), std::move(*statement), true}));
    auto& entry = *cache_->entries.back();
    return StatementLoan(&entry.statement, &entry.lent);
}

std::expected<Statement, SqlError> KnowledgeStore::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(error_of(db_, rc));
    }
    if (statement == nullptr) return std::unexpected(SqlError{SQLITE_MISUSE, "no statement in the SQL text", {}});
    return Statement(statement);
}

std::expected<void, SqlError> KnowledgeStore::execute(std::string_view sql) {
    const auto run = [](Statement& statement) -> std::expected<void, SqlError> {
        while (true) {
            auto row = statement.step();
            if (!row) return std::unexpected(std::move(row.error()));
            if (!*row) return {};
        }
    };
    if (cache_) {
        for (auto& entry : cache_->entries) {
            if (!entry->lent && entry->sql == sql) {
                StatementLoan loan(&entry->statement, &entry->lent);
                entry->lent = true;
                return run(*loan);
            }
        }
    }
    const char* next = sql.data();
    const char* end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &raw, &tail);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(raw);
            return std::unexpected(error_of(db_, rc));
        }
        if (tail == nullptr || tail <= next) tail = end;
        const bool whole = next == sql.data() && tail == end;
        next = tail;
        if (raw == nullptr) continue;  // white space or a comment
        Statement statement(raw);
        if (whole && cache_ && cache_->entries.size() < kCachedStatements) {
            // The batch is this one statement: it stays prepared for the next run.
            cache_->entries.push_back(std::make_unique<StatementCache::Entry>(
                StatementCache::Entry{std::string(sql), std::move(statement), true}));
            auto& entry = *cache_->entries.back();
            StatementLoan loan(&entry.statement, &entry.lent);
            return run(*loan);
        }
        if (auto done = run(statement); !done) return done;
    }
    return {};
}

bool KnowledgeStore::in_transaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

std::int64_t KnowledgeStore::last_insert_rowid() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t KnowledgeStore::changes() const {
    return sqlite3_changes64(db_);
}

// Opening -----------------------------------------------------------------------------

namespace {
// The steps of a read-write opening once the connection is made.
std::expected<void, SqlError> make_ready(KnowledgeStore& store) {
    if (auto checked = check_integrity(store); !checked) return std::unexpected(std::move(checked.error()));
    if (auto set = apply_settings(store); !set) return std::unexpected(std::move(set.error()));
    auto version = read_user_version(store);
    if (!version) return std::unexpected(std::move(version.error()));
    // A newer version is taken as it stands: its tables are not examined.
    if (*version >= kKnowledgeSchemaVersion) return {};
    return migrate(store, *version);
}
}  // namespace

std::expected<KnowledgeStore, SqlError> open_knowledge_store(const std::filesystem::path& path) {
    auto db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!db) return std::unexpected(std::move(db.error()));
    KnowledgeStore store(*db);
    if (auto ready = make_ready(store); !ready) return std::unexpected(std::move(ready.error()));
    return store;
}

std::expected<std::optional<KnowledgeStore>, SqlError> open_existing_knowledge_store(
    const std::filesystem::path& path) {
    // A file that is not there is not handed to SQLite: a program whose knowledge holds no
    // folders would otherwise set the whole library up (a megabyte of pages) to learn it.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing) && !missing) return std::nullopt;
    // Without SQLITE_OPEN_CREATE, so that the look above cannot be overtaken by the file
    // going away.
    auto db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!db) {
        const bool gone = !std::filesystem::exists(path, missing);
        if (db.error().primary_code() == SQLITE_CANTOPEN && gone) return std::nullopt;
        return std::unexpected(std::move(db.error()));
    }
    KnowledgeStore store(*db);
    if (auto ready = make_ready(store); !ready) return std::unexpected(std::move(ready.error()));
    return std::optional<KnowledgeStore>(std::move(store));
}

std::expected<KnowledgeStore, SqlError> open_knowledge_store_read_only(const std::filesystem::path& path) {
    auto db = open_connection(path, SQLITE_OPEN_READONLY);
    if (!db) return std::unexpected(std::move(db.error()));
    return KnowledgeStore(*db);
}

std::expected<void, SqlError> rebuild_fts(KnowledgeStore& store) {
    auto select = store.prepare("SELECT id, heading, text FROM chunks");
    if (!select) return std::unexpected(std::move(select.error()));
    auto insert = store.prepare("INSERT INTO chunks_fts(rowid, text, heading) VALUES (?1, ?2, ?3)");
    if (!insert) return std::unexpected(std::move(insert.error()));
    while (true) {
        auto row = select->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
        insert->reset();
        auto bound = insert->bind_int64(1, select->column_int64(0));
        if (bound) bound = insert->bind_text(2, fold_for_index(select->column_text(2)));
        if (bound) {
            bound = select->column_is_null(1) ? insert->bind_null(3)
                                              : insert->bind_text(3, fold_for_index(select->column_text(1)));
        }
        if (!bound) return bound;
        if (auto ran = insert->step(); !ran) return std::unexpected(std::move(ran.error()));
    }
}

std::expected<std::int64_t, SqlError> read_user_version(KnowledgeStore& store) {
    auto statement = store.prepare("PRAGMA user_version");
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(SqlError{SQLITE_ERROR, std::string(kNoRows), {}});
    if (!statement->column_is_integer(0))
        return std::unexpected(SqlError{SQLITE_MISMATCH, "user_version is not an integer", {}});
    return statement->column_int64(0);
}

std::expected<void, SqlError> write_user_version(KnowledgeStore& store) {
    return store.execute("PRAGMA user_version=2");
}

}  // namespace lumenforge::kb
