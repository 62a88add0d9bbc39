/*
 * Tests the opening, migration, damage checks and statement caching of a SQLite knowledge store,
 * and the text folding its index relies on. Fixtures are written and results inspected through a
 * separate plain connection, so what the store left in the file is judged without the store's own
 * code. A process-wide trace log adds which SQL ran, for cases where the final file alone would
 * not tell. Order matters throughout: fixture connections close before the store opens, and the
 * log starts after the fixture is written, so that it holds the store's statements and not the
 * fixture's.
 */
#include "lumenforge-core/lf-kb/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lumenforge-core/lf-kb/index_text.h"
#include "lumenforge-core/lf-providers/index_folding.h"

namespace {

namespace fs = std::filesystem;
using lumenforge::kb::fold_for_index;
using lumenforge::kb::KnowledgeStore;
using lumenforge::kb::open_knowledge_store;
using lumenforge::kb::open_knowledge_store_read_only;
using lumenforge::kb::SqlError;
using lumenforge::providers::fold_index_text;

using Row = std::vector<std::optional<std::string>>;

// A plain SQLite connection of the test's own, to write fixtures and look at files.
class Db {
public:
    // A failed open is recorded as a non-fatal failure, since a constructor cannot use the ASSERT
    // macros. SQLite normally hands back a handle even when opening fails, so its message can
    // still be read and the destructor still has something to close.
    explicit Db(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs a whole script of statements separated by semicolons and stops at the first that fails.
    // The test goes on after a failure, which is reported with the script's text.
    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        // The message buffer belongs to the caller. After success it is null, which sqlite3_free
        // accepts.
        sqlite3_free(message);
    }

    // Reads each column as text, so an INTEGER 3 comes back as "3" and the expected rows are
    // written as strings. SQL NULL becomes nullopt and stays distinct from an empty string, a
    // difference the migration test depends on.
    std::vector<Row> rows(const std::string& sql) {
        std::vector<Row> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQLite's pointer is good only until the next step or finalize, so the text is
                // copied into the row at once.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.push_back(text ? std::optional<std::string>(text) : std::nullopt);
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return out;
    }

    // First column of the first row. The two markers keep a missing row apart from a NULL value,
    // and both make a comparison with a real value fail readably.
    std::string text(const std::string& sql) {
        const auto all = rows(sql);
        return all.empty() || all[0].empty() ? "<no row>" : all[0][0].value_or("<null>");
    }

    // Leaves out names that begin with sqlite_, such as the automatic indexes SQLite makes for
    // UNIQUE columns. Without that filter the exact comparison with files_root and chunks_file
    // could not hold.
    std::set<std::string> schema_names(const std::string& type) {
        std::set<std::string> names;
        for (const auto& row :
             rows("SELECT name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' AND type = '" + type + "'"))
            names.insert(*row[0]);
        return names;
    }

private:
    sqlite3* db_ = nullptr;
};

// Every statement that connections opened meanwhile run, as SQLite traces them; a new
// connection is hooked through an automatic extension.
class StatementLog {
public:
    // The log is static and shared, so it is emptied here to keep statements of an earlier test
    // out. Two of these objects alive at once would share and clear the same list.
    StatementLog() {
        log().clear();
        // SQLite declares this parameter as a function without arguments but calls it with the
        // three that hook takes, hence the cast. The same pointer must be given again to cancel
        // it.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&hook));
    }
    // Cancelling affects only connections opened later; one already hooked keeps its trace
    // callback until it closes.
    ~StatementLog() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&hook)); }

    // A plain, case-sensitive substring search, so a fragment has to match the spacing and
    // capitals of the SQL as the store wrote it.
    static bool ran(std::string_view fragment) {
        for (const auto& sql : log())
            if (sql.find(fragment) != std::string::npos) return true;
        return false;
    }
    static std::vector<std::string>& log() {
        static std::vector<std::string> statements;
        return statements;
    }

