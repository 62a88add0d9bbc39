// The stand-ins left in app/pending: each must wait for work that is still to come. A
// stand-in whose tag names no such work is one its replacement forgot to delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/tests/support/test_paths.h"

namespace {

namespace stdfs = std::filesystem;

// The work still to come, by tag.
const std::set<std::string> kAwaited = {"WA10"};

TEST(StandIns, EveryTagNamesWorkStillToCome) {
    const stdfs::path folder = stdfs::path(QUILLON_TEST_SOURCE_DIR) / ".." / "pending";
    std::vector<stdfs::path> files;
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::ranges::sort(files);
    ASSERT_FALSE(files.empty()) << folder;

    const std::regex tag(R"(\[([A-Z]+[0-9]+[a-z]?)\])");
    std::vector<std::string> stray;
    std::size_t awaited = 0;
    for (const stdfs::path& file : files) {
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            for (std::sregex_iterator it(line.begin(), line.end(), tag), end; it != end; ++it) {
                if (kAwaited.contains((*it)[1].str())) {
                    ++awaited;
                    continue;
                }
                stray.push_back(file.filename().string() + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    EXPECT_GT(awaited, 0u) << "no tag was read at all";
    std::string shown;
    for (const std::string& found : stray) shown += "\n  " + found;
    EXPECT_TRUE(stray.empty()) << "stand-ins whose work is done:" << shown;
}

}  // namespace
