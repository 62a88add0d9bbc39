/*
 * Reads ZIP archives made by build_zip, and by 7zz where it is installed, and checks contents,
 * passwords, errors, names and modes. ZipReader gives each of its tests a folder and the ways to
 * put an archive in it; ZipParallel adds members with known contents and an extraction plan for
 * them. The reading tests go through open_zip and read_member, while the parallel ones run
 * extract_zip_parallel and compare the files and counters it leaves.
 */
#include "archive/zip.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "archive/safety.h"
#include "archive/tests/archive_test_support.h"
#include "archive/tests/zip_test_support.h"
#include "archive/zip_parallel.h"

namespace quillon::archive {
namespace {

using testing::build_zip;
using testing::read_file;
using testing::run_program;
using testing::sample_data;
using testing::StagedRun;
using testing::TempDir;
using testing::write_file;
using testing::zip_file;
using testing::ZipSpec;

// Guards the checks whose input 7zz has to make; those placed before the guard run without it.
bool have_7zz() {
    return ::access("/usr/bin/7zz", X_OK) == 0;
}

// Everything member `index` gives, or the reader's failure as text.
std::string read_member(ZipArchive& archive, std::size_t index, std::optional<std::string_view> password = {}) {
    auto reader = archive.open_member(index, password);
    if (!reader) return "<open: " + reader.error().text() + ">";
    std::string out;
    std::vector<char> buffer(1 << 16);
    while (true) {
        auto got = (*reader)->read(buffer.data(), buffer.size());
        // Bytes read before the failure are dropped, so the result is either the whole content or
        // a marker. The marker's first word tells which stage failed, and the password test relies
        // on it.
        if (!got) return "<read: " + got.error().text + ">";
        if (*got == 0) return out;
        out.append(buffer.data(), *got);
    }
}

ZipArchive open_zip(const std::filesystem::path& path) {
    auto archive = ZipArchive::open(path);
    EXPECT_TRUE(archive) << archive.error().text();
    // The archive is part of the expected object, not a local of its own, so return would not move
    // it by itself.
    return std::move(*archive);
}

class ZipReader : public ::testing::Test {
protected:
    std::filesystem::path write_zip(std::string_view name, const std::vector<ZipSpec>& members, bool with_end = true) {
        write_file(dir_ / name, build_zip(members, with_end));
        return dir_ / name;
    }

