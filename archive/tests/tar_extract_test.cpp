#include "archive/tar_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/guard.h"
#include "archive/staging.h"
#include "archive/tests/archive_test_support.h"

namespace quillon::archive {
namespace {

using testing::read_file;
using testing::run_program;
using testing::StagedRun;
using testing::tar_data;
using testing::tar_end;
using testing::tar_file;
using testing::tar_header;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).native());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat lstat_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class TarExtract : public ::testing::Test {
protected:
    // Writes `bytes` as `name` in the source folder, compressed by `tool` when given
    // (the file `name` then holds the tool's output).
    std::filesystem::path archive(std::string_view name, std::string_view bytes, std::vector<std::string> tool = {}) {
        if (tool.empty()) {
            write_file(src_ / name, bytes);
            return src_ / name;
        }
        write_file(src_ / "plain", bytes);
        tool.push_back("plain");
        EXPECT_TRUE(run_program(src_.path(), tool, src_ / name)) << tool[0];
        return src_ / name;
    }

    TempDir src_;
};

TEST_F(TarExtract, SpecialFilesAreLeftOutAndListed) {
    const std::string tar = tar_header("a/", '5', 0, {}, 0755) + tar_file("a/b.txt", "hello") + tar_header("p", '6') +
                            tar_header("c", '3') + tar_end();
    StagedRun run(archive("backup.tar.gz", tar, {"gzip", "-c"}));
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::TarGz);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->items, 2u);
    EXPECT_EQ(result->bytes, 5u);
    EXPECT_EQ(result->skipped, (std::vector<SkippedItem>{{"p", "special files aren't extracted"},
                                                         {"c", "special files aren't extracted"}}));
    EXPECT_EQ(names_in(run.staging()), (std::vector<std::string>{"a", "a/b.txt"}));
    EXPECT_EQ(read_file(run / "a/b.txt"), "hello");
    EXPECT_EQ(run.progress().items_done.load(), 2u);
    EXPECT_EQ(run.progress().bytes_total.load(), std::filesystem::file_size(src_ / "backup.tar.gz"));
    EXPECT_EQ(run.progress().bytes_done.load(), run.progress().bytes_total.load());
}

TEST_F(TarExtract, NamesAndLinksThatLeaveAreRefused) {
    struct Case {
        std::string members;
        std::string message;
    };
    const std::vector<Case> cases = {
        {tar_file("../x", "evil"), "The archive tries to write outside the destination: ../x"},
        {tar_file("/etc/x", "evil"), "The archive tries to write outside the destination: /etc/x"},
        {tar_header("l", '2', 0, "../../etc/passwd"), "The archive tries to write outside the destination: l"},
        {tar_header("h", '1', 0, "../outside"), "The archive tries to write outside the destination: ../outside"},
        {tar_header("h", '1', 0, "./"), "The archive tries to write outside the destination: h"},
        {tar_header("l", '2', 0, ""), "The archive is damaged: link without a target"},
        {tar_header("h", '1', 0, ""), "The archive is damaged: link without a target"},
        {tar_file("f", "x") + tar_file("f/g", "y"), "The archive tries to write outside the destination: f"},
        {tar_header("s", '2', 0, "f") + tar_file("f", "x") + tar_header("h", '1', 0, "s"),
         "The archive tries to write outside the destination: h"},
    };
    for (const auto& c : cases) {
        StagedRun run(archive("evil.tar", c.members + tar_end()));
        auto result = extract_tar_or_stream(run.context(), ArchiveFormat::Tar);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(list_folder(run.dest())->size(), 1u) << c.message;  // the staging folder alone
    }
}

