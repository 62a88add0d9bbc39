/*
 * Checks, on temporary folders, how a walk is planned, run and turned into hits. home_walk_roots
 * refuses a root or lists the folders to walk, walk_tree turns that plan into an index, and the
 * hit builders make labels from a path and a prefix. TagCollection joins these steps and keeps the
 * last index; its fixture supplies the clock and the tag reader, so tests can move time and count
 * reads to tell a new walk from a stored index.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fs/tests/support/fs_test_support.h"
#include "search/walk_index.h"

namespace {

using quillon::fs::testing::TempDir;
using quillon::fs::testing::write_file;
using quillon::search::hit_from_path;
using quillon::search::home_walk_roots;
using quillon::search::make_hit;
using quillon::search::SearchHit;
using quillon::search::TagCollection;
using quillon::search::TreeRefusal;
using quillon::search::walk_tree;
using quillon::search::WalkRoots;
namespace stdfs = std::filesystem;
using Paths = std::vector<stdfs::path>;

TEST(HomeWalkRoots, RefusesRootsThatMustNotBeWalked) {
    TempDir dir;
    stdfs::create_directories(dir / "home/Drive");
    write_file(dir / "home/file.txt", "");
    const Paths excluded = {dir / "home/Drive"};
    struct Case {
        stdfs::path root;
        TreeRefusal refusal;
    };
    // The refusals are checked in the order shown. That is why the absent folder below "Drive"
    // counts as InsideExcluded and not as NotAFolder.
    const Case cases[] = {
        {"/", TreeRefusal::RootHasNoParent},
        {"", TreeRefusal::RootHasNoParent},
        {"//", TreeRefusal::RootHasNoParent},
        {dir / "home/..", TreeRefusal::RootHasNoParent},
        {dir / "home/Drive", TreeRefusal::InsideExcluded},
        {dir / "home/Drive/missing/deeper", TreeRefusal::InsideExcluded},
        {dir / "home/missing", TreeRefusal::NotAFolder},
        {dir / "home/file.txt", TreeRefusal::NotAFolder},
    };
    for (const Case& c : cases) {
        const auto plan = home_walk_roots(c.root, dir / "home", excluded);
        ASSERT_FALSE(plan) << c.root;
        EXPECT_EQ(plan.error(), c.refusal) << c.root;
    }
}

TEST(HomeWalkRoots, AnyOtherFolderIsItsOwnRoot) {
    TempDir dir;
    stdfs::create_directories(dir / "home/Work/project");
    const auto plan = home_walk_roots(dir / "home/Work/project", dir / "home", {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->root, dir / "home/Work/project");
    EXPECT_EQ(plan->roots, Paths{dir / "home/Work/project"});
    EXPECT_FALSE(plan->shallow_root);
}

TEST(HomeWalkRoots, HomeWalksItsWellKnownFoldersInTableOrder) {
    TempDir dir;
    const stdfs::path home = dir / "home";
    write_file(home / "Work/plan.txt", "");
    write_file(home / "Music/song.ogg", "");
    write_file(home / "loose.txt", "");
    write_file(home / "Other/hidden-from-search.txt", "");
    // The trailing slash must not stop the root from being recognised as home.
    const auto plan = home_walk_roots(home.string() + "/", home, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->roots, (Paths{home / "Music", home / "Work"}));
    EXPECT_TRUE(plan->shallow_root);

    std::atomic<std::uint64_t> counter{1};
    // The one-level walk of home stores "loose.txt" and "Other" without entering "Other". A walk
    // stores what is below its start, not the start, so "Music" comes once from home and its song
    // from its own walk.
    const auto index = walk_tree(*plan, {}, counter, 1);
    ASSERT_TRUE(index);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < index->size(); ++i) paths.emplace_back(index->path(i));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Music", "Music/song.ogg", "Other", "Work", "Work/plan.txt", "loose.txt"}));
}

TEST(HomeWalkRoots, AWellKnownFolderMayBeALink) {
    TempDir dir;
    stdfs::create_directories(dir / "home");
    stdfs::create_directories(dir / "elsewhere/music");
    ASSERT_EQ(::symlink((dir / "elsewhere/music").c_str(), (dir / "home/Music").c_str()), 0);
    const auto plan = home_walk_roots(dir / "home", dir / "home", {});
    ASSERT_TRUE(plan);
    // The plan keeps the path of the link, not its target, so the walked items still lie below
    // home.
    EXPECT_EQ(plan->roots, Paths{dir / "home/Music"});
}

TEST(HomeWalkRoots, WithoutWellKnownFoldersHomeWalksItsVisibleFolders) {
    TempDir dir;
    const stdfs::path home = dir / "home";
    for (const char* name : {"photos", "Applications", ".cache", "books", "Library"})
        stdfs::create_directories(home / name);
    write_file(home / "notes.txt", "");
    // The fallback goes by an entry's own type and does not follow links, unlike the check for
    // well-known folders; this keeps "books" from being walked twice.
    ASSERT_EQ(::symlink((home / "books").c_str(), (home / "linked-folder").c_str()), 0);
    const auto plan = home_walk_roots(home, home, {});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->roots, (Paths{home / "books", home / "photos"}));
    EXPECT_TRUE(plan->shallow_root);
}

TEST(Hits, LabelsJoinThePrefixAndTheName) {
    struct Case {
        stdfs::path path;
        const char* prefix;
        std::string label;
        std::size_t name_start;
    };
    // Trailing slashes of the prefix are dropped before one is added: "~/a/b//" puts the name at 5
    // + 1 = 6. A path whose last component is empty or ".." serves whole as the name, so "x" and
    // "/a/.." give "x//a/.." with the name at 2.
    const Case cases[] = {
        {"/a/b/c.txt", "~/a/b//", "~/a/b/c.txt", 6},
        {"/a/b/c.txt", "", "c.txt", 0},
        {"/a/b/c.txt", "//", "c.txt", 0},
        {"/", "", "/", 0},
        {"/a/..", "x", "x//a/..", 2},
        {"/a/caf\xE9", "", "caf\xEF\xBF\xBD", 0},
    };
    for (const Case& c : cases) {
        const SearchHit hit = hit_from_path(c.path, true, c.prefix);
        EXPECT_EQ(hit.label, c.label) << c.path;
        EXPECT_EQ(hit.name_start, c.name_start) << c.path;
        EXPECT_EQ(hit.path, c.path);
        EXPECT_TRUE(hit.is_dir);
        EXPECT_EQ(hit.score, 0u);
        EXPECT_TRUE(hit.ranges.empty());
    }
    const SearchHit made = make_hit("/x/Recent", false, "Recent", "Files/");
    EXPECT_EQ(made.label, "Files/Recent");
    EXPECT_EQ(made.name_start, 6u);
}

// A tree whose items carry tags by name: "t-*" files carry "red", "both-*" also "blue".
class TagCollect : public ::testing::Test {
protected:
    std::vector<SearchHit> collect(std::string_view tag) { return collection.collect(dir.path(), tag, reader); }

    TempDir dir;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // Reads `now` at each call, so a test moves time by assigning to it.
    TagCollection collection{[this] { return now; }};
    int reads = 0;
    quillon::search::TagReader reader = [this](const stdfs::path& path) {
        // The walk calls the reader once per stored item, so an unchanged count means that no walk
        // took place.
        ++reads;
        const std::string name = path.filename().string();
        if (name.starts_with("both-")) return std::vector<std::string>{"blue", "red"};
        if (name.starts_with("t-")) return std::vector<std::string>{"red"};
        return std::vector<std::string>{};
    };
};

TEST_F(TagCollect, GivesTheFirstTwoThousandTaggedItemsInWalkOrder) {
    for (int i = 0; i < 2500; ++i) write_file(dir / "photos" / ("t-" + std::to_string(i)), "");
    write_file(dir / "photos/untagged", "");
    write_file(dir / "both-top.txt", "");
    write_file(dir / ".hidden/t-secret", "");

    // Walk order inside one folder is the file system's listing order.
    std::vector<std::string> listing;
    for (const auto& entry : stdfs::directory_iterator(dir / "photos")) {
        const std::string name = entry.path().filename();
        if (name.starts_with("t-")) listing.push_back("photos/" + name);
    }

    const auto rows = collect("red");
    // 2,501 items carry "red". They are sorted by item number before the cut to 2,000, so 1,999 of
    // those in "photos" remain.
    ASSERT_EQ(rows.size(), 2000u);
    // The home folder's children come first: "both-top.txt" and the folder "photos".
    EXPECT_EQ(rows[0].label, "both-top.txt");
    EXPECT_EQ(rows[0].path, dir / "both-top.txt");
    EXPECT_EQ(rows[0].name_start, 0u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, listing[i - 1]);
        EXPECT_EQ(rows[i].path, dir.path() / listing[i - 1]);
        EXPECT_EQ(rows[i].name_start, 7u);
        EXPECT_FALSE(rows[i].is_dir);
    }
    // An index keeps the tags of the whole tree, so another tag is answered without a new walk.
    const auto blue = collect("blue");
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_EQ(blue[0].label, "both-top.txt");
    EXPECT_TRUE(collect("re").empty());  // tags compare whole
}

TEST_F(TagCollect, KeepsTheIndexOfATreeForSixtySeconds) {
    write_file(dir / "t-first", "");
    ASSERT_EQ(collect("red").size(), 1u);
    const int first_walk = reads;
    write_file(dir / "t-second", "");

    now += std::chrono::milliseconds(59'999);
    // 59.999 s is cut to 59 whole seconds, which is below 60, so the stored index answers and
    // "t-second" is not seen.
    EXPECT_EQ(collect("red").size(), 1u);
    EXPECT_EQ(reads, first_walk);
    now -= std::chrono::hours(1);  // a clock reading before the stored instant still counts as fresh
    EXPECT_EQ(collect("red").size(), 1u);
    now += std::chrono::hours(1) + std::chrono::milliseconds(1);  // 60 s after the walk
    // Exactly 60 s is no longer below the limit; the new walk finds both files.
    EXPECT_EQ(collect("red").size(), 2u);
    EXPECT_GT(reads, first_walk);

    // Another root is walked at once.
    TempDir other;
    write_file(other / "t-x", "");
    write_file(other / "t-y", "");
    // The clock has not moved, so the different root alone causes this walk. Its index replaces
    // the stored one, as a collection keeps one at a time.
    EXPECT_EQ(collection.collect(other.path(), "red", reader).size(), 2u);
}

TEST_F(TagCollect, RefusedRootsGiveNothing) {
    // The plan is refused before anything is walked or stored, and the refusal becomes an empty
    // list.
    EXPECT_TRUE(collection.collect("/", "red", reader).empty());
    EXPECT_TRUE(collection.collect(dir / "missing", "red", reader).empty());
}

}  // namespace
