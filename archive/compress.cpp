/*
 * Builds an archive from the selected files and folders and gives it its final name once it is
 * complete. create_archive checks the request, has collect_entries list what goes in, and opens a
 * partial file in the destination. write_and_finish picks the writer for the format, syncs the
 * data and calls finish_archive to place the result; after a failure the partial is deleted.
 * copy_with_cancel moves a file's bytes into a writer while it counts progress and watches the
 * cancel flag. The hooks set through set_compress_seams are shared by the whole process and
 * guarded by one mutex.
 */
#include "archive/compress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>

#include "archive/sevenz_writer.h"
#include "archive/staging.h"
#include "archive/tar_write.h"
#include "archive/zip_write.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/system_calls.h"

namespace quillon::archive {

namespace {

constexpr std::size_t kCopyStepBytes = 1024 * 1024;

std::mutex& seams_mutex() {
    static std::mutex mutex;
    return mutex;
}

CompressSeams& seams_cell() {
    static CompressSeams seams;
    return seams;
}

// Hands out a copy, so the lock is released before the hook runs; a hook that calls
// set_compress_seams would otherwise wait for itself.
std::function<void(const std::filesystem::path&)> placing_seam() {
    std::lock_guard lock(seams_mutex());
    return seams_cell().before_placing;
}

ArchiveError io_error(int error_number) {
    return ArchiveError::from_io(SystemError::from_errno(error_number));
}

// An fsync cut short by a signal is repeated. Another failure is returned, because the data may
// then not be on the disk.
std::expected<void, ArchiveError> sync_to_disk(int fd) {
    int synced;
    do synced = fs::system_calls().fsync(fd);
    while (synced != 0 && errno == EINTR);
    if (synced != 0) return std::unexpected(io_error(errno));
    return {};
}

bool is_single_file_format(ArchiveFormat format) {
    return format == ArchiveFormat::Gz || format == ArchiveFormat::Xz || format == ArchiveFormat::Zst;
}

// The name the user typed without the format's suffix, when it ends with it in any
// letter case; "Archive" when nothing is left.
std::string archive_stem_for(const std::string& name, std::string_view ext) {
    // The suffix comes with its dot: "Photos.ZIP" with ".zip" gives "Photos", and "notes.tar.gz"
    // with ".gz" gives "notes.tar". Lower-casing can change a name's length in bytes, so the
    // original's size is tested too, or the subtraction could wrap around.
    std::string stem = name;
    // The suffixes are ASCII, and no other character lower-cases to ASCII letters in
    // them, so the last bytes of the name are the suffix whenever the lower-cased name
    // ends with it.
    if (unicode::to_lower_full(name).ends_with(ext) && name.size() >= ext.size()) stem.resize(name.size() - ext.size());
    if (stem.empty()) return "Archive";
    return stem;
}

// On failure the partial file stays where it is, and fd is left open in either case;
// create_archive takes care of both.
std::expected<std::filesystem::path, ArchiveError> write_and_finish(const CompressRequest& request,
                                                                    const std::vector<ArchiveEntry>& entries,
                                                                    CompressProgress& progress,
                                                                    const std::atomic<bool>& cancel, int fd,
                                                                    std::string_view stem, std::string_view ext,
                                                                    const std::filesystem::path& partial) {
    FileWriter out(fd);
    std::expected<void, ArchiveError> written;
    switch (request.format) {
        case ArchiveFormat::Zip:
            written = write_zip(entries, progress, cancel, request.password, request.level, out);
            break;
        case ArchiveFormat::SevenZ:
            written = write_7z(entries, progress, cancel, request.password, request.level, out);
            break;
        // The tar family and the single-file formats. create_archive has already refused Rar, and
        // a password on these formats, so none is passed on.
        default:
            written = write_stream_archive(entries, progress, cancel, request.format, request.level, out);
            break;
    }
    if (!written) return std::unexpected(std::move(written.error()));
    // On the disk before it has its name: a crash after the rename must not leave a
    // short or empty archive under the final name.
    if (auto synced = sync_to_disk(fd); !synced) return std::unexpected(std::move(synced.error()));
    return finish_archive(cancel, request.destination, stem, ext, partial);
}

}  // namespace

// Gives the suffix without its dot. Rar gives an empty view, so a caller must refuse it before
// building a name from the result.
std::string_view format_extension(ArchiveFormat format) {
    switch (format) {
        case ArchiveFormat::Zip:
            return "zip";
        case ArchiveFormat::SevenZ:
            return "7z";
        case ArchiveFormat::Tar:
            return "tar";
        case ArchiveFormat::TarGz:
            return "tar.gz";
        case ArchiveFormat::TarXz:
            return "tar.xz";
        case ArchiveFormat::TarZst:
            return "tar.zst";
        case ArchiveFormat::TarBz2:
            return "tar.bz2";
        case ArchiveFormat::Gz:
            return "gz";
        case ArchiveFormat::Xz:
            return "xz";
        case ArchiveFormat::Zst:
            return "zst";
        case ArchiveFormat::Rar:
            break;
    }
    return {};
}

// copy_with_cancel reports a cancel as this I/O error; create_archive then looks at the cancel
// flag and turns it into the archive's own cancelled error.
SystemError cancelled_error() {
    return SystemError::make(ErrorKind::Interrupted, "cancelled");
}

void set_compress_seams(CompressSeams seams) {
    std::lock_guard lock(seams_mutex());
    seams_cell() = std::move(seams);
}

void notify_after_read(const std::filesystem::path& source, std::uint64_t read) {
    std::function<void(const std::filesystem::path&, std::uint64_t)> hook;
    {
        std::lock_guard lock(seams_mutex());
        hook = seams_cell().after_read;
    }
    if (hook) hook(source, read);
}

// Adds the source and, for a folder, what lies below it, each folder before its contents. A folder
// docs with a.txt and sub/b gives docs, docs/a.txt, docs/sub and docs/sub/b. After a failure the
// list may hold part of the tree, which create_archive discards.
std::expected<void, ArchiveError> collect_entries(const std::filesystem::path& source, const std::string& name,
                                                  std::vector<ArchiveEntry>& entries) {
    struct stat st {};
    // lstat describes a link itself, so links are kept as links, and one that points to a parent
    // folder cannot make the recursion endless.
    if (::lstat(source.c_str(), &st) != 0) return std::unexpected(io_error(errno));
    ArchiveEntry entry;
    entry.source = source;
    entry.name = name;
    // Keeps the read, write and execute bits; setuid, setgid and sticky are dropped.
    entry.permissions = st.st_mode & 0777;
    entry.modified = EntryTime{st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    if (S_ISDIR(st.st_mode)) {
        entry.kind = ArchiveEntryKind::Folder;
    } else if (S_ISREG(st.st_mode)) {
        entry.kind = ArchiveEntryKind::File;
        entry.size = static_cast<std::uint64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
        entry.kind = ArchiveEntryKind::Symlink;
        // The size the link reports may be 0 (some file systems); grow until it fits.
        std::string target(std::max<std::size_t>(static_cast<std::size_t>(st.st_size), 255) + 1, '\0');
        // readlink cuts a long target without an error, so a result that fills the buffer counts
        // as cut. With a reported size of 0 the buffer has 256 bytes; a 300-byte target fills it,
        // the buffer grows to 512, and the second call returns 300.
        while (true) {
            const ssize_t got = ::readlink(source.c_str(), target.data(), target.size());
            if (got < 0) return std::unexpected(io_error(errno));
            if (static_cast<std::size_t>(got) < target.size()) {
                target.resize(static_cast<std::size_t>(got));
                break;
            }
            target.resize(target.size() * 2);
        }
        entry.target = std::move(target);
    } else {
        return {};  // pipes, sockets and devices hold nothing an archive can keep
    }
    const bool folder = entry.kind == ArchiveEntryKind::Folder;
    entries.push_back(std::move(entry));
    if (!folder) return {};

    auto children = list_folder(source);
    if (!children) return std::unexpected(ArchiveError::from_io(std::move(children.error())));
    std::sort(children->begin(), children->end());  // byte order: char_traits<char> compares as unsigned
    for (const auto& child : *children) {
        if (auto added = collect_entries(source / child, name + "/" + child, entries); !added) return added;
    }
    return {};
}

std::string partial_archive_name(std::string_view file_name) {
    return partial_name(file_name);
}

std::expected<std::filesystem::path, ArchiveError> finish_archive(const std::atomic<bool>& cancel,
                                                                  const std::filesystem::path& destination,
                                                                  std::string_view stem, std::string_view ext,
                                                                  const std::filesystem::path& partial) {
    // The last look at the cancel flag: once the archive is placed, a later cancel does not undo
    // it and the call succeeds.
    if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
    auto placed = place_at_free_name(partial, destination, stem, ext, placing_seam());
    if (!placed) return placed;
    // The new name on the disk as well; a folder that cannot be synced leaves the archive
    // as complete as it is, so that failure is not the user's to see.
    if (UniqueFd folder(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); folder)
        (void)sync_to_disk(folder.get());
    return placed;
}

// Copies until read reports the end, not up to the size collect_entries noted, so a file that
// changed meanwhile gives a different count. The returned total lets a caller compare the two.
std::expected<std::uint64_t, SystemError> copy_with_cancel(int fd, ByteWriter& out, CompressProgress& progress,
                                                           const std::atomic<bool>& cancel,
                                                           const std::filesystem::path& source) {
    const std::unique_ptr<char[]> buffer(new char[kCopyStepBytes]);
    std::uint64_t total = 0;
    while (true) {
        if (cancel.load()) return std::unexpected(cancelled_error());
        const ssize_t got = ::read(fd, buffer.get(), kCopyStepBytes);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        progress.bytes_done.fetch_add(static_cast<std::uint64_t>(got));
        if (got == 0) return total;
        total += static_cast<std::uint64_t>(got);
        notify_after_read(source, total);
        if (auto written = out.write(std::string_view(buffer.get(), static_cast<std::size_t>(got))); !written)
            return std::unexpected(std::move(written.error()));
    }
}

std::expected<std::filesystem::path, ArchiveError> create_archive(const CompressRequest& request,
                                                                  CompressProgress& progress,
                                                                  const std::atomic<bool>& cancel) {
    const ArchiveFormat format = request.format;
    const std::string_view extension = format_extension(format);
    if (format == ArchiveFormat::Rar) return std::unexpected(ArchiveError::unsupported("creating RAR archives"));
    // An empty password counts as none, so it does not rule out the tar formats.
    const bool has_password = request.password && !request.password->empty();
    if (has_password && format != ArchiveFormat::Zip && format != ArchiveFormat::SevenZ)
        return std::unexpected(ArchiveError::unsupported("passwords on ." + std::string(extension) + " archives"));
    if (request.items.empty()) return std::unexpected(ArchiveError::unsupported("an empty selection"));
    // The name becomes one file name in the destination; a "/" would lead elsewhere.
    if (request.name.find('/') != std::string::npos || request.name.find('\0') != std::string::npos)
        return std::unexpected(ArchiveError::outside_destination(request.name));

    std::vector<ArchiveEntry> entries;
    for (const auto& item : request.items) {
        const auto root = plain_file_name(item);
        if (!root) return std::unexpected(ArchiveError::unsupported("compressing " + lossy_utf8(item.native())));
        if (auto added = collect_entries(item, *root, entries); !added)
            return std::unexpected(std::move(added.error()));
    }

    std::uint64_t total = 0;
    // A folder with one file in it makes two entries, and a symlink is not a File entry, so both
    // are refused here.
    if (is_single_file_format(format)) {
        if (entries.size() != 1 || entries.front().kind != ArchiveEntryKind::File)
            return std::unexpected(ArchiveError::unsupported("." + std::string(extension) + " holds exactly one file"));
        total = entries.front().size;
    } else {
        for (const auto& entry : entries)
            if (entry.kind == ArchiveEntryKind::File) total += entry.size;
    }
    progress.bytes_total.store(total);
    if (cancel.load()) return std::unexpected(ArchiveError::cancelled());

    // The destination is first touched here; a refused request or an early cancel leaves it as it
    // was.
    if (auto probed = probe_destination(request.destination); !probed)
        return std::unexpected(std::move(probed.error()));
    remove_stale_partials(request.destination);

    const std::string ext = "." + std::string(extension);
    const std::string stem = archive_stem_for(request.name, ext);
    const std::filesystem::path partial = request.destination / partial_archive_name(stem + ext);
    // O_EXCL makes the open fail if the name exists, even as a link, so no other file is
    // overwritten. As the partial lies in the destination folder, it can be renamed into place
    // without crossing file systems. The umask narrows the mode 0666.
    UniqueFd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return std::unexpected(io_error(errno));

    auto finished = write_and_finish(request, entries, progress, cancel, fd.get(), stem, ext, partial);
    fd.reset();
    if (finished) return finished;
    (void)::unlink(partial.c_str());
    // The flag decides, whatever error came back, so that a copy stopped by the user is reported
    // as cancelled and not as a failed read or write.
    if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
    return std::unexpected(std::move(finished.error()));
}

}  // namespace quillon::archive