private:
    // For this event the last argument is the SQL text before parameters are filled in, so a bound
    // value shows up as its placeholder. The text is copied because it belongs to SQLite.
    static int trace(unsigned, void*, void*, void* sql) {
        log().emplace_back(static_cast<const char*>(sql));
        return 0;
    }
    // Runs while a connection is being opened, early enough to catch the first statement its owner
    // executes. Any result other than SQLITE_OK would make that opening fail.
    static int hook(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &trace, nullptr);
        return SQLITE_OK;
    }
};

// The older layout a migration starts from: files has no text_hash, an insert trigger fills the
// full-text index with raw text, and the index takes its content from chunks. The one root and the
// files 3 and 4 are there so that tests can add chunks with valid parents.
constexpr const char* kVersion1Schema = R"(
CREATE TABLE roots (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, added INTEGER NOT NULL);
CREATE TABLE files (id INTEGER PRIMARY KEY, root_id INTEGER NOT NULL REFERENCES roots(id) ON DELETE CASCADE,
    path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL, mtime INTEGER NOT NULL, error TEXT, indexed_at INTEGER NOT NULL);
CREATE INDEX files_root ON files(root_id);
CREATE TABLE chunks (id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
    ord INTEGER NOT NULL, heading TEXT, text TEXT NOT NULL);
CREATE INDEX chunks_file ON chunks(file_id);
CREATE TABLE vectors (chunk_id INTEGER PRIMARY KEY REFERENCES chunks(id) ON DELETE CASCADE,
    model TEXT NOT NULL, data BLOB NOT NULL);
CREATE VIRTUAL TABLE chunks_fts USING fts5(text, heading, content='chunks', content_rowid='id');
CREATE TRIGGER chunks_ai AFTER INSERT ON chunks BEGIN
    INSERT INTO chunks_fts(rowid, text, heading) VALUES (new.id, new.text, new.heading);
END;
CREATE TRIGGER chunks_ad AFTER DELETE ON chunks BEGIN
    INSERT INTO chunks_fts(chunks_fts, rowid, text, heading) VALUES ('delete', old.id, old.text, old.heading);
END;
INSERT INTO roots VALUES (1, '/docs', 100);
INSERT INTO files VALUES (3, 1, '/docs/a.md', 10, 20, NULL, 30), (4, 1, '/docs/b.md', 11, 21, NULL, 31);
PRAGMA user_version = 1;
)";

class KnowledgeStoreTest : public ::testing::Test {
protected:
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and pattern
    // afterwards holds the real directory name. Nothing is created at path_, so each test decides
    // what the store finds there.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillon-kb-store-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = dir_ / "index.sqlite";
    }
    // Runs after the test body's locals are gone, so its connections are closed. Removing the
    // directory also takes any WAL side files with it.
    void TearDown() override { fs::remove_all(dir_); }

    static std::string describe(const SqlError& error) {
        return std::to_string(error.code) + " " + error.message + " [" + error.detail + "]";
    }

    fs::path dir_;
    fs::path path_;
};

TEST_F(KnowledgeStoreTest, new_or_empty_file_receives_the_whole_schema) {
    for (bool empty_file : {false, true}) {
        // Clears the database of the previous round. On the first round there is no file, which
        // remove reports as false and not as an error.
        fs::remove(path_);
        // Creates a file of zero bytes, which SQLite treats as an empty database.
        if (empty_file) std::ofstream(path_).flush();
        {
            auto store = open_knowledge_store(path_);
            ASSERT_TRUE(store) << describe(store.error());
            // The connection's settings, read back on the store's own connection.
            for (const auto& [pragma, value] : std::vector<std::pair<std::string, std::int64_t>>{
                     {"foreign_keys", 1}, {"secure_delete", 1}, {"synchronous", 1}, {"trusted_schema", 1}}) {
                // These settings belong to a connection and are not saved in the file, so the
                // test's own connection would show its own values instead.
                auto statement = store->prepare("PRAGMA " + pragma);
                ASSERT_TRUE(statement && statement->step().value_or(false)) << pragma;
                EXPECT_EQ(statement->column_int64(0), value) << pragma;
            }
        }
        Db db(path_);
        EXPECT_EQ(db.text("PRAGMA user_version"), "2");
        // Unlike the settings above, WAL mode is recorded in the file, so a different connection
        // sees it.
        EXPECT_EQ(db.text("PRAGMA journal_mode"), "wal");
        // Only checked for containing the expected names, because FTS5 adds shadow tables of its
        // own beside chunks_fts. Indexes and triggers are compared exactly.
        const std::set<std::string> tables = db.schema_names("table");
        for (const char* name : {"roots", "files", "chunks", "vectors", "chunks_fts"})
            EXPECT_TRUE(tables.contains(name)) << name;
        EXPECT_EQ(db.schema_names("index"), (std::set<std::string>{"files_root", "chunks_file"}));
        // There is no insert trigger in the current schema: whoever adds a chunk must also add its
        // row to chunks_fts, while deletion is handled by chunks_ad.
        EXPECT_EQ(db.schema_names("trigger"), (std::set<std::string>{"chunks_ad"}));
        EXPECT_EQ(db.text("SELECT count(*) FROM chunks_fts"), "0");
    }
}

