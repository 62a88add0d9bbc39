/*
 * Checks the tar writer first by single header bytes and then through whole archives. The archive
 * tests pack a small source tree into a separate temporary folder and compare what comes out again
 * with what went in. Unpacking is left to bsdtar or the format's own command-line tool, and in one
 * test to extract_archive as well, so that a mistake shared by writer and reader would still show.
 * The rest covers repeatable output, sources that change size during the job, the xz thread count
 * and refused formats.
 */
#include "archive/tar_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract.h"
#include "archive/tests/compress_test_support.h"

namespace quillon::archive {
namespace {

using testing::make_archive;
using testing::names_in;
using testing::read_file;
using testing::run_program;
using testing::SeamsReset;
using testing::set_mtime;
using testing::tar_records;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

// The block has no terminator, so a field is cut out by offset and size and keeps its NUL bytes.
// The expected strings need an explicit length for the same reason.
std::string block_text(const std::array<char, kTarBlockSize>& block, std::size_t offset, std::size_t size) {
    return std::string(block.data() + offset, size);
}

TEST(TarHeaderBlock, NumbersInOctalOrBase256AndAValidChecksum) {
    const auto block = tar_header_block(
        {.name = "dir/file.txt", .type = '0', .mode = 0644, .size = 1234, .modified = 1'700'000'000, .link_name = {}});
    // A numeric field is octal digits padded with zeros and closed by a NUL: seven digits in 8
    // bytes, eleven in 12. The size 1234 is 2322 in octal and so becomes 00000002322.
    EXPECT_EQ(block_text(block, 100, 8), std::string("0000644\0", 8));
    EXPECT_EQ(block_text(block, 108, 16), std::string(16, '\0')) << "owner and group are left empty";
    EXPECT_EQ(block_text(block, 124, 12), std::string("00000002322\0", 12));
    EXPECT_EQ(block_text(block, 136, 12), std::string("14524770400\0", 12));
    EXPECT_EQ(block[156], '0');
    EXPECT_EQ(block_text(block, 257, 8), std::string("ustar  \0", 8));
    // The checksum field covers bytes 148 to 155 and closes with a NUL and a space, unlike the
    // numeric fields above.
    EXPECT_EQ(block[155], ' ');
    EXPECT_TRUE(signature_matches(ArchiveFormat::Tar,
                                  std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size())));

    // The largest octal size, then the first that needs base 256.
    const std::uint64_t limit = std::uint64_t{1} << 33;
    // Eleven octal digits of three bits each hold 33 bits: 2^33 - 1 is eleven sevens, and 2^33
    // would need a twelfth digit where the NUL goes.
    const auto octal = tar_header_block({.name = "f", .type = '0', .size = limit - 1, .link_name = {}});
    EXPECT_EQ(block_text(octal, 124, 12), std::string("77777777777\0", 12));
    const auto binary = tar_header_block({.name = "f", .type = '0', .size = limit, .link_name = {}});
    // The top bit of the first byte marks base 256, and the value stands big-endian at the end of
    // the field. 2^33 is 0x02 and four zero bytes, so the 0x02 lands at index 7 of 12.
    EXPECT_EQ(block_text(binary, 124, 12), std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12));
    EXPECT_TRUE(signature_matches(ArchiveFormat::Tar,
                                  std::span(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size())));

    // A time before 1970 is written 0; a name of exactly 100 bytes fills its field.
    const std::string hundred(100, 'n');
    const auto old = tar_header_block({.name = hundred, .type = '5', .modified = -86'400, .link_name = {}});
    EXPECT_EQ(block_text(old, 136, 12), std::string("00000000000\0", 12));
    EXPECT_EQ(block_text(old, 0, 100), hundred);
    // Byte 100 is the first digit of the mode, so a terminator written after the full name would
    // show here.
    EXPECT_EQ(old[100], '0');
}

TEST(WriteStreamArchive, LongNamesAndLinkTargetsGetGnuRecords) {
    TempDir src;
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');  // 121 bytes below the root
    write_file(src / "r" / deep / "f.txt", "deep file");
    const std::string target101(101, 't');
    const std::string target100(100, 'u');
    ASSERT_EQ(::symlink(target101.c_str(), (src / "r/long").c_str()), 0);
    ASSERT_EQ(::symlink(target100.c_str(), (src / "r/exact").c_str()), 0);
    set_mtime(src / "r/long", -1000);  // before 1970

    TempDir dest;
    const auto made = make_archive({src / "r"}, dest.path(), "t", ArchiveFormat::Tar);
    ASSERT_TRUE(made.result) << made.result.error().message();
    const auto records = tar_records(read_file(*made.result));
    std::vector<std::pair<char, std::string>> seen;
    for (const auto& r : records) seen.emplace_back(r.type, r.name);
    const std::string long_dir = "r/" + std::string(60, 'd') + "/" + std::string(60, 'e') + "/";
    // A folder comes before what it holds, and siblings come in name order, although "long" was
    // created before "exact". A path over 100 bytes gets an L record in front and a link target
    // over 100 a K record; the entry itself keeps the first 100 bytes of its name. The inner
    // folder's path has 2 + 60 + 1 + 60 + 1 = 124 bytes, the outer one's 63, which fits.
    EXPECT_EQ(seen, (std::vector<std::pair<char, std::string>>{
                        {'5', "r/"},
                        {'5', "r/" + std::string(60, 'd') + "/"},
                        {'L', "././@LongLink"},
                        {'5', long_dir.substr(0, 100)},
                        {'L', "././@LongLink"},
                        {'0', (long_dir + "f.txt").substr(0, 100)},
                        {'2', "r/exact"},
                        {'K', "././@LongLink"},
                        {'2', "r/long"},
                    }));
    EXPECT_EQ(records[2].data, long_dir + '\0');
    // The link field starts at 157 and is 100 bytes wide, so a target of exactly 100 fills it
    // without a NUL and needs no K record.
    EXPECT_EQ(records[6].block.substr(157, 100), target100);
    EXPECT_EQ(records[7].data, target101 + '\0');
    EXPECT_EQ(records[8].block.substr(136, 12), std::string("00000000000\0", 12));

    TempDir out;
    ASSERT_TRUE(run_program(out.path(), {"bsdtar", "-xf", made.result->native()}));
    EXPECT_EQ(tree_of(out.path()), tree_of(src.path()));
}

TEST(WriteStreamArchive, EveryFormatReadsBackInOutsideToolsAndOurs) {
    TempDir src;
    // The memory map can change between two reads, so it is read once and this copy serves as both
    // input and expected result.
    const std::string text = testing::read_file("/proc/self/maps") + std::string(300'000, 'q');
    write_file(src / "data/text.txt", text);
    write_file(src / "data/empty", "");
    // The explicit length is needed because the literal starts with a NUL and would otherwise give
    // an empty string.
    write_file(src / "data/sub/binary.bin", std::string("\x00\x01\x02\xff", 4) + text.substr(0, 999));
    ASSERT_EQ(::symlink("sub/binary.bin", (src / "data/link").c_str()), 0);
    ASSERT_EQ(::chmod((src / "data/sub/binary.bin").c_str(), 0750), 0);
    struct Case {
        ArchiveFormat format;
        CompressLevel level;
        std::vector<std::string> test_tool;  // the archive's path is appended
    };
    const std::vector<Case> cases = {
        {ArchiveFormat::Tar, CompressLevel::Normal, {}},
        {ArchiveFormat::TarGz, CompressLevel::Store, {"gzip", "-t"}},
        {ArchiveFormat::TarGz, CompressLevel::Best, {"gzip", "-t"}},
        {ArchiveFormat::TarXz, CompressLevel::Fast, {"xz", "-t"}},
        {ArchiveFormat::TarXz, CompressLevel::Normal, {"xz", "-t"}},
        {ArchiveFormat::TarZst, CompressLevel::Store, {"zstd", "-q", "-t"}},
        {ArchiveFormat::TarZst, CompressLevel::Ultra, {"zstd", "-q", "-t"}},
        {ArchiveFormat::TarBz2, CompressLevel::Fast, {"bzip2", "-t"}},
        {ArchiveFormat::TarBz2, CompressLevel::Best, {"bzip2", "-t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(format_name(c.format)) + " level " + std::to_string(static_cast<int>(c.level)));
        TempDir dest;
        const auto made = make_archive({src / "data"}, dest.path(), "a", c.format, c.level);
        ASSERT_TRUE(made.result) << made.result.error().message();
        if (!c.test_tool.empty()) {
            auto argv = c.test_tool;
            argv.push_back(made.result->native());
            EXPECT_TRUE(run_program(dest.path(), argv));
        }
        TempDir theirs;
        // With -p the stored permissions are restored whatever the umask, which the mode check
        // below needs.
        ASSERT_TRUE(run_program(theirs.path(), {"bsdtar", "-xpf", made.result->native()}));
        EXPECT_EQ(tree_of(theirs.path()), tree_of(src.path()));
        struct stat st {};
        ASSERT_EQ(::stat((theirs / "data/sub/binary.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0750u);

        TempDir ours;
        ExtractProgress progress;
        std::atomic<bool> cancel{false};
        auto extracted = extract_archive(*made.result, ours.path(), {}, progress, cancel);
        ASSERT_TRUE(extracted) << extracted.error().message();
        EXPECT_EQ(tree_of(ours.path()), tree_of(src.path()));
    }

    // One file on its own carries nothing but its bytes.
    for (const auto& [format, tool] : std::vector<std::pair<ArchiveFormat, std::string>>{
             {ArchiveFormat::Gz, "gzip"}, {ArchiveFormat::Xz, "xz"}, {ArchiveFormat::Zst, "zstd"}}) {
        TempDir dest;
        const auto made = make_archive({src / "data/text.txt"}, dest.path(), "text.txt", format);
        ASSERT_TRUE(made.result) << made.result.error().message();
        EXPECT_EQ(made.items_done, 1u);
        EXPECT_EQ(made.bytes_done, text.size());
        ASSERT_TRUE(run_program(dest.path(), {tool, "-d", "-c", made.result->native()}, dest / "out"));
        EXPECT_EQ(read_file(dest / "out"), text) << tool;
    }
}

TEST(WriteStreamArchive, SameFilesGiveTheSameTarGzAndItsHeaderHasNoTimeOrName) {
    TempDir src;
    write_file(src / "d/a.txt", std::string(100'000, 'a'));
    write_file(src / "d/b.txt", "b");
    // The second value is the gzip header's extra-flags byte, which depends on the level: 4 marks
    // fast compression, 2 the strongest and 0 neither.
    for (const auto& [level, extra_flags] : std::vector<std::pair<CompressLevel, char>>{{CompressLevel::Store, 4},
                                                                                        {CompressLevel::Fast, 4},
                                                                                        {CompressLevel::Normal, 0},
                                                                                        {CompressLevel::Best, 2}}) {
        TempDir dest;
        const auto first = make_archive({src / "d"}, dest.path(), "x", ArchiveFormat::TarGz, level);
        const auto second = make_archive({src / "d"}, dest.path(), "x", ArchiveFormat::TarGz, level);
        ASSERT_TRUE(first.result && second.result);
        const std::string bytes = read_file(*first.result);
        EXPECT_EQ(bytes, read_file(*second.result));
        // Byte 3 holds the flags, where 0 means that no name follows, and bytes 4 to 7 the time,
        // where 0 means none. A time from the clock would make archives of the same files differ
        // as soon as they were made in different seconds.
        EXPECT_EQ(bytes.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + extra_flags + '\xff');
    }
}

TEST(WriteStreamArchive, AFileThatGrowsIsCutAndOneThatShrinksFailsTheJob) {
    SeamsReset reset;
    TempDir src;
    const std::string original(3 * 1024 * 1024, 'g');
    write_file(src / "d/grows.bin", original);
    write_file(src / "d/shrinks.bin", original);
    // Called while the job is reading the source. Appending adds 5,000 bytes on each call, while
    // the resize gives the same length however often it runs.
    const auto change = [&](const std::filesystem::path& source, std::uint64_t) {
        if (source.filename() == "grows.bin") {
            std::ofstream(source, std::ios::app) << std::string(5000, 'X');
        } else if (source.filename() == "shrinks.bin") {
            std::filesystem::resize_file(source, 1024 * 1024 + 10);
        }
    };
    set_compress_seams({.after_read = change});
    TempDir dest;
    const auto grown = make_archive({src / "d/grows.bin"}, dest.path(), "g", ArchiveFormat::TarZst);
    ASSERT_TRUE(grown.result) << grown.result.error().message();
    TempDir out;
    ASSERT_TRUE(run_program(out.path(), {"bsdtar", "-xf", grown.result->native()}));
    // A tar header states the size ahead of the data, so bytes appended later are left out; they
    // are X where the original is g, and one too many would show. A file that shrinks can't fill
    // the size already stated, hence the failure below.
    EXPECT_EQ(read_file(out / "grows.bin"), original);

    const auto shrunk = make_archive({src / "d/shrinks.bin"}, dest.path(), "s", ArchiveFormat::TarZst);
    ASSERT_FALSE(shrunk.result);
    EXPECT_EQ(shrunk.result.error().kind, ArchiveErrorKind::Io);
    EXPECT_EQ(shrunk.result.error().message(), "the file got shorter while it was being archived");
    // The failed job leaves nothing behind, not even a partial file: the first archive is the sole
    // entry.
    EXPECT_EQ(names_in(dest.path()), std::vector<std::string>{"g.tar.zst"});
}

TEST(XzThreadCount, OnePerProcessorWithinAQuarterOfTheMemory) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    constexpr std::uint32_t kExtreme9 = 9 | 0x80000000u;
    // A quarter of 64 GiB is ample for eight preset-6 threads, so the processor count decides.
    // Memory of 0 sets no limit, and 0 processors still gives one thread.
    EXPECT_EQ(xz_thread_count(6, 8, 64 * kGiB), 8u);
    EXPECT_EQ(xz_thread_count(6, 8, 0), 8u) << "memory unknown";
    EXPECT_EQ(xz_thread_count(6, 0, 64 * kGiB), 1u);
    // A quarter of 8 GiB is 2 GiB, which at about 1 GiB a thread leaves room for far fewer than
    // the 16 processors.
    const std::uint32_t small = xz_thread_count(kExtreme9, 16, 8 * kGiB);
    EXPECT_GE(small, 1u);
    EXPECT_LT(small, 4u) << "a preset-9 thread needs about 1 GiB";
    EXPECT_EQ(xz_thread_count(kExtreme9, 16, kGiB), 1u) << "at least one";
}

TEST(WriteStreamArchive, RefusesTheContainerFormats) {
    TempDir dest;
    const int fd = ::open((dest / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    FileWriter out(fd);
    CompressProgress progress;
    std::atomic<bool> cancel{false};
    for (const auto format : {ArchiveFormat::Zip, ArchiveFormat::SevenZ, ArchiveFormat::Rar}) {
        // The source list is empty, yet the error is about the format.
        auto written = write_stream_archive({}, progress, cancel, format, CompressLevel::Normal, out);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().message(), "Not supported: " + std::string(format_name(format)) + " as a stream");
    }
    ::close(fd);
}

}  // namespace
}  // namespace quillon::archive
