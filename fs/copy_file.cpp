#include "fs/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "fs/system_calls.h"
#include "fs/tags.h"

namespace quillon::fs {
namespace {

std::function<void(CopyStep, const std::filesystem::path&)>& copy_step_hook() {
    static std::function<void(CopyStep, const std::filesystem::path&)> hook;
    return hook;
}

// The errors after which the next, plainer way of copying is tried.
bool falls_through(int error) {
    return error == ENOSYS || error == EINVAL || error == EXDEV || error == EBADF || error == EOPNOTSUPP;
}

// Whether a failure to set an attribute only says the file system cannot hold it.
bool is_not_supported_here(const SystemError& error) {
    return error.kind == ErrorKind::Unsupported || error.kind == ErrorKind::PermissionDenied ||
           error.is_os_error(EOPNOTSUPP) || error.is_os_error(ENOSYS);
}

// How one pass of a kernel copy ended: the data is all there; the data seemed to end
// before any byte came (some file systems, proc and sys among them, report a size yet
// answer an in-kernel copy with nothing), so only a buffer copy can tell; or the call is
// not offered for these two files.
enum class PassEnd : std::uint8_t { Done, NothingCopied, NotOffered };

struct CopyRun {
    const std::filesystem::path& destination;
    JobProgress& progress;
    JobControl& control;
    int in;
    int out;

    void landed(std::uint64_t bytes) {
        progress.done_bytes.fetch_add(bytes, std::memory_order_relaxed);
        run_copy_step_hook(CopyStep::ChunkCopied, destination);
    }

    // Repeats `call` (a kernel copy of up to one chunk) until the data ends.
    template <typename Call>
    std::expected<PassEnd, SystemError> kernel_pass(Call call) {
        bool copied_any = false;
        for (;;) {
            if (!wait_while_paused(control)) return std::unexpected(SystemError::stopped());
            ssize_t count;
            do count = call();
            while (count < 0 && errno == EINTR);
            if (count < 0) {
                const int error = errno;
                if (falls_through(error)) return PassEnd::NotOffered;
                return std::unexpected(SystemError::from_errno(error));
            }
            if (count == 0) return copied_any ? PassEnd::Done : PassEnd::NothingCopied;
            copied_any = true;
            landed(static_cast<std::uint64_t>(count));
        }
    }

    std::expected<void, SystemError> buffer_copy(std::uint64_t size) {
        const std::size_t length = static_cast<std::size_t>(std::clamp<std::uint64_t>(size, 8192, kCopyChunkBytes));
        std::unique_ptr<char[]> buffer;
        for (;;) {
            if (!wait_while_paused(control)) return std::unexpected(SystemError::stopped());
            if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(length);
            ssize_t got;
            do got = ::read(in, buffer.get(), length);
            while (got < 0 && errno == EINTR);
            if (got < 0) return std::unexpected(SystemError::last_os_error());
            if (got == 0) return {};
            std::size_t written = 0;
            while (written < static_cast<std::size_t>(got)) {
                const ssize_t put = ::write(out, buffer.get() + written, static_cast<std::size_t>(got) - written);
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) return std::unexpected(SystemError::last_os_error());
                if (put == 0)
                    return std::unexpected(SystemError::make(ErrorKind::Other, "failed to write whole buffer"));
                written += static_cast<std::size_t>(put);
            }
            landed(static_cast<std::uint64_t>(got));
        }
    }
};

std::expected<void, SystemError> ignore_unsupported(int result) {
    if (result == 0) return {};
    SystemError error = SystemError::last_os_error();
    if (is_not_supported_here(error)) return {};
    return std::unexpected(std::move(error));
}

}  // namespace

void set_copy_step_hook(std::function<void(CopyStep, const std::filesystem::path&)> hook) {
    copy_step_hook() = std::move(hook);
}

void run_copy_step_hook(CopyStep step, const std::filesystem::path& path) {
    if (const auto& hook = copy_step_hook()) hook(step, path);
}