TEST_F(KnowledgeStoreTest, version_1_file_is_migrated_and_its_full_text_rebuilt) {
    {
        Db db(path_);
        db.exec(kVersion1Schema);
        // The three chunks cover a heading with text, a NULL heading and a blank one. Their ids
        // have gaps, so rows that were merely renumbered 1, 2, 3 would be noticed. The old insert
        // trigger indexes the raw text, which the migration has to replace with folded text.
        db.exec("INSERT INTO chunks VALUES (5, 3, 0, 'فصل اول', 'كتاب‌ها را بخوان')");
        db.exec("INSERT INTO chunks VALUES (9, 3, 1, NULL, 'no heading here')");
        db.exec("INSERT INTO chunks VALUES (12, 4, 0, '   ', 'blank heading')");
    }
    StatementLog log;
    {
        auto store = open_knowledge_store(path_);
        ASSERT_TRUE(store) << describe(store.error());
    }
    // Reading all chunks back is the mark of a rebuild; the test for a negative version asserts
    // that the same query did not run.
    EXPECT_TRUE(StatementLog::ran("SELECT id, heading, text FROM chunks"));

    Db db(path_);
    EXPECT_EQ(db.text("PRAGMA user_version"), "2");
    EXPECT_EQ(db.schema_names("trigger"), (std::set<std::string>{"chunks_ad"}));
    // The old schema has a trigger of this name too, so the name alone would not prove that it was
    // replaced. Its body must now delete by rowid.
    EXPECT_NE(db.text("SELECT sql FROM sqlite_schema WHERE name = 'chunks_ad'")
                  .find("DELETE FROM chunks_fts WHERE rowid = old.id"),
              std::string::npos);
    // The new column exists but is NULL for files indexed before the migration.
    EXPECT_EQ(db.rows("SELECT id, text_hash FROM files ORDER BY id"),
              (std::vector<Row>{{"3", std::nullopt}, {"4", std::nullopt}}));
    // Columns are rowid, text, heading. A NULL heading stays NULL, while the blank heading of
    // chunk 12 folds to an empty string.
    const std::vector<Row> expected = {
        {"5", fold_index_text("كتاب‌ها را بخوان"), fold_index_text("فصل اول")},
        {"9", "no heading here", std::nullopt},
        {"12", "blank heading", ""},
    };
    EXPECT_EQ(db.rows("SELECT rowid, text, heading FROM chunks_fts ORDER BY rowid"), expected);
    // The folded Arabic letter form is what the index holds.
    EXPECT_NE(expected[0][1]->find("کتاب"), std::string::npos);
}

