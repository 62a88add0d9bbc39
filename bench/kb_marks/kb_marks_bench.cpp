// Times the local fetch of a folder's knowledge marks against a floor taken in the same
// run, over a store of 200,000 indexed files under 2,000 folders of one root.
//
// The floor is the least any fetch can do: the same range statement prepared once
// through SQLite's C API on the same file, bound and stepped, each row's text read. The
// fetch is the marks' own body called directly (no executor hop): it takes the store's
// lock, runs the statement and cuts each path into the folder's entry name. Runs
// alternate which goes first; medians of the runs are compared.
//   leaf folder (100 files)        at most 1.3 times the floor
//   the root (all 200,000 files)   at most 1.3 times the floor
// It also prints the time of 50 leaf fetches back to back: what the executor does for
// 50 cached folders after one progress report.
//
// Usage: bench_kb_marks [--runs N] [DIR]
// DIR (default: the temporary folder) gets a fresh folder that is removed afterwards.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "app/ai/knowledge/marks.h"
#include "bench/support/timing.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/lf-kb/store.h"

namespace {

namespace fs = std::filesystem;
namespace kb = lumenforge::kb;
using Clock = std::chrono::steady_clock;
using quillon::bench::median;

constexpr int kFolders = 2'000;
constexpr int kFilesPerFolder = 100;
constexpr const char* kQuery = "SELECT path FROM files WHERE error IS NULL AND path >= ?1 AND path < ?2";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string folder_name(int i) {
    return fmt::format("folder-{:04}", i);
}

bool fill(const fs::path& file, const std::string& root) {
    sqlite3* db = nullptr;
    if (::sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    std::string sql = fmt::format("BEGIN; INSERT INTO roots(id, path, added) VALUES (1, '{}', 0);", root);
    bool ok = ::sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && ::sqlite3_prepare_v2(db,
                                    "INSERT INTO files(root_id, path, size, mtime, error, indexed_at) "
                                    "VALUES (1, ?1, 100, 0, NULL, 0)",
                                    -1, &insert, nullptr) == SQLITE_OK;
    for (int f = 0; ok && f < kFolders; ++f) {
        for (int n = 0; ok && n < kFilesPerFolder; ++n) {
            const std::string path = fmt::format("{}/{}/note-{:03}.md", root, folder_name(f), n);
            ::sqlite3_bind_text(insert, 1, path.data(), static_cast<int>(path.size()), SQLITE_TRANSIENT);
            ok = ::sqlite3_step(insert) == SQLITE_DONE;
            ::sqlite3_reset(insert);
        }
    }
    ::sqlite3_finalize(insert);
    ok = ok && ::sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    ::sqlite3_close(db);
    return ok;
}

// The bare statement on its own connection, prepared once.
class Floor {
public:
    explicit Floor(const fs::path& file) {
        ::sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        ::sqlite3_prepare_v2(db_, kQuery, -1, &statement_, nullptr);
    }
    ~Floor() {
        ::sqlite3_finalize(statement_);
        ::sqlite3_close(db_);
    }
    bool ready() const { return statement_ != nullptr; }
    std::size_t run(const std::string& folder) {
        const std::string lower = folder + "/";
        std::string upper = lower;
        upper.back() = '0';
        ::sqlite3_bind_text(statement_, 1, lower.data(), static_cast<int>(lower.size()), SQLITE_TRANSIENT);
        ::sqlite3_bind_text(statement_, 2, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
        std::size_t bytes = 0;
        while (::sqlite3_step(statement_) == SQLITE_ROW) {
            const unsigned char* text = ::sqlite3_column_text(statement_, 0);
            const int size = ::sqlite3_column_bytes(statement_, 0);
            if (text != nullptr) bytes += static_cast<std::size_t>(size) + text[0];
        }
        ::sqlite3_reset(statement_);
        return bytes;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

struct Pair {
    double fetch = 0;
    double floor = 0;
};

Pair compare(kb::KnowledgeIndex& index, Floor& floor, const std::string& folder, const std::vector<fs::path>& roots,
             int runs, std::size_t expected) {
    std::vector<double> fetch_ms;
    std::vector<double> floor_ms;
    for (int run = 0; run < runs; ++run) {
        for (int side = 0; side < 2; ++side) {
            const bool fetch_side = (side == 0) == (run % 2 == 0);
            const Clock::time_point start = Clock::now();
            if (fetch_side) {
                const std::size_t names =
                    quillon::app::ai::knowledge::local_knowledge_marks(index, folder, roots).size();
                fetch_ms.push_back(ms_since(start));
                if (names != expected) {
                    std::fprintf(stderr, "the fetch of %s gave %zu names, not %zu\n", folder.c_str(), names, expected);
                    std::exit(1);
                }
            } else {
                volatile std::size_t bytes = floor.run(folder);
                (void)bytes;
                floor_ms.push_back(ms_since(start));
            }
        }
    }
    return {median(fetch_ms), median(floor_ms)};
}

void print(const char* what, Pair pair) {
    std::printf("%-30s fetch %9.3f ms   floor %9.3f ms   ratio %.2f (goal <= 1.30)\n", what, pair.fetch, pair.floor,
                pair.fetch / pair.floor);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 21;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(20, std::atoi(argv[++i]));
        else
            base = arg;
    }
    const fs::path dir = base / fmt::format("quillon-kb-marks-{}", ::getpid());
    fs::create_directories(dir);
    const fs::path file = dir / "index.sqlite";
    const std::string root = (dir / "root").string();

    std::shared_ptr<kb::KnowledgeIndex> index = kb::make_knowledge_index({});
    {
        auto created = kb::open_knowledge_store(file);
        if (!created) {
            std::fprintf(stderr, "no store: %s\n", created.error().message.c_str());
            return 1;
        }
    }
    if (!fill(file, root)) {
        std::fprintf(stderr, "the store could not be filled\n");
        return 1;
    }
    auto opened = kb::open_knowledge_store(file);
    if (!opened) return 1;
    index->store.value.emplace(std::move(*opened));
    Floor floor(file);
    if (!floor.ready()) return 1;
    const std::vector<fs::path> roots = {root};

    std::printf("store: %d files under %d folders, %d runs each\n", kFolders * kFilesPerFolder, kFolders, runs);
    print("leaf folder (100 files)",
          compare(*index, floor, root + "/" + folder_name(1234), roots, runs, kFilesPerFolder));
    print("root (200,000 files)", compare(*index, floor, root, roots, runs, kFolders));

    std::vector<double> refetch;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        for (int f = 0; f < 50; ++f)
            (void)quillon::app::ai::knowledge::local_knowledge_marks(*index, root + "/" + folder_name(f * 37), roots);
        refetch.push_back(ms_since(start));
    }
    std::printf("50 cached folders refetched after one progress report: %.3f ms (median)\n", median(refetch));

    index->store.value.reset();
    std::error_code error;
    fs::remove_all(dir, error);
    return 0;
}