    // `7zz a -tzip` of one file named data holding `content`, with `options`.
    std::filesystem::path seven_zip(std::string_view name, std::string_view content, std::vector<std::string> options) {
        // The tool runs inside dir_, so both names are relative to it. Each option is one
        // argument, so that a password may contain a space.
        write_file(dir_ / "data", content);
        std::vector<std::string> argv = {"7zz", "a", "-tzip", "-bd"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(std::string(name));
        argv.push_back("data");
        EXPECT_TRUE(run_program(dir_.path(), argv, dir_ / "7zz.log")) << read_file(dir_ / "7zz.log");
        std::filesystem::remove(dir_ / "data");
        return dir_ / name;
    }

    TempDir dir_;
};

TEST_F(ZipReader, EveryMethodComesOutByteForByte) {
    // 700,000 bytes take at least eleven reads of read_member's 64 KiB buffer, so the decoders
    // must carry their state from one call to the next.
    const std::string content = sample_data(700'000);
    const auto ours = write_zip(
        "ours.zip",
        {zip_file("stored", content, zip::kMethodStored), zip_file("deflate", content, zip::kMethodDeflate),
         zip_file("xz", content, zip::kMethodXz), zip_file("zstd", content, zip::kMethodZstd), zip_file("empty", "")});
    auto archive = open_zip(ours);
    ASSERT_EQ(archive.size(), 5u);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both long strings on a failure.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(read_member(archive, i) == content) << archive.member(i).name;
    EXPECT_EQ(read_member(archive, 4), "");

    if (!have_7zz()) GTEST_SKIP() << "7zz is not installed";
    for (const std::string method : {"Deflate64", "BZip2", "LZMA", "Deflate", "Copy"}) {
        auto made = open_zip(seven_zip(method + ".zip", content, {"-mm=" + method}));
        ASSERT_EQ(made.size(), 1u);
        const std::string got = read_member(made, 0);
        EXPECT_TRUE(got == content) << method << " " << got.substr(0, 200);
    }
    // Deflate64 at its most, with matches longer than deflate allows.
    const std::string runs = std::string(300'000, 'z') + content.substr(0, 100'000) + std::string(70'000, 'q');
    auto ultra = open_zip(seven_zip("ultra.zip", runs, {"-mm=Deflate64", "-mx=9"}));
    EXPECT_TRUE(read_member(ultra, 0) == runs);
}

TEST_F(ZipReader, PasswordsOfBothEncryptions) {
    if (!have_7zz()) GTEST_SKIP() << "7zz is not installed";
    const std::string content = sample_data(200'000, 7);
    for (const std::string method : {"ZipCrypto", "AES128", "AES256"}) {
        SCOPED_TRACE(method);
        auto archive = open_zip(seven_zip(method + ".zip", content, {"-pS3cret pass", "-mem=" + method}));
        ASSERT_TRUE(archive.member(0).encrypted());
        EXPECT_TRUE(read_member(archive, 0, "S3cret pass") == content);

        auto none = archive.open_member(0, std::nullopt);
        ASSERT_FALSE(none);
        EXPECT_EQ(zip_read_error(none.error()), ArchiveError::needs_password());

        // A wrong password is refused at once, or (ZipCrypto's check byte passes one
        // wrong password in 256) found by the data going wrong.
        for (const std::string wrong : {"wrong", "S3cret pas", "x", "another one", "S3CRET PASS"}) {
            auto reader = archive.open_member(0, wrong);
            if (!reader) {
                EXPECT_EQ(zip_read_error(reader.error()), ArchiveError::wrong_password());
                continue;
            }
            // The same wrong password passes the check a second time, so this gets as far as the
            // data.
            const std::string got = read_member(archive, 0, wrong);
            EXPECT_TRUE(got.starts_with("<read: ")) << wrong;
            // With true as its first argument, member_read_error turns invalid data into a wrong
            // password instead of damage.
            EXPECT_EQ(member_read_error(true, ReadError::make(ReadErrorKind::InvalidData, got)),
                      ArchiveError::wrong_password());
        }
    }
}

TEST_F(ZipReader, DamageIsFoundAndNamed) {
    const std::string content = sample_data(50'000);
    // A flipped byte of stored data shows at the member's end.
    auto bad_crc = zip_file("a", content, zip::kMethodStored);
    // The CRC was taken from the unchanged data, and stored data has no decoder that could notice
    // the flip sooner.
    bad_crc.stored[100] ^= 0x20;
    // A member that decodes to more than it declares.
    auto too_long = zip_file("b", content);
    // The data and its CRC still agree, so the size is what fails: 50,000 decoded bytes against
    // 1,000 declared.
    too_long.size = 1000;
    auto archive = open_zip(write_zip("damaged.zip", {bad_crc, too_long}));
    EXPECT_EQ(read_member(archive, 0), "<read: Invalid checksum>");
    EXPECT_EQ(read_member(archive, 1), "<read: File is larger than its declared uncompressed size>");

    auto unknown = zip_file("c", content, zip::kMethodStored);
    // Changed after zip_file has filled the data, so it is a mere label. The archive still opens;
    // the failure comes with the member.
    unknown.method = 98;
    auto odd = open_zip(write_zip("odd.zip", {unknown}));
    auto opened = odd.open_member(0, std::nullopt);
    ASSERT_FALSE(opened);
    EXPECT_EQ(zip_read_error(opened.error()).message(), "Not supported: zip compression method 98");

    // Cut before its end record: the file is probably still downloading.
    auto cut = ZipArchive::open(write_zip("cut.zip", {zip_file("d", content)}, false));
    ASSERT_FALSE(cut);
    EXPECT_EQ(zip_read_error(cut.error()), ArchiveError::truncated());
    EXPECT_EQ(zip_read_error(cut.error()).message(), "The archive ends early. It's probably an unfinished download");
}

TEST_F(ZipReader, ReadErrorTable) {
    struct Case {
        ZipError failure;
        ArchiveError expected;
    };
    // The kind alone does not decide. Of the two Invalid errors, the one about the end record's
    // comment means a cut file and the other damage; of the two Unsupported ones, the password
    // text asks for a password. Rewording such a text in the reader can therefore change the
    // result. The last field is the method number, which the UnsupportedMethod row puts into its
    // message.
    const std::vector<Case> cases = {
        {ZipError::from_io(SystemError::from_errno(EIO)), ArchiveError::from_io(SystemError::from_errno(EIO))},
        {ZipError::invalid("Invalid EOCD comment length"), ArchiveError::truncated()},
        {ZipError::invalid("Invalid local file header"), ArchiveError::damaged("Invalid local file header")},
        {ZipError::unsupported("Password required to decrypt file"), ArchiveError::needs_password()},
        {ZipError::unsupported("Multi-disk ZIP files are not supported"),
         ArchiveError::unsupported("Multi-disk ZIP files are not supported")},
        {ZipError{ZipErrorKind::FileNotFound, {}, {}, 0}, ArchiveError::damaged("specified file not found in archive")},
        {ZipError{ZipErrorKind::InvalidPassword, {}, {}, 0}, ArchiveError::wrong_password()},
        {ZipError{ZipErrorKind::UnsupportedMethod, {}, {}, 98}, ArchiveError::unsupported("zip compression method 98")},
    };
    for (const auto& c : cases) EXPECT_EQ(zip_read_error(c.failure), c.expected) << c.failure.text();
}

TEST_F(ZipReader, Zip64SizesAndNames) {
    auto big = zip_file("big", "small really", zip::kMethodStored);
    // From 0xFFFFFFFF upwards build_zip puts a marker in the 32-bit field and the real size in a
    // ZIP64 extra field. The data is still 12 bytes: ending short of the declared size is no error
    // here, while running past it is, as DamageIsFoundAndNamed shows.
    big.size = 20'000'000'000;
    // Not UTF-8: read as code page 437.
    auto cp437 = zip_file(std::string("caf\x82 \x9c.txt"), "x", zip::kMethodStored);
    auto archive = open_zip(write_zip("z64.zip", {big, cp437}));
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_EQ(archive.member(0).uncompressed_size, 20'000'000'000u);
    EXPECT_EQ(read_member(archive, 0), "small really");
    // Code page 437 has é at 0x82 and £ at 0x9C. A name that is valid UTF-8 stays as it is, which
    // the next check covers.
    EXPECT_EQ(archive.member(1).name_text(), "café £.txt");
    EXPECT_EQ(ZipMember{.name = "ok/名前"}.name_text(), "ok/名前");
}

TEST(ZipMemberMode, ByTheSystemThatMadeIt) {
    struct Case {
        std::uint16_t made_by;
        std::uint32_t attributes;
        std::optional<std::uint32_t> mode;
    };
    // The high byte of made_by is the system, 3 for Unix and 0 for DOS. A Unix mode lies in the
    // upper 16 bits of the attributes and the DOS bits in the low byte, 0x10 for a folder and 0x01
    // for read-only. In the first row 0104755 loses its set-id bit and leaves 0100755.
    const std::vector<Case> cases = {
        {0x0314, 0104755u << 16, 0100755u},         // Unix: set-id bits dropped
        {0x0314, 0120777u << 16, 0120777u},         // Unix link
        {0x0314, 0x20, std::nullopt},               // Unix host, only DOS bits
        {0x0014, 0x10, 040775u},                    // DOS folder
        {0x0014, 0x20, 0100664u},                   // DOS file
        {0x0014, 0x21, 0100444u},                   // DOS read-only file
        {0x0014, 0, std::nullopt},                  // nothing stored
        {0x0A14, 0100600u << 16 | 0x20, 0100600u},  // another system with Unix bits
        {0x0A14, 0x20, std::nullopt},               // another system without
    };
    for (const auto& c : cases) {
        ZipMember member;
        member.version_made_by = c.made_by;
        member.external_attributes = c.attributes;
        EXPECT_EQ(member.unix_mode(), c.mode) << std::hex << c.made_by << " " << c.attributes;
    }
}

TEST(ZipPlan, LargestFirstThenByIndex) {
    // Sizes are 5, 9, 9 and 1: the two of 9 lead, index 1 before 2, and then come 0 and 3.
    std::vector<ZipPlanEntry> plan = {{"a", 0, 5, false}, {"b", 1, 9, false}, {"c", 2, 9, false}, {"d", 3, 1, false}};
    sort_zip_plan(plan);
    std::vector<std::uint64_t> order;
    for (const auto& entry : plan) order.push_back(entry.index);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 0, 3}));
}

class ZipParallel : public ZipReader {
protected:
    // An archive of `count` members of different sizes and its plan.
    std::vector<ZipPlanEntry> make(std::size_t count) {
        std::vector<ZipSpec> members;
        std::vector<ZipPlanEntry> plan;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "dir" + std::to_string(i % 3) + "/f" + std::to_string(i);
            // Sizes grow by 37,000 per member, so no two are equal: 24 members run from 1,000 to
            // 852,000 bytes. The index is also the seed, which makes the contents differ.
            contents_.push_back(sample_data(1000 + i * 37'000, static_cast<unsigned>(i)));
            members.push_back(zip_file(name, contents_.back(), i % 2 ? zip::kMethodDeflate : zip::kMethodStored));
            plan.push_back({name, i, contents_.back().size(), false});
        }
        path_ = write_zip("set.zip", members);
        sort_zip_plan(plan);
        return plan;
    }

    // Kept in archive order, whereas the plan is sorted by size: look contents up by
    // plan[i].index, not by i. As make appends, call it once per test.
    std::vector<std::string> contents_;
    std::filesystem::path path_;
};

TEST_F(ZipParallel, WritesEveryMemberOnOneOrManyThreads) {
    const auto plan = make(24);
    for (const unsigned width : {1u, 8u}) {
        SCOPED_TRACE(width);
        StagedRun run(path_);
        SkippedList skipped;
        const auto archive = open_zip(path_);
        std::mutex mutex;
        std::unordered_set<std::thread::id> threads;
        ZipRunContext context{
            run.staging(), skipped, run.progress(), run.cancel(), std::nullopt, width, [&](std::string_view) {
                // The callback runs on the extracting threads, so the set needs a lock.
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }};
        auto written = extract_zip_parallel(plan, archive, context);
        ASSERT_TRUE(written) << written.error().message();
        ASSERT_EQ(written->size(), plan.size());
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // Results follow the order of the plan, whichever member was finished first.
            EXPECT_EQ((*written)[i], plan[i].size) << plan[i].name;
            EXPECT_TRUE(read_file(run / plan[i].name) == contents_[plan[i].index]) << plan[i].name;
            total += plan[i].size;
        }
        EXPECT_EQ(run.progress().bytes_done.load(), total);
        EXPECT_EQ(run.progress().items_done.load(), plan.size());
        EXPECT_TRUE(skipped.take().empty());
        // With width 8 the number of threads seen depends on scheduling, so it is not checked.
        if (width == 1) {
            EXPECT_EQ(threads.size(), 1u);
        }
    }
}

TEST_F(ZipParallel, CancelAndTheFirstFailureStopTheRun) {
    const auto plan = make(12);
    {
        StagedRun run(path_);
        SkippedList skipped;
        ZipRunContext context{
            run.staging(), skipped, run.progress(), run.cancel(), std::nullopt, 2, [&](std::string_view) {
                // Set from inside the run, at the first callback. The other thread may still
                // finish a member, so the check below asks for fewer than 12 done, not for a fixed
                // number.
                run.cancel().store(true);
            }};
        auto written = extract_zip_parallel(plan, open_zip(path_), context);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), ArchiveError::cancelled());
        EXPECT_LT(run.progress().items_done.load(), plan.size());
    }
    {
        // A member whose index is not in the archive fails; nothing after it is taken.
        auto broken = plan;
        // Entry 0 is the largest and is taken first. With one thread nothing else is under way, so
        // no member is done when it fails.
        broken[0].index = 999;
        StagedRun run(path_);
        SkippedList skipped;
        ZipRunContext context{run.staging(), skipped, run.progress(), run.cancel(), std::nullopt, 1, nullptr};
        auto written = extract_zip_parallel(broken, open_zip(path_), context);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), ArchiveError::damaged("specified file not found in archive"));
        EXPECT_EQ(run.progress().items_done.load(), 0u);
    }
}

}  // namespace
}  // namespace quillon::archive
