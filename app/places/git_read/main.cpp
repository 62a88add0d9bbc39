// quillon-git-read: the status and last commit of the working copy in the current folder,
// printed in the forms the window's git reader parses. It reads through libgit2 alone, so
// no filter driver, hook, file-system monitor or signature program the repository names
// is ever run, and it never writes the index.
//
//   quillon-git-read status   NUL-ended porcelain v2 records: "# branch.upstream",
//                             "# branch.ab", then "1", "2" (followed by its source
//                             path), "u" and "?" entries; ignored paths are left out and
//                             untracked folders are listed once, not walked.
//   quillon-git-read log      "subject NUL short hash NUL committer time"
//
// Exit status 0 with the answer, 1 when the repository cannot be read, 2 on a bad call.

#include <git2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Closes a libgit2 object when leaving scope.
template <typename T, void (*Free)(T*)>
struct Owned {
    T* ptr = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (ptr) Free(ptr);
    }
};

using Repository = Owned<git_repository, git_repository_free>;
using Reference = Owned<git_reference, git_reference_free>;
using Commit = Owned<git_commit, git_commit_free>;
using StatusList = Owned<git_status_list, git_status_list_free>;

struct Buffer {
    git_buf buf = {};
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { git_buf_dispose(&buf); }
    std::string_view view() const { return buf.ptr ? std::string_view(buf.ptr, buf.size) : std::string_view(); }
};

void put(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void record(std::string_view text) {
    put(text);
    std::fputc('\0', stdout);
}

char index_letter(unsigned flags) {
    if (flags & GIT_STATUS_INDEX_NEW) return 'A';
    if (flags & GIT_STATUS_INDEX_MODIFIED) return 'M';
    if (flags & GIT_STATUS_INDEX_DELETED) return 'D';
    if (flags & GIT_STATUS_INDEX_RENAMED) return 'R';
    if (flags & GIT_STATUS_INDEX_TYPECHANGE) return 'T';
    return '.';
}

char worktree_letter(unsigned flags) {
    if (flags & GIT_STATUS_WT_MODIFIED) return 'M';
    if (flags & GIT_STATUS_WT_DELETED) return 'D';
    if (flags & GIT_STATUS_WT_TYPECHANGE) return 'T';
    if (flags & GIT_STATUS_WT_RENAMED) return 'R';
    return '.';
}

const char* entry_path(const git_status_entry& entry) {
    if (entry.index_to_workdir) return entry.index_to_workdir->new_file.path;
    if (entry.head_to_index) return entry.head_to_index->new_file.path;
    return "";
}

// The upstream as git prints it: without "refs/remotes/" or "refs/heads/".
std::string short_ref(std::string_view ref) {
    for (std::string_view prefix : {std::string_view("refs/remotes/"), std::string_view("refs/heads/")})
        if (ref.starts_with(prefix)) return std::string(ref.substr(prefix.size()));
    return std::string(ref);
}

void print_branch(git_repository* repo) {
    Reference head;
    if (git_repository_head(&head.ptr, repo) != 0 || !git_reference_is_branch(head.ptr)) return;
    Buffer upstream_name;
    if (git_branch_upstream_name(&upstream_name.buf, repo, git_reference_name(head.ptr)) != 0) return;
    record("# branch.upstream " + short_ref(upstream_name.view()));
    git_oid upstream{};
    if (git_reference_name_to_id(&upstream, repo, std::string(upstream_name.view()).c_str()) != 0) return;
    const git_oid* local = git_reference_target(head.ptr);
    std::size_t ahead = 0;
    std::size_t behind = 0;
    if (!local || git_graph_ahead_behind(&ahead, &behind, repo, local, &upstream) != 0) return;
    record("# branch.ab +" + std::to_string(ahead) + " -" + std::to_string(behind));
}

int print_status(git_repository* repo) {
    print_branch(repo);
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
    StatusList list;
    if (git_status_list_new(&list.ptr, repo, &options) != 0) return 1;
    const std::size_t count = git_status_list_entrycount(list.ptr);
    constexpr unsigned kIndexFlags = GIT_STATUS_INDEX_NEW | GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_INDEX_DELETED |
                                     GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_TYPECHANGE;
    constexpr unsigned kTrackedWorktreeFlags =
        GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE | GIT_STATUS_WT_RENAMED;
    for (std::size_t i = 0; i < count; ++i) {
        const git_status_entry* entry = git_status_byindex(list.ptr, i);
        if (!entry) continue;
        const unsigned flags = entry->status;
        const std::string path = entry_path(*entry);
        if (flags & GIT_STATUS_CONFLICTED) {
            record("u UU N... 000000 000000 000000 000000 0 0 0 " + path);
            continue;
        }
        if (flags & GIT_STATUS_IGNORED) continue;
        if (flags & (kIndexFlags | kTrackedWorktreeFlags)) {
            const std::string letters{index_letter(flags), worktree_letter(flags)};
            if ((flags & GIT_STATUS_INDEX_RENAMED) && entry->head_to_index) {
                record("2 " + letters + " N... 000000 000000 000000 0 0 R100 " + entry->head_to_index->new_file.path);
                record(entry->head_to_index->old_file.path);
            } else {
                record("1 " + letters + " N... 000000 000000 000000 0 0 " +
                       (entry->head_to_index ? entry->head_to_index->new_file.path : path));
            }
        }
        // A path taken out of the index but still in the work tree is also untracked.
        if (flags & GIT_STATUS_WT_NEW) record("? " + path);
    }
    return 0;
}

int print_last_commit(git_repository* repo) {
    git_oid id{};
    if (git_reference_name_to_id(&id, repo, "HEAD") != 0) return 1;
    Commit commit;
    if (git_commit_lookup(&commit.ptr, repo, &id) != 0) return 1;
    Buffer short_id;
    if (git_object_short_id(&short_id.buf, reinterpret_cast<const git_object*>(commit.ptr)) != 0) return 1;
    const char* summary = git_commit_summary(commit.ptr);
    const git_signature* committer = git_commit_committer(commit.ptr);
    put(summary ? summary : "");
    std::fputc('\0', stdout);
    put(short_id.view());
    std::fputc('\0', stdout);
    put(std::to_string(committer ? committer->when.time : git_commit_time(commit.ptr)));
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string_view mode = argv[1];
    if (mode != "status" && mode != "log") return 2;
    git_libgit2_init();
    int result = 1;
    {
        Repository repo;
        if (git_repository_open_ext(&repo.ptr, ".", GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0)
            result = mode == "status" ? print_status(repo.ptr) : print_last_commit(repo.ptr);
    }
    git_libgit2_shutdown();
    if (std::fflush(stdout) != 0) return 1;
    return result;
}
