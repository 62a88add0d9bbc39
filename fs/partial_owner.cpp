/*
 * Ties an unfinished copy to the process making it through a small text file beside it, and
 * removes copies whose process is gone. PartialClaim::take asks PartialOwner::current who this
 * process is and has write_partial_owner record that with the partial's inode number. A sweep goes
 * the other way: it reads the record back, asks is_running about the process, compares the inode
 * and only then deletes. Doubt on the way, such as a malformed record or an unreadable /proc,
 * leaves the partial in place. The partial goes before its owner file, because a sweep finds
 * partials through those files.
 */
#include "fs/partial_owner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "core/sys/read_file.h"
#include "fs/copy_tree.h"
#include "fs/dir_fd.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kOwnerSuffix = ".owner";
constexpr std::string_view kPartialSuffix = ".quillon-partial";
constexpr std::string_view kFirstLine = "quillon-partial-owner 1";
// Far above any owner file this program writes.
constexpr std::size_t kOwnerFileLimit = 512;

// What an owner file says.
struct OwnerRecord {
    PartialOwner owner;
    ino_t inode = 0;
};

// Accepts text only when the number fills it: "42" passes, while "42 ", "+42" and a value too
// large for Number are refused. `out` may already be set when the answer is false, as with "42 ".
template <typename Number>
bool parse_number(std::string_view text, Number& out) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// The line end has to go: the id becomes one line of the owner file, and an extra line break there
// would make parse_owner_text count six lines and refuse the record.
std::optional<std::string> read_boot_id() {
    auto text = read_file("/proc/sys/kernel/random/boot_id", 128);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    if (text->empty()) return std::nullopt;
    return std::move(*text);
}

// A process's state letter and start time from its /proc stat line, read after the last
// ")": the command name before it may hold spaces and parentheses of its own.
struct ProcessStat {
    char state = '?';
    std::uint64_t start_ticks = 0;
};

std::optional<ProcessStat> parse_process_stat(std::string_view line) {
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = line.substr(close + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::size_t end = rest.find_first_of(" \n");
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    // Fields 3 (state) and 22 (start time) of proc(5).
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    ProcessStat stat;
    stat.state = fields[0][0];
    // The cut after ")" drops the first two fields, so field n sits at index n - 3: the state at
    // 0, the start time at 22 - 3 = 19.
    if (!parse_number(fields[19], stat.start_ticks)) return std::nullopt;
    return stat;
}

// Only No lets a sweep delete something; CannotTell is treated there like Yes.
enum class Running : std::uint8_t { Yes, No, CannotTell };

Running is_running(const PartialOwner& owner) {
    const std::optional<PartialOwner> self = PartialOwner::current();
    if (!self || owner.boot_id.empty() || owner.pid <= 0) return Running::CannotTell;
    // Compared before /proc is asked, because a process id from another boot says nothing about
    // the processes of this one.
    if (owner.boot_id != self->boot_id) return Running::No;
    auto line = read_file(fmt::format("/proc/{}/stat", owner.pid), 4096);
    // These two errors mean there is no such process, ESRCH when it ends between the open and the
    // read. Another error proves nothing about it.
    if (!line)
        return line.error().is_os_error(ENOENT) || line.error().is_os_error(ESRCH) ? Running::No : Running::CannotTell;
    const std::optional<ProcessStat> stat = parse_process_stat(*line);
    if (!stat) return Running::CannotTell;
    // A zombie writes nothing any more; an id taken by a later process names another one.
    if (stat->state == 'Z' || stat->state == 'X') return Running::No;
    return stat->start_ticks == owner.start_ticks ? Running::Yes : Running::No;
}

std::string owner_text(const PartialOwner& owner, ino_t inode) {
    return fmt::format("{}\nboot {}\npid {}\nstart {}\ninode {}\n", kFirstLine, owner.boot_id, owner.pid,
                       owner.start_ticks, static_cast<std::uint64_t>(inode));
}

// Reads back what owner_text writes: five lines in that fixed order, each closed by a line break.
// A record that departs from this is refused whole.
std::optional<OwnerRecord> parse_owner_text(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // written whole, or not at all
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    if (lines.size() != 5 || lines[0] != kFirstLine) return std::nullopt;
    // The text after "label ": "pid 42" gives "42", "pid" and "pidx 42" give nothing. "pid " gives
    // an empty text, which parse_number refuses for the numbers; the boot id needs its own check
    // for that below.
    const auto value = [&](std::size_t index, std::string_view label) -> std::optional<std::string_view> {
        if (!lines[index].starts_with(label) || lines[index].size() <= label.size() ||
            lines[index][label.size()] != ' ')
            return std::nullopt;
        return lines[index].substr(label.size() + 1);
    };
    const auto boot = value(1, "boot");
    const auto pid = value(2, "pid");
    const auto start = value(3, "start");
    const auto inode = value(4, "inode");
    if (!boot || !pid || !start || !inode || boot->empty()) return std::nullopt;
    OwnerRecord record;
    record.owner.boot_id = std::string(*boot);
    std::uint64_t inode_number = 0;
    if (!parse_number(*pid, record.owner.pid) || !parse_number(*start, record.owner.start_ticks) ||
        !parse_number(*inode, inode_number))
        return std::nullopt;
    record.inode = static_cast<ino_t>(inode_number);
    return record;
}

// The owner file at `path` when it is a plain file of this user that reads as one; its
// identity goes to `seen`.
std::optional<OwnerRecord> read_owner_file(const stdfs::path& path, struct stat& seen) {
    // O_NOFOLLOW makes a link fail here, and O_NONBLOCK keeps a pipe under this name from holding
    // up the sweep. The checks then go through the descriptor, so they concern the very file that
    // is read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd || ::fstat(fd.get(), &seen) != 0) return std::nullopt;
    if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() || seen.st_size <= 0 ||
        static_cast<std::uint64_t>(seen.st_size) > kOwnerFileLimit)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(seen.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(fd.get(), text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 means the file became shorter after fstat, so the text is incomplete.
        if (count <= 0) return std::nullopt;
        got += static_cast<std::size_t>(count);
    }
    return parse_owner_text(text);
}

// Unlinks the owner file at `path` only when it is still the one that was read.
void remove_owner_file(const stdfs::path& path, const struct stat& read) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == read.st_dev && now.st_ino == read.st_ino)
        ::unlink(path.c_str());
}

}  // namespace

