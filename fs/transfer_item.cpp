/*
 * Moves or copies one item into a folder and settles what happens when its name is taken there.
 * transfer_item checks the request, asks the resolver on a conflict, fixes the final target and
 * hands over to move_item or copy_item; a merge goes through merge_into_folder, which calls
 * transfer_item again for each child. move_item renames where it can and otherwise copies,
 * compares and deletes. Skipped and replaced items and lesser troubles gather in the
 * TransferOutcome passed down, and all levels share the context's progress counters.
 */
#include "fs/transfer_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/path.h"
#include "core/utf8.h"
#include "fs/copy_file.h"
#include "fs/copy_names.h"
#include "fs/copy_tree.h"
#include "fs/dir_fd.h"
#include "fs/path_key.h"
#include "fs/rename.h"
#include "fs/trash.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;

using NewPath = std::optional<stdfs::path>;

constexpr std::string_view kLeftBehind =
    "moved, but the original was left behind: it holds items that were not part of the move or could not be "
    "removed";

std::expected<stdfs::path, SystemError> canonical_path(const stdfs::path& path) {
    std::error_code error;
    stdfs::path resolved = stdfs::canonical(path, error);
    if (error) return std::unexpected(SystemError::from_errno(error.value()));
    return resolved;
}

bool same_identity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `source` and the item at folder/name are one directory entry reached by two
// spellings (a folder behind a link, a bind mount). Equal identities alone are not
// enough: a hard link elsewhere shares them while being an entry of its own.
bool is_same_entry(const struct stat& source, const struct stat& existing, const stdfs::path& source_parent,
                   const stdfs::path& folder) {
    if (!same_identity(source, existing)) return false;
    // stat follows links, so two spellings of one folder compare equal, and one folder can hold a
    // name only once. A hard link `b/x` to `a/x` shares the inode but not the folder, and stays a
    // conflict.
    struct stat parent {};
    struct stat target_folder {};
    return ::stat(source_parent.c_str(), &parent) == 0 && ::stat(folder.c_str(), &target_folder) == 0 &&
           same_identity(parent, target_folder);
}

// Whether the folder `existing` holds `source`, whatever links lead to either.
bool holds(const stdfs::path& existing, const stdfs::path& source_parent, std::string_view name) {
    auto outer = canonical_path(existing);
    auto parent = canonical_path(source_parent);
    if (!outer || !parent) return false;
    // Only the parent is resolved and the name added back, because resolving the whole path would
    // follow a source that is itself a link to wherever it points.
    return path_within(*parent / std::string(name), *outer);
}

void add_bytes(const TransferContext& context, std::uint64_t bytes) {
    context.progress->done_bytes.fetch_add(bytes, std::memory_order_relaxed);
}

std::expected<void, SystemError> trash_existing(const TransferContext& context, const stdfs::path& target) {
    if (context.trash) {
        auto moved = context.trash->move_one(target);
        if (!moved) return std::unexpected(trash_error_to_io(moved.error()));
        return {};
    }
    FreedesktopTrash trash = FreedesktopTrash::for_user();
    auto moved = trash.move_one(target);
    if (!moved) return std::unexpected(trash_error_to_io(moved.error()));
    return {};
}

// The names in a folder, read before anything of it moves: entries renamed out while
// a listing is read may otherwise be skipped or seen twice.
std::expected<std::vector<std::string>, SystemError> names_in(const stdfs::path& folder) {
    auto opened = open_dir_at(AT_FDCWD, folder.c_str(), FollowLinks::No);
    if (!opened) return std::unexpected(opened.error());
    std::vector<std::string> names;
    DirReader reader(opened->get());
    for (;;) {
        auto entry = reader.next();
        if (!entry) return std::unexpected(entry.error());
        if (!*entry) return names;
        names.emplace_back((*entry)->name);
    }
}

