/*
 * Runs the regular files directly inside a folder through one entry function in sorted path order,
 * stopping at an empty folder or a failed read but going on after a nonzero result.
 */
#include "fuzz/replay.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillon::fuzz {

void replay_corpus(const std::filesystem::path& folder, FuzzEntry entry) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.is_regular_file()) files.push_back(item.path());
    std::sort(files.begin(), files.end());
    // Without this check an empty folder would pass with nothing replayed.
    ASSERT_FALSE(files.empty()) << "no corpus in " << folder;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_TRUE(in.good() || in.eof()) << "cannot read " << file;
        // Printed before the call, so a crash shows which input it was.
        SCOPED_TRACE(file.string());
        std::fprintf(stderr, "replaying %s\n", file.filename().c_str());
        EXPECT_EQ(entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0) << file;
    }
}

}  // namespace quillon::fuzz
