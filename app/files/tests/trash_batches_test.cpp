// The trash worker's batches over a real trash in a temporary folder: chunk sizes and
// counters, a stop between batches, full paths of the outcomes, and the grouping of a
// job's items by folder.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/files/trash.h"
#include "app/tests/test_support.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;

// The real trash, with a look at each batch handed to it and an optional step taken
// while the first batch is being moved.
class WatchedTrash final : public fs::TrashFacility {
public:
    explicit WatchedTrash(stdfs::path home_trash) : trash_(std::move(home_trash)) {}

    Moved move_all(const std::vector<stdfs::path>& paths) override {
        batches.push_back(paths.size());
        // The size is pushed before this check, so a count of 1 means the first batch. The step
        // runs on the calling thread before any file of that batch moves, which lets a test act
        // while the batch is already under way.
        if (during_first && batches.size() == 1) during_first();
        return trash_.move_all(paths);
    }
    std::expected<fs::TrashRecord, fs::TrashFailure> move_one(const stdfs::path& path) override {
        return trash_.move_one(path);
    }

    // One entry for each call of move_all, in call order; move_one leaves no trace here.
    std::vector<std::size_t> batches;
    std::function<void()> during_first;

private:
    fs::FreedesktopTrash trash_;
};

class TrashBatches : public ::testing::Test {
protected:
    std::vector<std::string> make_files(const stdfs::path& folder, int count) {
        stdfs::create_directories(folder);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("item-" + std::to_string(i));
            // The temporary stream closes at the end of the statement, so the file is complete on
            // disk before a test moves it.
            std::ofstream(folder / names.back()) << i;
        }
        return names;
    }

    TrashBatchRun run(const TrashGroups& groups) {
        return trash_in_batches(base(), groups, cancel, {done, items_done}, trash);
    }

    // A sibling of the Trash folder, so trashed files never land under base and the checks for
    // what is left there hold.
    stdfs::path base() const { return dir.path() / "base"; }

    app::testing::TempDir dir;
    // Must stay below dir: members are built in order of declaration, and this initializer reads
    // dir.path().
    WatchedTrash trash{dir.path() / "Trash"};
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> items_done{0};
};

TEST_F(TrashBatches, SeventyItemsGoInChunksOf32And32And6WithTheCountersMatching) {
    const std::vector<std::string> names = make_files(base() / "sub", 70);
    const TrashBatchRun result = run({{"sub", names}});
    EXPECT_EQ(trash.batches, (std::vector<std::size_t>{32, 32, 6}));
    EXPECT_EQ(done.load(), 70u);
    EXPECT_EQ(items_done.load(), 70u);
    EXPECT_FALSE(result.cancelled);
    // An assertion that ends the test, because the loop below indexes outcomes by the position of
    // each name.
    ASSERT_EQ(result.outcomes.size(), 70u);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(result.outcomes[i].name, (base() / "sub" / names[i]).native());
        EXPECT_TRUE(result.outcomes[i].result.has_value());
    }
    EXPECT_TRUE(stdfs::is_empty(base() / "sub"));
}

TEST_F(TrashBatches, AStopDuringTheFirstChunkLetsItFinishAndStartsNoOther) {
    const std::vector<std::string> names = make_files(base(), 70);
    // This folder lies inside base but is not among names, so only the second group asks for it.
    const std::vector<std::string> later = make_files(base() / "z-later", 3);
    // The flag goes up before the first 32 files move, yet all 32 are still expected to go.
    trash.during_first = [this] { cancel = true; };
    const TrashBatchRun result = run({{"", names}, {"z-later", later}});
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(trash.batches, std::vector<std::size_t>{32});
    EXPECT_EQ(done.load(), 32u);
    EXPECT_EQ(items_done.load(), 32u);
    ASSERT_EQ(result.outcomes.size(), 32u);
    // Items go in the given order, so item-31 is the last one moved and item-32 the first left
    // behind.
    EXPECT_EQ(result.outcomes.back().name, (base() / names[31]).native());
    EXPECT_TRUE(stdfs::exists(base() / names[32]));
    EXPECT_TRUE(stdfs::exists(base() / "z-later" / later[0]));
}

TEST_F(TrashBatches, ANameBeginningWithASlashIsItsOwnPathAndAFolderEndingInOneGetsNoSecond) {
    make_files(base(), 1);
    // The empty folder stands for the base itself, which here already ends in a slash: item-0 must
    // give base/item-0 with a single slash between.
    const TrashBatchRun result =
        trash_in_batches(base().native() + "/", {{"", {"/elsewhere/x", "item-0"}}}, cancel, {done, items_done}, trash);
    ASSERT_EQ(result.outcomes.size(), 2u);
    EXPECT_EQ(result.outcomes[0].name, "/elsewhere/x");
    EXPECT_FALSE(result.outcomes[0].result.has_value()) << "not one name";
    // The failure of the first item does not keep the second from being moved.
    EXPECT_EQ(result.outcomes[1].name, base().native() + "/item-0");
    EXPECT_TRUE(result.outcomes[1].result.has_value());
}

TEST(GroupForTrash, ItemsGoToTheFolderInFrontOfTheirNameInGivenOrder) {
    // The split is at the last slash, so /abs/dir/y gives /abs/dir and y. The items "/" and
    // "docs/.." stay whole under the empty folder, as what follows their last slash is empty or
    // "..". Order within a group is kept: x stays before w.
    const TrashGroups groups = group_for_trash({"b", "docs/x", "a", "/abs/dir/y", "docs/w", "/", "docs/.."});
    const TrashGroups expected{
        {"", {"b", "a", "/", "docs/.."}},
        {"/abs/dir", {"y"}},
        {"docs", {"x", "w"}},
    };
    EXPECT_EQ(groups, expected);
}

}  // namespace
}  // namespace quillon::app::files
