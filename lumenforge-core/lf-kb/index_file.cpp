#include <sys/stat.h>

#include <optional>
#include <utility>

#include <fmt/core.h>

#include "core/log.h"
#include "lumenforge-core/lf-kb/chunk.h"
#include "lumenforge-core/lf-kb/index_text.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"

namespace lumenforge::kb {
namespace {

std::int64_t seconds_of(const struct stat& status) {
    return status.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(status.st_mtim.tv_sec) : 0;
}

using Written = std::expected<void, SqlError>;

// Deletes the file's old rows, when it has any. The delete's cascades make it a statement
// that may need undoing part way, and the full-text table answers that by writing out
// everything it holds in memory; a file new to the index is spared that.
Written delete_old_rows(KnowledgeStore& store, const std::string& path) {
    {
        auto loan = store.cached("SELECT 1 FROM files WHERE path = ?1");
        if (!loan) return std::unexpected(std::move(loan.error()));
        if (auto bound = (*loan)->bind_text(1, path); !bound) return bound;
        auto row = (*loan)->step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
    }
    if (auto deleted = delete_file_rows(store, path); !deleted) return std::unexpected(std::move(deleted.error()));
    return {};
}

// The file's error row in place of whatever it had.
Written write_error_row(KnowledgeStore& store, const FileWrite& file) {
    if (auto deleted = delete_old_rows(store, file.path); !deleted) return deleted;
    auto loan = store.cached(
        "INSERT INTO files(root_id, path, size, mtime, error, indexed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!loan) return std::unexpected(std::move(loan.error()));
    Statement* insert = &**loan;
    for (auto bound :
         {insert->bind_int64(1, file.root_id), insert->bind_text(2, file.path), insert->bind_int64(3, file.size),
          insert->bind_int64(4, file.mtime), insert->bind_text(5, file.message), insert->bind_int64(6, file.now)})
        if (!bound) return bound;
    if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
    return {};
}

// Whether the stored fingerprint of the file's passages equals `fingerprint`.
bool same_fingerprint(KnowledgeStore& store, const std::string& path, const std::string& fingerprint) {
    auto loan = store.cached("SELECT text_hash FROM files WHERE path = ?1 AND error IS NULL");
    if (!loan) return false;
    Statement* query = &**loan;
    if (!query->bind_text(1, path)) return false;
    auto row = query->step();
    if (!row || !*row || query->column_is_null(0)) return false;
    return query->column_text(0) == fingerprint;
}

Written touch_row(KnowledgeStore& store, const FileWrite& file) {
    auto loan = store.cached("UPDATE files SET size = ?2, mtime = ?3, indexed_at = ?4 WHERE path = ?1");
    if (!loan) return std::unexpected(std::move(loan.error()));
    Statement* update = &**loan;
    for (auto bound : {update->bind_text(1, file.path), update->bind_int64(2, file.size),
                       update->bind_int64(3, file.mtime), update->bind_int64(4, file.now)})
        if (!bound) return bound;
    if (auto done = update->step(); !done) return std::unexpected(std::move(done.error()));
    return {};
}

Written bind_optional_text(Statement& statement, int index, const std::optional<std::string>& text) {
    return text ? statement.bind_text(index, *text) : statement.bind_null(index);
}

// The file's row, passages and full-text rows in place of the old ones.
Written rewrite_file(KnowledgeStore& store, const FileWrite& file) {
    if (auto deleted = delete_old_rows(store, file.path); !deleted) return deleted;
    auto file_loan = store.cached(
        "INSERT INTO files(root_id, path, size, mtime, indexed_at, text_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!file_loan) return std::unexpected(std::move(file_loan.error()));
    Statement* insert = &**file_loan;
    for (auto bound :
         {insert->bind_int64(1, file.root_id), insert->bind_text(2, file.path), insert->bind_int64(3, file.size),
          insert->bind_int64(4, file.mtime), insert->bind_int64(5, file.now), insert->bind_text(6, file.fingerprint)})
        if (!bound) return bound;
    if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
    const std::int64_t file_id = store.last_insert_rowid();

    auto chunk_loan = store.cached("INSERT INTO chunks(file_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4)");
    if (!chunk_loan) return std::unexpected(std::move(chunk_loan.error()));
    Statement* chunk_insert = &**chunk_loan;
    auto fts_loan = store.cached("INSERT INTO chunks_fts(rowid, text, heading) VALUES (?1, ?2, ?3)");
    if (!fts_loan) return std::unexpected(std::move(fts_loan.error()));
    Statement* fts_insert = &**fts_loan;
    for (std::size_t k = 0; k < file.chunks.size(); ++k) {
        const Chunk& chunk = file.chunks[k];
        chunk_insert->reset();
        for (auto bound :
             {chunk_insert->bind_int64(1, file_id), chunk_insert->bind_int64(2, static_cast<std::int64_t>(k)),
              bind_optional_text(*chunk_insert, 3, chunk.heading), chunk_insert->bind_text(4, chunk.text)})
            if (!bound) return bound;
        if (auto done = chunk_insert->step(); !done) return std::unexpected(std::move(done.error()));
        const std::int64_t chunk_id = store.last_insert_rowid();

        fts_insert->reset();
        std::optional<std::string> heading;
        if (chunk.heading) heading = fold_for_index(*chunk.heading);
        for (auto bound : {fts_insert->bind_int64(1, chunk_id), fts_insert->bind_text(2, fold_for_index(chunk.text)),
                           bind_optional_text(*fts_insert, 3, heading)})
            if (!bound) return bound;
        if (auto done = fts_insert->step(); !done) return std::unexpected(std::move(done.error()));
    }
    return {};
}

Written apply(KnowledgeStore& store, const FileWrite& file) {
    switch (file.kind) {
        case FileWrite::Kind::ErrorRow:
            return write_error_row(store, file);
        case FileWrite::Kind::Touch:
            return touch_row(store, file);
        case FileWrite::Kind::Rewrite:
            break;
    }
    return rewrite_file(store, file);
}

// A file's writes in a transaction of their own. The fingerprint shortcut's UPDATE is one
// statement, atomic by itself, and needs none.
Written in_own_transaction(KnowledgeStore& store, const FileWrite& file) {
    if (file.kind == FileWrite::Kind::Touch) return touch_row(store, file);
    if (auto begun = store.execute("BEGIN"); !begun) return begun;
    if (auto written = apply(store, file); !written) {
        abandon_transaction(store);
        return written;
    }
    return commit_transaction(store);
}

// A file's writes inside the batch's transaction. A statement that fails part way leaves
// some of the file's rows behind, so the transaction is rolled back and the files before
// it are written again from the batch's copy. (A savepoint per file would take back the
// failed file alone, but every savepoint makes the full-text table write out what it
// holds in memory, which costs more than all the rest of the file's writes.)
Written in_batch(KnowledgeStore& store, WriteBatch& batch, FileWrite file) {
    if (!batch.open || !store.in_transaction()) {
        if (auto begun = store.execute("BEGIN"); !begun) return begun;
        batch.open = true;
        batch.begun = std::chrono::steady_clock::now();
        batch.files.clear();
    }
    Written written = apply(store, file);
    if (written) {
        batch.files.push_back(std::move(file));
        return {};
    }
    abandon_transaction(store);
    batch.open = false;
    std::vector<FileWrite> before = std::exchange(batch.files, {});
    if (before.empty()) return written;
    Written again = store.execute("BEGIN");
    for (std::size_t i = 0; again && i < before.size(); ++i) again = apply(store, before[i]);
    if (!again) {
        // The batch's files keep their former rows; the next pass reads them again.
        abandon_transaction(store);
        QLOG_WARN("quillon::ai", "knowledge index write: {}", again.error().message);
        return written;
    }
    batch.open = true;
    batch.files = std::move(before);
    return written;
}

}  // namespace

void index_file(KnowledgeIndex& index, std::int64_t root_id, const WalkItem& item, const TextExtractor& extractor,
                WriteBatch* batch) {
    const std::string path = path_text(item.path);
    const std::int64_t size = static_cast<std::int64_t>(item.status.st_size);
    const std::int64_t mtime = seconds_of(item.status);

    {
        std::lock_guard lock(index.store.mutex);
        if (index.store.value) {
            auto loan = index.store.value->cached("SELECT size, mtime FROM files WHERE path = ?1");
            Statement* query = loan ? &**loan : nullptr;
            if (query != nullptr && query->bind_text(1, path)) {
                auto row = query->step();
                if (row && *row && query->column_is_integer(0) && query->column_is_integer(1) &&
                    query->column_int64(0) == size && query->column_int64(1) == mtime)
                    return;
            }
        }
    }

    auto extracted = extractor(item.path, kTextLimit);

    // A file that changed while it was read would be stored with the old size and time
    // but new text, or the reverse; the next pass sees it again.
    struct stat now {};
    if (::lstat(item.path.c_str(), &now) != 0 || static_cast<std::int64_t>(now.st_size) != size ||
        seconds_of(now) != mtime)
        return;

    std::lock_guard lock(index.store.mutex);
    if (!index.store.value) return;
    KnowledgeStore& store = *index.store.value;

    FileWrite file{FileWrite::Kind::Rewrite, root_id, path, size, mtime, unix_now(), {}, {}, {}};
    if (!extracted) {
        file.kind = FileWrite::Kind::ErrorRow;
        file.message = std::move(extracted.error());
    } else {
        file.chunks = chunk_text(*extracted);
        file.fingerprint = chunk_fingerprint(file.chunks);
        if (same_fingerprint(store, path, file.fingerprint)) {
            file.kind = FileWrite::Kind::Touch;
            file.chunks.clear();
        }
    }
    Written written = batch != nullptr ? in_batch(store, *batch, std::move(file)) : in_own_transaction(store, file);
    if (!written) QLOG_WARN("quillon::ai", "knowledge index write: {}", written.error().message);
}

void commit_batch(KnowledgeIndex& index, WriteBatch& batch) {
    if (!batch.open) return;
    batch.open = false;
    batch.files.clear();
    std::optional<SqlError> failed;
    {
        std::lock_guard lock(index.store.mutex);
        // An emptied slot closed the connection, and its open transaction went with it.
        if (!index.store.value || !index.store.value->in_transaction()) return;
        if (auto committed = commit_transaction(*index.store.value); !committed) failed = std::move(committed.error());
    }
    if (failed) QLOG_WARN("quillon::ai", "knowledge index write: {}", failed->message);
}

}  // namespace lumenforge::kb