TEST_F(TarExtract, ACutArchiveKeepsTheItemsThatCameOutWhole) {
    const std::string big(100'000, 'z');
    const std::string whole = tar_file("one", "1") + tar_file("two", "22") + tar_file("three", big) + tar_end();
    const std::string cut = whole.substr(0, 2048 + 512 + 50'000);
    for (const bool compressed : {false, true}) {
        StagedRun run(compressed ? archive("cut.tar.gz", cut, {"gzip", "-c"}) : archive("cut.tar", cut));
        auto result = extract_tar_or_stream(run.context(), compressed ? ArchiveFormat::TarGz : ArchiveFormat::Tar);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), ArchiveError::truncated(RecoveredItems{run.staging(), 2}))
            << result.error().message();
        EXPECT_EQ(names_in(run.staging()), (std::vector<std::string>{"one", "two"}));
    }
    StagedRun first(archive("first.tar", whole.substr(0, 512 + 200)));
    EXPECT_EQ(extract_tar_or_stream(first.context(), ArchiveFormat::Tar).error(),
              ArchiveError::truncated(RecoveredItems{first.staging(), 0}));
    // A compressed stream cut short is as truncated as a cut tar.
    StagedRun stream(archive("half.tar.xz", whole.substr(0, 700), {"xz", "-c"}));
    const std::string xz = read_file(src_ / "half.tar.xz");
    write_file(src_ / "half.tar.xz", xz.substr(0, xz.size() - 10));
    EXPECT_EQ(extract_tar_or_stream(stream.context(), ArchiveFormat::TarXz).error().kind, ArchiveErrorKind::Truncated);
}

TEST_F(TarExtract, NamesStayTheBytesTheyAreStoredAs) {
    // Two names that would both read as "caf\uFFFD" once decoded lossily.
    const std::string tar = tar_file("caf\xE9", "e-acute") + tar_file("caf\xE8", "e-grave") + tar_file("a\\b", "one") +
                            tar_file("./x", "dot") + tar_end();
    StagedRun run(archive("names.tar", tar));
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::Tar);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(read_file(run / "caf\xE9"), "e-acute");
    EXPECT_EQ(read_file(run / "caf\xE8"), "e-grave");
    EXPECT_EQ(read_file(run / "a\\b"), "one");
    EXPECT_EQ(read_file(run / "x"), "dot");
}

TEST_F(TarExtract, ModesTimesAndLinksComeFromTheArchive) {
    const std::string tar = tar_header("d/", '5', 0, {}, 0500) + tar_file("d/private", "secret", 0600) +
                            tar_header("d/run", '0', 2, {}, 04755) + tar_data("#!") +
                            tar_header("zero-time", '0', 0, {}, 0644, 0) + tar_header("d/hard", '1', 0, "d/private") +
                            tar_header("d/soft", '2', 0, "private") + tar_end();
    StagedRun run(archive("m.tar.bz2", tar, {"bzip2", "-c"}));
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::TarBz2);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->items, 6u);
    EXPECT_EQ(lstat_of(run / "d").st_mode & 07777, 0700u);
    EXPECT_EQ(lstat_of(run / "d").st_mtim.tv_sec, 1'700'000'000);
    EXPECT_EQ(lstat_of(run / "d/private").st_mode & 07777, 0600u);
    EXPECT_EQ(lstat_of(run / "d/run").st_mode & 07777, 0755u);
    EXPECT_NE(lstat_of(run / "zero-time").st_mtim.tv_sec, 0);
    EXPECT_EQ(lstat_of(run / "d/hard").st_ino, lstat_of(run / "d/private").st_ino);
    EXPECT_EQ(std::filesystem::read_symlink(run / "d/soft"), "private");
}

