#include <gtest/gtest.h>

#include "uikit/platform/test/test_platform.h"

namespace {
using namespace quillon::uikit;
using namespace std::chrono_literals;

TEST(Smoke, Timer) {
    TestApp t;
    int hits = 0;
    auto task = t.app().spawn([&](AsyncCtx cx) -> Task<void> {
        co_await cx.timer(10ms);
        ++hits;
    });
    t.advance(5ms);
    EXPECT_EQ(hits, 0);
    t.advance(5ms);
    EXPECT_EQ(hits, 1);
}
}  // namespace
