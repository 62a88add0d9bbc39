/*
 * Compares the BLAKE3 hasher with two outside references, the b3sum program and a published
 * digest, and with itself when the same input arrives in different pieces. The long test takes
 * lengths around the block, chunk and subtree sizes, switches to the kernels this processor runs
 * one after the other, and holds both the one-shot function and the incremental hasher against
 * b3sum's answer. The chosen kernel outlives the test that set it, so the fixture puts the best
 * one back afterwards.
 */
#include "tools/blake3.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "linux/exec.h"

namespace {

using quillon::tools::best_blake3_kernel;
using quillon::tools::Blake3;
using quillon::tools::blake3;
using quillon::tools::Blake3Kernel;
using quillon::tools::lower_hex;
using quillon::tools::use_blake3_kernel;

// Every kernel this processor runs, the portable one first.
std::vector<Blake3Kernel> runnable_kernels() {
    std::vector<Blake3Kernel> kernels;
    // The comparison relies on the enumerators rising from the least to the most demanding kernel:
    // with Sse41 as the best, Portable and Sse41 are kept and Avx2 is left out.
    for (auto kernel : {Blake3Kernel::Portable, Blake3Kernel::Sse41, Blake3Kernel::Avx2})
        if (kernel <= best_blake3_kernel()) kernels.push_back(kernel);
    return kernels;
}

// Feeds `input` in pieces of random sizes: some within a block, some across chunks, some
// across whole subtrees, so that every way into the tree is taken.
std::string blake3_in_random_pieces(std::string_view input, std::mt19937& random) {
    std::uniform_int_distribution<int> scale(0, 2);
    Blake3 hasher;
    while (!input.empty()) {
        // The second test draws again, so the limits are not equally likely: 80 comes up in 1/3 of
        // the rounds, 5000 in 2/9 and 300000 in 4/9.
        const std::size_t most = scale(random) == 0 ? 80 : scale(random) == 1 ? 5000 : 300000;
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, most)(random);
        hasher.update(input.substr(0, piece));
        // substr clips a piece longer than the rest, but remove_prefix past the end is undefined,
        // hence the min.
        input.remove_prefix(std::min(piece, input.size()));
    }
    return lower_hex(hasher.finalize());
}

// The input pattern of the published BLAKE3 test vectors: byte i is i mod 251.
std::string pattern_input(std::size_t length) {
    std::string bytes(length, '\0');
    // Chunks of 1024 bytes start at different points of the pattern (the second at 1024 mod 251 =
    // 20), so swapped chunks change the digest.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

class Blake3Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-blake3-XXXXXX").string();
        // mkdtemp writes the random suffix into the string itself, which is the directory's path
        // from then on.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        use_blake3_kernel(best_blake3_kernel());
        std::filesystem::remove_all(dir_);
    }

    // What the b3sum program answers for `bytes`.
    std::string b3sum_of(const std::string& bytes) {
        const auto file = dir_ / "input";
        // The temporary stream is flushed and closed at the end of the statement, before b3sum
        // opens the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        auto out = quillon_linux::run_output("b3sum", {"--no-names", file.string()});
        EXPECT_TRUE(out.has_value()) << "b3sum could not run";
        // A failed run becomes an empty text, so the comparison fails too instead of throwing.
        std::string text = out.value_or("");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

    std::filesystem::path dir_;
};

TEST_F(Blake3Test, agrees_with_b3sum_across_chunk_and_subtree_boundaries) {
    std::mt19937 random(20261217);
    for (std::size_t length : {0u,     1u,     63u,    64u,    65u,    1023u,   1024u,    1025u,
                               2048u,  2049u,  3072u,  3073u,  4096u,  4097u,   8192u,    8193u,
                               16384u, 31744u, 65535u, 65536u, 65537u, 102400u, 1048576u, 16u * 1048576u + 4097u}) {
        const std::string input = pattern_input(length);
        const std::string expected = b3sum_of(input);
        // b3sum runs once for a length, and its answer serves all kernels.
        for (Blake3Kernel kernel : runnable_kernels()) {
            use_blake3_kernel(kernel);
            const auto where = ::testing::Message() << "length " << length << ", kernel " << static_cast<int>(kernel);
            EXPECT_EQ(lower_hex(blake3(input)), expected) << where;
            EXPECT_EQ(blake3_in_random_pieces(input, random), expected) << where;
        }
    }
}

TEST_F(Blake3Test, empty_input_gives_the_published_digest) {
    EXPECT_EQ(lower_hex(blake3("")), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST_F(Blake3Test, digest_does_not_depend_on_how_the_input_is_split) {
    const std::string input = pattern_input(5000);
    const auto whole = blake3(input);
    for (std::size_t step : {1u, 7u, 64u, 100u, 1024u, 1025u}) {
        Blake3 hasher;
        for (std::size_t at = 0; at < input.size(); at += step) hasher.update(std::string_view(input).substr(at, step));
        EXPECT_EQ(hasher.finalize(), whole) << "step " << step;
    }
}

TEST_F(Blake3Test, finalize_leaves_the_hasher_usable) {
    Blake3 hasher;
    hasher.update("abc");
    // Taking a digest midway must not disturb the state: the next update goes on from "abc".
    EXPECT_EQ(hasher.finalize(), blake3("abc"));
    hasher.update("def");
    EXPECT_EQ(hasher.finalize(), blake3("abcdef"));
}

}  // namespace