// The tar reader makes a regular file of every type flag it does not know; those members
// are left out and listed, wherever their header is and whatever records come before it.
TEST_F(TarExtract, MembersOfUnknownTypeAreLeftOutAndListed) {
    const std::string long_name = std::string(120, 'n') + "/odd";
    const std::string pax_record = "16 path=pax-odd\n";
    const std::string members = tar_header("contiguous", '7', 4) + tar_data("7777") + tar_header("plain-old", '\0', 3) +
                                tar_data("old") + tar_header("odd", 'Z', 3) + tar_data("odd") +
                                tar_header("rest", 'M', 4) + tar_data("rest") +
                                tar_header("././@LongLink", 'L', long_name.size() + 1) + tar_data(long_name + '\0') +
                                tar_header(long_name.substr(0, 100), 'Q', 3) + tar_data("odd") +
                                tar_header("PaxHeader", 'x', pax_record.size()) + tar_data(pax_record) +
                                tar_header("x", 'Y', 3) + tar_data("odd");
    // The header of "edge" is the last of the reader's first block of decoded data.
    const std::string filler(1024 * 1024 - members.size() - 2 * 512, 'f');
    const std::string tar = members + tar_file("filler", filler) + tar_header("edge", 'E', 600) +
                            tar_data(std::string(600, 'e')) + tar_file("after", "after") + tar_end();
    for (const bool compressed : {false, true}) {
        StagedRun run(compressed ? archive("odd.tar.xz", tar, {"xz", "-c"}) : archive("odd.tar", tar));
        auto result = extract_tar_or_stream(run.context(), compressed ? ArchiveFormat::TarXz : ArchiveFormat::Tar);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(names_in(run.staging()), (std::vector<std::string>{"after", "contiguous", "filler", "plain-old"}));
        EXPECT_EQ(read_file(run / "contiguous"), "7777");
        EXPECT_EQ(read_file(run / "after"), "after");
        EXPECT_EQ(result->items, 4u);
        EXPECT_EQ(result->bytes, 4u + 3 + filler.size() + 5);
        const std::string why = "special files aren't extracted";
        EXPECT_EQ(
            result->skipped,
            (std::vector<SkippedItem>{{"odd", why}, {"rest", why}, {long_name, why}, {"pax-odd", why}, {"edge", why}}));
    }
}

TEST_F(TarExtract, ArchivesMadeByTheUsualToolsComeOutWhole) {
    TempDir tree;
    write_file(tree / "photos/a.jpg", std::string(300'000, 'j'));
    write_file(tree / "photos/notes.txt", "notes");
    ::chmod((tree / "photos/notes.txt").c_str(), 0640);
    ASSERT_EQ(::symlink("a.jpg", (tree / "photos/latest").c_str()), 0);
    ASSERT_EQ(::link((tree / "photos/a.jpg").c_str(), (tree / "photos/copy.jpg").c_str()), 0);
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        ArchiveFormat format;
    };
    const std::vector<Case> cases = {
        {"t.tar.xz", {"tar", "-cJf"}, ArchiveFormat::TarXz},
        {"t.tar.zst", {"tar", "--zstd", "-cf"}, ArchiveFormat::TarZst},
        {"t.tar", {"bsdtar", "--format=pax", "-cf"}, ArchiveFormat::Tar},
        {"t.tgz", {"bsdtar", "-czf"}, ArchiveFormat::TarGz},
    };
    for (const auto& c : cases) {
        auto argv = c.argv;
        argv.push_back((src_ / c.name).native());
        argv.push_back("photos");
        ASSERT_TRUE(run_program(tree.path(), argv)) << c.name;
        StagedRun run(src_ / c.name);
        auto result = extract_tar_or_stream(run.context(), c.format);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(names_in(run.staging()), (std::vector<std::string>{"photos", "photos/a.jpg", "photos/copy.jpg",
                                                                     "photos/latest", "photos/notes.txt"}))
            << c.name;
        EXPECT_TRUE(read_file(run / "photos/copy.jpg") == std::string(300'000, 'j')) << c.name;
        EXPECT_EQ(lstat_of(run / "photos/notes.txt").st_mode & 07777, 0640u) << c.name;
        EXPECT_EQ(std::filesystem::read_symlink(run / "photos/latest"), "a.jpg") << c.name;
    }
}

// Members are written straight from the reader's blocks: a sparse one by skipping its
// holes (one at its end too), a large one across many blocks of the decoded stream.
TEST_F(TarExtract, SparseAndLargeMembersComeOutByteForByte) {
    TempDir tree;
    std::string large(5 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7 + i / 4096) % 256);
    write_file(tree / "large.bin", large);
    write_file(tree / "sparse.img", "");
    {
        const int fd = ::open((tree / "sparse.img").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, std::string(8192, 'a').data(), 8192, 0), 8192);
        ASSERT_EQ(::pwrite(fd, std::string(4096, 'b').data(), 4096, 2 * 1024 * 1024), 4096);
        ASSERT_EQ(::ftruncate(fd, 3 * 1024 * 1024), 0);
        ::close(fd);
    }
    ASSERT_TRUE(
        run_program(tree.path(), {"tar", "--sparse", "-czf", (src_ / "t.tar.gz").native(), "sparse.img", "large.bin"}));
    StagedRun run(src_ / "t.tar.gz");
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::TarGz);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_TRUE(read_file(run / "large.bin") == large);
    const std::string sparse = read_file(run / "sparse.img");
    ASSERT_EQ(sparse.size(), 3u * 1024 * 1024);
    EXPECT_TRUE(sparse == read_file(tree / "sparse.img"));
    EXPECT_EQ(result->bytes, large.size() + sparse.size());
}

