/*
 * Exercises the reading side of the archive code step by step: the limit on how far an input may
 * expand, the reader that applies it, the mapping of read errors to archive errors, reading ahead
 * on a thread, and the decoding of real files. The lower tests feed scripted ByteReaders, so huge
 * counts and exact failure points need no matching data. The stream tests compress files with
 * command-line tools in a temporary directory and read them back through open_stream. Expansion
 * counters link the steps: reads add to them, and map_read_error takes them with the cancel flag
 * to choose the final error.
 */
#include "archive/guard.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/read_ahead.h"
#include "archive/tests/archive_test_support.h"

namespace quillon::archive {
namespace {

using testing::run_program;
using testing::StagedRun;
using testing::TempDir;
using testing::write_file;

TEST(CheckExpansion, RefusesOnlyLargeOutputsOutOfProportion) {
    struct Case {
        std::uint64_t output, input;
        bool skip;
        // The quotient the error must carry, or nothing where the output is let through.
        std::optional<std::uint64_t> refused;
    };
    // A refusal needs both a total above 10'000'000'000 and a whole-number quotient that is too
    // high: 1000 still passes, 1111 does not. The first row has an enormous quotient but sits
    // exactly on the limit, so it passes. The last row breaks both conditions and passes only
    // because of the skip flag.
    const std::vector<Case> cases = {
        {10'000'000'000, 1, false, std::nullopt},
        {10'000'000'001, 10'000'000, false, std::nullopt},  // quotient 1000
        {10'000'000'001, 9'999'999, false, std::nullopt},   // still 1000
        {10'000'000'001, 9'000'000, false, 1111},
        {10'000'000'001, 0, false, 10'000'000'001},  // an empty file divides by 1
        {20'000'000'000, 1, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto checked = check_expansion(c.output, c.input, c.skip);
        if (c.refused) {
            ASSERT_FALSE(checked) << c.output << "/" << c.input;
            EXPECT_EQ(checked.error(), ArchiveError::suspicious_ratio(*c.refused));
        } else {
            EXPECT_TRUE(checked) << c.output << "/" << c.input;
        }
    }
}

// Claims to have decoded the counts it is given without writing a byte, so that the
// guard can be led past ten thousand million bytes without decoding them.
class ClaimingDecoder final : public ByteReader {
public:
    explicit ClaimingDecoder(std::deque<std::size_t> counts) : counts_(std::move(counts)) {}
    // Ignores both arguments, so the count returned may be far larger than the buffer; a test must
    // not look at the buffer afterwards. Once the queue is empty, each read returns 0, the end of
    // the data.
    std::expected<std::size_t, ReadError> read(char*, std::size_t) override {
        if (counts_.empty()) return 0;
        const auto n = counts_.front();
        counts_.pop_front();
        return n;
    }

private:
    std::deque<std::size_t> counts_;
};

TEST(GuardedReader, RefusesTheReadThatCrossesTheLimitButCountsIt) {
    ExpansionCounters counters;
    // No file is read here, so the input size that a real stream would count is set by hand.
    counters.input_bytes = 9'000'000;
    GuardedReader reader(std::make_unique<ClaimingDecoder>(std::deque<std::size_t>{10'000'000'000, 1}), counters,
                         false);
    char byte;
    // The total is now exactly the limit. That passes, although 10'000'000'000 / 9'000'000 is
    // already 1111.
    EXPECT_EQ(reader.read(&byte, 1), std::size_t{10'000'000'000});
    auto refused = reader.read(&byte, 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "suspicious compression ratio");
    // The one byte of the refused read is part of the total, so the counters show the value that
    // crossed the limit.
    EXPECT_EQ(counters.output_bytes.load(), 10'000'000'001u);
    EXPECT_TRUE(counters.tripped.load());

    const std::atomic<bool> cancel{false};
    // The read error's text holds no number. The 1111 is 10'000'000'001 / 9'000'000, the two
    // values left in the counters.
    EXPECT_EQ(map_read_error(cancel, counters, refused.error()).message(),
              "This archive expands 1111 times its size, which is suspicious");
}

TEST(GuardedReader, WithTheCheckSkippedCountsButNeverRefuses) {
    ExpansionCounters counters;
    counters.input_bytes = 1;
    // The first read alone is twice the limit, from a single input byte. Skipping the check must
    // not stop the counting, so the 5 of the second read still has to arrive in the total.
    GuardedReader reader(std::make_unique<ClaimingDecoder>(std::deque<std::size_t>{20'000'000'000, 5}), counters, true);
    char byte;
    EXPECT_TRUE(reader.read(&byte, 1));
    EXPECT_TRUE(reader.read(&byte, 1));
    EXPECT_EQ(counters.output_bytes.load(), 20'000'000'005u);
    EXPECT_EQ(counters.input_bytes.load(), 1u);
    EXPECT_FALSE(counters.tripped.load());
}

TEST(MapReadError, CancelWinsThenTheGuardThenTheFailureItself) {
    // These counters are never tripped, so only the cancel flag and the error itself decide the
    // results below.
    ExpansionCounters counters;
    std::atomic<bool> cancel{true};
    EXPECT_EQ(map_read_error(cancel, counters, ReadError::make(ReadErrorKind::UnexpectedEof, "premature eof")),
              ArchiveError::cancelled());
    cancel = false;
    EXPECT_EQ(map_read_error(cancel, counters, ReadError::make(ReadErrorKind::UnexpectedEof, "premature eof")),
              ArchiveError::truncated());
    // The text alone does not decide: the same words mean a truncated archive under the kind
    // Other, but a damaged one under InvalidInput, where they are also passed on to the user.
    EXPECT_EQ(map_read_error(cancel, counters, ReadError::make(ReadErrorKind::Other, "failed to read entire block")),
              ArchiveError::truncated());
    EXPECT_EQ(
        map_read_error(cancel, counters, ReadError::make(ReadErrorKind::InvalidInput, "failed to read entire block"))
            .message(),
        "The archive is damaged: failed to read entire block");
}

// Gives the bytes 0, 1, 2, ... (mod 251) in reads of the sizes it is given, then its
// failure, if any, or the end.
class CountingBytes final : public ByteReader {
public:
    CountingBytes(std::deque<std::size_t> sizes, std::optional<ReadError> failure)
        : sizes_(std::move(sizes)), failure_(std::move(failure)) {}
    // A request smaller than the front size takes only a part and leaves the rest at the front:
    // with 300'000 queued and 100'000 asked for, 200'000 remain. A queued size of 0 would look
    // like the end. The failure is kept, so it comes back on each read after the last byte.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (sizes_.empty()) {
            if (failure_) return std::unexpected(*failure_);
            return 0;
        }
        const std::size_t n = std::min(count, sizes_.front());
        if (n == sizes_.front())
            sizes_.pop_front();
        else
            sizes_.front() -= n;
        // The counter runs on across reads, so a lost or repeated stretch shifts the pattern
        // unless its length is a multiple of 251.
        for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(next_++ % 251);
        return n;
    }

private:
    std::deque<std::size_t> sizes_;
    std::optional<ReadError> failure_;
    std::uint64_t next_ = 0;
};

TEST(ReadAhead, HandsOutEveryByteInOrderThenTheEndOrTheFailure) {
    struct Case {
        std::deque<std::size_t> sizes;
        std::optional<ReadError> failure;
    };
    // More blocks than the reader keeps, reads that do not line up with them, a failure
    // right after a whole block, and one before any byte.
    const std::deque<std::size_t> many(40, 300'000);
    const std::vector<Case> cases = {
        {many, std::nullopt},
        {many, ReadError::make(ReadErrorKind::UnexpectedEof, "premature eof")},
        {{ReadAhead::kBlockBytes}, ReadError::make(ReadErrorKind::InvalidData, "corrupt xz stream")},
        {{}, ReadError::make(ReadErrorKind::Other, "cancelled")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        CountingBytes source(c.sizes, c.failure);
        std::uint64_t expected_total = 0;
        for (const auto size : c.sizes) expected_total += size;
        // Declared after the source and therefore destroyed first, while the source that it reads
        // from still exists.
        ReadAhead ahead(source);
        std::uint64_t total = 0;
        bool in_order = true;
        std::optional<ReadError> failure;
        while (true) {
            // An error ends the loop with a failure, an empty block ends it normally, and anything
            // else is data.
            auto block = ahead.next();
            if (!block) {
                failure = block.error();
                break;
            }
            if (block->empty()) break;
            // Both sides are cast to char, so values above 127 compare equal whether or not char
            // is signed.
            for (const char byte : *block) in_order = in_order && byte == static_cast<char>(total++ % 251);
        }
        // Checked for the failing cases too: all bytes read before a failure must be handed out
        // before the failure is reported.
        EXPECT_EQ(total, expected_total) << c.sizes.size();
        EXPECT_TRUE(in_order) << c.sizes.size();
        EXPECT_EQ(failure.has_value(), c.failure.has_value()) << c.sizes.size();
        if (failure && c.failure) {
            EXPECT_EQ(failure->text, c.failure->text);
        }
        // After the end or the failure there is only the end.
        auto after = ahead.next();
        ASSERT_TRUE(after);
        EXPECT_TRUE(after->empty());
    }
}

// A consumer that stops early lets the reader thread go without reading on.
TEST(ReadAhead, AConsumerThatStopsEarlyEndsTheReaderThread) {
    CountingBytes source(std::deque<std::size_t>(1000, ReadAhead::kBlockBytes), std::nullopt);
    {
        // The inner scope destroys the reader before the source is used again below. The source
        // has no lock, so the thread must have ended by then.
        ReadAhead ahead(source);
        ASSERT_TRUE(ahead.next());
    }
    // The buffer is as large as one queued size, so each read below uses up one entry and `left`
    // counts the entries not consumed.
    std::vector<char> rest(ReadAhead::kBlockBytes);
    std::size_t left = 0;
    while (true) {
        auto got = source.read(rest.data(), rest.size());
        ASSERT_TRUE(got);
        if (*got == 0) break;
        ++left;
    }
    EXPECT_GE(left, 1000 - 2 * ReadAhead::kBlocks);
}

class StreamTest : public ::testing::Test {
protected:
    // Every byte of the stream of `archive`, or the error the user would see.
    std::expected<std::string, ArchiveError> decode(const std::filesystem::path& archive, ArchiveFormat format) {
        // The run and the counters are declared before the stream, so they outlive it.
        StagedRun run(archive);
        ExpansionCounters counters;
        auto stream = open_stream(archive, format, run.context(), counters);
        if (!stream) return std::unexpected(stream.error());
        std::string out;
        std::vector<char> buffer(64 * 1024);
        while (true) {
            auto got = stream->read(buffer.data(), buffer.size());
            // Errors from opening are already archive errors, but those from reading must first be
            // weighed against the cancel flag and the counters.
            if (!got) return std::unexpected(map_read_error(run.cancel(), counters, got.error()));
            if (*got == 0) break;
            out.append(buffer.data(), *got);
        }
        // Reached only after a clean end. The counted output must match what was delivered, and
        // the progress must cover the whole compressed file, including whatever follows the last
        // data.
        EXPECT_EQ(counters.output_bytes.load(), out.size());
        EXPECT_EQ(run.progress().bytes_done.load(), std::filesystem::file_size(archive));
        return out;
    }

    // `tool` run over two files, the results joined into one file `name`.
    std::filesystem::path two_parts(std::string_view name, std::vector<std::string> tool, std::string_view ext) {
        // The parts differ in letter and length, so a decoder that stops after the first one
        // yields 100'000 bytes instead of 100'003.
        write_file(dir_ / "a", std::string(100'000, 'a'));
        write_file(dir_ / "b", "bbb");
        std::string joined;
        for (const char* part : {"a", "b"}) {
            // Copied for each part, because the file name is appended to it.
            auto argv = tool;
            argv.push_back(part);
            EXPECT_TRUE(run_program(dir_.path(), argv)) << tool[0];
            joined += testing::read_file(dir_ / (std::string(part) + std::string(ext)));
        }
        write_file(dir_ / name, joined);
        return dir_ / name;
    }

    TempDir dir_;
};

TEST_F(StreamTest, EveryMemberStreamAndFrameIsRead) {
    const std::string both = std::string(100'000, 'a') + "bbb";
    // An ASSERT leaves only this lambda, so the remaining formats are still tried. The contents
    // are compared inside EXPECT_TRUE, which keeps 100'003 bytes out of the failure output.
    const auto expect_both = [&](std::expected<std::string, ArchiveError> decoded, std::string_view what) {
        ASSERT_TRUE(decoded) << what << ": " << decoded.error().message();
        EXPECT_EQ(decoded->size(), both.size()) << what;
        EXPECT_TRUE(*decoded == both) << what;
    };
    expect_both(decode(two_parts("x.gz", {"gzip", "-k"}, ".gz"), ArchiveFormat::Gz), "gzip");
    expect_both(decode(two_parts("x.bz2", {"bzip2", "-k"}, ".bz2"), ArchiveFormat::TarBz2), "bzip2");
    // Two .xz streams one after another are one valid file: all of it comes out.
    expect_both(decode(two_parts("x.xz", {"xz", "-k"}, ".xz"), ArchiveFormat::Xz), "xz");
    expect_both(decode(two_parts("x.zst", {"zstd", "-q", "-k"}, ".zst"), ArchiveFormat::Zst), "zstd");
}

TEST_F(StreamTest, ACutOffStreamIsTruncatedAndABadOneDamaged) {
    write_file(dir_ / "data", std::string(300'000, 'q') + "tail");
    struct Case {
        std::vector<std::string> tool;
        std::string ext;
        ArchiveFormat format;
        // The expected subject of the error; if empty, only the kind is checked.
        std::string corrupt_text;
    };
    const std::vector<Case> cases = {
        {{"gzip", "-k", "data"}, ".gz", ArchiveFormat::Gz, "corrupt gzip stream does not have a matching checksum"},
        {{"xz", "-k", "data"}, ".xz", ArchiveFormat::Xz, "lzma data error"},
        {{"zstd", "-q", "-k", "data"}, ".zst", ArchiveFormat::Zst, ""},
        {{"bzip2", "-k", "data"}, ".bz2", ArchiveFormat::TarBz2, "bzip2: invalid data"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(run_program(dir_.path(), c.tool));
        const std::string whole = testing::read_file(dir_ / ("data" + c.ext));
        write_file(dir_ / ("cut" + c.ext), whole.substr(0, whole.size() / 2));
        EXPECT_EQ(decode(dir_ / ("cut" + c.ext), c.format).error(), ArchiveError::truncated()) << c.ext;

        // A flipped byte near the end: in the gzip trailer, or inside the compressed data.
        std::string bad = whole;
        // The gzip trailer is a four-byte checksum followed by a four-byte length, so the sixth
        // byte from the end belongs to the checksum and the data itself still decodes. XOR with a
        // nonzero value is sure to change the byte.
        bad[c.ext == ".gz" ? bad.size() - 6 : bad.size() / 2] ^= 0x55;
        write_file(dir_ / ("bad" + c.ext), bad);
        auto decoded = decode(dir_ / ("bad" + c.ext), c.format);
        ASSERT_FALSE(decoded) << c.ext;
        EXPECT_EQ(decoded.error().kind, ArchiveErrorKind::Damaged) << c.ext << ": " << decoded.error().message();
        if (!c.corrupt_text.empty()) {
            EXPECT_EQ(decoded.error().subject, c.corrupt_text) << c.ext;
        }
    }
    // The two magic bytes are right, but the method byte is 9 where deflate is 8, so the header
    // itself is refused.
    write_file(dir_ / "plain.gz", "\x1f\x8b\x09 not deflate at all");
    EXPECT_EQ(decode(dir_ / "plain.gz", ArchiveFormat::Gz).error(), ArchiveError::damaged("invalid gzip header"));
}

TEST_F(StreamTest, ContainersAreNoStreams) {
    write_file(dir_ / "a.zip", "PK\x03\x04");
    StagedRun run(dir_ / "a.zip");
    ExpansionCounters counters;
    auto stream = open_stream(dir_ / "a.zip", ArchiveFormat::Zip, run.context(), counters);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().message(), "Not supported: Zip as a stream");
    EXPECT_EQ(open_stream(dir_ / "missing.gz", ArchiveFormat::Gz, run.context(), counters).error().kind,
              ArchiveErrorKind::Io);
}

TEST_F(StreamTest, ACancelIsSeenAtTheNextReadOfTheFile) {
    write_file(dir_ / "big.tar", std::string(3 * 1024 * 1024, 'x'));
    StagedRun run(dir_ / "big.tar");
    // Sets the flag from within the reading of the file, so the cancel arrives when the stream is
    // already at work.
    set_archive_read_hook([&](std::uint64_t) { run.cancel() = true; });
    ExpansionCounters counters;
    auto stream = open_stream(dir_ / "big.tar", ArchiveFormat::Tar, run.context(), counters);
    ASSERT_TRUE(stream);
    std::vector<char> buffer(4096);
    auto got = stream->read(buffer.data(), buffer.size());
    // The hook is global and its lambda refers to the local `run`, so it is cleared before the
    // assertions below can leave the test.
    set_archive_read_hook(nullptr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "cancelled");
    EXPECT_EQ(map_read_error(run.cancel(), counters, got.error()), ArchiveError::cancelled());
    // The read failed, yet input was counted: bytes taken from the file before the cancel was
    // noticed appear equally in the counters and in the progress.
    EXPECT_EQ(counters.input_bytes.load(), run.progress().bytes_done.load());
    EXPECT_GT(counters.input_bytes.load(), 0u);
}

}  // namespace
}  // namespace quillon::archive
