/*
 * Copies the members of one archive into a new one, adds a freshly deflated member, and reads the
 * result back through ZipArchive. The input comes from build_zip, so that odd dates and flags can
 * be set on it. Source and output are compared by their directory fields, their raw stored bytes
 * and their decoded data.
 */
#include <gtest/gtest.h>

#include <string>

#include "archive/tests/zip_test_support.h"
#include "archive/zip.h"
#include "archive/zip_write.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::archive {
namespace {

using fs::testing::TempDir;
using fs::testing::write_file;
using testing::build_zip;
using testing::zip_file;

// Returns a value, so it can use EXPECT but not ASSERT, and after a failed read it hands back what
// it has so far.
std::string decoded(ZipArchive& zip, std::size_t index) {
    auto reader = zip.open_member(index, std::nullopt);
    EXPECT_TRUE(reader.has_value()) << zip.member(index).name;
    if (!reader) return {};
    std::string out(4096, '\0');
    std::string all;
    while (true) {
        auto got = (*reader)->read(out.data(), out.size());
        EXPECT_TRUE(got.has_value());
        if (!got || *got == 0) return all;
        all.append(out.data(), *got);
    }
}

TEST(ZipBuilder, CopiesMembersAsStoredAndDeflatesNewOnes) {
    TempDir dir;
    auto undated = zip_file("undated.txt", "no valid time");
    // Month and day count from 1, so zero is no DOS date, and the copy is expected to carry the
    // time of now instead.
    undated.dos_date = 0;
    auto described = zip_file("described.txt", "data descriptor follows", zip::kMethodStored);
    described.flags = zip::kFlagDataDescriptor;
    write_file(dir / "in.zip", build_zip({zip_file("a.xml", std::string(2000, 'a')), undated, described}));
    auto source = ZipArchive::open(dir / "in.zip");
    ASSERT_TRUE(source.has_value());

    // 2024-06-15 12:30:10 UTC.
    const std::int64_t now = 1718454610;
    ZipBuilder builder;
    // Copying in order keeps index i the same member in both archives and gives the new one index
    // 3.
    for (std::size_t i = 0; i < source->size(); ++i) ASSERT_TRUE(builder.copy_stored(*source, i, now).has_value());
    ASSERT_TRUE(builder.add_deflated("new.xml", "<new/>", now).has_value());
    write_file(dir / "out.zip", builder.finish());

    auto out = ZipArchive::open(dir / "out.zip");
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& was = source->member(i);
        const auto& is = out->member(i);
        EXPECT_EQ(is.name, was.name);
        EXPECT_EQ(is.method, was.method);
        EXPECT_EQ(is.crc32, was.crc32);
        EXPECT_EQ(is.compressed_size, was.compressed_size);
        EXPECT_EQ(is.external_attributes, was.external_attributes);
        // Equal stored bytes show that the copy was not decoded and compressed again.
        EXPECT_EQ(out->read_stored(i).value(), source->read_stored(i).value());
        EXPECT_EQ(decoded(*out, i), decoded(*source, i));
    }
    EXPECT_EQ(out->member(0).dos_date, source->member(0).dos_date);
    EXPECT_EQ(out->member(0).dos_time, source->member(0).dos_time);
    // The date goes in the high 16 bits and the time in the low 16, to match dos_date_time.
    EXPECT_EQ((std::uint32_t{out->member(1).dos_date} << 16) | out->member(1).dos_time, dos_date_time(now, now));

    const auto& added = out->member(3);
    EXPECT_EQ(added.name, "new.xml");
    EXPECT_EQ(added.method, zip::kMethodDeflate);
    EXPECT_EQ(added.unix_mode(), 0100644u);
    EXPECT_EQ((std::uint32_t{added.dos_date} << 16) | added.dos_time, dos_date_time(now, now));
    EXPECT_EQ(decoded(*out, 3), "<new/>");
}

}  // namespace
}  // namespace quillon::archive
