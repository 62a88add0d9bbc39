/*
 * Turns names, links and metadata taken from an archive into file system changes below a root
 * folder. sanitize_entry_name and check_link_target work on the text alone; the link and metadata
 * functions then open the parent folder through open_folder_within or a FolderCache and act on the
 * last name relative to that descriptor. create_links and apply_entry_metadata expect the members
 * to be written already, because hard links need their target file and metadata needs something to
 * be set on.
 */
#include "archive/safety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/staging.h"

namespace quillon::archive {

namespace {

// "a/b/c" gives "a/b" and "c"; "c" gives an empty parent, which stands for the root itself. Both
// views point into `rel`, so callers copy the leaf into a string where a system call needs a
// terminating NUL.
std::pair<std::string_view, std::string_view> split_parent(std::string_view rel) {
    const auto slash = rel.rfind('/');
    if (slash == std::string_view::npos) return {{}, rel};
    return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// Empty components don't count: "a//b/" has two, and an empty path none.
std::size_t component_count(std::string_view path) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) ++count;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return count;
}

// The target is checked before the link's own folders are made, so a refused link leaves no new
// folders behind. Any failure to find the target as a regular file is reported as
// OutsideDestination with the link's name.
std::expected<void, ArchiveError> make_hard_link(const std::filesystem::path& root, const DeferredLink& link) {
    const auto outside = [&] { return std::unexpected(ArchiveError::outside_destination(link.name)); };
    const auto [target_parent, target_leaf] = split_parent(link.target);
    auto target_folder = open_folder_within(root, target_parent, CreateFolders::No);
    if (!target_folder) return outside();
    const std::string target_name(target_leaf);
    struct stat st {};
    if (::fstatat(target_folder->get(), target_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return outside();

    const auto [parent, leaf] = split_parent(link.name);
    auto folder = open_folder_within(root, parent, CreateFolders::Yes);
    if (!folder) return std::unexpected(std::move(folder.error()));
    const std::string name(leaf);
    // Only a regular file gives way to the link; a folder or symbolic link of that name stays, and
    // linkat then fails because the name exists.
    if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(folder->get(), name.c_str(), 0) != 0)
        return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    // Without AT_SYMLINK_FOLLOW the link is made to the target name itself, never to
    // what a link there would point at.
    if (::linkat(target_folder->get(), target_name.c_str(), folder->get(), name.c_str(), 0) != 0)
        return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    return {};
}

std::expected<void, ArchiveError> make_symbolic_link(const std::filesystem::path& root, const DeferredLink& link) {
    if (auto checked = check_link_target(link.name, link.target); !checked) return checked;
    const auto [parent, leaf] = split_parent(link.name);
    auto folder = open_folder_within(root, parent, CreateFolders::Yes);
    if (!folder) return std::unexpected(std::move(folder.error()));
    const std::string name(leaf);
    struct stat st {};
    // Goes on only if the name is known to be absent; any other fstatat error counts as taken.
    if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return std::unexpected(ArchiveError::outside_destination(link.name));
    if (::symlinkat(link.target.c_str(), folder->get(), name.c_str()) != 0)
        return std::unexpected(ArchiveError::from_io(SystemError::last_os_error()));
    return {};
}

}  // namespace

std::expected<std::optional<std::string>, ArchiveError> sanitize_entry_name(std::string_view name,
                                                                            BackslashSeparates backslash) {
    const auto refuse = [&] { return std::unexpected(ArchiveError::outside_destination(std::string(name))); };
    const bool backslashes = backslash == BackslashSeparates::Yes;
    // System calls take C strings and would cut the name at the NUL, so the path used would differ
    // from the one checked.
    if (name.find('\0') != std::string_view::npos) return refuse();
    if (name.starts_with('/') || (backslashes && name.starts_with('\\'))) return refuse();
    std::string result;
    std::size_t index = 0;
    std::size_t start = 0;
    // With <=, a trailing slash gives one more, empty segment, which is dropped: "dir/" becomes
    // "dir", and "a/./b//c" becomes "a/b/c".
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && name[end] != '/' && !(backslashes && name[end] == '\\')) ++end;
        const std::string_view segment = name.substr(start, end - start);
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (segment == "..") return refuse();
        // A drive ("C:") would name another root on the systems that made the archive.
        if (index == 0 && segment.size() >= 2 && segment.back() == ':') return refuse();
        if (!segment.empty() && segment != ".") {
            if (!result.empty()) result += '/';
            result += segment;
        }
        ++index;
        if (end == name.size()) break;
        start = end + 1;
    }
    // Names such as "./" end here; that isn't an error but a member with no path of its own.
    if (result.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(result)};
}

