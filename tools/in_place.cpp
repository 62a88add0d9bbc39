/*
 * Changes a file's contents in two ways. replace_contents empties the file and writes it where it
 * stands. rewrite_in_place copies it to a partial file alongside, lets the caller's function edit
 * that copy by path, and commits it over the target only after the flush and the restoring of
 * attributes have succeeded.
 */
#include "tools/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "core/sys/unique_fd.h"
#include "fs/copy_file.h"
#include "tools/output.h"

namespace quillon::tools {

namespace {

std::expected<void, SystemError> copy_contents(const std::filesystem::path& from, int to) {
    UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!source) return std::unexpected(SystemError::last_os_error());
    std::array<char, 256 * 1024> buffer{};
    while (true) {
        const ssize_t got = ::read(source.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (got == 0) return {};
        std::size_t done = 0;
        // write may take less than it was given: if it takes 100000 of 262144 bytes, the next call
        // starts at offset 100000 with 162144 left.
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t wrote = ::write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(SystemError::last_os_error());
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
}

// Opens the file afresh by its path, since the copying descriptor is closed by then and the edit
// may have put a new file under that name.
std::expected<void, SystemError> flush_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    int synced;
    do synced = ::fsync(fd.get());
    while (synced != 0 && errno == EINTR);
    if (synced != 0) return std::unexpected(SystemError::last_os_error());
    // release() keeps the destructor from closing the descriptor again. EINTR counts as closed,
    // because on Linux the descriptor is already gone.
    if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(SystemError::last_os_error());
    return {};
}

}  // namespace

std::expected<void, std::string> replace_contents(const std::filesystem::path& path, std::string_view bytes) {
    // Without O_CREAT a missing file is an error, and O_NOFOLLOW refuses a link as the last part
    // of the path.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error().text);
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd.get(), bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error().text);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (::close(fd.release()) != 0 && errno != EINTR) return std::unexpected(SystemError::last_os_error().text);
    return {};
}

std::expected<void, ToolError> refuse_hard_linked(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(ToolError::from_io(SystemError::last_os_error()));
    // Directories are exempt because their link count commonly exceeds one without any hard link.
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1)
        return std::unexpected(ToolError::failed(std::string(kHardLinkedText)));
    return {};
}

std::expected<void, std::string> rewrite_in_place(
    const std::filesystem::path& path,
    const std::function<std::expected<void, std::string>(const std::filesystem::path& copy)>& edit) {
    std::error_code error;
    // Links are resolved first, so that the file itself is replaced and not the link, and the
    // partial lies in the real file's folder.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return std::unexpected(SystemError::from_errno(error.value()).text);
    if (auto refused = refuse_hard_linked(target); !refused)
        return std::unexpected(std::string(refused.error().text()));

    // Mode 0600 keeps the copy private to its owner while it is being edited.
    auto created = create_partial_beside(target, 0600);
    if (!created) return std::unexpected(created.error().text);
    const std::filesystem::path& partial = created->path;
    const auto fail = [&](std::string reason) -> std::expected<void, std::string> {
        ::unlink(partial.c_str());
        return std::unexpected(std::move(reason));
    };
    auto copied = copy_contents(target, created->fd.get());
    if (copied && ::close(created->fd.release()) != 0 && errno != EINTR)
        copied = std::unexpected(SystemError::last_os_error());
    if (!copied) return fail(copied.error().text);

    if (auto edited = edit(partial); !edited) return fail(std::move(edited.error()));
    // The order matters: restoring attributes first could take away the write permission that
    // flush_file needs, and committing before the flush could leave the name on unwritten data
    // after a crash.
    if (auto flushed = flush_file(partial); !flushed) return fail(flushed.error().text);
    if (auto restored = fs::restore_attributes(target, partial); !restored) return fail(restored.error().text);
    if (auto committed = fs::commit_partial_file(target, partial); !committed) return fail(committed.error().text);
    return {};
}

}  // namespace quillon::tools
