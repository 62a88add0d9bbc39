/*
 * Compares the files embedded in the test program with their originals, read from the source tree
 * when the test runs.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/tests/support/test_paths.h"
#include "embed/quillon_core_test_assets.h"

namespace {

std::string read_source(const std::string& name) {
    // Binary mode, so that no line ending is converted before the bytes are compared.
    std::ifstream in(std::string(QUILLON_TEST_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Embed, FilesReadBackByteForByte) {
    const auto& set = quillon::test_assets::embedded();
    ASSERT_EQ(set.files().size(), 3u);
    for (const char* name : {"all_bytes.bin", "empty.txt", "with space.toml"}) {
        SCOPED_TRACE(name);
        const quillon::EmbeddedFile* file = set.find(name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->text(), read_source(name));
        // A zero byte follows every file, the empty one included.
        EXPECT_EQ(file->bytes.data()[file->bytes.size()], 0);
    }
    // Sizes written out here, so they hold whatever the read from disk gave.
    EXPECT_EQ(set.find("empty.txt")->bytes.size(), 0u);
    EXPECT_EQ(set.find("all_bytes.bin")->bytes.size(), 768u);
    EXPECT_EQ(set.find("missing.txt"), nullptr);
}

}  // namespace