std::optional<PartialOwner> PartialOwner::current() {
    static std::mutex mutex;
    static std::optional<PartialOwner> known;
    std::lock_guard lock(mutex);
    // Asked again in a child made by fork(), which is another process.
    const pid_t pid = ::getpid();
    // Only a successful answer is kept; after a failure `known` stays empty and the next call
    // reads /proc again.
    if (known && known->pid == pid) return known;
    known.reset();
    std::optional<std::string> boot = read_boot_id();
    auto line = read_file("/proc/self/stat", 4096);
    if (!boot || !line) return std::nullopt;
    if (const std::optional<ProcessStat> stat = parse_process_stat(*line))
        known = PartialOwner{std::move(*boot), pid, stat->start_ticks};
    return known;
}

stdfs::path owner_file_for(const stdfs::path& partial) {
    stdfs::path owner = partial;
    owner += std::string(kOwnerSuffix);
    return owner;
}

bool write_partial_owner(const stdfs::path& partial, const struct stat& made, const PartialOwner& owner) {
    const stdfs::path path = owner_file_for(partial);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd) return false;
    const std::string text = owner_text(owner, made.st_ino);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    // After a short write the close is not tried here and `fd` still owns the descriptor. An error
    // from close counts as a failed write too. The incomplete file must go, since O_EXCL would
    // refuse a new claim as long as it exists.
    if (written != text.size() || ::close(fd.release()) != 0) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// A claim covers one partial at a time, so an earlier one is given up first, even if the new one
// then cannot be written.
void PartialClaim::take(const stdfs::path& partial, const struct stat& made) {
    release();
    const std::optional<PartialOwner> self = PartialOwner::current();
    // The path is stored only after the write succeeded, so release() never unlinks an owner file
    // that another claim left there.
    if (self && write_partial_owner(partial, made, *self)) owner_file_ = owner_file_for(partial);
}

void PartialClaim::release() {
    if (owner_file_.empty()) return;
    ::unlink(owner_file_.c_str());
    owner_file_.clear();
}

bool sweep_dead_partial(const stdfs::path& partial) {
    const stdfs::path owner_path = owner_file_for(partial);
    struct stat owner_st {};
    const std::optional<OwnerRecord> record = read_owner_file(owner_path, owner_st);
    if (!record || is_running(record->owner) != Running::No) return false;

    struct stat st {};
    if (::lstat(partial.c_str(), &st) == 0 && st.st_ino == record->inode && st.st_uid == ::geteuid() &&
        (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        // Success is judged by the lstat that follows, not by this call.
        remove_path(partial);
        // What could not be removed keeps its claim, so that a later sweep can finish it.
        if (::lstat(partial.c_str(), &st) == 0) return false;
        remove_owner_file(owner_path, owner_st);
        return true;
    }
    // The partial is gone, or the name now holds another item: only the claim goes.
    remove_owner_file(owner_path, owner_st);
    return false;
}

// Names are gathered first and swept afterwards, so the folder is not changed while it is being
// read. A read error ends the listing, but the names found so far are still swept.
std::size_t sweep_dead_partials_in(const stdfs::path& folder) {
    auto opened = open_dir_at(AT_FDCWD, folder.c_str(), FollowLinks::Yes);
    if (!opened) return 0;
    std::vector<std::string> partials;
    DirReader reader(opened->get());
    for (;;) {
        auto entry = reader.next();
        if (!entry || !*entry) break;
        const std::string_view name = (*entry)->name;
        if (!name.starts_with('.') || !name.ends_with(kOwnerSuffix)) continue;
        const std::string_view partial = name.substr(0, name.size() - kOwnerSuffix.size());
        // At least one character must stand between the leading "." and the suffix:
        // ".a.quillon-partial" has 18 characters against 16 + 1 and passes, "..quillon-partial"
        // has 17 and does not.
        if (partial.size() > kPartialSuffix.size() + 1 && partial.ends_with(kPartialSuffix))
            partials.emplace_back(partial);
    }
    std::size_t removed = 0;
    for (const std::string& name : partials)
        if (sweep_dead_partial(folder / name)) ++removed;
    return removed;
}

}  // namespace quillon::fs
