#include "fs/copy_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/core.h>

#include "core/path.h"
#include "core/sys/thread.h"
#include "core/utf8.h"
#include "fs/copy_file.h"
#include "fs/dir_fd.h"
#include "fs/partial_owner.h"
#include "fs/rename.h"
#include "fs/tags.h"
#include "fs/tree_walk.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;

SystemError name_taken() {
    return SystemError::make(ErrorKind::AlreadyExists, "the name is taken");
}

// Whether the path's last component is a name an item can be created under.
bool ends_in_name(const stdfs::path& path) {
    const stdfs::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

// The staging or partial name beside `path`: ".{name}.quillon-partial", name as bytes.
stdfs::path partial_beside(const stdfs::path& path) {
    return path.parent_path() / ("." + path.filename().native() + ".quillon-partial");
}

// An unfinished copy under the partial name that is not provably a dead run's own.
SystemError partial_in_the_way(const stdfs::path& partial) {
    return SystemError::make(ErrorKind::AlreadyExists,
                             fmt::format("{} is in the way: a copy still under way, or an item this program cannot "
                                         "tell it left behind; remove it if no copy is running",
                                         shown(partial)));
}

// Clears the partial name for a new copy: a partial left by a run that ended abruptly is
// swept; anything else there fails the copy, untouched.
std::expected<void, SystemError> free_partial_name(const stdfs::path& partial) {
    (void)sweep_dead_partial(partial);
    struct stat st {};
    if (::lstat(partial.c_str(), &st) == 0) return std::unexpected(partial_in_the_way(partial));
    return {};
}

// A placement refused because something took the name meanwhile.
SystemError placement_error(SystemError error) {
    if (error.kind == ErrorKind::AlreadyExists || error.is_os_error(ENOTEMPTY)) return name_taken();
    return error;
}

std::expected<void, SystemError> sync_file(const stdfs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    int synced;
    do synced = ::fsync(fd.get());
    while (synced != 0 && errno == EINTR);
    if (synced != 0) return std::unexpected(SystemError::last_os_error());
    return {};
}

// One flush of the drive holding `folder`: for a tree of many files far cheaper than a
// flush per file, with the same promise that all of it is on disk when it returns.
std::expected<void, SystemError> sync_drive_of(const stdfs::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    if (::syncfs(fd.get()) != 0) return std::unexpected(SystemError::last_os_error());
    return {};
}

std::expected<std::string, SystemError> read_link_text(const stdfs::path& path) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), text.data(), text.size());
        if (got < 0) return std::unexpected(SystemError::last_os_error());
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// A file's copy that failed, and the end it failed at.
struct SideError {
    SystemError error;
    CopySide side;
};

std::unexpected<SideError> at_source(SystemError error) {
    return std::unexpected(SideError{std::move(error), CopySide::Source});
}
std::unexpected<SideError> at_target(SystemError error) {
    return std::unexpected(SideError{std::move(error), CopySide::Target});
}

// Whether an error met by a copy whose original opened for reading came from writing
// the copy: the refusals of a folder or drive to take a new file, and the program's own
// placing errors. Anything else (the original gone or unreadable midway) is the source's.
bool writing_failed(const SystemError& error) {
    if (error.os_error == 0) return true;
    switch (error.os_error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EEXIST:
        case ENAMETOOLONG:
        case ENOTDIR:
        case EMLINK:
            return true;
        default:
            return false;
    }
}

// Copies one file of the queue. A failure removes what this copy wrote, never an item
// that took the name first.
std::expected<void, SideError> copy_one(const TransferContext& context, CopyWork& work, CopyPlacement placement,
                                        const stdfs::path& source, const stdfs::path& destination) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return at_source(SystemError::last_os_error());
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
        return at_source(SystemError::make(ErrorKind::InvalidInput, "a pipe, socket or device cannot be copied"));
    // An original that cannot be read is told apart from a folder that cannot be written.
    if (UniqueFd readable(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)); !readable)
        return at_source(SystemError::last_os_error());
    const auto side_of = [](SystemError error) {
        const CopySide side = writing_failed(error) ? CopySide::Target : CopySide::Source;
        return std::unexpected(SideError{std::move(error), side});
    };

    if (placement == CopyPlacement::InStagingFolder) {
        // A move makes the whole staging folder durable at once before placing it.
        auto copied = copy_file_partial(source, destination, *context.progress, *context.control);
        if (copied) return {};
        // An item that took the name first is not this copy's to remove.
        if (!copied.error().is_os_error(EEXIST)) ::unlink(destination.c_str());
        return side_of(std::move(copied.error()));
    }

    if (!ends_in_name(destination)) return at_target(SystemError::make(ErrorKind::InvalidInput, "no name"));
    const stdfs::path partial = partial_beside(destination);
    if (auto freed = free_partial_name(partial); !freed) return at_target(std::move(freed.error()));
    PartialClaim claim;
    auto copied = copy_file_partial(source, partial, *context.progress, *context.control, &claim);
    // Created by someone else since the name was cleared: not this copy's to remove.
    if (!copied && copied.error().is_os_error(EEXIST)) return at_target(partial_in_the_way(partial));
    if (!copied) {
        ::unlink(partial.c_str());
        return side_of(std::move(copied.error()));
    }
    if (context.is_move) copied = sync_file(partial);
    if (copied) {
        run_copy_step_hook(CopyStep::BeforePlacing, destination);
        // Never over an item that appeared since the plan looked.
        if (auto placed = rename_no_replace(partial, destination); !placed)
            copied = std::unexpected(placement_error(placed.error()));
    }
    if (!copied) {
        ::unlink(partial.c_str());
        return at_target(std::move(copied.error()));
    }
    work.mark_placed();
    return {};
}

