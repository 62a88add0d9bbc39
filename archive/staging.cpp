/*
 * Makes the hidden working folder of an extraction and the files below it, and clears away what
 * earlier runs left behind. Relative paths are split into plain names and walked from the root one
 * descriptor at a time without following links, so a link planted by an archive cannot lead a
 * member elsewhere. copy_with_guard moves a member from its ByteReader through per-thread buffers
 * into a newly created file. The marker that partial_name puts into temporary names is what
 * remove_stale_partials later searches for, and both take the time from one replaceable clock.
 */
#include "archive/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "archive/detect.h"
#include "core/utf8.h"
#include "fs/copy_tree.h"

namespace quillon::archive {

namespace {

// Both the size of a read and the capacity of the write buffer, so a full read goes straight to
// the file without being copied.
constexpr std::size_t kCopyStepBytes = 1024 * 1024;

// Guards clock_cell(). Being a local static it exists from its first use, whatever the order in
// which files are initialised.
std::mutex& clock_mutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty function means the system clock. Use it only with clock_mutex() held.
std::function<std::chrono::system_clock::time_point()>& clock_cell() {
    static std::function<std::chrono::system_clock::time_point()> clock;
    return clock;
}

// The replacement clock runs with the lock held, so it must not call back into wall_now() or
// set_partial_clock().
std::chrono::system_clock::time_point wall_now() {
    std::lock_guard lock(clock_mutex());
    return clock_cell() ? clock_cell()() : std::chrono::system_clock::now();
}

// Nanoseconds since 1970 in decimal; 0 before 1970.
std::string nanos_text(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    if (since.count() < 0) return "0";
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    // Seconds times 10^9 can exceed 64 bits for a far-off clock. The digits are made by hand
    // because std::to_string has no 128-bit form.
    unsigned __int128 value =
        static_cast<unsigned __int128>(secs.count()) * 1'000'000'000u + static_cast<unsigned __int128>(nanos.count());
    std::string digits;
    // The body runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

bool is_cant_write(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// The components of a relative path made only of plain names, or nothing.
std::optional<std::vector<std::string_view>> plain_components(std::string_view rel) {
    // The parts are views into `rel` and live no longer than its text. "a/b" gives two parts;
    // "/a", "a//b", "a/", "./a" and "a/../b" give nothing.
    std::vector<std::string_view> parts;
    if (rel.empty() || rel.starts_with('/')) return std::nullopt;
    std::size_t start = 0;
    // Equality is allowed so that "a/" gets one more round, whose empty part refuses it.
    while (start <= rel.size()) {
        const auto slash = rel.find('/', start);
        const auto end = slash == std::string_view::npos ? rel.size() : slash;
        const auto part = rel.substr(start, end - start);
        // A zero byte would end the name early in a system call, which would then act on another
        // name than the one checked.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            return std::nullopt;
        parts.push_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Splits `rel` into its folder part ("" at the top) and its last name.
std::pair<std::string_view, std::string_view> split_parent(std::string_view rel) {
    // "a/b/c" gives "a/b" and "c"; "c" gives "" and "c". Nothing is checked here.
    const auto slash = rel.rfind('/');
    if (slash == std::string_view::npos) return {{}, rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// The root may itself be reached through a link, as it is the user's choice; links are refused
// only below it.
std::expected<UniqueFd, ArchiveError> open_root(const std::filesystem::path& root) {
    UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    return fd;
}

// A thread's 1 MiB copy step and write buffer, kept for its next member: taking and
// giving back 2 MiB for every member makes the allocator grow and trim its heap each
// time, which costs more than writing most members.
struct CopyBuffers {
    // Plain new leaves the bytes unset, which std::make_unique would fill with zeros.
    std::unique_ptr<char[]> chunk{new char[kCopyStepBytes]};
    std::vector<char> output;
};

// There is one set per thread, so copies on different threads do not meet. A reader must not start
// another copy on the same thread from within its read, as both would use the same bytes.
CopyBuffers& thread_copy_buffers() {
    thread_local CopyBuffers buffers;
    return buffers;
}

// The 1 MiB write buffer in front of an output file.
class OutputBuffer {
public:
    // Clearing keeps the capacity, so the reserve allocates just for the thread's first file.
    OutputBuffer(int fd, std::vector<char>& buffer) : fd_(fd), buffer_(buffer) {
        buffer_.clear();
        buffer_.reserve(kCopyStepBytes);
    }

    // What is waiting goes out first when the new data does not fit, which keeps the bytes in
    // order: 600 KiB waiting and 500 KiB more pass 1 MiB, so the 600 are written and the 500 wait.
    std::expected<void, ArchiveError> write(const char* data, std::size_t size) {
        if (buffer_.size() + size > kCopyStepBytes)
            if (auto flushed = flush(); !flushed) return flushed;
        // The buffer is empty at this point, either from the start or through the flush above, so
        // writing past it cannot change the order.
        if (size >= kCopyStepBytes) {
            if (!write_all(fd_, data, size))
                return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
            return {};
        }
        buffer_.insert(buffer_.end(), data, data + size);
        return {};
    }

    // Nothing flushes on destruction, so the owner has to call this at the end and look at the
    // result. The waiting bytes are dropped even when the write fails.
    std::expected<void, ArchiveError> flush() {
        const bool ok = write_all(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        if (!ok) return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
        return {};
    }

private:
    int fd_;
    std::vector<char>& buffer_;
};

// The regular file `leaf` newly created in `folder`, replacing a regular file there.
std::expected<UniqueFd, ArchiveError> create_file_in(int folder, std::string_view leaf, std::string_view rel) {
    // O_EXCL makes sure the file is new: an old file is unlinked and not truncated, so other hard
    // links to it keep their content. It also refuses a link standing at the name.
    const std::string name(leaf);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    // The name is mostly free: only a name that is taken is looked at.
    UniqueFd file(::openat(folder, name.c_str(), kFlags, 0666));
    if (file) return file;
    if (errno != EEXIST) return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    struct stat st {};
    // If the name has vanished since the first try, this fails and the second try below simply
    // creates the file.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link, folder or device is not replaced.
        if (!S_ISREG(st.st_mode)) return std::unexpected(ArchiveError::outside_destination(std::string(rel)));
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
            return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    }
    // Tried just once more; a name taken again in between is reported as an error.
    file = UniqueFd(::openat(folder, name.c_str(), kFlags, 0666));
    if (!file) return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    return file;
}

}  // namespace

// Carries on after short writes and interrupted calls until all bytes are out. On false errno
// holds the cause, and part of the data may have been written.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string partial_name(std::string_view label) {
    const std::string tail = std::string(kPartialMarker) + std::to_string(::getpid()) + "-" + nanos_text(wall_now());
    // NAME_MAX counts bytes; the label gives way so that any archive name can be used.
    const std::size_t room = NAME_MAX > tail.size() + 1 ? NAME_MAX - tail.size() - 1 : 0;
    return "." + std::string(utf8_prefix(label, room)) + tail;
}

// An empty function brings back the system clock.
void set_partial_clock(std::function<std::chrono::system_clock::time_point()> clock) {
    std::lock_guard lock(clock_mutex());
    clock_cell() = std::move(clock);
}

// Creates a real file, since permission bits alone do not show a read-only mount. A missing
// destination is reported as not writable too.
std::expected<void, ArchiveError> probe_destination(const std::filesystem::path& dest) {
    const auto probe = dest / partial_name("probe");
    UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) {
        // Saved at once, as later calls may change errno.
        const int error = errno;
        if (error == ENOENT || is_cant_write(error)) return std::unexpected(ArchiveError::cant_write(dest));
        return std::unexpected(ArchiveError::from_io(SystemError::from_errno(error)));
    }
    // Should the removal below fail, the name still carries the marker, so remove_stale_partials
    // can find the file later.
    fd.reset();
    (void)::unlink(probe.c_str());
    return {};
}

// Returns what visit_entries reports, not the number of entries removed. A folder that cannot be
// opened gives 0.
std::size_t remove_stale_partials(const std::filesystem::path& dest) {
    auto folder = fs::open_dir_at(AT_FDCWD, dest.c_str(), fs::FollowLinks::Yes);
    if (!folder) return 0;
    const auto now = wall_now();
    std::vector<std::string> stale;
    const std::size_t unreadable = fs::visit_entries(folder->get(), [&](const fs::DirEntry& entry) {
        const std::string name(entry.name);
        if (!is_valid_utf8(name) || !name.starts_with('.') || name.find(kPartialMarker) == std::string::npos) return;
        // Looks at the entry itself, so a link is judged by its own time and not by its target's.
        auto st = fs::stat_at(folder->get(), name.c_str(), fs::FollowLinks::No);
        if (!st) return;
        const auto modified =
            std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st->st_mtim.tv_sec) + std::chrono::nanoseconds(st->st_mtim.tv_nsec)));
        // A time in the future says nothing about age, so the entry stays.
        if (modified > now) return;
        // Strictly more than 24 hours, which spares the folders of extractions still at work.
        if (now - modified > std::chrono::seconds(86'400)) stale.push_back(name);
    });
    // Removed after the visit, so the folder does not change while it is being read.
    for (const auto& name : stale) fs::remove_path(dest / name);
    return unreadable;
}

StagingGuard::StagingGuard(std::filesystem::path destination, std::filesystem::path staging, std::string label)
    : destination_(std::move(destination)), staging_(std::move(staging)), label_(std::move(label)) {}

// The source is left with no path and marked as kept, so only the new guard removes the folder.
StagingGuard::StagingGuard(StagingGuard&& other) noexcept
    : destination_(std::move(other.destination_)),
      staging_(std::exchange(other.staging_, {})),
      label_(std::move(other.label_)),
      kept_(std::exchange(other.kept_, true)) {}

// Removes the folder and its content unless the guard was told to keep it, which covers every
// early return of the owner.
StagingGuard::~StagingGuard() {
    if (!kept_ && !staging_.empty()) fs::remove_path(staging_);
}

std::expected<StagingGuard, ArchiveError> create_staging_folder(const std::filesystem::path& dest,
                                                                const std::filesystem::path& archive_path) {
    auto name = plain_file_name(archive_path);
    // Names that are not UTF-8 are passed over by remove_stale_partials, so such an archive gets a
    // plain label instead.
    std::string label = name && is_valid_utf8(*name) ? std::move(*name) : std::string("archive");
    const auto staging = dest / partial_name(label);
    // Owner only: members may be private, and a descriptor opened while they are written
    // would keep its access after their modes are set.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        const int error = errno;
        if (is_cant_write(error)) return std::unexpected(ArchiveError::cant_write(dest));
        return std::unexpected(ArchiveError::from_io(SystemError::from_errno(error)));
    }
    return StagingGuard(dest, staging, std::move(label));
}

// Each name is looked up in the descriptor of the folder before it, so renaming or swapping a
// folder already passed cannot redirect the walk. An empty `rel` gives the root itself. New
// folders get mode 0777 less the umask.
std::expected<UniqueFd, ArchiveError> open_folder_within(const std::filesystem::path& root, std::string_view rel,
                                                         CreateFolders create) {
    auto current = open_root(root);
    if (!current) return current;
    if (rel.empty()) return current;
    const auto parts = plain_components(rel);
    const auto outside = [&] { return std::unexpected(ArchiveError::outside_destination(std::string(rel))); };
    const auto io = [](int error) { return std::unexpected(ArchiveError::from_io(SystemError::from_errno(error))); };
    if (!parts) return outside();
    for (const auto part : *parts) {
        const std::string name(part);
        struct stat st {};
        // Looks at the entry without following it: a link is refused even if it points to a
        // folder.
        if (::fstatat(current->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(st.st_mode)) return outside();
        } else if (errno == ENOENT && create == CreateFolders::Yes) {
            if (::mkdirat(current->get(), name.c_str(), 0777) != 0) {
                if (errno != EEXIST) return io(errno);
                // Another worker made it meanwhile: only a folder lets the walk go on.
                if (::fstatat(current->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return io(errno);
                if (!S_ISDIR(st.st_mode)) return outside();
            }
        } else {
            // A missing folder ends up here when none may be created.
            return io(errno);
        }
        // O_NOFOLLOW: a folder swapped for a link after the look is refused, not entered.
        UniqueFd next(::openat(current->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // What opening a link or a non-folder gives with these flags, so both count as leaving
            // the destination.
            if (errno == ENOTDIR || errno == ELOOP) return outside();
            return io(errno);
        }
        *current = std::move(next);
    }
    return current;
}

// The descriptor is closed on return. The path says that the folders existed during the walk;
// whoever uses it later looks them up afresh.
std::expected<std::filesystem::path, ArchiveError> make_dirs_within(const std::filesystem::path& root,
                                                                    std::string_view rel) {
    auto folder = open_folder_within(root, rel, CreateFolders::Yes);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return rel.empty() ? root : root / std::string(rel);
}

std::expected<UniqueFd, ArchiveError> create_output_file(const std::filesystem::path& root, std::string_view rel) {
    const auto [parent, leaf] = split_parent(rel);
    const auto outside = [&] { return std::unexpected(ArchiveError::outside_destination(std::string(rel))); };
    // The whole path is checked here because the walk sees only the parent, and a last name such
    // as ".." would pass unnoticed.
    if (!plain_components(rel)) return outside();
    auto folder = open_folder_within(root, parent, CreateFolders::Yes);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return create_file_in(folder->get(), leaf, rel);
}

std::expected<UniqueFd, ArchiveError> create_output_file(FolderCache& folders, std::string_view rel) {
    const auto [parent, leaf] = split_parent(rel);
    if (!plain_components(rel)) return std::unexpected(ArchiveError::outside_destination(std::string(rel)));
    // The descriptor stays with the cache and holds until the cache opens a different folder.
    auto folder = folders.open(parent, CreateFolders::Yes);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return create_file_in(*folder, leaf, rel);
}

// Remembers one folder, which suits members stored folder by folder: "a", "a", "b", "a" takes
// three walks. The caller must not close the returned descriptor.
std::expected<int, ArchiveError> FolderCache::open(std::string_view rel, CreateFolders create) {
    if (fd_ && rel == rel_) return fd_.get();
    // Emptied before the walk, so a failure leaves no descriptor paired with the wrong path.
    fd_.reset();
    auto folder = open_folder_within(root_, rel, create);
    if (!folder) return std::unexpected(std::move(folder.error()));
    fd_ = std::move(*folder);
    rel_.assign(rel);
    return fd_.get();
}

// Returns the number of bytes copied. A read error removes the unfinished file, while a cancelled
// copy leaves what has arrived so far.
std::expected<std::uint64_t, ArchiveError> copy_with_guard(const std::filesystem::path& root, std::string_view rel,
                                                           ByteReader& reader, std::atomic<std::uint64_t>* progress,
                                                           const std::atomic<bool>& cancel,
                                                           const ReadErrorMapper& map_error) {
    auto file = create_output_file(root, rel);
    if (!file) return std::unexpected(std::move(file.error()));
    CopyBuffers& buffers = thread_copy_buffers();
    OutputBuffer output(file->get(), buffers.output);
    // Not cleared: filling 1 MiB for every member costs more than writing most members.
    char* const chunk = buffers.chunk.get();
    std::uint64_t written = 0;
    while (true) {
        // Checked before each read, so cancelling waits for at most one step of the loop.
        if (cancel.load()) {
            (void)output.flush();
            return std::unexpected(ArchiveError::cancelled());
        }
        auto got = reader.read(chunk, kCopyStepBytes);
        if (!got) {
            // Nothing was delivered, so the read is simply repeated, after another look at the
            // cancel flag.
            if (got.error().kind == ReadErrorKind::Interrupted) continue;
            (void)output.flush();
            // Closed before it is removed. A failure to remove it is ignored so that the read
            // error is the one reported.
            file->reset();
            (void)remove_output(root, rel);
            return std::unexpected(map_error(got.error()));
        }
        if (*got == 0) {
            // The end of the data. A small member reaches the disk only here, so this result is
            // where a full disk shows up for it.
            if (auto flushed = output.flush(); !flushed) return std::unexpected(std::move(flushed.error()));
            return written;
        }
        if (auto put = output.write(chunk, *got); !put) return std::unexpected(std::move(put.error()));
        // Counts bytes taken over, some of which may still wait in the buffer.
        if (progress != nullptr) progress->fetch_add(*got);
        written += *got;
    }
}

// Finds the first "Umask:" line and reads it as octal: "Umask:", a tab and "0022" give 022. A
// missing line, an empty or non-octal value, trailing text or more than 0777 gives 022.
mode_t umask_from_status(std::string_view status) {
    constexpr mode_t kFallback = 022;
    constexpr std::string_view kLabel = "Umask:";
    std::size_t start = 0;
    while (start < status.size()) {
        // Without a final newline find() returns npos, and the minimum turns that into the end of
        // the text.
        const std::size_t end = std::min(status.find('\n', start), status.size());
        std::string_view line = status.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(kLabel)) continue;
        line.remove_prefix(kLabel.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        unsigned value = 0;
        const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), value, 8);
        if (line.empty() || error != std::errc() || rest != line.data() + line.size() || value > 0777) return kFallback;
        return static_cast<mode_t>(value);
    }
    return kFallback;
}

// The process's file-creation mask, read without changing it.
mode_t current_umask() {
    // umask() can be read only by setting it, which would affect files other threads create in
    // that moment. If the file cannot be read the text is empty and the fallback applies.
    std::ifstream status("/proc/self/status");
    std::string text((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>());
    return umask_from_status(text);
}

// Takes the same link-refusing walk as creation and makes no folders. It removes a file or a link,
// not a folder.
std::expected<void, SystemError> remove_output(const std::filesystem::path& root, std::string_view rel) {
    const auto [parent, leaf] = split_parent(rel);
    auto folder = open_folder_within(root, parent, CreateFolders::No);
    if (!folder) {
        if (folder.error().kind == ArchiveErrorKind::Io) return std::unexpected(folder.error().io);
        // A refused path has no system error of its own, so ENOTDIR stands in for it.
        return std::unexpected(SystemError::from_errno(ENOTDIR));
    }
    if (::unlinkat(folder->get(), std::string(leaf).c_str(), 0) != 0)
        return std::unexpected(SystemError::last_os_error());
    return {};
}

// Gives the names in the order the folder yields them, unsorted. An error part way drops the names
// read so far, so a caller does not mistake a partial list for a full one.
std::expected<std::vector<std::string>, SystemError> list_folder(const std::filesystem::path& folder) {
    auto fd = fs::open_dir_at(AT_FDCWD, folder.c_str(), fs::FollowLinks::No);
    if (!fd) return std::unexpected(std::move(fd.error()));
    std::vector<std::string> names;
    fs::DirReader reader(fd->get());
    while (true) {
        auto entry = reader.next();
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (!*entry) return names;
        names.emplace_back((*entry)->name);
    }
}

}  // namespace quillon::archive