std::expected<void, ArchiveError> check_link_target(std::string_view link_name, std::string_view target) {
    const auto refuse = [&] { return std::unexpected(ArchiveError::outside_destination(std::string(link_name))); };
    if (target.empty() || target.find('\0') != std::string_view::npos || target.starts_with('/')) return refuse();
    const std::size_t depth = component_count(link_name);
    // A link may climb as many levels as it has parent folders: a/b/link has depth 3, so "../../x"
    // passes and "../../../x" is refused.
    const std::size_t allowed = depth == 0 ? 0 : depth - 1;
    std::size_t ups = 0;
    bool named = false;
    std::size_t start = 0;
    while (start <= target.size()) {
        const auto slash = target.find('/', start);
        const auto end = slash == std::string_view::npos ? target.size() : slash;
        const std::string_view segment = target.substr(start, end - start);
        if (segment == "..") {
            // After a name, counting no longer tells where ".." leads, because that name may
            // itself be a link to another folder. So "x/../y" is refused although its text stays
            // inside.
            if (named) return refuse();
            ++ups;
        } else if (!segment.empty() && segment != ".") {
            if (!named && segment.back() == ':') return refuse();
            named = true;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (ups > allowed) return refuse();
    return {};
}

std::expected<void, ArchiveError> create_links(const std::filesystem::path& root, std::vector<DeferredLink> links) {
    // With hard links first, no symbolic link of this list exists yet while their paths are
    // walked. The partition is stable, so a hard link whose target is an earlier hard link still
    // finds it.
    std::stable_partition(links.begin(), links.end(),
                          [](const DeferredLink& link) { return link.kind == LinkKind::Hard; });
    for (const auto& link : links) {
        auto made = link.kind == LinkKind::Hard ? make_hard_link(root, link) : make_symbolic_link(root, link);
        if (!made) return made;
    }
    return {};
}

void sort_metadata(std::vector<MemberMetadata>& records) {
    // Folder a, folder a/b and file a/b/f come out as a/b/f, a/b, a. Records that compare equal
    // keep their order, which leaves neighbours from one folder together for the FolderCache.
    std::stable_sort(records.begin(), records.end(), [](const MemberMetadata& a, const MemberMetadata& b) {
        if (a.is_folder != b.is_folder) return !a.is_folder;
        return component_count(a.name) > component_count(b.name);
    });
}

void apply_entry_metadata(const std::filesystem::path& root, std::vector<MemberMetadata> records) {
    sort_metadata(records);
    // Nothing here changes what a name is, so the folder of one record can be kept for
    // the next (records of one folder mostly follow each other).
    FolderCache folders(root);
    for (const auto& record : records) {
        const auto [parent, leaf] = split_parent(record.name);
        auto folder = folders.open(parent, CreateFolders::No);
        if (!folder) continue;
        const std::string name(leaf);
        struct stat st {};
        // Links have to be skipped here, since the fchmodat below follows them and would change
        // the mode of what they point at.
        if (::fstatat(*folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) continue;
        if (record.mtime_nanos != MemberMetadata::kNoTime) {
            const struct timespec times[2] = {
                {0, UTIME_OMIT}, {static_cast<time_t>(record.mtime_secs), static_cast<long>(record.mtime_nanos)}};
            (void)::utimensat(*folder, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        if (record.has_mode) {
            // Set-id and sticky bits never come from an archive; a folder stays open to
            // its owner so that the extraction can be moved and removed.
            mode_t mode = record.mode & 0777;
            if (S_ISDIR(st.st_mode)) mode |= 0700;
            (void)::fchmodat(*folder, name.c_str(), mode, 0);
        }
    }
}

// Works on the open descriptor, so no path is looked up again. `created_mode` has to be the mode
// the file really has: if it wrongly equals the stored one, fchmod is left out and the difference
// stays.
void apply_file_metadata(int fd, const MemberMetadata& record, mode_t created_mode) {
    if (record.mtime_nanos != MemberMetadata::kNoTime) {
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {static_cast<time_t>(record.mtime_secs), static_cast<long>(record.mtime_nanos)}};
        (void)::futimens(fd, times);
    }
    // Most members already have the mode the file was made with; a change of mode is
    // one more update of the file's record on disk.
    if (record.has_mode && (record.mode & 0777) != (created_mode & 0777)) (void)::fchmod(fd, record.mode & 0777);
}

// A wrong password typically shows only as data that fails to decode, which looks the same as
// damage; with a password in play the failure's text is therefore dropped.
ArchiveError member_read_error(bool encrypted_with_password, const ReadError& failure) {
    if (encrypted_with_password) return ArchiveError::wrong_password();
    return ArchiveError::damaged(failure.text);
}

ArchiveError damaged_from_io(const ReadError& failure) {
    return ArchiveError::damaged(failure.text);
}

}  // namespace quillon::archive
