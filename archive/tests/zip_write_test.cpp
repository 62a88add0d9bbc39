/*
 * Checks the ZIP writer from both sides: archives made through make_archive or write_zip are read
 * back with ZipArchive, unpacked with extract_archive, and handed to the external programs 7zz and
 * bsdtar, which must be installed for the tests to pass. The fixture builds one source tree, and
 * its tests compare that tree with what comes out of the archives. Helpers turn failures into
 * marked strings or map entries, so an expected error is compared just like ordinary content. The
 * last test builds its entry list by hand, with sizes that the files on disk do not have.
 */
#include "archive/zip_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract.h"
#include "archive/tests/compress_test_support.h"
#include "archive/zip.h"
#include "fs/system_calls.h"

namespace quillon::archive {
namespace {

using testing::make_archive;
using testing::names_in;
using testing::read_file;
using testing::run_program;
using testing::set_mtime;
using testing::TempDir;
using testing::tree_of;
using testing::write_file;

// Reads until the reader reports 0 bytes, which matters: the checksum is compared at that final
// read, so stopping at the expected length would skip it. Errors come back in angle brackets as
// "<open: ...>" or "<read: ...>", which tells a refused member from one that fails midway.
std::string read_member(ZipArchive& archive, std::size_t index, std::optional<std::string_view> password = {}) {
    auto reader = archive.open_member(index, password);
    if (!reader) return "<open: " + reader.error().text() + ">";
    std::string out;
    std::vector<char> buffer(1 << 16);
    while (true) {
        auto got = (*reader)->read(buffer.data(), buffer.size());
        if (!got) return "<read: " + got.error().text + ">";
        if (*got == 0) return out;
        out.append(buffer.data(), *got);
    }
}

// A failed extraction gives a map with the single key "<error>", which cannot equal the source
// tree. The tree is read while the temporary folder still exists, since the return value is built
// before the locals are destroyed.
std::map<std::string, std::string> extracted_by_us(const std::filesystem::path& archive,
                                                   std::optional<std::string> password = {}) {
    TempDir out;
    ExtractOptions options;
    options.password = std::move(password);
    ExtractProgress progress;
    std::atomic<bool> cancel{false};
    auto result = extract_archive(archive, out.path(), options, progress, cancel);
    if (!result) return {{"<error>", result.error().message()}};
    return tree_of(out.path());
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class ZipWrite : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(src_ / "data/text.txt", std::string(200'000, 't') + "end");
        write_file(src_ / "data/tiny", "tiny");
        // The length 3 is needed because the literal starts with a zero byte; without it the
        // string would be empty.
        write_file(src_ / "data/sub/more.bin", std::string("\x00\xff\x10", 3) + std::string(70'000, 'm'));
        std::filesystem::create_directories(src_ / "data/empty");
        // The target is relative to the link's own folder, so it resolves inside data/ wherever
        // the tree is unpacked.
        ASSERT_EQ(::symlink("sub/more.bin", (src_ / "data/link").c_str()), 0);
        ASSERT_EQ(::chmod((src_ / "data/tiny").c_str(), 0600), 0);
    }

    TempDir src_;
    TempDir dest_;
};

TEST_F(ZipWrite, StoreKeepsBytesAndUltraIsBest) {
    const auto stored = make_archive({src_ / "data"}, dest_.path(), "s", ArchiveFormat::Zip, CompressLevel::Store);
    const auto best = make_archive({src_ / "data"}, dest_.path(), "b", ArchiveFormat::Zip, CompressLevel::Best);
    const auto ultra = make_archive({src_ / "data"}, dest_.path(), "u", ArchiveFormat::Zip, CompressLevel::Ultra);
    ASSERT_TRUE(stored.result && best.result && ultra.result);
    // Whole files are compared, headers and times included, so the two levels must lead to the
    // same bytes. That is why the loop at the end runs on the Best archive without repeating the
    // Ultra one.
    EXPECT_EQ(read_file(*best.result), read_file(*ultra.result));

    auto zip = ZipArchive::open(*stored.result);
    ASSERT_TRUE(zip);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < zip->size(); ++i) {
        names.push_back(zip->member(i).name);
        EXPECT_EQ(zip->member(i).method, zip::kMethodStored);
        EXPECT_EQ(zip->member(i).version_made_by >> 8, zip::kHostUnix);
    }
    // Folders come before their contents and end in a slash. The fixed indexes used below rest on
    // this order: 0 is the top folder, 2 the link, 5 the long text and 6 the file with mode 0600.
    EXPECT_EQ(names, (std::vector<std::string>{"data/", "data/empty/", "data/link", "data/sub/", "data/sub/more.bin",
                                               "data/text.txt", "data/tiny"}));
    ASSERT_TRUE(zip->member(0).unix_mode());
    // 0170000 keeps just the file type bits, and 040000 is the type of a folder.
    EXPECT_EQ(*zip->member(0).unix_mode() & 0170000, 040000u);
    EXPECT_EQ(zip->member(0).external_attributes & 0x10, 0x10u) << "the DOS folder bit";
    // 0120000 is the type of a symbolic link and 0777 its permissions; the data of such a member
    // is the target path, not the content of the file it points to.
    EXPECT_EQ(zip->member(2).unix_mode(), 0120777u);
    EXPECT_EQ(read_member(*zip, 2), "sub/more.bin");
    EXPECT_EQ(zip->member(6).unix_mode(), 0100600u);

    auto deflated = ZipArchive::open(*best.result);
    ASSERT_TRUE(deflated);
    EXPECT_EQ(deflated->member(5).method, zip::kMethodDeflate);
    EXPECT_EQ(deflated->member(2).method, zip::kMethodStored) << "a link's target is stored";
    // The 200,003 bytes are nearly all one letter, so deflate shrinks them to a few hundred; the
    // bound leaves room for changes in the encoder.
    EXPECT_LT(deflated->member(5).compressed_size, 2000u);

    for (const auto& made : {stored, best}) {
        EXPECT_TRUE(run_program(dest_.path(), {"7zz", "t", "-bd", made.result->native()}, dest_ / "7zz.log"))
            << read_file(dest_ / "7zz.log");
        TempDir theirs;
        ASSERT_TRUE(run_program(theirs.path(), {"bsdtar", "-xf", made.result->native()}));
        // Member names start at data/, so unpacking into an empty folder must give the same tree
        // as the one under src_.
        EXPECT_EQ(tree_of(theirs.path()), tree_of(src_.path()));
        EXPECT_EQ(extracted_by_us(*made.result), tree_of(src_.path()));
    }
}

TEST_F(ZipWrite, AesArchivesOpenWithThePasswordOnly) {
    const std::string password = "S3cret pass";
    const auto made =
        make_archive({src_ / "data"}, dest_.path(), "secret", ArchiveFormat::Zip, CompressLevel::Normal, password);
    ASSERT_TRUE(made.result) << made.result.error().message();

    auto zip = ZipArchive::open(*made.result);
    ASSERT_TRUE(zip);
    for (std::size_t i = 0; i < zip->size(); ++i) {
        const auto& m = zip->member(i);
        SCOPED_TRACE(m.name);
        const bool file = m.name == "data/text.txt" || m.name == "data/tiny" || m.name == "data/sub/more.bin";
        // Folders and the link stay unencrypted even when a password is given, so their names and
        // the link's target can be read without it.
        EXPECT_EQ(m.encryption, file ? ZipEncryption::Aes : ZipEncryption::None);
        if (!file) continue;
        EXPECT_EQ(m.aes_strength, 3);
        // The 4 bytes of data/tiny fall below the limit and get version 2, which leaves out the
        // CRC; the two larger files get version 1 and are still checked against it.
        EXPECT_EQ(m.aes_version, m.name == "data/tiny" ? 2 : 1) << "AE-2 below 20 bytes";
        EXPECT_EQ(read_member(*zip, i, password), read_file(src_ / m.name));
        // Without a password the member is refused when it is opened, before any data is decoded.
        // The next line uses a password one letter short, which takes the other path: it reaches
        // the decryption and is turned down there.
        EXPECT_EQ(read_member(*zip, i), "<open: Password required to decrypt file>");
        EXPECT_EQ(read_member(*zip, i, "S3cret pas"), "<open: invalid password>");
    }
    EXPECT_EQ(extracted_by_us(*made.result, password), tree_of(src_.path()));
    // The same lack of a password reads differently here, since extract_archive words the error
    // for the whole archive.
    EXPECT_EQ(extracted_by_us(*made.result),
              (std::map<std::string, std::string>{{"<error>", "This archive needs a password"}}));

    TempDir theirs;
    EXPECT_TRUE(
        run_program(theirs.path(), {"7zz", "x", "-bd", "-p" + password, made.result->native()}, dest_ / "7zz.log"))
        << read_file(dest_ / "7zz.log");
    EXPECT_EQ(read_file(theirs / "data/text.txt"), read_file(src_ / "data/text.txt"));
    EXPECT_EQ(read_file(theirs / "data/tiny"), "tiny");
    EXPECT_EQ(read_file(theirs / "data/sub/more.bin"), read_file(src_ / "data/sub/more.bin"));
    TempDir refused;
    EXPECT_FALSE(run_program(refused.path(), {"7zz", "x", "-bd", "-pwrong", made.result->native()}, dest_ / "7zz.log"));
}

TEST_F(ZipWrite, ARandomSourceThatFailsEndsTheJobWithNothingLeft) {
    // The plus sign turns the lambda, which captures nothing, into a plain function pointer. The
    // replacement fails as the real call does, with -1 and errno set.
    fs::ScopedSystemCall broken(
        &fs::SystemCalls::getrandom, +[](void*, std::size_t, unsigned) -> ssize_t {
            errno = EIO;
            return -1;
        });
    const auto made =
        make_archive({src_ / "data/text.txt"}, dest_.path(), "x", ArchiveFormat::Zip, CompressLevel::Fast, "password");
    // The job has a password because encryption is what needs random bytes; it must fail with an
    // I/O error and leave neither a finished nor a partial file in the destination.
    ASSERT_FALSE(made.result);
    EXPECT_EQ(made.result.error().kind, ArchiveErrorKind::Io);
    EXPECT_TRUE(names_in(dest_.path()).empty());
}

TEST(DosDateTime, UtcInsideTheRangeElseNowAndEvenSeconds) {
    const std::int64_t now = 1'765'000'000;  // 2025-12-06 05:46:40 UTC
    // Packs a date as DOS does: years since 1980 from bit 25, then month, day, hour, minute, and
    // seconds halved in the lowest 5 bits. Second 59 is kept as 29 and reads back as 58. Seven
    // bits for the year give 1980 to 2107, and packed values sort in order of time.
    const auto dos = [](int y, int mo, int d, int h, int mi, int s) {
        return static_cast<std::uint32_t>(((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) |
                                          (s / 2));
    };
    struct Case {
        std::int64_t seconds;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {1'704'110'459, dos(2024, 1, 1, 12, 0, 58)},     // 12:00:59 becomes :58
        {315'532'800, dos(1980, 1, 1, 0, 0, 0)},         // the first moment that fits
        {315'532'799, dos(2025, 12, 6, 5, 46, 40)},      // 1979: now
        {-1'000'000, dos(2025, 12, 6, 5, 46, 40)},       // before 1970: now
        {4'354'819'199, dos(2107, 12, 31, 23, 59, 58)},  // the last second that fits
        {4'354'819'200, dos(2025, 12, 6, 5, 46, 40)},    // 2108: now
    };
    for (const auto& c : cases) EXPECT_EQ(dos_date_time(c.seconds, now), c.expected) << c.seconds;
    // When the fallback does not fit either, the result is the earliest date the format can hold.
    EXPECT_EQ(dos_date_time(0, 0), dos(1980, 1, 1, 0, 0, 0)) << "now outside the range too";

    // Through a file whose time does not fit: the archive's time is the current one.
    TempDir src;
    write_file(src / "old.txt", "old");
    set_mtime(src / "old.txt", 157'766'400);  // 1975
    TempDir dest;
    // Taken before the archive is made, so that the stamp must lie between this moment and the one
    // read after it. Both bounds go through dos_date_time, so they are rounded to even seconds
    // just like the stamp.
    const std::int64_t before = now_seconds();
    const auto made = make_archive({src / "old.txt"}, dest.path(), "o", ArchiveFormat::Zip);
    ASSERT_TRUE(made.result);
    auto zip = ZipArchive::open(*made.result);
    ASSERT_TRUE(zip);
    // The date belongs in the upper half; with the halves swapped the comparisons would no longer
    // follow time.
    const std::uint32_t stamped = (std::uint32_t{zip->member(0).dos_date} << 16) | zip->member(0).dos_time;
    EXPECT_GE(stamped, dos_date_time(before, before));
    EXPECT_LE(stamped, dos_date_time(now_seconds(), now_seconds()));
}

TEST(WriteZip, Zip64RecordsWhereTheCountOrASizeNeedsThem) {
    TempDir dir;
    write_file(dir / "small.txt", "hello world");
    std::vector<ArchiveEntry> entries;
    // With the two files added below this makes 65,538 entries, more than the 65,535 that the
    // 16-bit count of the plain end record can hold.
    for (int i = 0; i < 65'536; ++i)
        entries.push_back({.source = dir.path(),
                           .name = "f" + std::to_string(i),
                           .kind = ArchiveEntryKind::Folder,
                           .size = 0,
                           .target = {},
                           .modified = EntryTime{1'700'000'000, 0},
                           .permissions = 0755});
    // The walk saw files of 5 GiB and just under 4 GiB (which deflate could push over)
    // that hold 11 bytes now: their members are marked ZIP64.
    for (const auto& [name, size] :
         {std::pair<std::string, std::uint64_t>{"big", std::uint64_t{5} << 30}, {"near", 0xFFFFFFFFu - 1000}}) {
        ArchiveEntry entry;
        entry.source = dir / "small.txt";
        entry.name = name;
        entry.size = size;
        entry.permissions = 0644;
        entries.push_back(entry);
    }
    const auto path = dir / "many.zip";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    FileWriter out(fd);
    CompressProgress progress;
    std::atomic<bool> cancel{false};
    auto written = write_zip(entries, progress, cancel, std::nullopt, CompressLevel::Normal, out);
    ::close(fd);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(progress.items_done.load(), 65'538u);

    auto zip = ZipArchive::open(path);
    ASSERT_TRUE(zip) << zip.error().text();
    ASSERT_EQ(zip->size(), 65'538u);
    // The writer adds the slash to a folder's name, as the entry itself was called f65535.
    EXPECT_EQ(zip->member(65'535).name, "f65535/");
    // These are the two files, which follow the 65,536 folders.
    for (const std::size_t i : {65'536u, 65'537u}) {
        EXPECT_EQ(read_member(*zip, i), "hello world");
        // The local header's sizes are all ones, the real ones in its ZIP64 field.
        const std::string local = read_file(path).substr(zip->member(i).local_header_offset, 30 + 4 + 4);
        // The extra field starts after the 30 fixed bytes and the name, so at 33 for "big" and 34
        // for "near".
        const std::size_t extra = 30 + zip->member(i).name.size();
        // Bytes 18 to 25 of a local header hold the two 32-bit sizes, compressed first.
        EXPECT_EQ(local.substr(18, 8), std::string(8, '\xff')) << i;
        // Field id 1 and length 16, both little-endian: room for two 64-bit sizes. The explicit
        // length 4 keeps the zero bytes in the string.
        EXPECT_EQ(local.substr(extra, 4), std::string("\x01\x00\x10\x00", 4)) << i;
    }
    EXPECT_TRUE(run_program(dir.path(), {"7zz", "t", "-bd", path.native()}, dir / "7zz.log"))
        << read_file(dir / "7zz.log");
}

}  // namespace
}  // namespace quillon::archive