std::expected<void, SystemError> copy_file_partial(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, JobProgress& progress,
                                                   JobControl& control, PartialClaim* claim) {
    // Not blocking on open: a pipe swapped in for the file must not hang the worker.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) return std::unexpected(SystemError::last_os_error());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return std::unexpected(SystemError::last_os_error());
    // Regular files ignore the flag; anything else reads blocking from here on.
    if (!S_ISREG(st.st_mode)) {
        const int flags = ::fcntl(in.get(), F_GETFL);
        if (flags >= 0) ::fcntl(in.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    const mode_t mode = st.st_mode & 07777;
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));

    // Readable by the owner alone until complete: a descriptor opened by someone else
    // meanwhile would keep its access after the final bits are set.
    UniqueFd out(::open(destination.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!out) return std::unexpected(SystemError::last_os_error());
    if (claim) {
        struct stat made {};
        if (::fstat(out.get(), &made) == 0) claim->take(destination, made);
    }

    CopyRun run{destination, progress, control, in.get(), out.get()};
    PassEnd end = PassEnd::NotOffered;
    if (size > 0 && system_calls().clone_file(out.get(), in.get()) == 0) {
        run.landed(size);
        end = PassEnd::Done;
    }
    if (end == PassEnd::NotOffered) {
        auto pass = run.kernel_pass(
            [&] { return system_calls().copy_file_range(run.in, nullptr, run.out, nullptr, kCopyChunkBytes, 0); });
        if (!pass) return std::unexpected(pass.error());
        end = *pass;
    }
    if (end == PassEnd::NotOffered) {
        auto pass = run.kernel_pass([&] { return system_calls().sendfile(run.out, run.in, nullptr, kCopyChunkBytes); });
        if (!pass) return std::unexpected(pass.error());
        end = *pass;
    }
    if (end != PassEnd::Done) {
        if (auto copied = run.buffer_copy(size); !copied) return copied;
    }

    int changed;
    do changed = ::fchmod(out.get(), mode);
    while (changed != 0 && errno == EINTR);
    if (auto result = ignore_unsupported(changed); !result) return result;

    // A file system that writes back on close (a network mount) reports lost data here.
    if (::close(out.release()) != 0 && errno != EINTR) return std::unexpected(SystemError::last_os_error());

    // Set after the last write and the close, which may touch the time themselves.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (auto result = ignore_unsupported(::utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW));
        !result)
        return result;

    (void)copy_tags(source, destination);
    return {};
}

std::filesystem::path partial_path_for(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    std::string text = name == "." || name == ".." ? std::string() : name.native();
    return path.parent_path() / ("." + text + ".quillon-partial");
}

std::expected<UniqueFd, SystemError> create_partial_file(const std::filesystem::path& partial, mode_t mode,
                                                         PartialClaim* claim) {
    (void)sweep_dead_partial(partial);
    UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    if (claim) {
        struct stat made {};
        if (::fstat(fd.get(), &made) == 0) claim->take(partial, made);
    }
    return fd;
}

std::expected<void, SystemError> restore_attributes(const std::filesystem::path& file,
                                                    const std::filesystem::path& rewritten) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::unexpected(SystemError::last_os_error());
    // Through a descriptor opened without following a link, so that a link put in the
    // partial file's place cannot hand the bits to another file.
    UniqueFd fd(::open(rewritten.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    int changed;
    do changed = ::fchmod(fd.get(), st.st_mode & 07777);
    while (changed != 0 && errno == EINTR);
    if (changed != 0) {
        SystemError error = SystemError::last_os_error();
        if (error.kind != ErrorKind::Unsupported && !error.is_os_error(EOPNOTSUPP) && !error.is_os_error(ENOSYS))
            return std::unexpected(std::move(error));
    }
    (void)copy_tags(file, rewritten);
    return {};
}

std::expected<void, SystemError> commit_partial_file(const std::filesystem::path& target,
                                                     const std::filesystem::path& partial) {
    if (system_calls().renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), 0) != 0)
        return std::unexpected(SystemError::last_os_error());
    std::filesystem::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        int synced;
        do synced = system_calls().fsync(folder.get());
        while (synced != 0 && errno == EINTR);
    }
    return {};
}

}  // namespace quillon::fs
