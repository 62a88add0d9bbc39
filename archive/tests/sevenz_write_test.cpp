/*
 * Checks the 7z writer from three sides: 7zz must accept and unpack its archives, extract_archive
 * must give the source tree back, and the parsed directory must hold the expected blocks,
 * attributes and times. Most tests go through make_archive, while one calls write_7z directly to
 * control each entry. The last two make a job fail midway, by a cancel or a failing random source,
 * and require an empty destination. These tests need 7zz to be installed.
 */
#include "archive/sevenz_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract.h"
#include "archive/sevenz_reader.h"
#include "archive/tests/compress_test_support.h"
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

std::map<std::string, std::string> extracted_by_us(const std::filesystem::path& archive,
                                                   std::optional<std::string> password = {}) {
    TempDir out;
    ExtractOptions options;
    options.password = std::move(password);
    ExtractProgress progress;
    std::atomic<bool> cancel{false};
    auto result = extract_archive(archive, out.path(), options, progress, cancel);
    // A failure becomes a map with one entry, so a comparison with the expected tree prints the
    // message and a test can also expect a certain error.
    if (!result) return {{"<error>", result.error().message()}};
    // The tree is read before `out` goes out of scope and its folder with it.
    return tree_of(out.path());
}

// The directory of a 7z archive as our reader sees it.
sevenz::Archive directory_of(const std::filesystem::path& path, std::optional<std::string> password = {}) {
    auto source = sevenz::open_volumes({path});
    EXPECT_TRUE(source);
    std::atomic<bool> cancel{false};
    auto archive = sevenz::read_archive(**source, password, cancel);
    EXPECT_TRUE(archive) << archive.error().message();
    // On failure an empty directory is returned, so later checks on sizes fail rather than read a
    // missing value.
    return archive ? *archive : sevenz::Archive{};
}

const sevenz::FileRecord* record_named(const sevenz::Archive& archive, std::string_view name) {
    // The pointer leads into archive.files, so it is good only while that archive lives and is
    // unchanged. The first match wins.
    for (const auto& file : archive.files)
        if (file.name == name) return &file;
    return nullptr;
}

