/*
 * Checks file hashing and the search for an expected checksum against real files in a temporary
 * folder. Hashing results are compared with digest_of, which digests the same bytes in memory, and
 * a chunk hook raises the cancel or stop flag at a known point in the read. The remaining tests
 * climb from parsing one value, through finding a name in a sum file, to choosing among the
 * checksum files that lie beside a target.
 */
#include "tools/hash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::TempDir;
using fs::testing::write_file;

// The system's message for errno 2 with the number appended; the comparisons are exact, so the
// wording and the suffix both count.
constexpr std::string_view kMissingText = "No such file or directory (os error 2)";

std::string digest_of(ChecksumAlgorithm algorithm, std::string_view bytes) {
    Digest digest(algorithm);
    digest.update(bytes);
    // finish is called on an rvalue, so the digest is used up here and cannot take more bytes.
    return std::move(digest).finish();
}

std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // 31 and 251 share no factor, so the bytes repeat only after 251 positions; seed 1 starts 1,
    // 32, 63. Chunks that were dropped or swapped would therefore tend to change the digest, which
    // a constant fill could not show for a swap.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
    return bytes;
}

// Clears the chunk hook whatever a test left in it.
class HashTest : public ::testing::Test {
protected:
    // Hooks in these tests capture locals of the test body by reference. Those are gone once the
    // body returns, so a hook left in place would write to dead variables during the next test.
    void TearDown() override { set_hash_chunk_hook({}); }

    // What one worker run produced: outcomes comes from the last message received, and messages
    // lets a test insist that there was exactly one.
    struct Run {
        std::vector<DigestResult> outcomes;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        int messages = 0;
    };

    // Runs checksum_worker on this thread and collects what it sent.
    static Run run_worker(const std::vector<stdfs::path>& paths, ChecksumAlgorithm algorithm,
                          const std::atomic<bool>& cancel, const std::atomic<bool>& stop) {
        auto [sender, receiver] = make_channel<std::vector<DigestResult>>(0);
        // Starting at 99 rather than 0 shows that the worker sets both counters itself; a run that
        // reads nothing must still end with done at 0.
        std::atomic<std::uint64_t> done{99}, total{99};
        // The call returns before anything is received, so this relies on the send not waiting for
        // a receiver.
        checksum_worker(paths, algorithm, cancel, stop, done, total, std::move(sender));
        Run run;
        run.done = done.load();
        run.total = total.load();
        while (auto message = receiver.try_receive()) {
            run.outcomes = std::move(*message);
            ++run.messages;
        }
        return run;
    }

    TempDir dir_;
};

TEST_F(HashTest, an_empty_file_gives_the_digest_of_no_bytes) {
    write_file(dir_ / "empty", "");
    const std::atomic<bool> cancel{false};
    for (ChecksumAlgorithm algorithm : kDigestKinds)
        EXPECT_EQ(hash_file(dir_ / "empty", algorithm, cancel), digest_of(algorithm, "")) << checksum_label(algorithm);
}

TEST_F(HashTest, hash_file_reads_the_whole_file_and_reports_what_cannot_be_read) {
    // Three full chunks and a tail of 17 bytes, so both the loop over chunks and the short last
    // read have to be right.
    const std::string bytes = pattern(3 * kHashChunkBytes + 17, 1);
    write_file(dir_ / "big", bytes);
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(hash_file(dir_ / "big", ChecksumAlgorithm::Sha256, cancel), digest_of(ChecksumAlgorithm::Sha256, bytes));
    EXPECT_EQ(hash_file(dir_ / "missing", ChecksumAlgorithm::Sha256, cancel),
              std::unexpected(std::string(kMissingText)));
    // A directory can be opened for reading but not read, so this error comes from the read,
    // unlike the missing file, which fails at the open.
    EXPECT_EQ(hash_file(dir_.path(), ChecksumAlgorithm::Md5, cancel),
              std::unexpected(std::string("Is a directory (os error 21)")));

    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "big").c_str(), 0600);
    // Root ignores permission bits, hence the unprivileged run. The folder is opened to 0755
    // first, so that the refusal comes from the file's own 0600. The lambda returns an empty
    // string on success and the actual outcome otherwise, which puts it in the failure message.
    EXPECT_EQ(fs::testing::run_unprivileged([&] {
                  const auto outcome = hash_file(dir_ / "big", ChecksumAlgorithm::Md5, cancel);
                  return outcome == std::unexpected(std::string("Permission denied (os error 13)"))
                             ? std::string()
                             : "outcome " + (outcome ? *outcome : outcome.error());
              }),
              "");
}

