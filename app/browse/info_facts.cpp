/*
 * Reads one item's metadata and totals what lies below a folder, turning failures into absent
 * values or skipped entries rather than errors. file_times takes a Status from read_status, which
 * hides whether statx or lstat answered, and derives the kind, permissions, names and link target
 * from it. count_folder_contents works apart from that, walking open directories from its own
 * stack until nothing is left or the budget is spent. The status calls and the clock come in as
 * parameters.
 */
#include "app/browse/info_facts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/settings/copy.h"
#include "fs/dir_fd.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;

namespace {

// The kind is a value within these bits, not a set of flags, so a mode is masked first and then
// compared whole: 0120777 masked gives 0120000, a link.
constexpr std::uint32_t kKindMask = 0170000;
constexpr std::uint32_t kFolderKind = 0040000;
constexpr std::uint32_t kLinkKind = 0120000;

// What one status call gave, whichever call it was.
struct Status {
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    // Filled by statx alone, and only where a birth time is reported.
    std::optional<FileTime> created;
    std::optional<FileTime> modified;
    std::optional<FileTime> opened;
};

std::optional<Status> read_status(const stdfs::path& path, const fs::StatCalls& calls) {
    struct statx sx {};
    if (calls.statx(path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) ==
        0) {
        Status s;
        s.mode = sx.stx_mode;
        s.size = sx.stx_size;
        s.uid = sx.stx_uid;
        s.gid = sx.stx_gid;
        // The kernel sets this bit only when it filled in the birth time. Without the check, a
        // zeroed field would read as a date in 1970.
        if (sx.stx_mask & STATX_BTIME) s.created = FileTime::from_parts(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        s.modified = FileTime::from_parts(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
        s.opened = FileTime::from_parts(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
        return s;
    }
    // Only a missing statx call leads to lstat. Other errors, such as a path that does not exist,
    // are final.
    if (errno != ENOSYS) return std::nullopt;

    struct stat st {};
    if (calls.lstat(path.c_str(), &st) != 0) return std::nullopt;
    Status s;
    s.mode = st.st_mode;
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    // The plain call reports no birth time.
    s.modified = FileTime::from_parts(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    s.opened = FileTime::from_parts(st.st_atim.tv_sec, static_cast<std::uint64_t>(st.st_atim.tv_nsec));
    return s;
}

// Runs a reentrant account lookup with a buffer that grows while the entry does not fit;
// the entry's name (`name_of`), none when there is no entry or the lookup fails.
template <typename Entry, typename Lookup, typename NameOf>
std::optional<std::string> account_name(Lookup lookup, NameOf name_of) {
    // sysconf answers -1 when it has no limit to report; the buffer then starts at 1024 bytes.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    constexpr std::size_t kMostBuffer = std::size_t{1} << 20;
    for (;;) {
        Entry entry{};
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 1024 bytes, ten doublings reach the 1 MiB cap;
        // ERANGE at that size ends the loop as a failed lookup.
        if (error == ERANGE && buffer.size() < kMostBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A lookup can succeed and find nothing: it then returns 0 and leaves `found` null.
        const char* name = error == 0 && found ? name_of(*found) : nullptr;
        if (!name || *name == '\0') return std::nullopt;
        // The name points into `buffer`, so it is copied before the buffer goes.
        return std::string(name);
    }
}

}  // namespace

std::string permission_text(std::uint32_t mode) {
    static constexpr std::array<std::pair<std::uint32_t, char>, 9> kBits = {{{0400, 'r'},
                                                                             {0200, 'w'},
                                                                             {0100, 'x'},
                                                                             {0040, 'r'},
                                                                             {0020, 'w'},
                                                                             {0010, 'x'},
                                                                             {0004, 'r'},
                                                                             {0002, 'w'},
                                                                             {0001, 'x'}}};
    std::string text;
    text.reserve(kBits.size());
    // The table runs from the owner's bits to everyone else's, so 0754 gives "rwxr-xr--". Higher
    // bits match no entry: 04755 reads the same as 0755.
    for (const auto& [bit, letter] : kBits) text += (mode & bit) ? letter : '-';
    return text;
}

std::string user_name_of(std::uint32_t uid) {
    const auto name = account_name<struct passwd>(
        [uid](struct passwd* entry, char* buffer, std::size_t size, struct passwd** found) {
            return ::getpwuid_r(uid, entry, buffer, size, found);
        },
        [](const struct passwd& entry) { return entry.pw_name; });
    return name.value_or(std::to_string(uid));
}

// A group entry also stores its member names in the buffer, so a large group can outgrow the
// starting size, which is the hint for user entries; the growth in account_name covers that.
std::string group_name_of(std::uint32_t gid) {
    const auto name = account_name<struct group>(
        [gid](struct group* entry, char* buffer, std::size_t size, struct group** found) {
            return ::getgrgid_r(gid, entry, buffer, size, found);
        },
        [](const struct group& entry) { return entry.gr_name; });
    return name.value_or(std::to_string(gid));
}

std::optional<std::string> owner_line(const InfoFacts& facts, std::string_view pattern) {
    if (!facts.owner) return std::nullopt;
    if (!facts.group) return facts.owner;
    // The group first: a user name may hold any text, "{group}" too.
    return settings::fill_placeholder(settings::fill_placeholder(pattern, "{group}", *facts.group), "{user}",
                                      *facts.owner);
}

InfoFacts file_times(const stdfs::path& path, const fs::StatCalls& calls) {
    InfoFacts facts;
    const std::optional<Status> status = read_status(path, calls);
    if (!status) return facts;
    const std::uint32_t kind = status->mode & kKindMask;
    facts.is_dir = kind == kFolderKind;
    // A link keeps its own size, the length of its stored target, not that of the file it points
    // to.
    if (!facts.is_dir) facts.size = status->size;
    facts.permissions = permission_text(status->mode);
    facts.owner = user_name_of(status->uid);
    facts.group = group_name_of(status->gid);
    if (kind == kLinkKind) {
        std::error_code error;
        // The error_code form does not throw: if the link vanished since the status call, only the
        // target stays absent.
        stdfs::path target = stdfs::read_symlink(path, error);
        if (!error) facts.link_target = std::move(target);
    }
    facts.created = status->created;
    facts.modified = status->modified;
    facts.opened = status->opened;
    return facts;
}

// The steady clock does not jump when the system time is set, so the budget measures real elapsed
// time.
ContentsSummary count_folder_contents(const stdfs::path& folder) {
    return count_folder_contents(folder, [] { return std::chrono::steady_clock::now(); });
}

ContentsSummary count_folder_contents(const stdfs::path& folder, const fs::MonotonicClock& clock) {
    const auto deadline = clock() + kContentsBudget;
    ContentsSummary summary;
    // Holds full paths of folders still to be walked, the last one found going first. Using a
    // stack instead of recursion keeps deep trees off the call stack, and just one directory is
    // open at a time.
    std::vector<stdfs::path> stack{folder};
    while (!stack.empty()) {
        const stdfs::path current = std::move(stack.back());
        stack.pop_back();
        // A folder swapped for a link while the walk runs is refused, not followed.
        auto dir = fs::open_dir_at(AT_FDCWD, current.c_str(), fs::FollowLinks::No);
        // The folder itself was already counted as an entry of its parent; only what lies below it
        // is left out.
        if (!dir) continue;
        fs::DirReader reader(dir->get());
        for (;;) {
            auto next = reader.next();
            // A read error ends this folder just as its end does, and what was counted so far
            // stays.
            if (!next || !*next) break;
            const fs::DirEntry& entry = **next;
            // Strictly later: with a start at 10 s, an entry met at exactly 13 s still counts. The
            // clock is asked once per entry, so empty folders do not consult it.
            if (clock() > deadline) {
                summary.at_least = true;
                return summary;
            }
            ++summary.count;
            fs::EntryType type = entry.type;
            std::optional<std::uint64_t> length;
            if (type == fs::EntryType::Unknown || type == fs::EntryType::Regular) {
                const std::string name(entry.name);
                // Looked up relative to the open directory, so the name is resolved in the folder
                // being listed even if its path was renamed meanwhile.
                auto st = fs::stat_at(dir->get(), name.c_str(), fs::FollowLinks::No);
                if (!st) {
                    // A regular file whose length cannot be read adds nothing; an entry
                    // of unknown type is only counted.
                    continue;
                }
                // Taken from the status even for an entry listed as regular, so one replaced since
                // the listing is handled as what it is now.
                type = fs::entry_type_of(st->st_mode);
                if (type == fs::EntryType::Regular) length = static_cast<std::uint64_t>(st->st_size);
            }
            // Adds the length per name, not the disk space used: two hard links to one 10-byte
            // file make a count of 2 and 20 bytes.
            if (type == fs::EntryType::Regular)
                summary.bytes += length.value_or(0);
            else if (type == fs::EntryType::Directory)
                stack.push_back(current / std::string(entry.name));
        }
    }
    return summary;
}

}  // namespace quillon::app::browse
