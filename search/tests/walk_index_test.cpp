#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "fs/tests/support/fs_test_support.h"
#include "search/walk_index.h"

namespace {

using quillon::fs::testing::TempDir;
using quillon::fs::testing::write_file;
using quillon::search::walk_tree;
using quillon::search::WalkIndex;
using quillon::search::WalkOptions;
using quillon::search::WalkRoots;
namespace stdfs = std::filesystem;

struct Item {
    std::string path;
    bool is_dir;
    bool operator<(const Item& o) const { return path < o.path; }
    bool operator==(const Item&) const = default;
};

std::vector<Item> items_of(const WalkIndex& index) {
    std::vector<Item> items;
    for (std::size_t i = 0; i < index.size(); ++i) items.push_back({std::string(index.path(i)), index.is_dir(i)});
    return items;
}

std::vector<std::string> sorted_paths(const WalkIndex& index) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < index.size(); ++i) paths.emplace_back(index.path(i));
    std::sort(paths.begin(), paths.end());
    return paths;
}

class Walk : public ::testing::Test {
protected:
    std::optional<WalkIndex> walk(WalkRoots roots, WalkOptions options = {},
                                  const quillon::search::WalkEntryHook& hook = {}) {
        return walk_tree(roots, options, counter, 1, hook);
    }
    WalkRoots tree_of(const stdfs::path& folder) { return WalkRoots{folder, {folder}, false}; }

    TempDir dir;
    std::atomic<std::uint64_t> counter{1};
};

TEST_F(Walk, StoresEveryItemOnceWithFoldersBeforeTheirContents) {
    write_file(dir / "a/b/c.txt", "");
    write_file(dir / "a/d.txt", "");
    write_file(dir / "top.txt", "");
    stdfs::create_directories(dir / "empty");
    const auto index = walk(tree_of(dir.path()));
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->truncated);
    EXPECT_EQ(index->root, dir.path());
    auto items = items_of(*index);
    const auto position = [&](std::string_view path) {
        return std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.path == path; }) - items.begin();
    };
    EXPECT_LT(position("a"), position("a/b"));
    EXPECT_LT(position("a/b"), position("a/b/c.txt"));
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<Item>{{"a", true},
                                        {"a/b", true},
                                        {"a/b/c.txt", false},
                                        {"a/d.txt", false},
                                        {"empty", true},
                                        {"top.txt", false}}));
    for (std::size_t i = 0; i < index->size(); ++i) {
        const std::string_view path = index->path(i);
        EXPECT_EQ(index->name(i), path.substr(path.rfind('/') + 1));  // npos + 1 is 0
    }
}

TEST_F(Walk, MissingRootsGiveAnEmptyIndex) {
    const auto index = walk(WalkRoots{dir / "gone", {dir / "gone", dir / "also-gone"}, true});
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 0u);
    EXPECT_FALSE(index->truncated);
}

TEST_F(Walk, StopsAtMaxNames) {
    for (int i = 0; i < 5; ++i) write_file(dir / ("f" + std::to_string(i)), "");
    for (const auto& [max_names, size, truncated] :
         std::vector<std::tuple<std::uint64_t, std::size_t, bool>>{{5, 5, false}, {4, 4, true}, {6, 5, false}}) {
        const auto index = walk(tree_of(dir.path()), WalkOptions{max_names, {}, false});
        ASSERT_TRUE(index);
        EXPECT_EQ(index->size(), size) << max_names;
        EXPECT_EQ(index->truncated, truncated) << max_names;
    }
}

TEST_F(Walk, AShallowRootKeepsItsChildrenAndWalksOnlyTheListedFolders) {
    write_file(dir / "loose.txt", "");
    write_file(dir / "Music/song.ogg", "");
    write_file(dir / "Other/inner.txt", "");
    const auto index = walk(WalkRoots{dir.path(), {dir / "Music"}, true});
    ASSERT_TRUE(index);
    const auto items = items_of(*index);
    ASSERT_EQ(items.size(), 4u);
    // The direct children first (in the file system's order), then the listed folder's tree.
    auto children = std::vector<Item>(items.begin(), items.begin() + 3);
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (std::vector<Item>{{"Music", true}, {"Other", true}, {"loose.txt", false}}));
    EXPECT_EQ(items[3], (Item{"Music/song.ogg", false}));
}

TEST_F(Walk, RootsOutsideTheSearchRootStoreNothing) {
    write_file(dir / "inside/a.txt", "");
    write_file(dir / "outside/b.txt", "");
    const auto index = walk(WalkRoots{dir / "inside", {dir / "outside", dir / "inside"}, false});
    ASSERT_TRUE(index);
    EXPECT_EQ(sorted_paths(*index), std::vector<std::string>{"a.txt"});
}

