#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"

// The walk of one knowledge folder: the files that may enter the knowledge index, with
// their status, and the store operations the pass uses around them.
namespace lumenforge::kb {

// A file larger than this never enters the index; one of exactly this size does.
inline constexpr std::uint64_t kIndexSizeLimit = 20'971'520;

// Dependency and build folders (and files of these names) that are never walked.
inline constexpr const char* kSkippedNames[] = {"node_modules", "target", "build", "dist", ".venv", "__pycache__"};

// One file the walk yields: the root path followed by the file's path below it, and its
// status read without following a link.
struct WalkItem {
    std::filesystem::path path;
    struct stat status {};
};

// Where the walk finds the user's global git excludes; the default asks git's
// configuration files (global_git_excludes_file).
struct WalkSettings {
    std::optional<std::filesystem::path> global_excludes;
    static WalkSettings from_environment();
};

// The lazy walk of one root, depth first in the order the system lists each folder.
// Below the root, entries matched by an ignore file (.ignore anywhere from the file
// system's root down, .gitignore, info/exclude and the global excludes inside a
// repository), hidden names (unless a negated pattern lets them through) and the
// skipped names are neither yielded nor entered; links are never followed. A file
// must be regular, not secret ("never" by path_verdict), not inside an excluded folder
// and at most kIndexSizeLimit bytes. No error leaves the walk: what cannot be read is
// passed over, and a missing root yields nothing.
class IndexWalk {
public:
    IndexWalk(std::filesystem::path root, providers::PrivacyPolicy policy,
              std::vector<std::filesystem::path> excluded_folders,
              WalkSettings settings = WalkSettings::from_environment());
    ~IndexWalk();
    IndexWalk(IndexWalk&&) noexcept;
    IndexWalk& operator=(IndexWalk&&) noexcept;

    // The next file, or nothing once the walk is over.
    std::optional<WalkItem> next();

private:
    struct State;
    std::unique_ptr<State> state_;
};

IndexWalk walk_index_files(std::filesystem::path root, providers::PrivacyPolicy policy,
                           std::vector<std::filesystem::path> excluded_folders,
                           WalkSettings settings = WalkSettings::from_environment());

// A row of the roots table.
struct RootRow {
    std::int64_t id = 0;
    std::string path;
};

// Every root, by the bytes of its path ("SELECT id, path FROM roots ORDER BY path").
std::expected<std::vector<RootRow>, SqlError> list_roots(KnowledgeStore& store);

// Deletes the file's row, and through the cascades its passages, vectors and full-text
// rows; answers the number of file rows deleted.
std::expected<std::int64_t, SqlError> delete_file_rows(KnowledgeStore& store, std::string path);

// "COMMIT"; when the connection is still inside a transaction afterwards, "ROLLBACK"
// (whose own outcome is ignored). Answers the outcome of the commit.
std::expected<void, SqlError> commit_transaction(KnowledgeStore& store);

// Abandons a transaction after a failure: "ROLLBACK" when one is open, its own failure
// ignored.
void abandon_transaction(KnowledgeStore& store);

// A path as the store's text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace lumenforge::kb