TEST_F(TarExtract, TheStagingFolderIsPrivateWhileMembersAreWritten) {
    const std::string tar = tar_file("backup/id_rsa", std::string(3 * 1024 * 1024, 'k'), 0600) + tar_end();
    StagedRun run(archive("backup.tar", tar));
    std::vector<mode_t> seen;
    set_archive_read_hook([&](std::uint64_t) {
        struct stat st {};
        if (::stat(run.staging().c_str(), &st) == 0) seen.push_back(st.st_mode & 07777);
    });
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::Tar);
    set_archive_read_hook(nullptr);
    ASSERT_TRUE(result);
    ASSERT_GT(seen.size(), 2u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](mode_t mode) { return mode == 0700; }));
}

TEST_F(TarExtract, ACancelStopsTheRunAtTheNextRead) {
    const std::string tar = tar_file("big", std::string(4 * 1024 * 1024, 'b')) + tar_end();
    StagedRun run(archive("big.tar.zst", tar, {"zstd", "-q", "-c"}));
    set_archive_read_hook([&](std::uint64_t) { run.cancel() = true; });
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::TarZst);
    set_archive_read_hook(nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ArchiveError::cancelled());
}

TEST_F(TarExtract, ASingleStreamBecomesOneFileNamedAfterTheArchive) {
    StagedRun run(archive("notes.txt.gz", "plain words", {"gzip", "-c"}));
    auto result = extract_tar_or_stream(run.context(), ArchiveFormat::Gz);
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->items, 1u);
    EXPECT_EQ(result->bytes, 11u);
    EXPECT_EQ(names_in(run.staging()), (std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(read_file(run / "notes.txt"), "plain words");

    StagedRun cut(archive("cut.xz", std::string(200'000, 'c'), {"xz", "-c"}));
    const std::string xz = read_file(src_ / "cut.xz");
    write_file(src_ / "cut.xz", xz.substr(0, xz.size() / 2));
    EXPECT_EQ(extract_tar_or_stream(cut.context(), ArchiveFormat::Xz).error(),
              ArchiveError::truncated(RecoveredItems{cut.staging(), 0}));
    EXPECT_TRUE(names_in(cut.staging()).empty());
}

TEST(StreamOutputName, IsTheArchiveStemOrArchive) {
    EXPECT_EQ(stream_output_name("/x/notes.txt.gz"), "notes.txt");
    EXPECT_EQ(stream_output_name("data.xz"), "data");
    EXPECT_EQ(stream_output_name("/x/caf\xE9.zst"), "caf\xE9");
    EXPECT_EQ(stream_output_name("/"), "Archive");
    // "...gz" would otherwise name the staging folder's parent.
    EXPECT_EQ(stream_output_name("/x/...gz"), "Archive");
    EXPECT_EQ(stream_output_name("/x/..xz"), "Archive");
}

}  // namespace
}  // namespace quillon::archive
