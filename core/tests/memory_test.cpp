/*
 * Checks that freed heap pages really go back to the system, and when that work is worth doing.
 * The first test compares the process's resident size before and after the release; the second
 * pins the limits of worth_releasing.
 */
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/sys/memory.h"

namespace quillon {
namespace {

std::size_t resident_bytes_now() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    // A failed read gives 0, which makes the comparison in the test fail instead of passing by
    // accident.
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    // The second field of statm counts pages, so it is scaled to bytes.
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = false;  // the sanitizer's allocator keeps its own pages
#else
constexpr bool kOwnAllocator = true;
#endif

TEST(ReleaseFreeMemory, HandsBackThePagesOfAFreedListing) {
    if (!kOwnAllocator) GTEST_SKIP() << "the sanitizers' allocator keeps freed pages";
    // Many small blocks, as a listing's names are, with one kept after them so that the
    // heap cannot simply shrink from its end when they are freed.
    constexpr std::size_t kBlocks = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(kBlocks);
    for (std::size_t i = 0; i < kBlocks; ++i) {
        blocks.emplace_back(new char[1000]);
        // Pages become resident only once written, so the whole block is touched; together the
        // blocks fill about 65 MB.
        for (std::size_t j = 0; j < 1000; j += 64) blocks.back()[j] = static_cast<char>(i);
    }
    auto kept = std::make_unique<char[]>(64);
    kept[0] = 1;
    const std::size_t filled = resident_bytes_now();
    blocks.clear();
    blocks.shrink_to_fit();
    release_free_memory();
    const std::size_t released = resident_bytes_now();
    // Adding on the left avoids an unsigned difference, which would wrap if memory had grown.
    EXPECT_LT(released + 32 * 1024 * 1024, filled) << "resident " << filled << " before, " << released << " after";
}

TEST(ReleaseFreeMemory, OnlyLargeDropsAreWorthAWalkOverTheHeap) {
    struct Case {
        std::size_t before, after;
        bool worth;
    };
    // A release needs at least 10,000 items before and fewer than half left: 4,999 of 10,000
    // passes, 5,000 does not.
    for (const Case& c : {Case{100'000, 10, true}, Case{100'000, 0, true}, Case{10'000, 4'999, true},
                          Case{10'000, 5'000, false}, Case{9'999, 0, false}, Case{100'000, 90'000, false}})
        EXPECT_EQ(worth_releasing(c.before, c.after), c.worth) << c.before << " to " << c.after;
}

}  // namespace
}  // namespace quillon