class RemovingVisitor final : public TreeVisitor {
public:
    std::expected<bool, SystemError> remove_entry(int folder, const char* name, const struct stat&,
                                                  const std::string&) override {
        return ::unlinkat(folder, name, 0) == 0;
    }
    void kept_mount_point(const std::string&) override {}
    WalkFailure failed(const std::string&, const SystemError&) override { return WalkFailure::Continue; }
};

}  // namespace

CopyWork::CopyWork(std::vector<std::pair<stdfs::path, stdfs::path>> files)
    : queue_(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end())) {}

std::optional<std::pair<stdfs::path, stdfs::path>> CopyWork::take() {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) return std::nullopt;
    auto next = std::move(queue_.front());
    queue_.pop_front();
    return next;
}

void CopyWork::add_failure(CopyFailure failure) {
    std::lock_guard lock(failures_mutex_);
    failures_.push_back(std::move(failure));
}

std::vector<CopyFailure> CopyWork::take_failures() {
    std::lock_guard lock(failures_mutex_);
    return std::move(failures_);
}

void copy_worker(const TransferContext& context, CopyWork& work, CopyPlacement placement) {
    while (wait_while_paused(*context.control)) {
        auto next = work.take();
        if (!next) return;
        auto& [source, destination] = *next;
        auto copied = copy_one(context, work, placement, source, destination);
        if (copied) {
            context.progress->done_items.fetch_add(1, std::memory_order_relaxed);
            run_copy_step_hook(CopyStep::FileCopied, destination);
            continue;
        }
        SideError& failed = copied.error();
        if (failed.error.kind == ErrorKind::Interrupted) return;
        work.add_failure({.source = source,
                          .reason = std::move(failed.error.text),
                          .target = destination,
                          .side = failed.side,
                          .kind = failed.error.kind,
                          .os_error = failed.error.os_error});
    }
}

std::expected<void, SystemError> plan_copy_tree(const TransferContext& context, const stdfs::path& source,
                                                const stdfs::path& destination, CopyPlan& plan, PartialClaim* claim) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return std::unexpected(SystemError::last_os_error());

    if (S_ISDIR(st.st_mode)) {
        // Private until the copy ends; the source's bits are given at the end.
        if (::mkdir(destination.c_str(), 0700) != 0) return std::unexpected(SystemError::last_os_error());
        if (struct stat made{}; claim && ::lstat(destination.c_str(), &made) == 0) claim->take(destination, made);
        context.progress->done_items.fetch_add(1, std::memory_order_relaxed);
        plan.folders.emplace_back(source, destination);
        auto folder = open_dir_at(AT_FDCWD, source.c_str(), FollowLinks::No);
        if (!folder) return std::unexpected(folder.error());
        DirReader reader(folder->get());
        for (;;) {
            if (context.control->stopped.load()) return std::unexpected(SystemError::stopped());
            auto entry = reader.next();
            if (!entry) return std::unexpected(entry.error());
            if (!*entry) return {};
            const std::string name((*entry)->name);
            if (auto planned = plan_copy_tree(context, source / name, destination / name, plan); !planned)
                return planned;
        }
    }

    if (S_ISLNK(st.st_mode)) {
        auto text = read_link_text(source);
        if (!text) return std::unexpected(text.error());
        if (::symlink(text->c_str(), destination.c_str()) != 0) return std::unexpected(SystemError::last_os_error());
        context.progress->done_items.fetch_add(1, std::memory_order_relaxed);
        plan.links.push_back(source);
        return {};
    }

    struct stat existing {};
    if (::lstat(destination.c_str(), &existing) == 0) return std::unexpected(name_taken());
    plan.files.emplace_back(source, destination);
    return {};
}

