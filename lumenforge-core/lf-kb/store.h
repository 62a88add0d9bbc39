#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The knowledge store: the one SQLite database that holds the knowledge folders (roots),
// the files found under them, the passages cut from their text, at most one embedding
// per passage and a full-text index over the passages. Opening it checks, configures
// and, where needed, migrates the file to the current schema.
namespace lumenforge::kb {

// The schema version this program writes into the file's user_version.
inline constexpr std::int64_t kKnowledgeSchemaVersion = 2;

// A failed SQLite call. `code` is SQLite's extended result code (SQLITE_BUSY,
// SQLITE_CORRUPT, SQLITE_NOTADB, ... of <sqlite3.h>), so that a damaged file can be told
// from a busy or unreadable one; `message` is the text the indexer logs and shows.
struct SqlError {
    int code = 0;
    std::string message;
    // The first problem a failed integrity check reported; empty otherwise.
    std::string detail;

    // The primary result code (the low byte of the extended one).
    int primary_code() const { return code & 0xFF; }
};

// One prepared statement of a store; finalised when dropped. It must not outlive its
// store nor be used by two threads at once.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1 (?1 is 1). Text is bound as UTF-8 and copied.
    std::expected<void, SqlError> bind_int64(int index, std::int64_t value);
    std::expected<void, SqlError> bind_text(int index, std::string_view text);
    std::expected<void, SqlError> bind_blob(int index, std::span<const std::uint8_t> bytes);
    std::expected<void, SqlError> bind_null(int index);

    // Runs the statement up to its next row: true when a row is ready, false when it is done.
    std::expected<bool, SqlError> step();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    // Columns of the current row count from 0. Text and blobs stay valid until the next
    // step or reset.
    bool column_is_null(int column) const;
    bool column_is_integer(int column) const;
    bool column_is_blob(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::string_view column_text(int column) const;
    std::span<const std::uint8_t> column_blob(int column) const;

private:
    friend class KnowledgeStore;
    friend class StatementLoan;
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}

    sqlite3_stmt* statement_ = nullptr;
};

// A prepared statement that the store keeps for reuse, lent to one caller at a time. The
// loan's end resets it and clears its parameters, so that it holds no read open and no
// bound text lingers.
class StatementLoan {
public:
    StatementLoan(StatementLoan&& other) noexcept;
    StatementLoan& operator=(StatementLoan&&) = delete;
    StatementLoan(const StatementLoan&) = delete;
    StatementLoan& operator=(const StatementLoan&) = delete;
    ~StatementLoan();

    Statement& operator*() const { return *statement_; }
    Statement* operator->() const { return statement_; }

private:
    friend class KnowledgeStore;
    StatementLoan(Statement* statement, bool* lent) : statement_(statement), lent_(lent) {}

    Statement* statement_ = nullptr;
    bool* lent_ = nullptr;
};

// One open SQLite connection to the knowledge database and nothing more. It may pass
// between threads but must never be used by two at once (the caller holds a lock).
class KnowledgeStore {
public:
    KnowledgeStore(KnowledgeStore&& other) noexcept;
    KnowledgeStore& operator=(KnowledgeStore&& other) noexcept;
    KnowledgeStore(const KnowledgeStore&) = delete;
    KnowledgeStore& operator=(const KnowledgeStore&) = delete;
    ~KnowledgeStore();

    // Prepares one statement; outside values (paths, texts, queries) go in as bound
    // parameters, never into the SQL text.
    std::expected<Statement, SqlError> prepare(std::string_view sql);
    // The statement of one fixed SQL text, prepared on its first use and kept with the
    // connection for the next ones: for statements run once per file or per row. A text
    // already on loan gets a second statement of its own.
    std::expected<StatementLoan, SqlError> cached(std::string_view sql);
    // Runs every statement of a fixed SQL batch in order, ignoring the rows they answer.
    // A batch of one statement (BEGIN, COMMIT, ...) is kept prepared for its next run.
    std::expected<void, SqlError> execute(std::string_view sql);

    // Whether a transaction is open on this connection.
    bool in_transaction() const;
    std::int64_t last_insert_rowid() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    // The SQLite connection itself, for tests that trace the statements it runs.
    sqlite3* native_handle() const { return db_; }

private:
    friend std::expected<KnowledgeStore, SqlError> open_knowledge_store(const std::filesystem::path& path);
    friend std::expected<KnowledgeStore, SqlError> open_knowledge_store_read_only(const std::filesystem::path& path);
    friend std::expected<std::optional<KnowledgeStore>, SqlError> open_existing_knowledge_store(
        const std::filesystem::path& path);
    explicit KnowledgeStore(sqlite3* db);

    struct StatementCache;
    sqlite3* db_ = nullptr;
    std::unique_ptr<StatementCache> cache_;
};

// Opens the store read-write, creating the file when it is missing: checks it with
// quick_check, applies the connection settings and migrates versions below 2 (0, 1 and
// negative ones) in one transaction. The first failure closes the connection and is
// returned; a failed migration leaves the file as it was.
std::expected<KnowledgeStore, SqlError> open_knowledge_store(const std::filesystem::path& path);

// The same on a file that exists, which is never made: a missing file (or a link to
// none) answers no store and leaves nothing behind.
std::expected<std::optional<KnowledgeStore>, SqlError> open_existing_knowledge_store(const std::filesystem::path& path);

// Opens an existing store read-only, for a reader beside the indexer: no check, no
// settings, no migration; a missing file is an error.
std::expected<KnowledgeStore, SqlError> open_knowledge_store_read_only(const std::filesystem::path& path);

// Refills the full-text index from the passages, streaming them one at a time. Meant to
// run inside the migration's transaction, so that a failure leaves nothing behind.
std::expected<void, SqlError> rebuild_fts(KnowledgeStore& store);

// The file's schema version (PRAGMA user_version).
std::expected<std::int64_t, SqlError> read_user_version(KnowledgeStore& store);
// Sets the file's schema version to the current one.
std::expected<void, SqlError> write_user_version(KnowledgeStore& store);

}  // namespace lumenforge::kb
