#include "fs/file_job.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>

#include <fmt/core.h>

#include "fs/network_mount.h"
#include "fs/path_key.h"
#include "fs/system_calls.h"
#include "fs/trash.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t kBytesPerMegabyte = 1'000'000;

// Whether some source lies on another drive than the destination, so that the job
// needs room there; sources that cannot be looked up are passed over.
bool needs_room(const std::vector<stdfs::path>& sources, dev_t destination_device) {
    for (const auto& source : sources) {
        struct stat st {};
        if (::lstat(source.c_str(), &st) == 0 && st.st_dev != destination_device) return true;
    }
    return false;
}

stdfs::path duplicate_folder(const stdfs::path& source, const stdfs::path& destination) {
    const std::string_view parent = parent_part(source.native());
    return parent.empty() ? destination : stdfs::path(std::string(parent));
}

}  // namespace

std::optional<std::uint64_t> available_bytes(const stdfs::path& path) {
    const std::optional<VolumeSpace> space = volume_space(path);
    if (!space) return std::nullopt;
    return space->free;
}

std::optional<VolumeSpace> volume_space(const stdfs::path& path) {
    struct ::statfs info {};
    if (system_calls().statfs(path.c_str(), &info) != 0) return std::nullopt;
    const auto unit = static_cast<std::uint64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
    VolumeSpace space;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(info.f_bavail), unit, &space.free)) return std::nullopt;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(info.f_blocks), unit, &space.total)) return std::nullopt;
    return space;
}

std::size_t copy_workers_for(const stdfs::path& destination, MountTableCache* mounts) {
    const bool network = mounts ? mounts->is_on_network_mount(destination) : is_on_network_mount(destination);
    return network ? 2 : 4;
}

TransferOutcome run_file_job(TransferOperation operation, const std::vector<stdfs::path>& sources,
                             const stdfs::path& destination, std::shared_ptr<JobProgress> progress,
                             std::shared_ptr<JobControl> control, std::shared_ptr<ConflictResolver> resolver,
                             const FileJobServices& services) {
    TransferOutcome outcome;

    progress->measuring.store(true);
    std::vector<bool> measured(sources.size(), false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto measure = measure_item(sources[i]);
        if (!measure) {
            outcome.problems.push_back({sources[i], std::move(measure.error().text)});
            continue;
        }
        measured[i] = true;
        progress->total_items.fetch_add(measure->entries);
        progress->total_bytes.fetch_add(measure->bytes);
    }
    progress->measuring.store(false);

    // The destination as links lead to it: a linked folder names the drive it points to.
    struct stat destination_st {};
    if (::stat(destination.c_str(), &destination_st) != 0) {
        outcome.problems.push_back({destination, SystemError::last_os_error().text});
        return outcome;
    }
    if (!S_ISDIR(destination_st.st_mode)) {
        outcome.problems.push_back({destination, SystemError::from_errno(ENOTDIR).text});
        return outcome;
    }

    // A copy on one drive may cost no room at all (a clone), and a duplicate always
    // stays on its drive; only an item from another drive is sure to need the room.
    if (operation != TransferOperation::Duplicate && needs_room(sources, destination_st.st_dev)) {
        const std::uint64_t total = progress->total_bytes.load();
        if (auto available = available_bytes(destination); available && *available < total) {
            outcome.problems.push_back(
                {destination, SystemError::make(ErrorKind::StorageFull,
                                                fmt::format("needs {} MB but only {} MB are free there",
                                                            total / kBytesPerMegabyte, *available / kBytesPerMegabyte))
                                  .text});
            return outcome;
        }
    }

    TransferContext context;
    context.resolver = std::move(resolver);
    context.copy_workers = copy_workers_for(destination, services.mounts);
    context.progress = progress;
    context.control = control;
    context.is_move = operation == TransferOperation::Move;
    context.trash = services.trash;
    if (!context.trash) context.trash = std::make_shared<FreedesktopTrash>(FreedesktopTrash::for_user());

    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!wait_while_paused(*control)) {
            outcome.stopped = true;
            break;
        }
        if (!measured[i]) continue;
        const stdfs::path& source = sources[i];
        progress->set_current_item(source);
        const stdfs::path folder =
            operation == TransferOperation::Duplicate ? duplicate_folder(source, destination) : destination;
        auto transferred = transfer_item(context, operation, source, folder, outcome);
        if (transferred) {
            if (*transferred) outcome.done.emplace_back(source, std::move(**transferred));
        } else if (transferred.error().kind == ErrorKind::Interrupted) {
            outcome.stopped = true;
        } else {
            outcome.problems.push_back({source, std::move(transferred.error().text)});
        }
    }

    if (control->stopped.load()) outcome.stopped = true;
    return outcome;
}

}  // namespace quillon::fs
