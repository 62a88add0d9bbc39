// Every part of the program that once waited for later work has its real code. A stand-in
// was a file named *_pending.* that carried the tag of the work it waited for, in square
// brackets (a tag is capital letters and a number): neither may come back anywhere in the
// tree's sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/tests/support/test_paths.h"

namespace {

namespace stdfs = std::filesystem;

bool is_source(const stdfs::path& path) {
    return path.extension() == ".h" || path.extension() == ".cpp";
}

TEST(StandIns, NoStandInIsLeft) {
    const stdfs::path tree = stdfs::weakly_canonical(stdfs::path(QUILLON_TEST_SOURCE_DIR) / ".." / "..");
    const std::regex tag(R"(\[[A-Z]{1,4}[0-9]+[a-z]?\])");
    std::vector<std::string> found;
    std::size_t read = 0;
    for (const char* folder : {"app", "core", "fs", "linux", "search", "archive", "tools", "terminal",
                               "lumenforge-core", "ai", "uikit", "renderer"}) {
        for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(tree / folder)) {
            if (!entry.is_regular_file() || !is_source(entry.path())) continue;
            const std::string relative = stdfs::relative(entry.path(), tree).generic_string();
            if (entry.path().stem().string().ends_with("_pending")) found.push_back(relative);
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                if (line.find('[') != std::string::npos && std::regex_search(line, tag))
                    found.push_back(relative + ":" + std::to_string(number) + ": " + line);
            ++read;
        }
    }
    EXPECT_GT(read, 1000u) << "the tree's sources were not found below " << tree;
    std::ranges::sort(found);
    std::string shown;
    for (const std::string& place : found) shown += "\n  " + place;
    EXPECT_TRUE(found.empty()) << "stand-ins waiting for later work:" << shown;
}

}  // namespace