TEST_F(KnowledgeStoreTest, version_1_file_whose_rebuild_fails_is_left_as_it_was) {
    {
        Db db(path_);
        db.exec(kVersion1Schema);
        // A passage table without headings: the rebuild's query cannot be prepared.
        db.exec(
            "DROP TRIGGER chunks_ai; DROP TRIGGER chunks_ad; DROP TABLE chunks_fts; DROP TABLE vectors;"
            "DROP TABLE chunks; CREATE TABLE chunks (id INTEGER PRIMARY KEY, file_id INTEGER, ord INTEGER, text TEXT);"
            "CREATE TRIGGER chunks_ai AFTER INSERT ON chunks BEGIN SELECT 1; END;"
            "INSERT INTO chunks VALUES (1, 3, 0, 'x')");
    }
    auto store = open_knowledge_store(path_);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, SQLITE_ERROR);
    EXPECT_EQ(store.error().message, "no such column: heading");

    Db db(path_);
    // Together these checks show that a failed migration leaves no partial result: the version,
    // the trigger and the columns of files are as before, and no index table was added.
    EXPECT_EQ(db.text("PRAGMA user_version"), "1");
    EXPECT_EQ(db.schema_names("trigger"), (std::set<std::string>{"chunks_ai"}));
    EXPECT_FALSE(db.schema_names("table").contains("chunks_fts"));
    EXPECT_EQ(db.rows("SELECT name FROM pragma_table_info('files') WHERE name = 'text_hash'").size(), 0u);
}

TEST_F(KnowledgeStoreTest, newer_version_is_opened_without_migration) {
    {
        Db db(path_);
        db.exec("CREATE TABLE other (x); PRAGMA user_version = 5");
    }
    StatementLog log;
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    // Read before the inspecting connection below opens, since that one would be traced as well.
    // The word "user_version=" matches an assignment written without spaces but not a plain read
    // of the version.
    for (const auto& sql : StatementLog::log()) {
        for (const char* migration_word : {"BEGIN", "CREATE", "DROP", "ALTER", "INSERT", "user_version=", "COMMIT"})
            EXPECT_EQ(sql.find(migration_word), std::string::npos) << sql;
    }
    // The file check is not tied to migration and runs for a newer version too.
    EXPECT_TRUE(StatementLog::ran("PRAGMA quick_check"));
    Db db(path_);
    EXPECT_EQ(db.text("PRAGMA user_version"), "5");
    EXPECT_EQ(db.schema_names("table"), (std::set<std::string>{"other"}));
}

// Version -1 takes the creation path, not the migration path. Tables are made with IF NOT EXISTS,
// so the existing roots table and its row 7 survive, and the version ends at 2.
TEST_F(KnowledgeStoreTest, negative_version_is_created_afresh_without_rebuild) {
    {
        Db db(path_);
        db.exec(
            "CREATE TABLE roots (id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, added INTEGER NOT NULL);"
            "INSERT INTO roots VALUES (7, '/kept', 1); PRAGMA user_version = -1");
    }
    StatementLog log;
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    EXPECT_TRUE(StatementLog::ran("CREATE TABLE IF NOT EXISTS chunks"));
    EXPECT_FALSE(StatementLog::ran("SELECT id, heading, text FROM chunks"));
    EXPECT_FALSE(StatementLog::ran("DROP"));
    Db db(path_);
    EXPECT_EQ(db.text("PRAGMA user_version"), "2");
    EXPECT_EQ(db.rows("SELECT id, path FROM roots"), (std::vector<Row>{{"7", "/kept"}}));
    EXPECT_TRUE(db.schema_names("table").contains("chunks_fts"));
}

