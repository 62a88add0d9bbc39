/*
 * Checks that a name keeps its exact bytes whether it was made alone or cut from the block an
 * arena fills for a whole listing. The arena takes names one by one and hands them over together;
 * a name or a copy of it must then stay readable whatever becomes of the listing or of other
 * threads using the same block. Addresses are compared as well as text, since which block a name
 * reads is part of what is tested.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <absl/hash/hash.h>

#include "core/entry_name.h"
#include "core/folder_model.h"

namespace {

using namespace std::string_literals;
using namespace quillon;

// Names as a folder's scan makes them: one block for all of them.
std::vector<EntryName> arena_names(const std::vector<std::string>& names) {
    EntryNameArena arena;
    for (const std::string& name : names) arena.add(name);
    return arena.take();
}

// Bytes no text conversion may touch: invalid UTF-8, a zero byte, the longest name.
const std::vector<std::string> kOddNames = {
    "\xff\xfe\x80 latin1 caf\xe9", "a\0b"s, std::string(255, 'n'), "\xc3\x28", " leading and trailing ", "x",
};

TEST(EntryName, KeepsEveryByteWhetherItsBlockIsItsOwnOrAnArenas) {
    const std::vector<EntryName> shared = arena_names(kOddNames);
    ASSERT_EQ(shared.size(), kOddNames.size());
    for (std::size_t i = 0; i < kOddNames.size(); ++i) {
        const EntryName own = kOddNames[i];
        for (const EntryName* name : {&own, &shared[i]}) {
            EXPECT_EQ(name->view(), kOddNames[i]) << i;
            EXPECT_EQ(name->size(), kOddNames[i].size()) << i;
            // Reads one byte past the name on purpose: a zero that size() does not count follows
            // the bytes, so "a\0b" has size 3 and its closing zero at index 3.
            EXPECT_EQ(name->c_str()[name->size()], '\0') << i;
            EXPECT_EQ(std::string(*name), kOddNames[i]) << i;
        }
        EXPECT_EQ(own, shared[i]) << i;
        // The hash equals that of the plain bytes, which a lookup by string_view in a table of
        // names depends on.
        EXPECT_EQ(absl::Hash<EntryName>{}(own), absl::Hash<std::string_view>{}(kOddNames[i])) << i;
    }
    // The arena's names are one block, in the order they were added.
    EXPECT_EQ(shared[1].data(), shared[0].data() + shared[0].size() + 1);
}

// A moved-from name is among the cases: it must read as empty, while the name it was moved into
// keeps "gone".
TEST(EntryName, EmptyNamesReadNoBlockWhereverTheyComeFrom) {
    const std::vector<EntryName> shared = arena_names({"", "a", ""});
    EntryName moved_from = "gone";
    const EntryName taken = std::move(moved_from);
    EntryName cleared = "cleared";
    cleared.clear();
    for (const EntryName& empty : {EntryName(), EntryName(""), shared[0], shared[2], moved_from, cleared}) {
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty, "");
        EXPECT_STREQ(empty.c_str(), "");
    }
    EXPECT_EQ(shared[1], "a");
    EXPECT_EQ(taken, "gone");
    EXPECT_TRUE(arena_names({}).empty());
}

TEST(EntryName, OrdersAndComparesAsItsBytesDo) {
    // Unsigned bytes: a name starting with a byte above 0x7f sorts after every ASCII one.
    const std::vector<std::pair<std::string, std::string>> ordered = {
        {"a", "b"}, {"a", "ab"}, {"", "a"}, {"Z", "a"}, {"z", "\xc3\xa9"}, {"\x7f", "\x80"},
    };
    // Each pair is compared as two names and as a name with a string, so both forms must agree.
    for (const auto& [less, more] : ordered) {
        const EntryName a = less, b = more;
        EXPECT_LT(a, b) << less << " < " << more;
        EXPECT_LT(a, more) << less << " < " << more;
        EXPECT_NE(a, b);
        EXPECT_EQ(a, less);
        EXPECT_EQ(more, b);
    }
}

TEST(EntryName, ACopyKeepsItsBytesWhenTheListingItCameFromIsGone) {
    auto listing = std::make_shared<std::vector<FileEntry>>();
    for (EntryName& name : arena_names(kOddNames)) {
        FileEntry entry;
        entry.name = std::move(name);
        listing->push_back(std::move(entry));
    }
    EntryStore store;
    store.add((*listing)[0]);
    std::vector<FileEntry> copied(listing->begin(), listing->end());
    // The new name goes to a copy of the entry; the other copy of the same entry, checked at the
    // end, must keep the old bytes.
    FileEntry renamed = (*listing)[1];
    renamed.name = std::string(renamed.name) + " (copy)";
    listing.reset();

    ASSERT_NE(store.find(kOddNames[0]), nullptr);
    EXPECT_EQ(store.find(kOddNames[0])->name, kOddNames[0]);
    for (std::size_t i = 0; i < kOddNames.size(); ++i) EXPECT_EQ(copied[i].name, kOddNames[i]) << i;
    EXPECT_EQ(renamed.name, kOddNames[1] + " (copy)");
}

TEST(EntryName, NamesOfOneBlockCopiedAndDroppedOnManyThreadsStayWhole) {
    std::vector<std::string> expected;
    for (int i = 0; i < 256; ++i) expected.push_back("entry number " + std::to_string(i) + ".txt");
    auto names = std::make_shared<const std::vector<EntryName>>(arena_names(expected));
    std::vector<std::vector<EntryName>> kept(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kept.size(); ++t)
        threads.emplace_back([names, &kept, t] {
            for (int round = 0; round < 200; ++round) {
                // Each copy is 256 names reading the shared block. Odd rounds drop theirs at once,
                // even rounds drop the one kept before, so names come and go on all threads
                // together.
                std::vector<EntryName> copy = *names;
                if (round % 2 == 0) kept[t] = std::move(copy);
            }
        });
    // From here on the original listing lasts only as long as the threads' captured pointers.
    names.reset();
    for (std::thread& thread : threads) thread.join();
    for (const std::vector<EntryName>& copy : kept) {
        ASSERT_EQ(copy.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(copy[i], expected[i]);
    }
}

TEST(EntryName, ANameARescanAddsLeavesItsBatchsBlockWhileTheFirstScansKeepTheirs) {
    FolderModel model;
    // Passes on the very names it is given, so the addresses checked below tell whose block an
    // entry reads.
    const auto run_scan = [&model](std::uint64_t generation, const std::vector<EntryName>& names) {
        ASSERT_TRUE(model.begin_scan(generation).has_value());
        for (const EntryName& name : names) {
            FileEntry entry;
            entry.name = name;
            ASSERT_TRUE(model.apply_scan_batch(generation, std::move(entry)).has_value());
        }
        ASSERT_TRUE(model.finish_scan(generation).has_value());
    };
    const std::vector<EntryName> first = arena_names({"a", "b"});
    run_scan(1, first);
    EXPECT_EQ(model.find_entry("a")->name.data(), first[0].data());

    const std::vector<EntryName> second = arena_names({"a", "new", "b"});
    run_scan(2, second);
    // The rescan's "a" equals the name already held, which stays, so the entry does not move to
    // the second block.
    EXPECT_EQ(model.find_entry("a")->name.data(), first[0].data());
    EXPECT_EQ(model.find_entry("new")->name, "new");
    // A new name gets a block of its own; otherwise one added file would keep the whole batch's
    // block in memory.
    EXPECT_NE(model.find_entry("new")->name.data(), second[1].data());
}

}  // namespace
