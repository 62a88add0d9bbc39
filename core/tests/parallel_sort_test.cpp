/*
 * Compares sort_on_cores with std::sort, first on numbers for one to eight parts, then on strings
 * that have to be moved intact.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/parallel_sort.h"

namespace {

TEST(SortOnCores, AgreesWithStdSortForEveryNumberOfParts) {
    std::uint32_t state = 99;
    std::vector<std::uint32_t> values;
    // The count leaves a remainder for two to eight parts, so the parts cannot all be equal.
    // Twenty-bit values make duplicates likely.
    for (int i = 0; i < 150'001; ++i) values.push_back((state = state * 1664525u + 1013904223u) >> 12);
    std::vector<std::uint32_t> expected = values;
    std::sort(expected.begin(), expected.end());
    for (std::size_t parts = 1; parts <= 8; ++parts) {
        std::vector<std::uint32_t> sorted = values;
        quillon::sort_on_cores(std::span<std::uint32_t>(sorted), std::less<>(), parts);
        EXPECT_EQ(sorted, expected) << parts << " parts";
    }
}

TEST(SortOnCores, MovesElementsThatOwnMemory) {
    std::vector<std::string> names;
    // 7919 shares no factor with 70,000, so each remainder occurs once and the names are distinct.
    for (int i = 70'000; i > 0; --i) names.push_back("name-" + std::to_string(i * 7919 % 70'000));
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    quillon::sort_on_cores(std::span<std::string>(names), std::less<>(), 3);
    EXPECT_EQ(names, expected);
}

}  // namespace