class SevenZWrite : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(src_ / "data/text.txt", std::string(200'000, 't') + "end");
        write_file(src_ / "data/tiny", "tiny");
        write_file(src_ / "data/zero", "");
        // The explicit length keeps the leading zero byte, which would otherwise end the string at
        // once.
        write_file(src_ / "data/sub/more.bin", std::string("\x00\xff\x10", 3) + std::string(70'000, 'm'));
        std::filesystem::create_directories(src_ / "data/empty");
        ASSERT_EQ(::symlink("sub/more.bin", (src_ / "data/link").c_str()), 0);
        ASSERT_EQ(::chmod((src_ / "data/tiny").c_str(), 0600), 0);
        set_mtime(src_ / "data/tiny", 1'600'000'000);
    }

    // 7zz's listing of `archive` with -slt.
    std::string listing(const std::filesystem::path& archive, const std::string& password = {}) {
        std::vector<std::string> argv{"7zz", "l", "-slt", "-bd", archive.native()};
        // The switch is passed even when the password is empty, so that 7zz does not stop to ask
        // for one.
        argv.push_back("-p" + password);
        if (!run_program(dest_.path(), argv, dest_ / "7zz.log")) return "<failed>";
        return read_file(dest_ / "7zz.log");
    }

    TempDir src_;
    TempDir dest_;
};

TEST_F(SevenZWrite, OutsideReadersAndOursReadItBack) {
    for (const auto level : {CompressLevel::Store, CompressLevel::Normal}) {
        const auto made = make_archive({src_ / "data"}, dest_.path(), level == CompressLevel::Store ? "s" : "n",
                                       ArchiveFormat::SevenZ, level);
        ASSERT_TRUE(made.result) << made.result.error().message();
        // Folders count too: data, sub and empty, then text.txt, tiny, zero, more.bin and the
        // link.
        EXPECT_EQ(made.items_done, 8u);
        EXPECT_TRUE(run_program(dest_.path(), {"7zz", "t", "-bd", made.result->native()}, dest_ / "7zz.log"))
            << read_file(dest_ / "7zz.log");
        TempDir theirs;
        ASSERT_TRUE(run_program(theirs.path(), {"7zz", "x", "-bd", "-snl", made.result->native()}));
        EXPECT_EQ(tree_of(theirs.path()), tree_of(src_.path()));
        EXPECT_EQ(extracted_by_us(*made.result), tree_of(src_.path()));
        struct stat st {};
        TempDir ours;
        ExtractProgress progress;
        std::atomic<bool> cancel{false};
        // Extracted again because extracted_by_us gives back only a map and not a folder in which
        // the mode and time could be looked up.
        ASSERT_TRUE(extract_archive(*made.result, ours.path(), {}, progress, cancel));
        ASSERT_EQ(::stat((ours / "data/tiny").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_mtime, 1'600'000'000);

        // Every block is LZMA2, `store` included; no block is stored as it is.
        const auto directory = directory_of(*made.result);
        // text.txt, tiny, more.bin and the link have data. The empty file and the three folders
        // take no block.
        EXPECT_EQ(directory.folders.size(), 4u) << "one block per file or link with data";
        for (const auto& folder : directory.folders) {
            ASSERT_EQ(folder.coders.size(), 1u);
            EXPECT_EQ(folder.coders[0].method, sevenz::kMethodLzma2);
        }
        const auto* empty = record_named(directory, "data/empty");
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->is_folder);
        EXPECT_FALSE(empty->has_stream);
        const auto* link = record_named(directory, "data/link");
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->attributes);
        // The high 16 bits of the attributes hold the Unix mode, whose type bits here say symbolic
        // link.
        EXPECT_EQ((*link->attributes >> 16) & 0170000, 0120000u);
        EXPECT_TRUE(link->has_stream);
        // The link's target text is its data, 12 bytes here.
        EXPECT_EQ(link->size, std::string("sub/more.bin").size());
        const auto* zero = record_named(directory, "data/zero");
        ASSERT_NE(zero, nullptr);
        EXPECT_FALSE(zero->has_stream);
        EXPECT_FALSE(zero->is_folder);
    }
}

TEST_F(SevenZWrite, APasswordHidesDataAndNames) {
    const auto made = make_archive({src_ / "data"}, dest_.path(), "secret", ArchiveFormat::SevenZ, CompressLevel::Fast,
                                   "S3cret pass");
    ASSERT_TRUE(made.result) << made.result.error().message();
    // Even listing must fail with the wrong password, since the names are encrypted along with the
    // data.
    EXPECT_EQ(listing(*made.result, "wrong"), "<failed>");
    const std::string bytes = read_file(*made.result);
    // The name is searched for in UTF-16, the form in which 7z stores names.
    EXPECT_EQ(bytes.find(sevenz::utf16le("text.txt")), std::string::npos);

    const std::string listed = listing(*made.result, "S3cret pass");
    EXPECT_NE(listed.find("Path = data/text.txt"), std::string::npos) << listed;
    EXPECT_NE(listed.find("7zAES:19"), std::string::npos) << listed;
    TempDir theirs;
    ASSERT_TRUE(run_program(theirs.path(), {"7zz", "x", "-bd", "-snl", "-pS3cret pass", made.result->native()}));
    EXPECT_EQ(tree_of(theirs.path()), tree_of(src_.path()));
    EXPECT_EQ(extracted_by_us(*made.result, "S3cret pass"), tree_of(src_.path()));
    EXPECT_EQ(extracted_by_us(*made.result),
              (std::map<std::string, std::string>{{"<error>", "This archive needs a password"}}));

    // The stored cycles power, in the plain description of the encrypted header.
    const auto at = bytes.find(std::string("\x06\xF1\x07\x01", 4), bytes.size() - 200);
    ASSERT_NE(at, std::string::npos);
    // After the four id bytes comes the size of the properties, then the byte whose low six bits
    // hold the power.
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 5]) & 0x3F, kSevenZCyclesPower);
    EXPECT_EQ(kSevenZCyclesPower, 19u);

    // Salt and IV are new for every archive.
    const auto again =
        make_archive({src_ / "data"}, dest_.path(), "again", ArchiveFormat::SevenZ, CompressLevel::Fast, "S3cret pass");
    ASSERT_TRUE(again.result);
    // Input, level and password are the same, so only fresh random values can make the two files
    // differ.
    EXPECT_NE(read_file(*again.result), bytes);
}