TEST_F(HashTest, hash_file_reads_the_cancel_flag_before_every_read) {
    write_file(dir_ / "empty", "");
    write_file(dir_ / "big", pattern(3 * kHashChunkBytes, 2));
    std::atomic<bool> cancel{true};
    // With no bytes to read, an empty file would otherwise finish with a digest; the result shows
    // that the flag is checked even before the first read.
    EXPECT_EQ(hash_file(dir_ / "empty", ChecksumAlgorithm::Crc32, cancel), std::unexpected(std::string("Stopped")));

    cancel = false;
    int chunks = 0;
    set_hash_chunk_hook([&](const stdfs::path&) {
        ++chunks;
        cancel = true;
    });
    EXPECT_EQ(hash_file(dir_ / "big", ChecksumAlgorithm::Sha1, cancel), std::unexpected(std::string("Stopped")));
    // The hook raised the flag during the first of three chunks, so a second call would mean that
    // another read took place in spite of it.
    EXPECT_EQ(chunks, 1);
}

TEST_F(HashTest, worker_gives_one_outcome_per_path_and_counts_the_bytes_read) {
    const std::string first = pattern(kHashChunkBytes + 5, 3), third = pattern(1000, 4);
    write_file(dir_ / "first", first);
    write_file(dir_ / "third", third);
    const std::atomic<bool> cancel{false}, stop{false};
    const Run run = run_worker({dir_ / "first", dir_ / "second", dir_ / "third"}, ChecksumAlgorithm::Md5, cancel, stop);
    EXPECT_EQ(run.messages, 1);
    // Outcomes keep the order of the paths, and the missing middle file holds its place with an
    // error instead of ending the run.
    EXPECT_EQ(run.outcomes, (std::vector<DigestResult>{digest_of(ChecksumAlgorithm::Md5, first),
                                                       std::unexpected(std::string(kMissingText)),
                                                       digest_of(ChecksumAlgorithm::Md5, third)}));
    EXPECT_EQ(run.done, first.size() + third.size());
    // The missing file adds nothing to the total, so done can still reach it: one chunk and 5
    // bytes, plus 1000.
    EXPECT_EQ(run.total, first.size() + third.size());
}

TEST_F(HashTest, worker_stopped_during_the_first_file_marks_every_file_stopped_and_still_reports) {
    const std::string big = pattern(3 * kHashChunkBytes, 5);
    for (const char* name : {"a", "b", "c"}) write_file(dir_ / name, big);
    const std::atomic<bool> cancel{false};
    std::atomic<bool> stop{false};
    set_hash_chunk_hook([&](const stdfs::path&) { stop = true; });
    const Run run = run_worker({dir_ / "a", dir_ / "b", dir_ / "c"}, ChecksumAlgorithm::Blake3, cancel, stop);
    EXPECT_EQ(run.messages, 1);
    const DigestResult stopped = std::unexpected(std::string("Stopped"));
    EXPECT_EQ(run.outcomes, (std::vector<DigestResult>{stopped, stopped, stopped}));
    // Only the first chunk of a was read; b and c are marked without reading any of their bytes.
    EXPECT_EQ(run.done, kHashChunkBytes);
    // The total covers all nine chunks although one was read, so it does not depend on how far the
    // hashing gets.
    EXPECT_EQ(run.total, 3 * big.size());
}

TEST_F(HashTest, worker_reads_both_flags_before_the_first_read) {
    write_file(dir_ / "empty", "");
    write_file(dir_ / "small", "abc");
    const std::vector<stdfs::path> paths = {dir_ / "empty", dir_ / "missing", dir_ / "small"};
    const DigestResult missing = std::unexpected(std::string(kMissingText));
    struct Case {
        bool cancel;
        bool stop;
        // The two flags differ in the text by the first letter alone: stop gives "Stopped" and
        // cancel gives "stopped".
        std::string_view text;
    };
    // A stop wins over a cancel; a path that cannot be opened keeps its own reason.
    for (const Case& c : {Case{false, true, "Stopped"}, Case{true, false, "stopped"}, Case{true, true, "Stopped"}}) {
        const std::atomic<bool> cancel{c.cancel}, stop{c.stop};
        const Run run = run_worker(paths, ChecksumAlgorithm::Sha512, cancel, stop);
        const DigestResult flagged = std::unexpected(std::string(c.text));
        EXPECT_EQ(run.outcomes, (std::vector<DigestResult>{flagged, missing, flagged})) << c.text;
        EXPECT_EQ(run.done, 0u);
        EXPECT_EQ(run.messages, 1);
    }
}

