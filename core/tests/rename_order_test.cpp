/*
 * Checks the order rename_order gives a batch of items: a vector of indexes into the input, with
 * the item that should come first at the front. The small builders fill the one field a test sorts
 * by and leave the rest at their defaults. The expected rows also fix the tie rule: equal items
 * stay in input order going forward, and reverse turns the whole result round, ties and undated
 * items included.
 */
#include "core/rename_order.h"

#include <gtest/gtest.h>

#include "core/ordering.h"

#include <vector>

namespace quillon {
namespace {

RenameItem named(std::string name) {
    RenameItem item;
    item.name = std::move(name);
    return item;
}

RenameItem modified_at(std::optional<LocalStamp> stamp) {
    RenameItem item;
    item.modified = stamp;
    return item;
}

using Rows = std::vector<std::size_t>;

TEST(RenameOrder, NoItemsOrOneItemIsTheIdentity) {
    const std::vector<RenameItem> one{modified_at(std::nullopt)};
    for (RenameOrder order : {RenameOrder::list, RenameOrder::name, RenameOrder::modified, RenameOrder::size}) {
        for (bool reverse : {false, true}) {
            EXPECT_EQ(rename_order({}, order, reverse), Rows{});
            // The braces make a vector holding the single index 0, not an empty vector.
            EXPECT_EQ(rename_order(one, order, reverse), Rows{0});
        }
    }
}

TEST(RenameOrder, ByNameIsNaturalAndKeepsEqualNamesInInputOrder) {
    // Digits compare as numbers and case is ignored, so 2 < 9 < 10 gives 2, 1, 0; a plain byte
    // comparison would give 2, 0, 1.
    const std::vector<RenameItem> items{named("file10"), named("file9"), named("File2")};
    EXPECT_EQ(rename_order(items, RenameOrder::name, false), (Rows{2, 1, 0}));
    EXPECT_EQ(rename_order(items, RenameOrder::name, true), (Rows{0, 1, 2}));

    // Leading zeros and case do not separate these three, so input order alone decides.
    const std::vector<RenameItem> equal{named("a1"), named("a01"), named("A1")};
    EXPECT_EQ(rename_order(equal, RenameOrder::name, false), (Rows{0, 1, 2}));
    EXPECT_EQ(rename_order(equal, RenameOrder::name, true), (Rows{2, 1, 0}));
}

TEST(RenameOrder, ByDateDatedOldestFirstThenUndatedInInputOrder) {
    const LocalStamp old{2020, 5, 1, 10, 0};
    const LocalStamp newer{2020, 5, 1, 10, 1};
    // A negative year must sort before the positive ones, which puts row 4 first.
    const LocalStamp negative{-10, 12, 31, 23, 59};
    const std::vector<RenameItem> items{modified_at(std::nullopt), modified_at(newer), modified_at(std::nullopt),
                                        modified_at(old), modified_at(negative)};
    EXPECT_EQ(rename_order(items, RenameOrder::modified, false), (Rows{4, 3, 1, 0, 2}));
    EXPECT_EQ(rename_order(items, RenameOrder::modified, true), (Rows{2, 0, 1, 3, 4}));
    // Nobody has a created date: input order, and its reverse.
    EXPECT_EQ(rename_order(items, RenameOrder::created, false), (Rows{0, 1, 2, 3, 4}));
    EXPECT_EQ(rename_order(items, RenameOrder::created, true), (Rows{4, 3, 2, 1, 0}));
}

TEST(RenameOrder, PhotoDateFallsBackToModified) {
    std::vector<RenameItem> items(4);
    // The found photo date wins over the older modified date. Going by 1999 this item would come
    // first; going by 2021 it follows 2019 (row 3) and 2020 (row 1).
    items[0].photo = PhotoDate::found_at({2021, 1, 1, 0, 0});
    items[0].modified = LocalStamp{1999, 1, 1, 0, 0};
    items[1].photo.state = PhotoDateState::absent;
    items[1].modified = LocalStamp{2020, 1, 1, 0, 0};
    items[2].photo.state = PhotoDateState::reading;  // no modified date either: last
    items[3].photo = PhotoDate::found_at({2019, 6, 1, 0, 0});
    EXPECT_EQ(rename_order(items, RenameOrder::photo_taken, false), (Rows{3, 1, 0, 2}));
}

TEST(RenameOrder, BySizeAndListOrder) {
    std::vector<RenameItem> items(4);
    items[0].size = 10;
    items[1].size = std::nullopt;
    // An unknown size is not zero: the real 0 in row 2 comes first and this row last.
    items[2].size = 0;
    items[3].size = 10;
    EXPECT_EQ(rename_order(items, RenameOrder::size, false), (Rows{2, 0, 3, 1}));
    EXPECT_EQ(rename_order(items, RenameOrder::size, true), (Rows{1, 3, 0, 2}));
    EXPECT_EQ(rename_order(items, RenameOrder::list, false), (Rows{0, 1, 2, 3}));
    EXPECT_EQ(rename_order(items, RenameOrder::list, true), (Rows{3, 2, 1, 0}));
}

TEST(RenameOrder, LargeBatchesSortedOnSeveralCoresStayStable) {
    // Enough items for the sort to be split across threads; few distinct names so that
    // most items tie and only the tie-break keeps them in input order.
    std::vector<RenameItem> items;
    for (std::size_t i = 0; i < 200'000; ++i) items.push_back(named(i % 3 == 0 ? "b" : (i % 3 == 1 ? "a01" : "a1")));
    const Rows rows = rename_order(items, RenameOrder::name, false);
    ASSERT_EQ(rows.size(), items.size());
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const auto order = compare_names_natural(items[rows[k - 1]].name, items[rows[k]].name);
        // Neighbours must rise strictly by name and then by index, so no index can appear twice.
        ASSERT_TRUE(order < 0 || (order == 0 && rows[k - 1] < rows[k])) << k;
    }
}

}  // namespace
}  // namespace quillon
