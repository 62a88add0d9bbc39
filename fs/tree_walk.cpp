/*
 * Removes folder trees depth first through two functions that call each other: remove_entry_tree
 * opens a folder and passes its descriptor to empty_folder, which calls back for the entries it
 * reads. The boolean result travels upward: false means something stayed, so the folders above it
 * stay too, while an error unwinds the whole walk. The visitor removes what is not a folder and
 * picks between those two outcomes when a step fails.
 */
#include "fs/tree_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "fs/dir_fd.h"

namespace quillon::fs {
namespace {

// How often an entry that changes its type under the walk is looked at again.
constexpr int kRetypeAttempts = 4;

std::function<void(WalkStep, int, const char*)>& walk_step_hook() {
    static std::function<void(WalkStep, int, const char*)> hook;
    return hook;
}

// Turns the visitor's choice into the walk's result: Abort becomes the error, Continue becomes
// false, so the item counts as still there.
std::expected<bool, SystemError> fail(TreeVisitor& visitor, const std::string& path, const SystemError& error) {
    if (visitor.failed(path, error) == WalkFailure::Abort) return std::unexpected(error);
    return false;
}

}  // namespace

void set_walk_step_hook(std::function<void(WalkStep, int, const char*)> hook) {
    walk_step_hook() = std::move(hook);
}

void run_walk_step_hook(WalkStep step, int folder, const char* name) {
    if (const auto& hook = walk_step_hook()) hook(step, folder, name);
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gives the bare name, and a trailing slash is not doubled: "/" and "a" give
    // "/a".
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::expected<bool, SystemError> remove_entry_tree(int folder, const char* name, const struct stat& first_st,
                                                   const std::string& path, dev_t device, TreeVisitor& visitor) {
    struct stat st = first_st;
    for (int attempt = 1;; ++attempt) {
        if (!S_ISDIR(st.st_mode)) return visitor.remove_entry(folder, name, st, path);
        if (st.st_dev != device) {
            visitor.kept_mount_point(path);
            return false;
        }
        auto opened = open_dir_at(folder, name, FollowLinks::No);
        if (!opened) {
            // No longer a folder (swapped for a link or a file since it was read): it is
            // handled as what it is now, and a link is never followed.
            const bool retyped = opened.error().is_os_error(ENOTDIR) || opened.error().is_os_error(ELOOP);
            // With four attempts, the fourth failed open is reported instead of read again, so an
            // entry that keeps changing its type cannot hold the walk here.
            if (!retyped || attempt == kRetypeAttempts) return fail(visitor, path, opened.error());
            auto now = stat_at(folder, name, FollowLinks::No);
            if (!now) return fail(visitor, path, now.error());
            st = *now;
            continue;
        }
        // The folder actually opened decides: a drive mounted there since it was read
        // shows here with its own device.
        auto opened_st = stat_fd(opened->get());
        if (!opened_st) return fail(visitor, path, opened_st.error());
        if (opened_st->st_dev != device) {
            visitor.kept_mount_point(path);
            return false;
        }
        auto emptied = empty_folder(opened->get(), path, device, visitor);
        // A folder that still holds something is not tried for removal, so what stayed inside
        // causes no second failure here.
        if (!emptied || !*emptied) return emptied;
        opened->reset();
        // If something was created inside after the emptying, this fails because the folder is not
        // empty, and the newcomer survives.
        if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) return fail(visitor, path, SystemError::last_os_error());
        visitor.folder_removed(path);
        return true;
    }
}

std::expected<bool, SystemError> empty_folder(int folder, const std::string& path, dev_t device, TreeVisitor& visitor) {
    bool everything_gone = true;
    DirReader reader(folder);
    for (;;) {
        if (visitor.should_stop()) return false;
        auto entry = reader.next();
        if (!entry) {
            auto outcome = fail(visitor, path, entry.error());
            if (!outcome) return outcome;
            // Even when the visitor chooses Continue, a listing that broke off cannot prove the
            // folder empty.
            return false;
        }
        if (!*entry) break;
        const std::string name((*entry)->name);
        const std::string child = join_path(path, name);
        auto st = stat_at(folder, name.c_str(), FollowLinks::No);
        if (!st) {
            auto outcome = fail(visitor, child, st.error());
            if (!outcome) return outcome;
            everything_gone = false;
            continue;
        }
        run_walk_step_hook(WalkStep::EntryRead, folder, name.c_str());
        auto gone = remove_entry_tree(folder, name.c_str(), *st, child, device, visitor);
        if (!gone) return gone;
        // One survivor keeps the folder, yet the loop goes on to its siblings.
        if (!*gone) everything_gone = false;
    }
    return everything_gone;
}

}  // namespace quillon::fs
