#include <sys/stat.h>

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

// The file's error row in place of whatever it had, in one transaction.
Written write_error_row(KnowledgeStore& store, std::int64_t root_id, const std::string& path, std::int64_t size,
                        std::int64_t mtime, const std::string& message) {
    const std::int64_t now = unix_now();
    if (auto begun = store.execute("BEGIN"); !begun) return begun;
    if (auto deleted = delete_file_rows(store, path); !deleted) return std::unexpected(std::move(deleted.error()));
    auto loan = store.cached(
        "INSERT INTO files(root_id, path, size, mtime, error, indexed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!loan) return std::unexpected(std::move(loan.error()));
    Statement* insert = &**loan;
    for (auto bound : {insert->bind_int64(1, root_id), insert->bind_text(2, path), insert->bind_int64(3, size),
                       insert->bind_int64(4, mtime), insert->bind_text(5, message), insert->bind_int64(6, now)})
        if (!bound) return bound;
    if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
    return commit_transaction(store);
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

Written touch_row(KnowledgeStore& store, const std::string& path, std::int64_t size, std::int64_t mtime) {
    const std::int64_t now = unix_now();
    auto loan = store.cached("UPDATE files SET size = ?2, mtime = ?3, indexed_at = ?4 WHERE path = ?1");
    if (!loan) return std::unexpected(std::move(loan.error()));
    Statement* update = &**loan;
    for (auto bound : {update->bind_text(1, path), update->bind_int64(2, size), update->bind_int64(3, mtime),
                       update->bind_int64(4, now)})
        if (!bound) return bound;
    if (auto done = update->step(); !done) return std::unexpected(std::move(done.error()));
    return {};
}

Written bind_optional_text(Statement& statement, int index, const std::optional<std::string>& text) {
    return text ? statement.bind_text(index, *text) : statement.bind_null(index);
}

// The file's row, passages and full-text rows in place of the old ones, in one transaction.
Written rewrite_file(KnowledgeStore& store, std::int64_t root_id, const std::string& path, std::int64_t size,
                     std::int64_t mtime, const std::vector<Chunk>& chunks, const std::string& fingerprint) {
    const std::int64_t now = unix_now();
    if (auto begun = store.execute("BEGIN"); !begun) return begun;
    if (auto deleted = delete_file_rows(store, path); !deleted) return std::unexpected(std::move(deleted.error()));
    auto file_loan = store.cached(
        "INSERT INTO files(root_id, path, size, mtime, indexed_at, text_hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!file_loan) return std::unexpected(std::move(file_loan.error()));
    Statement* insert = &**file_loan;
    for (auto bound : {insert->bind_int64(1, root_id), insert->bind_text(2, path), insert->bind_int64(3, size),
                       insert->bind_int64(4, mtime), insert->bind_int64(5, now), insert->bind_text(6, fingerprint)})
        if (!bound) return bound;
    if (auto done = insert->step(); !done) return std::unexpected(std::move(done.error()));
    const std::int64_t file_id = store.last_insert_rowid();

    auto chunk_loan = store.cached("INSERT INTO chunks(file_id, ord, heading, text) VALUES (?1, ?2, ?3, ?4)");
    if (!chunk_loan) return std::unexpected(std::move(chunk_loan.error()));
    Statement* chunk_insert = &**chunk_loan;
    auto fts_loan = store.cached("INSERT INTO chunks_fts(rowid, text, heading) VALUES (?1, ?2, ?3)");
    if (!fts_loan) return std::unexpected(std::move(fts_loan.error()));
    Statement* fts_insert = &**fts_loan;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        const Chunk& chunk = chunks[k];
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
    return commit_transaction(store);
}

}  // namespace

void index_file(KnowledgeIndex& index, std::int64_t root_id, const WalkItem& item, const TextExtractor& extractor) {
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

    Written written;
    if (!extracted) {
        written = write_error_row(store, root_id, path, size, mtime, extracted.error());
    } else {
        const std::vector<Chunk> chunks = chunk_text(*extracted);
        const std::string fingerprint = chunk_fingerprint(chunks);
        if (same_fingerprint(store, path, fingerprint))
            written = touch_row(store, path, size, mtime);
        else
            written = rewrite_file(store, root_id, path, size, mtime, chunks, fingerprint);
    }
    if (!written) {
        abandon_transaction(store);
        QLOG_WARN("quillon::ai", "knowledge index write: {}", written.error().message);
    }
}

}  // namespace lumenforge::kb
