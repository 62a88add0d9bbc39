// The least a libgit2 status can cost: open the repository in the current folder, make
// one status list with the options of quillon-git-read, and print its entry count.

#include <git2.h>

#include <cstdio>

int main() {
    git_libgit2_init();
    git_repository* repo = nullptr;
    if (git_repository_open_ext(&repo, ".", GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) return 1;
    git_status_options options = GIT_STATUS_OPTIONS_INIT;
    options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
    git_status_list* list = nullptr;
    if (git_status_list_new(&list, repo, &options) != 0) return 1;
    std::printf("%zu\n", git_status_list_entrycount(list));
    git_status_list_free(list);
    git_repository_free(repo);
    git_libgit2_shutdown();
    return 0;
}