TEST_F(Walk, LeavesOutGeneratedFoldersButNotWalkRoots) {
    write_file(dir / "node_modules/pkg/index.js", "");
    write_file(dir / "node_modules/node_modules/deep.js", "");
    write_file(dir / ".git/HEAD", "");
    write_file(dir / ".git/objects/ab", "");
    for (const char* name : {"venv", ".venv", ".hg", ".svn", ".tox", ".gradle", "__pycache__", ".Trash"})
        write_file(dir / "proj" / name / "x", "");
    write_file(dir / "proj/.Trashcan/kept.txt", "");
    write_file(dir / "proj/.hidden.txt", "");
    write_file(dir / "rust/Cargo.toml", "");
    write_file(dir / "rust/target/debug.bin", "");
    write_file(dir / "plain/target/kept.bin", "");
    write_file(dir / "files/target", "");
    write_file(dir / "files/Cargo.toml", "");

    // A walk root is walked whatever its name; below it, the names are left out.
    for (const char* root : {"node_modules", ".git"}) {
        const auto index = walk(tree_of(dir / root), WalkOptions{500'000, {}, true});
        ASSERT_TRUE(index);
        const auto paths = sorted_paths(*index);
        if (std::string_view(root) == "node_modules")
            EXPECT_EQ(paths, (std::vector<std::string>{"pkg", "pkg/index.js"}));
        else
            EXPECT_EQ(paths, (std::vector<std::string>{"HEAD", "objects", "objects/ab"}));
    }

    const auto with_hidden = walk(tree_of(dir.path()), WalkOptions{500'000, {}, true});
    ASSERT_TRUE(with_hidden);
    EXPECT_EQ(sorted_paths(*with_hidden),
              (std::vector<std::string>{"files", "files/Cargo.toml", "files/target", "plain", "plain/target",
                                        "plain/target/kept.bin", "proj", "proj/.Trashcan", "proj/.Trashcan/kept.txt",
                                        "proj/.hidden.txt", "rust", "rust/Cargo.toml"}));

    const auto without_hidden = walk(tree_of(dir / "proj"));
    ASSERT_TRUE(without_hidden);
    EXPECT_EQ(sorted_paths(*without_hidden), std::vector<std::string>{});
}

TEST_F(Walk, CargoTomlCountsThroughALinkAndALinkNamedTargetIsKept) {
    write_file(dir / "real/Cargo.toml", "");
    write_file(dir / "rust/target/out", "");
    ASSERT_EQ(::symlink((dir / "real/Cargo.toml").c_str(), (dir / "rust/Cargo.toml").c_str()), 0);
    const auto index = walk(tree_of(dir / "rust"));
    ASSERT_TRUE(index);
    EXPECT_EQ(sorted_paths(*index), std::vector<std::string>{"Cargo.toml"});

    // Only a folder of its own type is filtered; a link to one is stored as a folder.
    write_file(dir / "linked/Cargo.toml", "");
    ASSERT_EQ(::symlink((dir / "rust/target").c_str(), (dir / "linked/target").c_str()), 0);
    const auto linked = walk(tree_of(dir / "linked"));
    ASSERT_TRUE(linked);
    auto items = items_of(*linked);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<Item>{{"Cargo.toml", false}, {"target", true}}));
}

TEST_F(Walk, LinksAreStoredButNotEntered) {
    write_file(dir / "target-folder/inside.txt", "");
    write_file(dir / "file.txt", "");
    stdfs::create_directories(dir / "tree");
    ASSERT_EQ(::symlink((dir / "target-folder").c_str(), (dir / "tree/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "file.txt").c_str(), (dir / "tree/to-file").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "tree/dangling").c_str()), 0);
    const auto index = walk(tree_of(dir / "tree"));
    ASSERT_TRUE(index);
    auto items = items_of(*index);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<Item>{{"dangling", false}, {"to-file", false}, {"to-folder", true}}));
}

TEST_F(Walk, IllFormedNamesAreShownReplacedAndKeptExact) {
    const std::string bad = "caf\xE9";  // Latin-1 é
    write_file(dir / bad / "menu.txt", "");
    write_file(dir / "ok.txt", "");
    const auto index = walk(tree_of(dir.path()));
    ASSERT_TRUE(index);
    std::map<std::string, std::string> shown_to_raw;
    for (std::size_t i = 0; i < index->size(); ++i) {
        const auto raw = index->raw_paths.find(static_cast<std::uint32_t>(i));
        shown_to_raw[std::string(index->path(i))] = raw == index->raw_paths.end() ? "" : raw->second;
        EXPECT_EQ(index->exact_path(i), raw == index->raw_paths.end() ? index->path(i) : raw->second);
    }
    EXPECT_EQ(shown_to_raw,
              (std::map<std::string, std::string>{
                  {"caf\xEF\xBF\xBD", bad}, {"caf\xEF\xBF\xBD/menu.txt", bad + "/menu.txt"}, {"ok.txt", ""}}));
}

TEST_F(Walk, ReadsTagsOfEveryStoredItem) {
    write_file(dir / "a.txt", "");
    write_file(dir / "b.txt", "");
    std::vector<stdfs::path> asked;
    WalkOptions options;
    options.tag_reader = [&](const stdfs::path& path) {
        asked.push_back(path);
        return path.filename() == "a.txt" ? std::vector<std::string>{"red", "blue"} : std::vector<std::string>{};
    };
    const auto index = walk(tree_of(dir.path()), options);
    ASSERT_TRUE(index);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<stdfs::path>{dir / "a.txt", dir / "b.txt"}));
    ASSERT_EQ(index->tags.size(), 1u);
    const auto& [item, tags] = *index->tags.begin();
    EXPECT_EQ(index->path(item), "a.txt");
    EXPECT_EQ(tags, (std::vector<std::string>{"red", "blue"}));
}

TEST_F(Walk, ANewerGenerationStopsTheWalkWithinOneCheck) {
    for (int folder = 0; folder < 10; ++folder)
        for (int file = 0; file < 200; ++file)
            write_file(dir / ("d" + std::to_string(folder)) / ("f" + std::to_string(file)), "");
    std::uint64_t bumped_at = 0;
    std::uint64_t last_seen = 0;
    const auto index = walk(tree_of(dir.path()), {}, [&](std::uint64_t counted) {
        last_seen = counted;
        if (counted == 700) {
            counter.store(2);
            bumped_at = counted;
        }
    });
    EXPECT_FALSE(index);
    EXPECT_EQ(bumped_at, 700u);
    EXPECT_LE(last_seen, bumped_at + 512);

    // A bump after the last check is still seen at the end.
    counter.store(1);
    write_file(dir / "small/one", "");
    const auto small = walk(tree_of(dir / "small"), {}, [&](std::uint64_t) { counter.store(3); });
    EXPECT_FALSE(small);
}

// While it lives, the process can open only `free` more descriptors.
class FreeDescriptors {
public:
    explicit FreeDescriptors(int free) {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved_), 0);
        int fd = 0;
        for (int found = 0; found < free; ++fd)
            if (fcntl(fd, F_GETFD) == -1) ++found;
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(fd);
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~FreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
    FreeDescriptors(const FreeDescriptors&) = delete;
    FreeDescriptors& operator=(const FreeDescriptors&) = delete;

private:
    rlimit saved_{};
};

