/*
 * Gives tests scoped helpers that clean up after themselves. A folder object creates a unique
 * directory and deletes it at scope end, and a database object opens a second connection to a
 * store file, so rows can be planted or read without the code under test. The statement recorder
 * instead hooks into a connection it is handed, and that connection must outlive it. Failures in
 * folder creation and in SQL are reported as test failures rather than thrown.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What the knowledge-base tests share: a temporary folder, files written into it, and a
// plain SQLite connection of the test's own to look at a store.
namespace kb_test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable string and is
        // copied to path_ after the call.
        std::string pattern = (fs::temp_directory_path() / "lf-kb-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overloads keep filesystem errors from throwing out of the destructor,
        // which would end the test program.
        std::error_code ignored;
        // Unreadable folders made by a test must be removable again.
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time, possibly while the first owner still uses
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Row = std::vector<std::optional<std::string>>;

// A plain SQLite connection to a store file, beside the one under test.
class Db {
public:
    explicit Db(const fs::path& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db_);
        // The connection under test may hold a lock on the same file; wait up to five seconds for
        // it instead of failing at once with a busy error.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return db_; }

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
    }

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
                // SQL NULL comes back as a null pointer and becomes nullopt, which keeps it apart
                // from an empty string. The length is asked for after the text, because the
                // conversion to text can change it, and it keeps zero bytes inside a value.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.push_back(text ? std::optional<std::string>(std::string(text, sqlite3_column_bytes(statement, i)))
                                   : std::nullopt);
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return out;
    }

    // Gives -1 when there is no row or the value is NULL, so a stored -1 looks the same as nothing
    // found.
    long long number(const std::string& sql) {
        auto all = rows(sql);
        if (all.empty() || all[0].empty() || !all[0][0]) return -1;
        return std::stoll(*all[0][0]);
    }

private:
    sqlite3* db_ = nullptr;
};

// Every statement a connection runs, with its bound values filled in.
class StatementTrace {
public:
    explicit StatementTrace(sqlite3* db) : db_(db) {
        // SQLite keeps this object's address until the destructor clears the hook, which is why
        // the class cannot be copied.
        sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &StatementTrace::callback, this);
    }
    ~StatementTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    // Returns a copy taken under the lock, so count_starting can walk it without holding the mutex
    // against the callback.
    std::vector<std::string> statements() const {
        std::lock_guard lock(mutex_);
        return statements_;
    }
    std::size_t count_starting(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& s : statements())
            if (s.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        statements_.clear();
    }

private:
    static int callback(unsigned, void* context, void* statement, void*) {
        auto* self = static_cast<StatementTrace*>(context);
        // The expanded text is null when SQLite runs out of memory or the text passes its length
        // limit; the SQL with its placeholders is recorded then.
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        std::lock_guard lock(self->mutex_);
        self->statements_.emplace_back(expanded ? expanded : sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        sqlite3_free(expanded);
        return 0;
    }

    sqlite3* db_;
    mutable std::mutex mutex_;
    std::vector<std::string> statements_;
};

}  // namespace kb_test