// A move across drives: copy, check, remove the original. Nothing takes the target's
// name unless every file of it arrived.
std::expected<void, SystemError> move_by_copying(const TransferContext& context, const stdfs::path& source,
                                                 const stdfs::path& target, TransferOutcome& outcome) {
    auto plan = copy_tree(context, source, target, CopyPlacing::OnlyWhole);
    if (!plan) return std::unexpected(plan.error());
    if (!plan->failures.empty()) {
        return std::unexpected(SystemError::make(
            ErrorKind::Other, fmt::format("{} could not be copied, so the original was kept: {}",
                                          plan->failures.size() == 1 ? std::string("1 item")
                                                                     : fmt::format("{} items", plan->failures.size()),
                                          plan->failures.front().reason)));
    }

    run_copy_step_hook(CopyStep::BeforeVerifying, target);
    // Compares sizes, not contents; lstat also catches a file that has vanished on either side.
    // One mismatch discards the entire copy, which is possible because no original has been
    // removed yet.
    for (const auto& [from, to] : plan->files) {
        struct stat original {};
        struct stat copy {};
        if (::lstat(from.c_str(), &original) != 0 || ::lstat(to.c_str(), &copy) != 0 ||
            original.st_size != copy.st_size) {
            remove_path(target);
            return std::unexpected(
                SystemError::make(ErrorKind::Other, "the copy did not match the original, so the original was kept"));
        }
    }

    // From here on the copy is complete and originals disappear, so trouble no longer fails the
    // move; it is noted and the rest goes on.
    std::vector<TransferProblem> problems;
    const auto unlink_or_note = [&](const stdfs::path& path) {
        if (::unlink(path.c_str()) != 0) problems.push_back({path, SystemError::last_os_error().text});
    };
    // Unlinks only what the plan lists: a file added to the source after the plan was made stays,
    // and so does its folder.
    for (const auto& file : plan->files) unlink_or_note(file.first);
    for (const auto& link : plan->links) unlink_or_note(link);
    // Walked backwards so that inner folders go before those around them, as rmdir takes only
    // empty ones: for the list `a`, `a/b` it removes `a/b` first.
    for (auto it = plan->folders.rbegin(); it != plan->folders.rend(); ++it) {
        // A folder still holding something that was not moved stays, silently here; the
        // item as a whole is reported below.
        if (::rmdir(it->first.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST)
            problems.push_back({it->first, SystemError::last_os_error().text});
    }

    // Anything still at the source path gets reported once. If the source is a single file whose
    // unlink failed, it is in `problems` already and the general text is not added.
    struct stat left {};
    if (::lstat(source.c_str(), &left) == 0) {
        bool named = false;
        for (const auto& problem : problems) named = named || problem.path == source;
        if (!named) problems.push_back({source, std::string(kLeftBehind)});
    }
    for (auto& problem : problems) outcome.problems.push_back(std::move(problem));
    return {};
}

}  // namespace

// Tries a rename first, which needs no copying within one filesystem. Only the cross-device error
// leads to move_by_copying; any other, such as a target name taken in the meantime, goes back to
// the caller.
std::expected<void, SystemError> move_item(const TransferContext& context, const stdfs::path& source,
                                           const stdfs::path& target, TransferOutcome& outcome) {
    // Never over an item that took the name since it was looked at.
    auto renamed = rename_no_replace(source, target);
    if (renamed) {
        // Measured at the target because the source path is gone. The move has already happened,
        // so a failed measurement only lowers the count to 1 item and 0 bytes.
        auto measure = measure_item(target);
        context.progress->done_items.fetch_add(measure ? measure->entries : 1, std::memory_order_relaxed);
        add_bytes(context, measure ? measure->bytes : 0);
        return {};
    }
    if (renamed.error().kind != ErrorKind::CrossesDevices) return std::unexpected(renamed.error());
    return move_by_copying(context, source, target, outcome);
}

// Works child by child through transfer_item, so a child whose name is taken raises its own
// conflict and a folder inside may merge in turn. A child that fails becomes a problem and its
// siblings go on; an interruption ends the whole merge.
std::expected<void, SystemError> merge_into_folder(const TransferContext& context, TransferOperation operation,
                                                   const stdfs::path& source_folder, const stdfs::path& existing_folder,
                                                   TransferOutcome& outcome) {
    auto names = names_in(source_folder);
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
        if (context.control->stopped.load()) return std::unexpected(SystemError::stopped());
        const stdfs::path child = source_folder / name;
        auto moved = transfer_item(context, operation, child, existing_folder, outcome);
        if (moved) {
            // An empty result means the child was skipped or itself merged; both are already
            // recorded in `outcome`, so no pair is added.
            if (*moved) outcome.done.emplace_back(child, std::move(**moved));
            continue;
        }
        if (moved.error().kind == ErrorKind::Interrupted) return std::unexpected(moved.error());
        outcome.problems.push_back({child, std::move(moved.error().text)});
    }
    context.progress->done_items.fetch_add(1, std::memory_order_relaxed);
    // rmdir succeeds only on an empty folder, so one that still holds skipped or failed children
    // stays; the result is ignored for that reason.
    if (operation == TransferOperation::Move) (void)::rmdir(source_folder.c_str());
    return {};
}

