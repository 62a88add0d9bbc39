/*
 * Scans a folder for items that can be thrown away and lists others for a model to judge.
 * cleanup_scan drives it: ScanPrivacy says which paths may be found or listed, survey_folder
 * applies the name, age and content rules, a ReviewListing then reads the folder again for items
 * not yet shown, and walk_folder_tree totals the whole tree. The survey has to run before the
 * listing, because the names shown by its finds are what the listing leaves out. Files no rule
 * claims are grouped by size, then quick digest, then full digest, so a file is read whole only
 * when its quick digest matches another's.
 */
#include "ai/tasks/cluster.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "core/sys/unique_fd.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "linux/desktop_entry.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "tools/blake3.h"

namespace quillon::ai {
namespace {

namespace fs = std::filesystem;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::JsonValue;

constexpr std::int64_t kInstallerAge = 1'209'600;          // 14 days
constexpr std::int64_t kNodeModulesAge = 2'592'000;        // 30 days
constexpr std::uint64_t kQuickPiece = 65'536;              // head and tail of the quick digest
constexpr std::uint64_t kLargestCompared = 8'589'934'592;  // 8 GiB: never read
constexpr std::size_t kFullDigestPiece = 8'192;
constexpr std::size_t kFullDigestBatch = 16 * kFullDigestPiece;

constexpr std::array<std::string_view, 7> kCacheNames = {".cache",      ".gradle",     "__pycache__",  "DerivedData",
                                                         ".mypy_cache", ".ruff_cache", ".pytest_cache"};

// A modification time; none when the file system reports a nanosecond part out of range.
std::optional<WallTime> modification_time(const struct stat& status) {
    if (status.st_mtim.tv_nsec < 0 || status.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
    return WallTime{status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec)};
}

// Whether `then` lies at least `age` seconds before `now`, nanoseconds included.
bool at_least_before(WallTime then, WallTime now, std::int64_t age) {
    std::int64_t limit = 0;
    // An age that overflows the sum counts as not reached. With then at 1,000 s and 500 ns and an
    // age of 60 s, the answer is false at 1,060 s and 400 ns and true from 1,060 s and 500 ns on.
    if (__builtin_add_overflow(then.seconds, age, &limit)) return false;
    return limit < now.seconds || (limit == now.seconds && then.nanoseconds <= now.nanoseconds);
}

struct Listed {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of a folder in listing order, without "." and ".."; none when it cannot be
// listed. `unreadable` is set when the listing broke off with an error.
std::optional<std::vector<Listed>> list_folder(const fs::path& folder, bool* unreadable = nullptr) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    std::vector<Listed> entries;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, cleared before each
        // call, tells the two apart. Entries read before an error are still returned.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0 && unreadable != nullptr) *unreadable = true;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        entries.push_back(Listed{entry->d_name, entry->d_type});
    }
    ::closedir(dir);
    return entries;
}

// What the survey tells apart among listed entries.
enum class EntryKind : std::uint8_t { Folder, Link, Other };

// The kind of a listed entry: from the listing, else from its own status; none when
// neither tells.
std::optional<EntryKind> entry_kind(const fs::path& path, unsigned char listed) {
    if (listed == DT_DIR) return EntryKind::Folder;
    if (listed == DT_LNK) return EntryKind::Link;
    if (listed != DT_UNKNOWN) return EntryKind::Other;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (S_ISDIR(status.st_mode)) return EntryKind::Folder;
    if (S_ISLNK(status.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

bool is_regular_file_following_links(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_cache_name(std::string_view name) {
    return std::find(kCacheNames.begin(), kCacheNames.end(), name) != kCacheNames.end();
}

// The text after a name's last ".", where a name whose only dot is its first character
// has none.
std::optional<std::string_view> extension_of(std::string_view name) {
    // "archive.tar.gz" gives "gz", ".bashrc" gives none, and "notes." gives an empty extension,
    // which is not the same as none.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::string_view stem_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// The first match decides, and the name test comes before those that read the disk. A "target"
// folder holding CACHEDIR.TAG is therefore reported as a cache, even with Cargo.toml beside it.
std::optional<CleanupReason> cache_or_build(const fs::path& path, std::string_view name, WallTime now) {
    if (is_cache_name(name)) return cleanup::Cache{};
    if (is_regular_file_following_links(path / "CACHEDIR.TAG")) return cleanup::Cache{};
    if (auto marker = build_output_marker(path, name, now)) return cleanup::Build{std::move(*marker)};
    return std::nullopt;
}

// Measures a folder that a rule has claimed. When the walk breaks off at its limit or is stopped,
// the size stays unset and the entry count is only a lower bound.
CleanupFind folder_find(const fs::path& path, CleanupReason reason, const std::function<bool()>& stop) {
    const WalkTotal total = walk_folder_tree(path, kWalkEntryLimit, stop);
    CleanupFind find;
    if (total.complete) find.size = total.bytes;
    find.entries = total.entries;
    find.path = path;
    find.reason = std::move(reason);
    find.is_dir = true;
    return find;
}

// A file no rule claimed, kept for the duplicate check.
struct Candidate {
    fs::path path;
    std::string name;
    WallTime modified;  // the epoch when unknown
};

// Fills out with exactly count bytes or fails. pread may return fewer bytes than asked, hence the
// loop; a return of 0 means the file ended early, for instance because it shrank after it was
// listed.
bool read_exactly_at(int fd, std::uint64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The size, the head and, past 64 KiB, the tail: enough to tell nearly all different
// files of one size apart without reading them whole.
std::optional<tools::Blake3Digest> quick_digest(const fs::path& path, std::uint64_t size) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::nullopt;
    tools::Blake3 hasher;
    std::array<std::uint8_t, 8> size_bytes{};
    // The size goes in lowest byte first whatever the machine's byte order: 65,536 becomes 0, 0, 1
    // and five more zeros.
    for (std::size_t i = 0; i < 8; ++i) size_bytes[i] = static_cast<std::uint8_t>(size >> (8 * i));
    hasher.update(size_bytes);
    std::string piece;
    if (!read_exactly_at(file.get(), 0, static_cast<std::size_t>(std::min(size, kQuickPiece)), piece))
        return std::nullopt;
    hasher.update(piece);
    // Up to 64 KiB the head was the whole file. Between 64 and 128 KiB the two pieces overlap: for
    // 100,000 bytes the tail starts at 34,464.
    if (size > kQuickPiece) {
        if (!read_exactly_at(file.get(), size - kQuickPiece, kQuickPiece, piece)) return std::nullopt;
        hasher.update(piece);
    }
    return hasher.finalize();
}

std::optional<tools::Blake3Digest> full_digest(const fs::path& path) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!file) return std::nullopt;
    tools::Blake3 hasher;
    // Read piece by piece, hashed a batch of pieces at a time: the hasher's wide code
    // takes whole runs of chunks, so fewer, longer updates keep it busy.
    std::vector<char> batch(kFullDigestBatch);
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(file.get(), batch.data() + filled, kFullDigestPiece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
        // Flushes at the end of the file and when another full piece would no longer fit, so the
        // read above never runs past the batch, even after short reads. With full pieces that
        // happens after the 16th, at 131,072 bytes.
        if (got == 0 || filled + kFullDigestPiece > batch.size()) {
            hasher.update(std::string_view(batch.data(), filled));
            filled = 0;
        }
        if (got == 0) break;
    }
    return hasher.finalize();
}

// Calling an empty std::function throws, so an empty stop is tested first and means the work is
// never stopped.
bool stopped(const std::function<bool()>& stop) {
    return stop && stop();
}

// Groups `files` by `digest`, leaving out the files it cannot digest. Answers false when
// `stop` ended the grouping.
template <class Digest>
bool group_by(const std::vector<Candidate>& files, Digest&& digest, const std::function<bool()>& stop,
              std::map<tools::Blake3Digest, std::vector<Candidate>>& groups) {
    for (const Candidate& file : files) {
        if (stopped(stop)) return false;
        // A file without a digest, such as one that cannot be opened, joins no group and so is
        // never reported as a duplicate.
        if (auto key = digest(file)) groups[*key].push_back(file);
    }
    return true;
}

// Sorts identical files so that the one to keep comes first, then reports the others as duplicates
// of it. A name that looks like a copy loses before age is considered: an older "report.pdf" is
// kept over a newer "report copy.pdf".
void add_duplicates(std::vector<Candidate> same, std::uint64_t size, std::vector<CleanupFind>& finds) {
    std::stable_sort(same.begin(), same.end(), [](const Candidate& a, const Candidate& b) {
        const bool a_copy = looks_like_copy_name(a.name);
        const bool b_copy = looks_like_copy_name(b.name);
        if (a_copy != b_copy) return !a_copy;
        // The copy the user touched last is the one they work on; an unknown time is the
        // epoch, so it sorts last.
        if (a.modified.seconds != b.modified.seconds) return a.modified.seconds > b.modified.seconds;
        if (a.modified.nanoseconds != b.modified.nanoseconds) return a.modified.nanoseconds > b.modified.nanoseconds;
        // The path breaks the last tie, so the choice of the file to keep does not depend on
        // listing order.
        return a.path.compare(b.path) < 0;
    });
    for (std::size_t i = 1; i < same.size(); ++i) {
        CleanupFind find;
        find.size = size;
        find.path = same[i].path;
        find.reason = cleanup::Duplicate{same[0].name};
        finds.push_back(std::move(find));
    }
}

std::vector<CleanupFind> find_duplicates(const std::map<std::uint64_t, std::vector<Candidate>>& by_size,
                                         const std::function<bool()>& stop) {
    std::vector<CleanupFind> finds;
    for (const auto& [size, files] : by_size) {
        if (files.size() < 2 || size > kLargestCompared) continue;
        std::map<tools::Blake3Digest, std::vector<Candidate>> quick;
        const bool quick_done = group_by(
            files, [size = size](const Candidate& file) { return quick_digest(file.path, size); }, stop, quick);
        if (!quick_done) return finds;
        for (const auto& [digest, same_quick] : quick) {
            // Equal quick digests say nothing about the middle of a file over 128 KiB, so only the
            // full digest below makes a duplicate.
            if (same_quick.size() < 2) continue;
            std::map<tools::Blake3Digest, std::vector<Candidate>> full;
            const bool full_done = group_by(
                same_quick, [](const Candidate& file) { return full_digest(file.path); }, stop, full);
            if (!full_done) return finds;
            for (auto& [full_key, same] : full)
                if (same.size() >= 2) add_duplicates(same, size, finds);
        }
    }
    return finds;
}

std::optional<CleanupReason> file_rule(std::string_view name, const struct stat& status, WallTime now) {
    // These names are matched exactly, case included; the extensions below are lowered first, so
    // "SETUP.EXE" is read as "exe".
    if (name == "desktop.ini" || name == ".DS_Store" || name == "Thumbs.db" || name.starts_with("~$"))
        return cleanup::Temp{};
    const auto extension = extension_of(name);
    if (!extension) return std::nullopt;
    const std::string lower = unicode::to_lower_full(*extension);
    if (lower == "tmp") return cleanup::Temp{};
    if (lower == "part" || lower == "partial" || lower == "download" || lower == "crdownload")
        return cleanup::Partial{};
    if (lower == "dmg" || lower == "pkg" || lower == "exe" || lower == "msi" || lower == "deb" || lower == "rpm" ||
        lower == "appimage") {
        const auto modified = modification_time(status);
        std::int64_t limit = 0;
        // Compares whole seconds only. A younger installer, or one whose time is unknown, falls
        // through to no rule and can still turn up as a duplicate.
        if (modified && !__builtin_add_overflow(modified->seconds, kInstallerAge, &limit) && limit <= now.seconds) {
            // extension_of found a dot after the first character, so rfind cannot fail here. The
            // find is made whether or not the app seems installed; the answer is only recorded in
            // it.
            const std::string_view stem = name.substr(0, name.rfind('.'));
            return cleanup::Installer{quillon_linux::app_seems_installed(stem)};
        }
    }
    return std::nullopt;
}

// How far the items of one scan may travel: the privacy rules, with the program's own
// folders (also as reached through symbolic links) withheld like the rules' withheld ones.
class ScanPrivacy {
public:
    // policy_ is a copy, so the folders added here do not reach the request. Own folders enter
    // twice: normalized for the check in judge, and as given plus resolved for the policy.
    explicit ScanPrivacy(const CleanupScanRequest& request) : policy_(request.policy), remote_(request.remote) {
        for (const fs::path& folder : request.own_folders) {
            if (folder.empty()) continue;
            own_folders_.push_back(lumenforge::providers::normalize_lexically(folder));
            policy_.withheld_folders.push_back(folder);
        }
        for (fs::path& resolved : lumenforge::providers::resolved_folder_forms(request.own_folders))
            policy_.withheld_folders.push_back(std::move(resolved));
    }

    // Never found, never listed.
    bool excluded(const fs::path& path) const { return access(path) == FolderAccess::Never; }

    // Not for the model's eyes: excluded, or kept on this computer while the model is not.
    bool kept_from_model(const fs::path& path) const {
        const FolderAccess verdict = access(path);
        return verdict == FolderAccess::Never || (remote_ && verdict == FolderAccess::LocalOnly);
    }

private:
    // Judged once per path: the survey and the listing ask about the same entries.
    FolderAccess access(const fs::path& path) const {
        // Inserts a placeholder and overwrites it at once when the path is new, so one lookup
        // serves both cases. This const method changes judged_, so one ScanPrivacy must not be
        // used from several threads at a time.
        const auto [known, added] = judged_.try_emplace(path.native(), FolderAccess::Allow);
        if (added) known->second = judge(path);
        return known->second;
    }

    FolderAccess judge(const fs::path& path) const {
        const fs::path normal = lumenforge::providers::normalize_lexically(path);
        // Own folders are tested first, so nothing in the policy can open them.
        for (const fs::path& own : own_folders_)
            if (lumenforge::providers::path_is_under(normal, own)) return FolderAccess::Never;
        return lumenforge::providers::path_verdict(policy_, path).access;
    }

    lumenforge::providers::PrivacyPolicy policy_;
    std::vector<fs::path> own_folders_;
    bool remote_ = false;
    mutable std::unordered_map<std::string, FolderAccess> judged_;
};

}  // namespace

struct ReviewListing::OpenFolder {
    explicit OpenFolder(DIR* opened) : dir(opened) {}
    ~OpenFolder() { ::closedir(dir); }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    DIR* dir;
};

// Keeps a pointer to shown_names, so that set must outlive the listing; the other arguments are
// held by value. If the folder cannot be opened, open_ stays null and the first next_review_item
// gives none.
ReviewListing::ReviewListing(fs::path folder, const std::set<std::string>& shown_names,
                             std::function<bool(const fs::path&)> leave_out, std::function<bool()> stop,
                             std::uint64_t budget)
    : folder_(std::move(folder)),
      shown_names_(&shown_names),
      leave_out_(std::move(leave_out)),
      stop_(std::move(stop)),
      budget_(budget) {
    if (DIR* dir = ::opendir(folder_.c_str())) open_ = std::make_unique<OpenFolder>(dir);
}

// Defined here because destroying the unique_ptr needs the complete OpenFolder.
ReviewListing::~ReviewListing() = default;

// Goes on from where the last call stopped and returns one item per call. At the end, or when
// stopped, the folder is closed and later calls give none.
std::optional<ReviewItem> next_review_item(ReviewListing& listing) {
    while (listing.open_) {
        if (stopped(listing.stop_)) break;
        const dirent* entry = ::readdir(listing.open_->dir);
        if (entry == nullptr) break;
        const std::string_view bytes = entry->d_name;
        if (bytes.starts_with('.')) continue;  // hidden, and "." and ".."
        // Names are compared in their UTF-8 form, as cleanup_scan stores them, while the path
        // keeps the original bytes so it still leads to the item.
        std::string name = lossy_utf8(bytes);
        if (listing.shown_names_->contains(name)) continue;
        fs::path path = listing.folder_ / bytes;
        if (listing.leave_out_ && listing.leave_out_(path)) continue;
        struct stat status {};
        // Links are not followed: a link to a folder is listed as a file with the link's own size.
        // An entry that vanished in the meantime is passed over.
        if (::fstatat(::dirfd(listing.open_->dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;

        ReviewItem item;
        item.name = std::move(name);
        item.modified = status.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(status.st_mtim.tv_sec) : 0;
        item.is_folder = S_ISDIR(status.st_mode);
        if (item.is_folder) {
            // The budget is shared by all folders of the listing; once it is used up, folders
            // carry neither size nor count. With 70 left and no lower limit per folder, a folder
            // of 500 entries reports 71 and no size, and the budget drops to 0 instead of wrapping
            // below it.
            if (listing.budget_ > 0) {
                const WalkTotal total =
                    walk_folder_tree(path, std::min(listing.budget_, kReviewFolderLimit), listing.stop_);
                if (total.complete) item.size = total.bytes;
                item.items_inside = total.entries;
                listing.budget_ -= std::min(listing.budget_, total.entries);
            }
        } else {
            item.size = static_cast<std::uint64_t>(status.st_size);
        }
        item.path = std::move(path);
        return item;
    }
    listing.open_.reset();
    return std::nullopt;
}

CleanupScan cleanup_scan(CleanupScanRequest request) {
    const WallTime now = wall_time_now();
    const ScanPrivacy privacy(request);
    const std::function<bool()> stop = [signal = request.cancel] { return signal && signal->is_stopped(); };
    const fs::path& folder = request.folder;

    CleanupScan scan;
    scan.finds = survey_folder(
        folder, [&privacy](const fs::path& path) { return privacy.excluded(path); }, now, stop);
    for (const CleanupFind& find : scan.finds) {
        // Finds one level down leave their top-level folder for the model to judge.
        if (find.path == folder / find.path.filename())
            scan.shown_names.insert(lossy_utf8(find.path.filename().native()));
        // The copy that is kept is hidden from the model as well; otherwise the model could pick
        // the last one left after the duplicates go.
        if (const auto* duplicate = std::get_if<cleanup::Duplicate>(&find.reason))
            scan.shown_names.insert(lossy_utf8(duplicate->kept));
    }

    // Must come after the loop above has filled shown_names, to which the listing holds a pointer.
    ReviewListing listing(
        folder, scan.shown_names, [&privacy](const fs::path& path) { return privacy.kept_from_model(path); }, stop);
    while (auto item = next_review_item(listing)) scan.listing.push_back(std::move(*item));

    // This total has no privacy test: hidden and excluded items are counted too, as numbers only.
    const WalkTotal whole = walk_folder_tree(folder, kWalkEntryLimit, stop);
    scan.folder_items = whole.entries;
    if (whole.complete) scan.folder_size = whole.bytes;
    return scan;
}

WallTime wall_time_now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return WallTime{now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)};
}

WalkTotal walk_folder_tree(const fs::path& root, std::uint64_t max_entries, const std::function<bool()>& stop) {
    // An explicit stack in place of recursion, so deep trees cannot exhaust the call stack. The
    // root itself is not counted, and links found on the way are never pushed, so they cannot lead
    // the walk in circles.
    std::vector<fs::path> stack{root};
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
    while (!stack.empty()) {
        const fs::path folder = std::move(stack.back());
        stack.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        const int dir_fd = ::dirfd(dir);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) break;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::uint64_t n = entries + 1;
            if (n > max_entries) {
                ::closedir(dir);
                // One more than the limit tells the caller it was exceeded: with a limit of 70 the
                // 71st entry ends the walk and 71 is returned, with the bytes so far.
                return WalkTotal{false, bytes, max_entries + 1};
            }
            // Asked once in 256 entries across the whole tree, so a tree of 200 entries finishes
            // without asking.
            if (n % 256 == 0 && stop && stop()) {
                ::closedir(dir);
                return WalkTotal{false, bytes, n};
            }
            entries = n;
            struct stat status {};
            const bool have_status = ::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0;
            bool is_folder = false;
            // d_type decides when it is known, even if the status could not be read; a file then
            // counts as an entry but adds no bytes.
            if (entry->d_type != DT_UNKNOWN)
                is_folder = entry->d_type == DT_DIR;
            else if (have_status)
                is_folder = S_ISDIR(status.st_mode);
            else
                continue;
            if (is_folder)
                stack.push_back(folder / entry->d_name);
            else if (have_status)
                bytes += static_cast<std::uint64_t>(status.st_size);
        }
        ::closedir(dir);
    }
    return WalkTotal{true, bytes, entries};
}

std::optional<std::string> build_output_marker(const fs::path& folder, std::string_view name, WallTime now) {
    if (!folder.has_relative_path() || !folder.has_parent_path()) return std::nullopt;
    const fs::path parent = folder.parent_path();
    const auto beside = [&parent](const char* project) { return is_regular_file_following_links(parent / project); };
    if (name == "dist" || name == "build") {
        // The first one present is named: with package.json and Cargo.toml both there, the answer
        // is "package.json".
        for (const char* project : {"package.json", "pyproject.toml", "Cargo.toml"})
            if (beside(project)) return std::string(project);
        return std::nullopt;
    }
    if (name == ".next") return beside("package.json") ? std::optional<std::string>("package.json") : std::nullopt;
    if (name == "target") return beside("Cargo.toml") ? std::optional<std::string>("Cargo.toml") : std::nullopt;
    if (name == "node_modules") {
        if (!beside("package.json")) return std::nullopt;
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) return std::nullopt;
        const auto modified = modification_time(status);
        // Of the names handled here, only node_modules has to be old as well: changed less than 30
        // days ago, it is not reported as build output.
        if (!modified || !at_least_before(*modified, now, kNodeModulesAge)) return std::nullopt;
        return std::string("package.json");
    }
    return std::nullopt;
}

bool looks_like_copy_name(std::string_view name) {
    const std::string lower = unicode::to_lower_full(name);
    const std::string_view stem = stem_of(lower);
    if (stem.find(" copy") != std::string_view::npos || stem.find("-copy") != std::string_view::npos ||
        stem.find("_copy") != std::string_view::npos)
        return true;
    if (stem.ends_with(')')) {
        const std::size_t open = stem.rfind('(');
        if (open != std::string_view::npos) {
            // For "report (1)" the length is 10 and open is 7, so one character from index 8 is
            // taken: "1".
            const std::string_view inside = stem.substr(open + 1, stem.size() - open - 2);
            if (!inside.empty() &&
                std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return true;
        }
    }
    return stem.starts_with("copy of ");
}

std::vector<CleanupFind> survey_folder(const fs::path& root, const std::function<bool(const fs::path&)>& leave_out,
                                       WallTime now, const std::function<bool()>& stop) {
    const auto listing = list_folder(root);
    if (!listing) return {};

    std::vector<CleanupFind> finds;
    std::map<std::uint64_t, std::vector<Candidate>> by_size;
    for (const Listed& entry : *listing) {
        // Stopping here throws away all finds so far; stopping later, among the duplicates, keeps
        // them.
        if (stopped(stop)) return {};
        const fs::path path = root / entry.name;
        const auto kind = entry_kind(path, entry.type);
        if (!kind || *kind == EntryKind::Link || entry.name == ".git") continue;
        if (leave_out && leave_out(path)) continue;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) continue;

        if (*kind == EntryKind::Folder) {
            if (auto reason = cache_or_build(path, entry.name, now)) {
                finds.push_back(folder_find(path, std::move(*reason), stop));
                continue;
            }
            // Without this flag, a listing that failed before its first entry would look like an
            // empty folder.
            bool unreadable = false;
            const auto inside = list_folder(path, &unreadable);
            if (!inside) continue;
            if (inside->empty() && !unreadable) {
                finds.push_back(folder_find(path, cleanup::Empty{}, stop));
                continue;
            }
            for (const Listed& sub : *inside) {
                const fs::path sub_path = path / sub.name;
                // An unknown kind compares unequal to Folder too, so it is skipped. One level
                // down, just the cache and build rules apply.
                if (entry_kind(sub_path, sub.type) != EntryKind::Folder) continue;
                if (leave_out && leave_out(sub_path)) continue;
                if (auto reason = cache_or_build(sub_path, sub.name, now))
                    finds.push_back(folder_find(sub_path, std::move(*reason), stop));
            }
            continue;
        }

        if (auto reason = file_rule(entry.name, status, now)) {
            CleanupFind find;
            find.size = static_cast<std::uint64_t>(status.st_size);
            find.path = path;
            find.reason = std::move(*reason);
            finds.push_back(std::move(find));
            continue;
        }
        // Empty files all have the same content, so comparing them would report all but one as
        // duplicates.
        if (status.st_size > 0) {
            const WallTime modified = modification_time(status).value_or(WallTime{});
            by_size[static_cast<std::uint64_t>(status.st_size)].push_back(Candidate{path, entry.name, modified});
        }
    }

    std::vector<CleanupFind> duplicates = find_duplicates(by_size, stop);
    finds.insert(finds.end(), std::make_move_iterator(duplicates.begin()), std::make_move_iterator(duplicates.end()));
    std::stable_sort(finds.begin(), finds.end(), [](const CleanupFind& a, const CleanupFind& b) {
        // index() is the position in the CleanupReason variant, so reordering its alternatives
        // reorders the finds.
        if (a.reason.index() != b.reason.index()) return a.reason.index() < b.reason.index();
        return a.path.compare(b.path) < 0;
    });
    return finds;
}

std::optional<ReviewVerdict> parse_review_verdict(const JsonValue& value) {
    if (value.get_if<JsonValue::Object>() == nullptr) return std::nullopt;
    const JsonValue* name = value.find("name");
    if (name == nullptr || name->get_if<std::string>() == nullptr) return std::nullopt;
    ReviewVerdict verdict;
    // Kept exactly as written, untrimmed, because read_review_answer looks it up among the listed
    // names.
    verdict.name = *name->get_if<std::string>();
    if (const JsonValue* reason = value.find("reason"); reason != nullptr && reason->get_if<std::string>() != nullptr)
        verdict.reason = std::string(unicode::trim_white_space(*reason->get_if<std::string>()));
    if (const JsonValue* confidence = value.find("confidence"); confidence != nullptr) {
        // JSON numbers arrive in three types: 1 as unsigned, 0.9 as a double. A value of another
        // type, such as "0.9" in quotes, leaves the default confidence.
        if (const auto* u = confidence->get_if<std::uint64_t>())
            verdict.confidence = static_cast<double>(*u);
        else if (const auto* i = confidence->get_if<std::int64_t>())
            verdict.confidence = static_cast<double>(*i);
        else if (const auto* d = confidence->get_if<double>())
            verdict.confidence = *d;
    }
    return verdict;
}

}  // namespace quillon::ai
