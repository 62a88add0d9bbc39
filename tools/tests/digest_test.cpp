/*
 * Checks the digest texts for all kinds, first against published values and b3sum, then for
 * independence from how the input is split. The inputs go through an incremental Digest that is
 * fed by update and used up by finish. The remaining tests cover the lookup of a kind by its name
 * and the lines of a checksum file, which pair a list of paths with a list of results by position.
 */
#include "tools/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fs/tests/support/fs_test_support.h"
#include "linux/exec.h"

namespace quillon::tools {
namespace {

// finish is called on an rvalue because it ends the digest's use, so a new Digest is built for
// every call.
std::string finished(DigestKind kind, std::string_view input) {
    Digest digest(kind);
    digest.update(input);
    return std::move(digest).finish();
}

TEST(Digest, gives_the_published_digests) {
    struct Case {
        DigestKind kind;
        std::string_view input;
        std::string_view digest;
    };
    const Case cases[] = {
        {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {DigestKind::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {DigestKind::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {DigestKind::Sha512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce"
         "80e2"
         "a9ac94fa54ca49f"},
        {DigestKind::Blake3, "", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {DigestKind::Crc32, "", "00000000"},
        {DigestKind::Crc32, "abc", "352441c2"},
        // A value under 0x01000000 keeps its leading zeros.
        {DigestKind::Crc32, "62", "0012d20a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finished(c.kind, c.input), c.digest) << static_cast<int>(c.kind) << " of \"" << c.input << "\"";
}

TEST(Digest, every_text_has_its_length_in_lower_case_however_the_input_is_split) {
    // The 77 bytes past 3 MiB leave an incomplete last block for digests with 64-byte blocks and
    // for those with 128-byte blocks.
    std::string input(3 * 1024 * 1024 + 77, '\0');
    std::mt19937 random(7);
    for (auto& byte : input) byte = static_cast<char>(random());
    // Two hex digits for a digest byte, so SHA-1's 20 bytes give 40. The array is indexed by the
    // enumerator's number and has to follow the order of DigestKind.
    const std::size_t lengths[] = {32, 40, 64, 128, 64, 8};
    for (DigestKind kind : kDigestKinds) {
        const std::string whole = finished(kind, input);
        EXPECT_EQ(whole.size(), lengths[static_cast<int>(kind)]);
        EXPECT_EQ(digest_text_length(kind), whole.size());
        EXPECT_TRUE(std::all_of(whole.begin(), whole.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) << whole;

        Digest pieces(kind);
        // An empty update, before the first byte or between pieces, must leave the digest as it
        // was; the sizes drawn below may be 0 as well.
        pieces.update(std::string_view());
        for (std::string_view rest = input; !rest.empty();) {
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, 200000)(random);
            pieces.update(rest.substr(0, piece));
            rest.remove_prefix(std::min(piece, rest.size()));
        }
        EXPECT_EQ(std::move(pieces).finish(), whole) << static_cast<int>(kind);
    }
}

TEST(Digest, blake3_of_a_file_equals_b3sum) {
    fs::testing::TempDir dir;
    std::string input(300000, '\0');
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 % 253);
    fs::testing::write_file(dir / "input", input);
    auto out = quillon_linux::run_output("b3sum", {"--no-names", (dir / "input").string()});
    ASSERT_TRUE(out.has_value());
    // b3sum ends its line with a newline, which the digest's text does not have.
    EXPECT_EQ(finished(DigestKind::Blake3, input) + "\n", *out);
}

TEST(Digest, kinds_are_known_by_their_lower_case_names) {
    EXPECT_EQ(digest_kind_named("md5"), DigestKind::Md5);
    EXPECT_EQ(digest_kind_named("sha1"), DigestKind::Sha1);
    EXPECT_EQ(digest_kind_named("sha256"), DigestKind::Sha256);
    EXPECT_EQ(digest_kind_named("sha512"), DigestKind::Sha512);
    EXPECT_EQ(digest_kind_named("blake3"), DigestKind::Blake3);
    EXPECT_EQ(digest_kind_named("b3"), DigestKind::Blake3);
    // Crc32 is a kind but has no name here, and names are matched exactly, so capitals or a hyphen
    // find nothing.
    for (std::string_view other : {"crc32", "SHA256", "sha-256", ""})
        EXPECT_EQ(digest_kind_named(other), std::nullopt) << other;
}

TEST(SumFileLines, give_digest_two_spaces_and_name_for_each_file_with_a_digest) {
    const std::vector<std::filesystem::path> paths = {"/data/a.iso", "/data/b.iso", "/data/sub/c.iso"};
    // The failed second file gets no line, and the third keeps its own digest rather than moving
    // up.
    const std::vector<DigestResult> results = {
        "1111", std::unexpected(std::string("No such file or directory (os error 2)")), "3333"};
    EXPECT_EQ(sum_file_lines(paths, results), (std::vector<std::string>{"1111  a.iso", "3333  c.iso"}));
}

TEST(SumFileLines, skip_paths_without_a_name_replace_bad_bytes_and_stop_at_the_shorter_list) {
    // "/" and "/data/.." have no file name, so "aa" and "bb" are dropped with them. The lone byte
    // E9 is not UTF-8 and becomes U+FFFD, written EF BF BD. The fifth path has no result and ends
    // the pairing.
    const std::vector<std::filesystem::path> paths = {"/", "/data/..", "/data/caf\xe9", "/data/d", "/data/e"};
    const std::vector<DigestResult> results = {"aa", "bb", "cc", "dd"};
    EXPECT_EQ(sum_file_lines(paths, results), (std::vector<std::string>{"cc  caf\xef\xbf\xbd", "dd  d"}));
}

}  // namespace
}  // namespace quillon::tools
