// The outline's folder readers over real temporary trees: the hidden-items modes, kinds
// where the file system names no entry types, metadata and order, and the subtree read's
// budget.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/browse/outline/outline_reads.h"
#include "app/browse/outline/outline_state.h"
#include "app/tests/test_support.h"
#include "core/path.h"

namespace quillon::app::browse::outline::testing {
namespace {

namespace stdfs = std::filesystem;
using app::testing::TempDir;
using app::testing::write_file;

// The first two fields are descending and folders first: the sort passed inline further down turns
// both round.
const SortSpec kByName{false, true, true, SortKey::name};

// A failed listing gives the same empty result as an empty folder; has_value() tells the two
// apart.
std::vector<std::string> names_of(const OutlineListing& listing) {
    std::vector<std::string> out;
    if (listing)
        for (const FileEntry& entry : *listing) out.emplace_back(entry.name);
    return out;
}

// Keeps the order in which the folders were read and includes those whose read failed, so it shows
// both the walk's order and where it stopped.
std::vector<std::string> folders_read(const SubtreeListing& subtree) {
    std::vector<std::string> out;
    for (const auto& [relative, listing] : subtree.folders) out.push_back(relative);
    return out;
}

// Makes empty files named f0 up to count - 1; each stream is a temporary, so its file is closed
// before the next one is made.
void fill(const stdfs::path& folder, int count) {
    stdfs::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder / ("f" + std::to_string(i)));
}

TEST(ComponentLess, AFolderComesRightBeforeWhatIsInsideIt) {
    // Compared byte by byte, a space and '-' come before '/', which would put "a b" and "a-z"
    // between "a" and "a/b". Comparing by component keeps a folder and its contents together.
    std::vector<std::string> keys = {"a b", "a/b/c", "b", "a", "a/b", "a-z", "a/c"};
    std::ranges::sort(keys, ComponentLess{});
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a/b", "a/b/c", "a/c", "a b", "a-z", "b"}));
    EXPECT_TRUE(quillon::path_strictly_within("a/b", "a"));
    // "ab" begins with "a", but no slash follows, so a bare prefix test would be wrong here.
    EXPECT_FALSE(quillon::path_strictly_within("ab", "a"));
    EXPECT_FALSE(quillon::path_strictly_within("a", "a"));
    EXPECT_EQ(parent_folder("a/b/c"), "a/b");
    EXPECT_EQ(parent_folder("a"), "");
}

TEST(ReadOutlineFolder, TheHiddenModeKeepsWhatItShowsAndHiddenEntriesAreMarked) {
    TempDir dir;
    const stdfs::path folder = dir / "top/d";
    // Three of these are hidden, each by its own rule: a leading dot, a trailing tilde, and a line
    // in the folder's .hidden file written next.
    for (const char* name : {"visible.txt", ".dot", "backup~", "listed.txt"}) write_file(folder / name, "x");
    write_file(folder / ".hidden", "listed.txt\n");
    stdfs::create_directories(folder / "Sub");

    struct Case {
        settings::HiddenMode mode;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {settings::HiddenMode::hide, {"d/Sub", "d/visible.txt"}},
        {settings::HiddenMode::show, {"d/Sub", "d/.dot", "d/.hidden", "d/backup~", "d/listed.txt", "d/visible.txt"}},
        {settings::HiddenMode::only, {"d/.dot", "d/.hidden", "d/backup~", "d/listed.txt"}},
    };
    // The modes split the same six entries: hide gives two, only gives the other four, and show
    // gives all six.
    for (const Case& c : cases) {
        const OutlineListing listing = read_outline_folder(dir / "top", "d", kByName, c.mode);
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(names_of(listing), c.names) << static_cast<int>(c.mode);
        for (const FileEntry& entry : *listing) {
            // The mark belongs to the entry and not to the mode, so under show the hidden entries
            // must still carry it.
            const bool hidden = entry.name != "d/Sub" && entry.name != "d/visible.txt";
            EXPECT_EQ(entry.hidden, hidden) << entry.name;
            ASSERT_TRUE(entry.metadata.has_value()) << entry.name;
            EXPECT_EQ(entry.kind, entry.name == "d/Sub" ? EntryKind::directory : EntryKind::file) << entry.name;
        }
    }

    // A folder of nothing but dot files lists nothing, which is no failure.
    write_file(dir / "top/dots/.a", "");
    const OutlineListing dots = read_outline_folder(dir / "top", "dots", kByName, settings::HiddenMode::hide);
    ASSERT_TRUE(dots.has_value());
    EXPECT_TRUE(dots->empty());
    // Nested folders keep their whole relative path; one that is not there is a failure.
    EXPECT_EQ(names_of(read_outline_folder(dir.path(), "top/d/Sub", kByName, settings::HiddenMode::hide)),
              std::vector<std::string>{});
    EXPECT_FALSE(read_outline_folder(dir.path(), "missing", kByName, settings::HiddenMode::hide).has_value());
    // A path that exists but is a plain file fails just as a missing one does.
    write_file(dir / "plain", "");
    EXPECT_FALSE(read_outline_folder(dir.path(), "plain", kByName, settings::HiddenMode::hide).has_value());
}

TEST(ReadOutlineFolder, KindsAreRightWhereTheFileSystemNamesNoTypesAndLinksAreNotFollowed) {
    TempDir dir;
    const stdfs::path folder = dir / "d";
    stdfs::create_directories(folder / "inner");
    write_file(folder / "file.txt", "x");
    stdfs::create_directory_symlink(folder / "inner", folder / "link");
    ::mkfifo((folder / "pipe").c_str(), 0600);

    // Starts from the real calls and replaces just the step to the next entry, so the reader has
    // to find out the kind without help from the directory.
    fs::ScanCalls untyped = fs::ScanCalls::system();
    untyped.next_entry = [](fs::DirReader& reader) -> std::expected<std::optional<fs::DirEntry>, SystemError> {
        auto entry = reader.next();
        // An error and the end of the directory, which is an empty optional, both pass through
        // unchanged; only a real entry loses its type.
        if (entry && *entry) (*entry)->type = fs::EntryType::Unknown;
        return entry;
    };
    // Folders first, then by name.
    const std::vector<std::string> order = {"d/inner", "d/file.txt", "d/link", "d/pipe"};
    // The link points to a folder yet counts as a symlink and sorts among the files, which would
    // not happen if it were followed.
    const std::map<std::string, EntryKind> kinds = {{"d/inner", EntryKind::directory},
                                                    {"d/file.txt", EntryKind::file},
                                                    {"d/link", EntryKind::symlink},
                                                    {"d/pipe", EntryKind::other}};
    // Both rounds expect the same names and kinds, so a missing entry type must not change the
    // result.
    for (const fs::ScanCalls& calls : {fs::ScanCalls::system(), untyped}) {
        const OutlineListing listing = read_outline_folder(dir.path(), "d", kByName, settings::HiddenMode::hide, calls);
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(names_of(listing), order);
        for (const FileEntry& entry : *listing) EXPECT_EQ(entry.kind, kinds.at(std::string(entry.name))) << entry.name;
    }

    // Ordered by their own names under the sort given: descending, folders among files.
    const OutlineListing descending =
        read_outline_folder(dir.path(), "d", {true, false, true, SortKey::name}, settings::HiddenMode::hide);
    // The folder inner now stands between link and file.txt instead of first, since folders are no
    // longer kept ahead.
    EXPECT_EQ(names_of(descending), (std::vector<std::string>{"d/pipe", "d/link", "d/inner", "d/file.txt"}));
}

TEST(ReadOutlineSubtree, StopsAtTheBudgetAfterWholeFoldersBreadthFirst) {
    TempDir dir;
    const stdfs::path root = dir / "top";
    for (const char* sub : {"s1", "s2", "s3"}) fill(root / "big" / sub, 1000);
    stdfs::create_directories(root / "small/a/deep");
    stdfs::create_directories(root / "small/b");
    write_file(root / "small/a/file", "");
    // Were this link followed, small/link would turn up among the folders read.
    stdfs::create_directory_symlink(root / "small/a", root / "small/link");

    struct Case {
        std::string start;
        std::uint64_t budget;
        std::vector<std::string> read;
        bool capped;
    };
    // A folder is read whole and its items are then counted against the budget. For big, 3 items
    // plus 1000 in s1 and 1000 in s2 make 2003, past 2000, so the walk stops with s3 still queued
    // and is capped. With 3003 the count meets the budget just as the queue runs empty, so it is
    // not capped. A budget of 0 is used up before the first folder.
    const Case cases[] = {
        // Three sub-folders of 1000: the folder and the first two, the third left closed.
        {"big", 2000, {"big", "big/s1", "big/s2"}, true},
        // The budget reached on the last queued folder: nothing was left unread.
        {"big", 3003, {"big", "big/s1", "big/s2", "big/s3"}, false},
        {"big", 0, {}, true},
        // Breadth first, links to folders listed but never followed.
        {"small", 2000, {"small", "small/a", "small/b", "small/a/deep"}, false},
    };
    for (const Case& c : cases) {
        const SubtreeListing subtree =
            read_outline_subtree(root, c.start, c.budget, kByName, settings::HiddenMode::hide);
        EXPECT_EQ(folders_read(subtree), c.read) << c.start << " " << c.budget;
        EXPECT_EQ(subtree.capped, c.capped) << c.start << " " << c.budget;
    }

    // A folder that cannot be read is in the result as a failure and queues nothing.
    const SubtreeListing missing = read_outline_subtree(root, "gone", 2000, kByName, settings::HiddenMode::hide);
    // Asserted rather than expected, because the next line indexes the first folder.
    ASSERT_EQ(folders_read(missing), std::vector<std::string>{"gone"});
    EXPECT_FALSE(missing.folders[0].second.has_value());
    EXPECT_FALSE(missing.capped);
}

}  // namespace
}  // namespace quillon::app::browse::outline::testing