TEST_F(SevenZWrite, AnEntryWithoutATimeHasNoTimeField) {
    const int fd = ::open((dest_ / "t.7z").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ArchiveEntry timed{src_ / "data/tiny", "a", ArchiveEntryKind::File, 4, {}, EntryTime{1'600'000'000, 500}, 0644};
    ArchiveEntry untimed{{}, "b", ArchiveEntryKind::Folder, 0, {}, std::nullopt, 0755};
    CompressProgress progress;
    std::atomic<bool> cancel{false};
    {
        FileWriter out(fd);
        ASSERT_TRUE(write_7z({timed, untimed}, progress, cancel, std::nullopt, CompressLevel::Fast, out));
    }
    ::close(fd);
    const auto directory = directory_of(dest_ / "t.7z");
    ASSERT_EQ(directory.files.size(), 2u);
    // 7z times count steps of 100 ns from 1601, which lies 11'644'473'600 seconds before 1970. The
    // 500 ns of the entry become the final 5.
    EXPECT_EQ(directory.files[0].mtime, (1'600'000'000ULL + 11'644'473'600ULL) * 10'000'000ULL + 5);
    EXPECT_FALSE(directory.files[1].mtime);
    // The mode with its folder type sits in the high half, 0x8000 says that it is there, and 0x10
    // is the Windows folder attribute.
    EXPECT_EQ(directory.files[1].attributes, (0040755u << 16) | 0x8000u | 0x10u);
}

TEST_F(SevenZWrite, AStopInsideALargeFileLeavesNothing) {
    write_file(src_ / "big", std::string(8 << 20, 'b'));
    std::atomic<bool> cancel{false};
    CompressSeams seams;
    // Sets the same flag that make_archive watches once 2 MiB of the 8 MiB are read, so the stop
    // falls inside the file and not between two entries.
    seams.after_read = [&](const std::filesystem::path&, std::uint64_t read) {
        if (read >= (2 << 20)) cancel = true;
    };
    set_compress_seams(seams);
    const auto made = make_archive({src_ / "big"}, dest_.path(), "big", ArchiveFormat::SevenZ, CompressLevel::Fast,
                                   std::nullopt, &cancel);
    // Reset before the checks, since a failed ASSERT would leave the test at once and the hook
    // would still refer to the local cancel.
    set_compress_seams({});
    ASSERT_FALSE(made.result);
    EXPECT_EQ(made.result.error().kind, ArchiveErrorKind::Cancelled);
    EXPECT_TRUE(names_in(dest_.path()).empty());
}

TEST_F(SevenZWrite, ARandomSourceThatFailsEndsTheJobWithNothingLeft) {
    // The replacement lasts until `broken` goes out of scope. The plus sign turns the lambda into
    // a plain function pointer, which works only because it captures nothing.
    fs::ScopedSystemCall broken(
        &fs::SystemCalls::getrandom, +[](void*, std::size_t, unsigned) -> ssize_t {
            errno = EIO;
            return -1;
        });
    // The password matters here: encryption is what needs random bytes, so the broken call is
    // reached.
    const auto made = make_archive({src_ / "data/text.txt"}, dest_.path(), "x", ArchiveFormat::SevenZ,
                                   CompressLevel::Fast, "password");
    ASSERT_FALSE(made.result);
    EXPECT_EQ(made.result.error().kind, ArchiveErrorKind::Io);
    EXPECT_EQ(made.result.error().message(), "Can't generate IV");
    EXPECT_TRUE(names_in(dest_.path()).empty());
}

}  // namespace
}  // namespace quillon::archive