TEST_F(HashTest, worker_cancelled_by_the_dialog_ends_files_with_stopped) {
    write_file(dir_ / "a", pattern(2 * kHashChunkBytes, 6));
    write_file(dir_ / "b", "xyz");
    std::atomic<bool> cancel{false};
    const std::atomic<bool> stop{false};
    set_hash_chunk_hook([&](const stdfs::path&) { cancel = true; });
    const Run run = run_worker({dir_ / "a", dir_ / "b"}, ChecksumAlgorithm::Sha256, cancel, stop);
    // This is the worker's lower-case text for a cancel; hash_file called directly reports its
    // cancel flag as "Stopped".
    const DigestResult stopped = std::unexpected(std::string("stopped"));
    EXPECT_EQ(run.outcomes, (std::vector<DigestResult>{stopped, stopped}));
    EXPECT_EQ(run.done, kHashChunkBytes);
}

TEST_F(HashTest, sum_file_sizes_follows_links_and_adds_nothing_for_what_it_cannot_read) {
    write_file(dir_ / "a", std::string(1000, 'a'));
    write_file(dir_ / "closed/b", std::string(20, 'b'));
    stdfs::create_symlink(dir_ / "a", dir_ / "link");
    const std::vector<stdfs::path> paths = {dir_ / "a", dir_ / "missing", dir_ / "link", dir_ / "closed/b"};
    // The link counts with its target's size and the missing path as 0: 1000 + 0 + 1000 + 20.
    EXPECT_EQ(sum_file_sizes(paths), 2020u);

    ::chmod(dir_.path().c_str(), 0755);
    ::chmod((dir_ / "closed").c_str(), 0700);
    // With closed at 0700 another user cannot reach closed/b, so its 20 bytes drop out and 2000
    // remain, without the sum as a whole failing.
    EXPECT_EQ(fs::testing::run_unprivileged([&] {
                  const auto sum = sum_file_sizes(paths);
                  return sum == 2000u ? std::string() : "sum " + std::to_string(sum);
              }),
              "");
}

