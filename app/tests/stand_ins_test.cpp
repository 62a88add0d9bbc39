// Every part of the window that once waited for later work has its real code: the
// folder that held the stand-ins is gone, and nothing may bring one back.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/tests/support/test_paths.h"

namespace {

namespace stdfs = std::filesystem;

TEST(StandIns, NoStandInIsLeft) {
    const stdfs::path folder = stdfs::path(QUILLON_TEST_SOURCE_DIR) / ".." / "pending";
    EXPECT_FALSE(stdfs::exists(folder)) << folder << " holds stand-ins again";
}

}  // namespace
