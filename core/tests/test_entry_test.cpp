/*
 * Checks the shared entry point from outside, by running this same program again with
 * --gtest_list_tests and searching the names it prints, and from inside, by reading its built-in
 * paths. Listing runs no test, so a child never starts children of its own.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/tests/support/test_paths.h"

// The entry every test program shares: what CTest is given for each group, and the paths
// built into the program.
namespace {

namespace stdfs = std::filesystem;

// What this program lists for a filter.
std::string listed(const std::string& filter) {
    // The link is resolved here because inside the shell it would name the shell. The quotes keep
    // `*` in a filter from being expanded.
    const std::string command =
        "'" + stdfs::read_symlink("/proc/self/exe").string() + "' --gtest_list_tests '--gtest_filter=" + filter + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(TestEntry, AGroupListsTheTestsOfItsOwnSourcesAlone) {
    const std::string svg = listed("@quillon_core_svg_tests");
    EXPECT_NE(svg.find("Svg."), std::string::npos) << svg;
    EXPECT_EQ(svg.find("Keystroke."), std::string::npos) << svg;
    EXPECT_EQ(svg.find("TestEntry."), std::string::npos) << svg;

    const std::string own = listed("@quillon_core_tests");
    EXPECT_NE(own.find("TestEntry."), std::string::npos) << own;
    EXPECT_EQ(own.find("Svg."), std::string::npos) << own;

    // An unknown group has no tests, so its filter becomes "-*", which leaves everything out.
    const std::string none = listed("@no_such_group");
    EXPECT_EQ(none.find("TestEntry."), std::string::npos) << none;
    EXPECT_EQ(none.find("Svg."), std::string::npos) << none;
    // An ordinary filter still means what it always did.
    EXPECT_NE(listed("Svg.*:TestEntry.*").find("TestEntry."), std::string::npos);
}

TEST(TestEntry, BuiltPathsResolveToThisCheckoutWhereverTheProgramRuns) {
    const stdfs::path folder = QUILLON_TEST_SOURCE_DIR;
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(stdfs::exists(folder / "test_entry_test.cpp")) << folder;
    EXPECT_TRUE(stdfs::exists(QUILLON_FAKE_PROGRAM)) << QUILLON_FAKE_PROGRAM;
    EXPECT_TRUE(stdfs::exists(QUILLON_FAKE_GIO)) << QUILLON_FAKE_GIO;
}

TEST(TestEntry, APathTheProgramWasNotGivenStopsItNamingThePath) {
    // The lookup aborts, so it runs in a child process whose error output is matched against the
    // text.
    EXPECT_DEATH((void)QUILLON_GOLDEN_DIR, "built without the path QUILLON_GOLDEN_DIR");
}

}  // namespace