TEST(ParseExpectedChecksum, recognises_a_value_by_form_length_and_hint) {
    using A = ChecksumAlgorithm;
    const std::string upper64(64, 'A'), lower64(64, 'a'), digits39(39, '1'), digits32(32, '2');
    struct Case {
        std::string text;
        std::optional<A> hint;
        std::optional<ParsedChecksum> expected;
    };
    // The length picks the algorithm and the hint matters only where a length is shared: 64 digits
    // with a Blake3 hint are Blake3, but with a Sha512 hint they are Sha256. Leading white space
    // is skipped, line breaks included, yet text on the first line that is no value is not passed
    // over for the next line. A lower-case 0x may repeat, an upper-case 0X is refused, and digits
    // come back in lower case.
    const Case cases[] = {
        {"SHA256 (file.iso) = " + upper64, std::nullopt, ParsedChecksum{A::Sha256, lower64}},
        {"0x352441c2", std::nullopt, ParsedChecksum{A::Crc32, "352441c2"}},
        {"0x0x352441c2", std::nullopt, ParsedChecksum{A::Crc32, "352441c2"}},
        {"0X352441c2", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"  \t\r\n" + digits32 + "  file", std::nullopt, ParsedChecksum{A::Md5, digits32}},
        {"not a checksum\n" + digits32, std::nullopt, std::nullopt},
        {lower64, A::Blake3, ParsedChecksum{A::Blake3, lower64}},
        {lower64, A::Sha512, ParsedChecksum{A::Sha256, lower64}},
        {lower64, std::nullopt, ParsedChecksum{A::Sha256, lower64}},
        {digits39, std::nullopt, std::nullopt},
        {digits39, A::Sha1, std::nullopt},
        {digits39, A::Blake3, std::nullopt},
        {std::string(40, 'f') + " *name", std::nullopt, ParsedChecksum{A::Sha1, std::string(40, 'f')}},
        {std::string(128, '0'), A::Md5, ParsedChecksum{A::Sha512, std::string(128, '0')}},
        {"\xc2\xa0" + digits32 + "\xe3\x80\x80name", std::nullopt, ParsedChecksum{A::Md5, digits32}},
        {"a = b = 352441c2", std::nullopt, ParsedChecksum{A::Crc32, "352441c2"}},
        {"352441g2", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" \n\t\n", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_expected_checksum(c.text, c.hint), c.expected) << c.text;
}

TEST(FindInSumFile, matches_the_exact_listed_name_only) {
    const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');
    // Around the wanted line stand a CRLF ending, a value without a name, a blank line and a later
    // entry for the same name. The value c must win, so the first match counts and the asterisk
    // before the name is not part of it.
    const std::string list = a + "  other.iso\r\n" + b + "\n" + "    \n" + c + " *file.iso\n" + a + "  file.iso\n";
    EXPECT_EQ(find_in_sum_file(list, "file.iso", ChecksumAlgorithm::Sha256),
              (ParsedChecksum{ChecksumAlgorithm::Sha256, c}));
    // A path prefix or another letter case makes a different name, and the last line lists no name
    // at all.
    EXPECT_EQ(find_in_sum_file(b + "  ./file.iso\n" + b + "  sub/file.iso\n" + b + "  FILE.ISO\n" + b + "\n",
                               "file.iso", std::nullopt),
              std::nullopt);
    // A listed value that does not parse lets a later line for the same name count.
    EXPECT_EQ(find_in_sum_file("xyz  file.iso\n" + std::string(32, 'd') + "\tfile.iso\n", "file.iso",
                               ChecksumAlgorithm::Sha256),
              (ParsedChecksum{ChecksumAlgorithm::Md5, std::string(32, 'd')}));
    // The tagged form is accepted by parse_expected_checksum, but a list is matched by value and
    // then name, so this line finds nothing.
    EXPECT_EQ(find_in_sum_file("SHA256 (file.iso) = " + a, "file.iso", std::nullopt), std::nullopt);
}

class FindExpectedChecksum : public ::testing::Test {
protected:
    TempDir dir_;
    // The lengths stand for the algorithms: 32 digits for Md5, 64 for Sha256 or Blake3, and 128
    // for Sha512.
    const std::string h32 = std::string(32, '3'), h64 = std::string(64, '6'), h128 = std::string(128, 'c');
};

TEST_F(FindExpectedChecksum, a_sidecar_beats_the_lists) {
    write_file(dir_ / "f.iso.sha256", h64 + "  f.iso\n");
    // Another value than the sidecar's, so the result shows which of the two files was used.
    write_file(dir_ / "SHA256SUMS", std::string(64, 'e') + "  f.iso\n");
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"),
              (ExpectedChecksum{ChecksumAlgorithm::Sha256, h64, "f.iso.sha256"}));
}

TEST_F(FindExpectedChecksum, a_sidecar_value_of_another_length_names_its_own_algorithm) {
    write_file(dir_ / "f.iso.sha256", h32);
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), (ExpectedChecksum{ChecksumAlgorithm::Md5, h32, "f.iso.sha256"}));
    // The extension serves as the hint: 64 digits would be Sha256 without one, and .b3 turns them
    // into Blake3.
    write_file(dir_ / "g.iso.b3", h64);
    EXPECT_EQ(find_expected_checksum(dir_ / "g.iso"), (ExpectedChecksum{ChecksumAlgorithm::Blake3, h64, "g.iso.b3"}));
}

TEST_F(FindExpectedChecksum, sidecars_that_do_not_serve_let_the_next_file_be_tried) {
    // The good value on the second line does not help, since a sidecar is judged by its first line
    // of text.
    write_file(dir_ / "f.iso.sha256", "garbage\n" + h64);
    write_file(dir_ / "f.iso.sha512", "\xff\xfe" + h128);
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here,
    // so a search that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir_ / "f.iso.sha1").c_str(), 0644), 0);
    stdfs::create_directory(dir_ / "f.iso.md5");
    write_file(dir_ / "SHA512SUMS", h128 + "  f.iso\n");
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"),
              (ExpectedChecksum{ChecksumAlgorithm::Sha512, h128, "SHA512SUMS"}));

    // SHA512SUMS still matches, so a usable sidecar wins even when others beside it are unusable.
    write_file(dir_ / "f.iso.b3", h64);
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), (ExpectedChecksum{ChecksumAlgorithm::Blake3, h64, "f.iso.b3"}));
}