TEST_F(KnowledgeStoreTest, unusable_files_fail_with_their_own_error) {
    // A text file: the check cannot run, and SQLite says why.
    std::ofstream(path_) << "just some notes, not a database\n" << std::string(4096, 'x');
    auto text_file = open_knowledge_store(path_);
    ASSERT_FALSE(text_file);
    EXPECT_EQ(text_file.error().code, SQLITE_NOTADB);
    EXPECT_EQ(text_file.error().message, "file is not a database");

    // A damaged file whose check names a problem.
    const fs::path damaged = dir_ / "damaged.sqlite";
    {
        // A NULL is stored while the column allows it, then the schema text is rewritten to say
        // NOT NULL. The row now contradicts its table, which is what the check reports in the
        // error's detail.
        Db db(damaged);
        db.exec(
            "CREATE TABLE t(a); INSERT INTO t VALUES (NULL), (1); PRAGMA writable_schema = ON;"
            "UPDATE sqlite_schema SET sql = 'CREATE TABLE t(a NOT NULL)' WHERE name = 't'");
    }
    auto bad = open_knowledge_store(damaged);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, SQLITE_CORRUPT);
    EXPECT_EQ(bad.error().message, "Query is not read-only");
    EXPECT_EQ(bad.error().detail, "NULL value in t.a");
    // Still 0, so the damaged file was refused before any schema version was written to it.
    EXPECT_EQ(Db(damaged).text("PRAGMA user_version"), "0");
}

TEST_F(KnowledgeStoreTest, deleting_rows_cascades_down_to_the_full_text_index) {
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    // The index rows are inserted by hand because no trigger does it. Root 1 owns file 1 with
    // chunks 10 and 11; root 2 owns file 2 with chunks 20 and 21.
    ASSERT_TRUE(store->execute(R"(
        INSERT INTO roots VALUES (1, '/one', 0), (2, '/two', 0);
        INSERT INTO files (id, root_id, path, size, mtime, indexed_at) VALUES (1, 1, '/one/a', 1, 1, 1), (2, 2, '/two/b', 1, 1, 1);
        INSERT INTO chunks VALUES (10, 1, 0, NULL, 'alpha'), (11, 1, 1, NULL, 'beta'), (20, 2, 0, NULL, 'gamma'), (21, 2, 1, NULL, 'delta');
        INSERT INTO chunks_fts (rowid, text, heading) VALUES (10, 'alpha', NULL), (11, 'beta', NULL), (20, 'gamma', NULL), (21, 'delta', NULL);
        INSERT INTO vectors VALUES (10, 'm', x'00000000'), (20, 'm', x'00000000');
    )"));
    // Goes through the store's connection because cascades work only where foreign_keys is on.
    // Root 1 takes file 1, then chunks 10 and 11, then vector 10, and chunks_ad removes the index
    // rows. Deleting chunk 21 directly next leaves only 20 in each of the lower tables.
    ASSERT_TRUE(store->execute("DELETE FROM roots WHERE id = 1"));
    ASSERT_TRUE(store->execute("DELETE FROM chunks WHERE id = 21"));

    Db db(path_);
    EXPECT_EQ(db.rows("SELECT id FROM files"), (std::vector<Row>{{"2"}}));
    EXPECT_EQ(db.rows("SELECT id FROM chunks"), (std::vector<Row>{{"20"}}));
    EXPECT_EQ(db.rows("SELECT chunk_id FROM vectors"), (std::vector<Row>{{"20"}}));
    EXPECT_EQ(db.rows("SELECT rowid FROM chunks_fts"), (std::vector<Row>{{"20"}}));
    // Searches by word as well, to show that the terms of the deleted chunks are gone and not just
    // their rowids.
    EXPECT_EQ(db.rows("SELECT rowid FROM chunks_fts WHERE chunks_fts MATCH 'alpha OR beta OR delta'").size(), 0u);
}

TEST_F(KnowledgeStoreTest, bound_values_stay_data) {
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    auto insert = store->prepare("INSERT INTO roots (path, added) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    for (const std::string path : {"/it's'); DROP TABLE roots; --", ""}) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the second
        // round needs this.
        insert->reset();
        ASSERT_TRUE(insert->bind_text(1, path));
        ASSERT_TRUE(insert->bind_int64(2, 0));
        // A step result has three outcomes: an error, true for a row, false for finished. An
        // INSERT yields no row, so only the absence of an error is tested here, while reads use
        // value_or(false) to demand a row.
        ASSERT_TRUE(insert->step());
    }
    auto select = store->prepare("SELECT path FROM roots ORDER BY id");
    ASSERT_TRUE(select);
    ASSERT_TRUE(select->step().value_or(false));
    EXPECT_EQ(select->column_text(0), "/it's'); DROP TABLE roots; --");
    ASSERT_TRUE(select->step().value_or(false));
    // An empty string must be stored as one; binding it as NULL would break the NOT NULL rule on
    // path.
    EXPECT_FALSE(select->column_is_null(0));
    EXPECT_EQ(select->column_text(0), "");

    // Reset keeps the bound values, so this step inserts the empty path again and hits the UNIQUE
    // constraint.
    insert->reset();
    auto duplicate = insert->step();
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().code, SQLITE_CONSTRAINT_UNIQUE);
}