TEST_F(Walk, ATreeDeeperThanTheFreeDescriptorsIsWalkedWhole) {
    // Each level holds a file, a folder beside the way down and the way down; the names
    // change with the level, so the file system's order differs from level to level.
    std::vector<std::string> expected;
    std::string level;
    for (int depth = 0; depth < 120; ++depth) {
        const std::string at = level.empty() ? "" : level + "/";
        const std::string n = std::to_string(depth);
        write_file(dir / (at + "side" + n + "/x"), "");
        write_file(dir / (at + "f" + n), "");
        stdfs::create_directories(dir / (at + "d" + n));
        for (const std::string& item : {at + "side" + n, at + "side" + n + "/x", at + "f" + n, at + "d" + n})
            expected.push_back(item);
        level = at + "d" + n;
    }
    std::sort(expected.begin(), expected.end());
    // Above the walk's own bound, and below it, where it has to give descriptors up.
#ifdef __SANITIZE_ADDRESS__
    // Six free descriptors run out inside the walk, and the sanitizers then cannot check a
    // call either; 48 leave them room.
    for (const int free : {48}) {
#else
    for (const int free : {48, 6}) {
#endif
        std::optional<WalkIndex> index;
        {
            const FreeDescriptors limit(free);
            index = walk(tree_of(dir.path()));
        }
        ASSERT_TRUE(index) << free;
        ASSERT_EQ(index->size(), expected.size()) << free;
        EXPECT_EQ(sorted_paths(*index), expected) << free;
        EXPECT_EQ(index->unreadable, 0u) << free;
    }
}

TEST_F(Walk, FoldersThatCannotBeOpenedAreCounted) {
    for (const char* name : {"a", "b", "c"}) write_file(dir / name / "inside", "");
    write_file(dir / "loose", "");
#ifdef __SANITIZE_ADDRESS__
    // With no descriptor left the sanitizers cannot check a call either, and report it.
    GTEST_SKIP() << "uses up every descriptor";
#endif
    std::optional<WalkIndex> index;
    {
        // The walk root takes the only descriptor left.
        const FreeDescriptors limit(1);
        index = walk(tree_of(dir.path()));
    }
    ASSERT_TRUE(index);
    EXPECT_EQ(sorted_paths(*index), (std::vector<std::string>{"a", "b", "c", "loose"}));
    EXPECT_EQ(index->unreadable, 3u);

    // Folders that are simply missing are not.
    const auto gone = walk(WalkRoots{dir / "gone", {dir / "gone"}, false});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->unreadable, 0u);
    // A folder its reader may not open: the walk runs as an unprivileged user, whom the
    // permission binds even when the tests run as the superuser.
    ::chmod(dir.path().c_str(), 0755);
    stdfs::permissions(dir / "b", stdfs::perms::none);
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        const auto denied = walk(tree_of(dir.path()));
        if (!denied) return "the walk failed";
        if (denied->size() != 6u || denied->unreadable != 1u)
            return std::to_string(denied->size()) + " items, " + std::to_string(denied->unreadable) + " unreadable";
        return {};
    });
    stdfs::permissions(dir / "b", stdfs::perms::owner_all);
    EXPECT_EQ(failure, "");
}

}  // namespace