TEST_F(FindExpectedChecksum, files_past_the_cap_are_not_read) {
    // Each file holds its value on the first line and is made sparse to its size, so the
    // test writes no more than the lines.
    const auto plant = [&](const char* name, const std::string& line, std::size_t size) {
        write_file(dir_ / name, line);
        // Growing a file with truncate fills it with zero bytes after the line, and these must not
        // spoil the value read from it.
        ASSERT_EQ(::truncate((dir_ / name).c_str(), static_cast<off_t>(size)), 0) << name;
    };
    plant("f.iso.sha256", h64 + "  f.iso\n", kChecksumFileLimit + 1);
    plant("SHA512SUMS", h128 + "  f.iso\n", kChecksumFileLimit + 1);
    // Exactly the limit is still read, while one byte more is passed over, so the two larger files
    // yield to this one.
    plant("MD5SUMS", h32 + "  f.iso\n", kChecksumFileLimit);
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), (ExpectedChecksum{ChecksumAlgorithm::Md5, h32, "MD5SUMS"}));
    // The second member names a file skipped for its size even when a later one supplied the
    // value.
    EXPECT_EQ(search_expected_checksum(dir_ / "f.iso"),
              (ChecksumSearch{ExpectedChecksum{ChecksumAlgorithm::Md5, h32, "MD5SUMS"}, "f.iso.sha256"}));
    plant("MD5SUMS", h32 + "  f.iso\n", kChecksumFileLimit + 1);
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), std::nullopt);
    // Nothing found, the search names the first file it passed over for its size.
    EXPECT_EQ(search_expected_checksum(dir_ / "f.iso"), (ChecksumSearch{std::nullopt, "f.iso.sha256"}));
    // With the sidecar gone, the name reported is SHA512SUMS and not MD5SUMS, which is too large
    // as well but comes later in the search.
    stdfs::remove(dir_ / "f.iso.sha256");
    EXPECT_EQ(search_expected_checksum(dir_ / "f.iso"), (ChecksumSearch{std::nullopt, "SHA512SUMS"}));
}

TEST_F(FindExpectedChecksum, lists_are_tried_in_order_with_their_hints) {
    write_file(dir_ / "MD5SUMS", h32 + "  f.iso\n");
    write_file(dir_ / "sha256sums.txt", h64 + " *f.iso\n");
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), (ExpectedChecksum{ChecksumAlgorithm::Md5, h32, "MD5SUMS"}));
    write_file(dir_ / "SHA1SUMS", h64 + "  other\n");
    write_file(dir_ / "SHA256SUMS", h64 + "  ./f.iso\n");
    // SHA1SUMS lists another name and SHA256SUMS lists ./f.iso, which is not an exact match, so
    // neither stops the search from reaching MD5SUMS.
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"), (ExpectedChecksum{ChecksumAlgorithm::Md5, h32, "MD5SUMS"}));
    // Once it lists f.iso, SHA1SUMS is taken ahead of MD5SUMS, though MD5SUMS was written first:
    // the order is that of the search, not of creation.
    write_file(dir_ / "SHA1SUMS", std::string(40, '1') + "  f.iso\n");
    EXPECT_EQ(find_expected_checksum(dir_ / "f.iso"),
              (ExpectedChecksum{ChecksumAlgorithm::Sha1, std::string(40, '1'), "SHA1SUMS"}));
}

TEST_F(FindExpectedChecksum, only_the_files_own_folder_is_searched) {
    // Both the bare name and the path from the parent are listed, so a search that climbed one
    // level would find a value either way.
    write_file(dir_ / "SHA256SUMS", h64 + "  f.iso\n" + h64 + "  sub/f.iso\n");
    write_file(dir_ / "sub/f.iso", "data");
    EXPECT_EQ(find_expected_checksum(dir_ / "sub/f.iso"), std::nullopt);
    EXPECT_EQ(find_expected_checksum(dir_ / "nothing-here"), std::nullopt);
    // The root has no file name to look for, and a path ending in two dots names no file either;
    // both give nothing instead of an error.
    EXPECT_EQ(find_expected_checksum("/"), std::nullopt);
    EXPECT_EQ(find_expected_checksum(dir_ / "sub/.."), std::nullopt);
}

}  // namespace
}  // namespace quillon::tools
