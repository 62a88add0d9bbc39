/*
 * Writes new files so that the target name appears only with complete, flushed content and never
 * replaces what is already there. The data goes to a partial file beside the target, which then
 * gets the final name by a hard link or, failing that, by a rename that refuses to replace.
 * Looking whether a name is free is only a first check; the publishing step decides.
 * write_at_free_name builds on this by choosing a new name when another file took the last one.
 */
#include "tools/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "fs/copy_file.h"
#include "fs/dir_fd.h"
#include "fs/rename.h"
#include "fs/system_calls.h"

namespace quillon::tools {
namespace {

// One hook for the whole process, created at the first call; returning a reference lets
// set_output_publish_hook replace what write_output_file runs.
std::function<void(const std::filesystem::path&)>& publish_hook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

// lstat does not follow links, so a link to nothing still counts as occupying the name. Any lstat
// failure counts as free.
bool something_is_at(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

SystemError target_exists() {
    return SystemError::make(ErrorKind::AlreadyExists, std::string(kTargetExistsText));
}

std::expected<void, SystemError> write_all(int fd, std::string_view content) {
    // One write call per at most this many bytes: the kernel's own limit of one write.
    constexpr std::size_t kMaxWrite = 0x7ffff000;
    while (!content.empty()) {
        const ssize_t wrote = ::write(fd, content.data(), std::min(content.size(), kMaxWrite));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        // A write of 0 bytes would leave `content` as it was and the loop without end, so it is an
        // error.
        if (wrote == 0) return std::unexpected(SystemError::make(ErrorKind::Other, "failed to write whole buffer"));
        content.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

std::expected<void, SystemError> sync(int fd) {
    while (::fsync(fd) != 0)
        if (errno != EINTR) return std::unexpected(SystemError::last_os_error());
    return {};
}

// Gives the complete partial file the target's name without replacing anything.
std::expected<void, SystemError> publish(const std::filesystem::path& partial, const std::filesystem::path& target) {
    // The link call fails with EEXIST when the target exists, so check and creation are one step.
    // On success both names mean the same file, and removing the partial one leaves the data under
    // the target.
    if (fs::system_calls().linkat(AT_FDCWD, partial.c_str(), AT_FDCWD, target.c_str(), 0) == 0) {
        // The target is complete from here on; a partial name that stays is reported.
        if (::unlink(partial.c_str()) != 0) return std::unexpected(SystemError::last_os_error());
        return {};
    }
    // Saved at once, because the lstat below may overwrite errno.
    const int link_error = errno;
    if (link_error == EEXIST) return std::unexpected(SystemError::from_errno(link_error));
    // No hard links here (or not for this file): a rename that refuses to replace, so that
    // the check and the move are one step where the kernel offers it.
    if (something_is_at(target)) return std::unexpected(target_exists());
    return fs::rename_no_replace(partial, target);
}

}  // namespace

// Tries one partial name per attempt, derived from "a.pdf", then "a.pdf.2", then "a.pdf.3". Only a
// name already in use leads to the next attempt; another error, such as a missing folder, would
// meet every name and is returned at once. The caller receives the open descriptor and must
// publish or remove the file.
std::expected<PartialOutput, SystemError> create_partial_beside(const std::filesystem::path& target, mode_t mode) {
    PartialOutput partial;
    for (int attempt = 1; attempt <= kPartialNameAttempts; ++attempt) {
        std::filesystem::path name = target;
        if (attempt > 1) name += "." + std::to_string(attempt);
        partial.path = fs::partial_path_for(name);
        auto created = fs::create_partial_file(partial.path, mode, &partial.claim);
        if (created) {
            partial.fd = std::move(*created);
            return partial;
        }
        if (!created.error().is_os_error(EEXIST)) return std::unexpected(std::move(created.error()));
    }
    return std::unexpected(SystemError::make(ErrorKind::AlreadyExists, std::string(kNoPartialNameText)));
}

std::expected<void, SystemError> write_output_file(const std::filesystem::path& target, std::string_view content) {
    if (something_is_at(target)) return std::unexpected(target_exists());

    auto partial = create_partial_beside(target, 0666);
    if (!partial) return std::unexpected(std::move(partial.error()));

    auto written = write_all(partial->fd.get(), content);
    // The flush comes before the publishing, so that the final name is not given to data still
    // waiting to reach the disk.
    if (written) written = sync(partial->fd.get());
    partial->fd.reset();
    if (written) {
        // Runs after the first check and before the name is taken, the span in which another
        // program could create the target.
        if (const auto& hook = publish_hook()) hook(target);
        written = publish(partial->path, target);
    }
    if (!written) {
        // After a link the target holds the data: only the partial name goes.
        ::unlink(partial->path.c_str());
        return written;
    }
    return {};
}

// For "report" and "pdf" it tries "report.pdf", then "report 2.pdf" up to "report 9999.pdf".
// "report 10000.pdf" is returned without a look, and any name given may be taken by the time it is
// used, so the writer must itself refuse an existing target.
std::filesystem::path free_output_path(const std::filesystem::path& folder, std::string_view stem,
                                       std::string_view extension) {
    const std::string suffix = "." + std::string(extension);
    std::filesystem::path candidate = folder / (std::string(stem) + suffix);
    if (!something_is_at(candidate)) return candidate;
    for (int n = 2; n < 10'000; ++n) {
        candidate = folder / (std::string(stem) + " " + std::to_string(n) + suffix);
        if (!something_is_at(candidate)) return candidate;
    }
    return folder / (std::string(stem) + " 10000" + suffix);
}

bool is_taken_name(const ToolError& error) {
    return error.kind == ToolError::Kind::Io && error.io.kind == ErrorKind::AlreadyExists;
}

// Each attempt searches again from the plain name, so a file that appeared in between is passed
// over. This needs a `write` that reports an occupied target as an Io error of kind AlreadyExists;
// any other error ends the loop. The limit keeps a steady race from running forever.
std::expected<std::filesystem::path, ToolError> write_at_free_name(
    const std::filesystem::path& folder, std::string_view stem, std::string_view extension,
    const std::function<std::expected<void, ToolError>(const std::filesystem::path&)>& write) {
    for (int attempt = 0; attempt < kFreeNameAttempts; ++attempt) {
        std::filesystem::path target = free_output_path(folder, stem, extension);
        auto written = write(target);
        if (written) return target;
        if (!is_taken_name(written.error())) return std::unexpected(std::move(written.error()));
    }
    return std::unexpected(ToolError::failed(std::string(kNoFreeNameText)));
}

// An empty function switches the hook off, since write_output_file tests it before the call.
void set_output_publish_hook(std::function<void(const std::filesystem::path&)> hook) {
    publish_hook() = std::move(hook);
}

}  // namespace quillon::tools