// Gives the path the item ended up at, or an empty one when it was skipped or merged. That path
// differs from folder/name when a copy name was chosen.
std::expected<NewPath, SystemError> transfer_item(const TransferContext& context, TransferOperation operation,
                                                  const stdfs::path& source, const stdfs::path& folder,
                                                  TransferOutcome& outcome) {
    struct stat source_st {};
    // lstat looks at a link itself: one pointing to a folder has is_folder false and is not put
    // through the containment check below.
    if (::lstat(source.c_str(), &source_st) != 0) return std::unexpected(SystemError::last_os_error());
    const std::string name(final_component(source.native()));
    if (name.empty()) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, "no name"));
    const bool is_folder = S_ISDIR(source_st.st_mode);
    const stdfs::path source_parent = [&] {
        const std::string_view parent = parent_part(source.native());
        return parent.empty() ? stdfs::path(".") : stdfs::path(std::string(parent));
    }();

    if (is_folder) {
        // Both sides are resolved so that links cannot hide the nesting. Moving `/a` into `/a/b`
        // is refused because `/a/b` lies within `/a`; a copy would otherwise find its own output
        // among its input.
        auto canonical_source = canonical_path(source);
        if (!canonical_source) return std::unexpected(canonical_source.error());
        auto canonical_folder = canonical_path(folder);
        if (!canonical_folder) return std::unexpected(canonical_folder.error());
        if (path_within(*canonical_folder, *canonical_source))
            return std::unexpected(
                SystemError::make(ErrorKind::InvalidInput, "a folder cannot be copied or moved into itself"));
    }

    // The item is already in `folder`: a move has nothing to do, a copy takes a copy name.
    const auto into_own_folder = [&]() -> std::expected<NewPath, SystemError> {
        // The bytes of an item that stays where it is still count as done, as those of a skipped
        // one do below.
        if (operation == TransferOperation::Move) {
            add_bytes(context, item_bytes(source));
            return NewPath(source);
        }
        auto copy_name = free_copy_name(folder, name, is_folder, PlainName::Skip);
        if (!copy_name) return std::unexpected(copy_name.error());
        const stdfs::path target = folder / *copy_name;
        if (auto copied = copy_item(context, source, target); !copied) return std::unexpected(copied.error());
        return NewPath(target);
    };

    if (same_path(source_parent, folder)) return into_own_folder();

    stdfs::path target = folder / name;
    struct stat existing_st {};
    // lstat again, so a dangling link in the way counts as a conflict. If an item takes the name
    // after this look, rename_no_replace still refuses to move over it.
    if (::lstat(target.c_str(), &existing_st) == 0) {
        // The source itself, reached through a linked folder or a bind mount, is no
        // conflict: asking would let "replace" send the source to the trash.
        if (is_same_entry(source_st, existing_st, source_parent, folder)) return into_own_folder();

        const ConflictFacts facts{source, target, is_folder, S_ISDIR(existing_st.st_mode)};
        const ConflictChoice choice = context.resolver->resolve(facts);
        // A stop while the question was open voids the answer, before it can trash or merge
        // anything.
        if (context.control->stopped.load()) return std::unexpected(SystemError::stopped());

        // Changes `target` itself, so leaving the switch continues with the new name.
        const auto keep_both = [&]() -> std::expected<void, SystemError> {
            auto copy_name = free_copy_name(folder, name, is_folder, PlainName::Try);
            if (!copy_name) return std::unexpected(copy_name.error());
            target = folder / *copy_name;
            return {};
        };
        switch (choice) {
            case ConflictChoice::Skip:
                add_bytes(context, item_bytes(source));
                outcome.skipped.push_back(source);
                return NewPath();
            // Moving `/a/b/b` into `/a` meets the folder `/a/b`, which holds the source, and is
            // refused before anything reaches the trash.
            case ConflictChoice::Replace:
                // Trashing a folder that holds the source would take the source with it.
                if (facts.existing_is_folder && holds(target, source_parent, name))
                    return std::unexpected(
                        SystemError::make(ErrorKind::InvalidInput, "an item cannot replace a folder that holds it"));
                if (auto trashed = trash_existing(context, target); !trashed) return std::unexpected(trashed.error());
                // Recorded at once, since the trashing stands even if the transfer below then
                // fails.
                outcome.replaced.push_back(target);
                break;
            case ConflictChoice::Merge:
                // Only two folders can merge; with anything else on either side the choice falls
                // back to keeping both.
                if (facts.source_is_folder && facts.existing_is_folder) {
                    if (auto merged = merge_into_folder(context, operation, source, target, outcome); !merged)
                        return std::unexpected(merged.error());
                    return NewPath();
                }
                if (auto kept = keep_both(); !kept) return std::unexpected(kept.error());
                break;
            case ConflictChoice::KeepBoth:
            // An unlisted choice lands here too, so the fallback leaves the existing item in
            // place.
            default:
                if (auto kept = keep_both(); !kept) return std::unexpected(kept.error());
                break;
        }
    }

    if (operation == TransferOperation::Move) {
        if (auto moved = move_item(context, source, target, outcome); !moved) return std::unexpected(moved.error());
    } else if (auto copied = copy_item(context, source, target); !copied) {
        return std::unexpected(copied.error());
    }
    return NewPath(std::move(target));
}

}  // namespace quillon::fs