TEST_F(KnowledgeStoreTest, read_only_opening_needs_the_file_and_reads_beside_a_writer) {
    auto missing = open_knowledge_store_read_only(path_);
    ASSERT_FALSE(missing);
    // The error's code can be an extended one, as the UNIQUE case above shows. Comparing the
    // primary code accepts any variant of the same failure.
    EXPECT_EQ(missing.error().primary_code(), SQLITE_CANTOPEN);
    EXPECT_FALSE(fs::exists(path_));

    auto writer = open_knowledge_store(path_);
    ASSERT_TRUE(writer) << describe(writer.error());
    ASSERT_TRUE(writer->execute("INSERT INTO roots VALUES (1, '/committed', 0)"));
    // Takes the write lock and leaves the transaction open, so row 2 is uncommitted while the
    // reader opens. In WAL mode the reader is not blocked and sees the last committed state, which
    // is row 1 alone.
    ASSERT_TRUE(writer->execute("BEGIN IMMEDIATE; INSERT INTO roots VALUES (2, '/pending', 0)"));
    ASSERT_TRUE(writer->in_transaction());

    auto reader = open_knowledge_store_read_only(path_);
    ASSERT_TRUE(reader) << describe(reader.error());
    auto select = reader->prepare("SELECT path FROM roots ORDER BY id");
    ASSERT_TRUE(select) << describe(select.error());
    std::vector<std::string> paths;
    while (select->step().value_or(false)) paths.emplace_back(select->column_text(0));
    EXPECT_EQ(paths, std::vector<std::string>{"/committed"});

    auto write = reader->execute("DELETE FROM roots");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().primary_code(), SQLITE_READONLY);
    ASSERT_TRUE(writer->execute("COMMIT"));
}

TEST(FoldForIndex, AgreesWithTheFullFolding) {
    // Covers runs of white space, control characters that must not count as such, an embedded zero
    // byte kept by its explicit length, non-ASCII text and invalid UTF-8. The em space literal is
    // split in two because the "e" that follows would otherwise be read as part of the hex escape.
    std::vector<std::string> texts = {
        "",
        " ",
        "plain words",
        "  runs \t\n of\r\n\v\f white   space  ",
        "\x1c\x1d\x1e\x1f are not white space",
        std::string("a\0b", 3),
        "caf\xC3\xA9 \xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8",          // non-ASCII takes the full folding
        "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xB1\xD9\x88\xD9\x85",  // with U+200C
        "nbsp\xC2\xA0 and\xE2\x80\x83"
        "em space",
        "bad \xFF byte",
    };
    // Every ASCII character, alone and between words.
    for (int c = 0; c < 0x80; ++c) {
        texts.push_back(std::string(1, static_cast<char>(c)));
        // The character is doubled so that collapsing is tested too: a space gives "x", two
        // spaces, "y".
        texts.push_back("x" + std::string(2, static_cast<char>(c)) + "y");
    }
    for (const std::string& text : texts) EXPECT_EQ(fold_for_index(text), fold_index_text(text)) << text;
}

