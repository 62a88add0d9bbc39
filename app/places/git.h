#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The git status of the shown folder: finding the working copy, reading its HEAD and
// FETCH_HEAD directly, and its status and last commit through our own reader program
// (quillon-git-read, built on libgit2), which runs no filter, hook or signature program
// of the browsed repository. Everything here blocks and runs on the background executor.
namespace quillon::app::places {

// What HEAD holds: a branch (the ref without "refs/heads/", any other ref whole), a
// detached commit (its first 7 characters), or nothing readable.
struct GitHead {
    enum class Kind : std::uint8_t { unknown, branch, detached };
    Kind kind = Kind::unknown;
    std::string text;  // the branch name or the commit text

    static GitHead branch(std::string name) { return {Kind::branch, std::move(name)}; }
    static GitHead detached(std::string commit) { return {Kind::detached, std::move(commit)}; }
    bool operator==(const GitHead&) const = default;
};

// How many status entries are staged, changed in the work tree, untracked or in conflict.
struct GitChangeCounts {
    std::uint64_t staged = 0;
    std::uint64_t unstaged = 0;
    std::uint64_t untracked = 0;
    std::uint64_t conflicted = 0;
    bool operator==(const GitChangeCounts&) const = default;
};

// The commit HEAD names: its subject, short hash and committer time (Unix seconds).
struct GitCommit {
    std::string subject;
    std::string short_hash;
    std::int64_t time = 0;
    bool operator==(const GitCommit&) const = default;
};

// A file's modification time on the wall clock.
struct GitFetchTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const GitFetchTime&) const = default;
};

// The git status of one folder; the empty value stands for "no repository".
struct GitState {
    std::optional<std::filesystem::path> root;
    GitHead head;
    std::optional<bool> dirty;
    std::optional<std::uint64_t> entries;
    std::optional<GitChangeCounts> changes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ahead_behind;
    std::optional<std::string> upstream;
    std::optional<GitCommit> last_commit;
    std::optional<GitFetchTime> fetched_at;
    // The reader was there and run for the status but gave no usable answer.
    bool unanswered = false;

    bool operator==(const GitState&) const = default;
};

// The time limit of one read: both runs of the reader share it.
inline constexpr std::chrono::milliseconds kGitReadLimit{2000};

// The repository root at or above `folder`: the nearest folder holding an entry ".git"
// of any kind (a dangling link too), links not followed.
std::optional<std::filesystem::path> find_git_dir(const std::filesystem::path& folder);

// The git directory of a root: its ".git" folder, or the path a ".git" file names after
// "gitdir:" (joined to the root unless absolute). The file is read only when it is a
// regular file of at most 64 KiB, so a pipe or a device there cannot hang the read.
std::optional<std::filesystem::path> resolve_git_dir(const std::filesystem::path& root);

// HEAD's text taken apart.
GitHead parse_head(std::string_view text);
// The HEAD file of a git directory, read like the ".git" file; unreadable: unknown.
GitHead read_head(const std::filesystem::path& git_dir);

// Runs `program` in `folder` with `args`, without a shell, its input and errors on the
// null device and git's prompts switched off; its output when it exits with status 0
// before `deadline`, else nothing. A child still running at the deadline is killed.
std::optional<std::string> run_git(const std::filesystem::path& program, const std::filesystem::path& folder,
                                   const std::vector<std::string>& args,
                                   std::chrono::steady_clock::time_point deadline);

// The status fields of a NUL-separated porcelain v2 listing.
struct GitStatusFields {
    std::uint64_t entries = 0;
    GitChangeCounts changes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ahead_behind;
    std::optional<std::string> upstream;
    bool operator==(const GitStatusFields&) const = default;
};
GitStatusFields parse_git_status(std::string_view output);

// "subject NUL short hash NUL committer time"; nothing unless all three are there and
// the time parses.
std::optional<GitCommit> parse_last_commit(std::string_view output);

// The reader program beside the running executable, or none when it is missing. Tests
// point it at the build tree's.
std::optional<std::filesystem::path> git_reader_program();
void set_git_reader_program(std::optional<std::filesystem::path> program);

// What one read uses, replaceable where a test must.
struct GitReadTools {
    std::optional<std::filesystem::path> reader;
    std::function<bool(const std::filesystem::path&)> on_network_mount;
    std::chrono::milliseconds limit = kGitReadLimit;

    // The reader beside the executable and the process's mount table.
    static GitReadTools standard();
};

// The git state of `folder`: empty outside a repository and on network mounts; without
// the reader program only the root and head.
GitState read_git_status(const std::filesystem::path& folder, const GitReadTools& tools = GitReadTools::standard());

// Each path with whether it directly holds a ".git" entry (links not followed).
std::vector<std::pair<std::filesystem::path, bool>> check_repository_folders(
    const std::vector<std::filesystem::path>& paths);

// Whether a folder lies inside a working copy; folders on network mounts never do.
bool is_in_repository(const std::filesystem::path& folder);

}  // namespace quillon::app::places