std::expected<CopyPlan, SystemError> copy_tree(const TransferContext& context, const stdfs::path& source,
                                               const stdfs::path& target, CopyPlacing placing) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return std::unexpected(SystemError::last_os_error());
    const bool is_folder = S_ISDIR(st.st_mode);
    const bool staged = is_folder && ends_in_name(target);
    const stdfs::path build = staged ? partial_beside(target) : target;

    PartialClaim claim;
    if (staged)
        if (auto freed = free_partial_name(build); !freed) return std::unexpected(freed.error());
    CopyPlan plan;
    if (auto planned = plan_copy_tree(context, source, build, plan, staged ? &claim : nullptr); !planned) {
        if (!plan.folders.empty() || !plan.links.empty()) remove_path(build);
        return std::unexpected(planned.error());
    }

    CopyWork work(plan.files);
    const CopyPlacement placement = is_folder ? CopyPlacement::InStagingFolder : CopyPlacement::SingleItem;
    {
        std::vector<std::thread> workers;
        const std::size_t count = std::max<std::size_t>(context.copy_workers, 1);
        for (std::size_t i = 0; i < count; ++i) {
            auto worker = try_spawn_named_thread("quillon-copy", [&] { copy_worker(context, work, placement); });
            if (!worker) break;
            workers.push_back(std::move(*worker));
        }
        // Without a thread to spare, the job's own thread does the copying.
        if (workers.empty()) copy_worker(context, work, placement);
        for (auto& worker : workers) worker.join();
    }
    plan.failures = work.take_failures();
    // Failures name where their copy was to go, never the staging folder.
    if (staged)
        for (CopyFailure& failure : plan.failures) failure.target = target / failure.target.lexically_relative(build);

    if (context.control->stopped.load()) {
        // Only what this copy made goes: its staging folder, or a single item it placed
        // itself; an item that took the name first stays.
        if (is_folder || work.placed() || !plan.links.empty()) remove_path(build);
        return std::unexpected(SystemError::stopped());
    }
    // A folder missing files never takes the name; a single file that failed placed
    // nothing.
    if (placing == CopyPlacing::OnlyWhole && !plan.failures.empty()) {
        if (is_folder) remove_path(build);
        return plan;
    }

    for (auto it = plan.folders.rbegin(); it != plan.folders.rend(); ++it) {
        struct stat folder_st {};
        if (::lstat(it->first.c_str(), &folder_st) == 0) (void)::chmod(it->second.c_str(), folder_st.st_mode & 07777);
        (void)copy_tags(it->first, it->second);
    }

    // A move removes the originals after this returns: the copy must be on disk first.
    if (context.is_move && is_folder) {
        if (auto synced = sync_drive_of(build); !synced) {
            remove_path(build);
            return std::unexpected(synced.error());
        }
    }

    if (!staged) return plan;

    run_copy_step_hook(CopyStep::BeforePlacing, target);
    if (auto placed = rename_no_replace(build, target); !placed) {
        remove_path(build);
        return std::unexpected(placement_error(placed.error()));
    }
    const auto rebase = [&](stdfs::path& path) {
        path = path == build ? target : target / path.lexically_relative(build);
    };
    for (auto& file : plan.files) rebase(file.second);
    for (auto& folder : plan.folders) rebase(folder.second);
    return plan;
}

std::expected<void, SystemError> copy_item(const TransferContext& context, const stdfs::path& source,
                                           const stdfs::path& target) {
    auto plan = copy_tree(context, source, target);
    if (!plan) return std::unexpected(plan.error());
    if (plan->failures.empty()) return {};
    const CopyFailure& first = plan->failures.front();
    // A file copied on its own has no items inside: its failure is the copy's, and says
    // where when it was the copy that could not be written.
    if (plan->folders.empty() && plan->failures.size() == 1) {
        SystemError error = SystemError::make(first.kind, first.side == CopySide::Target
                                                              ? fmt::format("{}: {}", shown(first.target), first.reason)
                                                              : first.reason);
        error.os_error = first.os_error;
        return std::unexpected(std::move(error));
    }
    return std::unexpected(SystemError::make(
        ErrorKind::Other, fmt::format("{} of the items inside could not be copied; the rest were. First: {}: {}",
                                      plan->failures.size(), shown(first.failed_path()), first.reason)));
}

void remove_path(const stdfs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    auto folder = open_dir_at(AT_FDCWD, path.c_str(), FollowLinks::No);
    if (!folder) return;
    auto opened = stat_fd(folder->get());
    if (!opened) return;
    RemovingVisitor visitor;
    (void)empty_folder(folder->get(), path.native(), opened->st_dev, visitor);
    ::rmdir(path.c_str());
}

std::uint64_t item_bytes(const stdfs::path& path) {
    auto measure = measure_item(path);
    return measure ? measure->bytes : 0;
}

}  // namespace quillon::fs
