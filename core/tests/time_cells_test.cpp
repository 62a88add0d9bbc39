/*
 * Checks that one-time cells initialise once and never change, that seconds since 1970 split into
 * calendar fields, and that the local offset follows the TZ variable. The cell tests use
 * function-level statics, so a cell starts empty and stays filled from then on. The offset test
 * changes process-wide time zone state, so its body runs in a child process through
 * expect_in_child.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/datetime.h"
#include "core/once.h"
#include "core/sys/time.h"

namespace {

using quillon::DateTime;
using quillon::utc_datetime_of;
using quillon::UtcOffset;

std::atomic<int> init_runs{0};

int slow_init() {
    ++init_runs;
    // The pause keeps the first initialiser running while the other threads arrive, so a cell that
    // let two of them in would show up in init_runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 42;
}

TEST(OnceCells, ComputedCellRunsItsInitialiserOnceForConcurrentFirstUsers) {
    static const quillon::ComputedCell<int> cell(slow_init);
    EXPECT_EQ(cell.peek(), nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> sum{0};
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { sum += cell.get(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(init_runs.load(), 1);
    EXPECT_EQ(sum.load(), 8 * 42);
    ASSERT_NE(cell.peek(), nullptr);
    EXPECT_EQ(*cell.peek(), 42);
}

TEST(OnceCells, StoredCellKeepsTheFirstSetAndIsEmptyBefore) {
    static quillon::StoredCell<std::string> cell;
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_TRUE(cell.set("first"));
    EXPECT_FALSE(cell.set("second"));
    ASSERT_NE(cell.get(), nullptr);
    EXPECT_EQ(*cell.get(), "first");
}

TEST(UtcDatetime, SplitsSecondsIntoAGregorianDateAndTime) {
    struct Case {
        std::int64_t seconds;
        std::optional<DateTime> expected;
    };
    const Case cases[] = {
        {0, DateTime{1970, 1, 1, 0, 0, 0}},
        {-1, DateTime{1969, 12, 31, 23, 59, 59}},  // floored: the time of day stays positive
        {1797392103, DateTime{2026, 12, 16, 3, 35, 3}},
        {951825600, DateTime{2000, 2, 29, 12, 0, 0}},
        {-62135596800, DateTime{1, 1, 1, 0, 0, 0}},
        {253402300799, DateTime{9999, 12, 31, 23, 59, 59}},
        {253402300800, std::nullopt},  // year 10000
        {INT64_MAX, std::nullopt},
        {INT64_MIN, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(utc_datetime_of(c.seconds), c.expected) << c.seconds;
}

TEST(UtcDatetime, EarliestYearIsMinus9999) {
    // Year 1 minus 10,000 years of 146,097 days per 400 years.
    std::int64_t lo = -400LL * 146097 * 86400;
    const auto first = utc_datetime_of(-377705116800LL);  // -9999-01-01T00:00:00
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (DateTime{-9999, 1, 1, 0, 0, 0}));
    EXPECT_FALSE(utc_datetime_of(-377705116801LL).has_value());
    EXPECT_FALSE(utc_datetime_of(lo).has_value());
}

// The "threadsafe" style runs the body in a fresh process of this program. Expectations that fail
// there reach the parent only through the exit status, hence the HasFailure test.
void expect_in_child(void (*body)()) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LocalUtcOffset, FollowsPosixTimeZoneRules) {
    expect_in_child([] {
        setenv("TZ", "XST-05:30", 1);
        tzset();
        // POSIX TZ counts hours west of UTC as positive, so "XST-05:30" lies east and gives +5:30.
        EXPECT_EQ(quillon::local_utc_offset(1797392103, {}), (UtcOffset{5, 30, 0}));
        setenv("TZ", "YST+03:30", 1);
        tzset();
        // Each field of a negative offset carries the sign: -3 and -30, not -3 and 30.
        EXPECT_EQ(quillon::local_utc_offset(1797392103, {}), (UtcOffset{-3, -30, 0}));
        setenv("TZ", "UTC0", 1);
        tzset();
        // The fallback differs from the expected zero offset, so returning it by mistake would
        // fail.
        EXPECT_EQ(quillon::local_utc_offset(0, UtcOffset{1, 0, 0}), (UtcOffset{0, 0, 0}));
        // A moment without a date falls back.
        EXPECT_EQ(quillon::local_utc_offset(INT64_MAX, UtcOffset{2, 0, 0}), (UtcOffset{2, 0, 0}));
    });
}

}  // namespace