TEST_F(KnowledgeStoreTest, cached_statements_are_reused_and_left_reset) {
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    ASSERT_TRUE(store->execute("INSERT INTO roots VALUES (1, '/a', 0), (2, '/b', 0)"));
    const std::string sql = "SELECT path FROM roots WHERE id >= ?1 ORDER BY id";
    sqlite3_stmt* first = nullptr;
    {
        auto loan = store->cached(sql);
        ASSERT_TRUE(loan) << describe(loan.error());
        ASSERT_TRUE((*loan)->bind_int64(1, 1));
        // One step only, so this statement is still in the middle of its read when the second loan
        // is asked for.
        ASSERT_TRUE((*loan)->step().value_or(false));
        EXPECT_EQ((*loan)->column_text(0), "/a");
        first = sqlite3_next_stmt(store->native_handle(), nullptr);
        // A second borrower while the first still reads gets a statement of its own.
        auto second = store->cached(sql);
        ASSERT_TRUE(second);
        ASSERT_TRUE((*second)->bind_int64(1, 2));
        ASSERT_TRUE((*second)->step().value_or(false));
        EXPECT_EQ((*second)->column_text(0), "/b");
        // The first loan carries on from its own position, with row 2 next, so the second loan
        // neither reset nor rebound it.
        ASSERT_TRUE((*loan)->step().value_or(false));
        EXPECT_EQ((*loan)->column_text(0), "/b");
    }
    // Both loans ended mid-read: no statement is left running, so no read stays open.
    for (sqlite3_stmt* s = sqlite3_next_stmt(store->native_handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(store->native_handle(), s))
        EXPECT_FALSE(sqlite3_stmt_busy(s)) << sqlite3_sql(s);
    EXPECT_FALSE(store->in_transaction());

    // The next loan is one of the kept statements, its parameter cleared.
    auto again = store->cached(sql);
    ASSERT_TRUE(again);
    // With the parameter cleared, id >= NULL is never true. A leftover 1 or 2 would return a row,
    // and value_or(true) makes an error fail the check as well.
    EXPECT_FALSE((*again)->step().value_or(true));  // NULL bound: no row
    int statements = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(store->native_handle(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(store->native_handle(), s))
        statements += sqlite3_sql(s) == sql ? 1 : 0;
    // Two loans overlapped, so two statements were prepared; the third loan added none.
    EXPECT_EQ(statements, 2);
    EXPECT_NE(first, nullptr);
}

TEST_F(KnowledgeStoreTest, single_statements_run_by_execute_stay_prepared) {
    auto store = open_knowledge_store(path_);
    ASSERT_TRUE(store) << describe(store.error());
    // Counts the statements currently prepared on the store's connection whose SQL text is exactly
    // this one.
    auto count = [&](const std::string& sql) {
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(store->native_handle(), nullptr); s != nullptr;
             s = sqlite3_next_stmt(store->native_handle(), s))
            n += sqlite3_sql(s) == sql ? 1 : 0;
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store->execute("BEGIN"));
        // The random suffix gives each round a different path for the UNIQUE column while the SQL
        // text stays the same.
        ASSERT_TRUE(store->execute("INSERT INTO roots(path, added) VALUES ('/x' || random(), 0)"));
        ASSERT_TRUE(store->execute("COMMIT"));
    }
    // Three rounds, yet one prepared statement each for BEGIN and COMMIT.
    EXPECT_EQ(count("BEGIN"), 1);
    EXPECT_EQ(count("COMMIT"), 1);
    EXPECT_EQ(Db(path_).text("SELECT count(*) FROM roots"), "3");
    // A batch is not kept, and its failure still reports the failing statement.
    auto failed = store->execute("INSERT INTO roots VALUES (9, '/nine', 0); INSERT INTO roots VALUES (9, '/x', 0)");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(count("INSERT INTO roots VALUES (9, '/nine', 0); INSERT INTO roots VALUES (9, '/x', 0)"), 0);
    // A kept statement that fails reports its error each time and stays usable.
    ASSERT_TRUE(store->execute("INSERT INTO roots VALUES (10, '/ten', 0)"));
    // The second round shows that the first failure did not leave the kept statement stuck: it
    // runs again and reports the same error.
    for (int i = 0; i < 2; ++i) {
        auto again = store->execute("INSERT INTO roots VALUES (10, '/ten', 0)");
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().code, SQLITE_CONSTRAINT_PRIMARYKEY);
    }
}

}  // namespace
