#include "archive/detect.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillon::archive {
namespace {

using F = ArchiveFormat;

TEST(DetectArchiveFormat, ReadsTheSuffixOfAPlainName) {
    const std::vector<std::pair<std::string, std::optional<F>>> cases = {
        {"A.TAR.GZ", F::TarGz},
        {"a.tar.GZ", F::TarGz},
        {"a.TGZ", F::TarGz},
        {"a.Tar", F::Tar},
        {"a.gz", F::Gz},
        {"a.zip", F::Zip},
        {"backup.tar.bz2", F::TarBz2},
        {"x.tbz", F::TarBz2},
        {"x.tzst", F::TarZst},
        {"x.txz", F::TarXz},
        {"x.xz", F::Xz},
        {"x.zst", F::Zst},
        {"x.rar", F::Rar},
        {"set.7z.001", F::SevenZ},
        {"x.7z", F::SevenZ},
        {"/home/u/dl/photos.zip/", F::Zip},
        {"dir/a.tar/.", F::Tar},
        {".zip", std::nullopt},
        {".rar", std::nullopt},
        {".tar.gz", std::nullopt},
        {".7z.001", std::nullopt},
        {"set.7z.002", std::nullopt},
        {"set.zip.001", std::nullopt},
        {"backup.bz2", std::nullopt},
        {"notes.txt", std::nullopt},
        {"/", std::nullopt},
        {"a.zip/..", std::nullopt},
        {".", std::nullopt},
        {"caf\xE9.zip", std::nullopt},
    };
    for (const auto& [name, format] : cases) EXPECT_EQ(detect_archive_format(name), format) << name;
}

TEST(ArchiveStem, DropsTheArchiveSuffixAndTheVolumeNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Photos.ZIP", "Photos"},
        {"data.tar.xz", "data"},
        {"Film.Part2.RAR", "Film"},
        {"Film.part01.rar", "Film"},
        {"Film.part.rar", "Film.part"},
        {"a.part1x.rar", "a.part1x"},
        {"notes", "notes"},
        {"", "Archive"},
        {".part1.rar", "Archive"},
        {"notes.txt.gz", "notes.txt"},
        {"set.7z.001", "set"},
        {"x.part2.zip", "x.part2"},
    };
    for (const auto& [name, stem] : cases) EXPECT_EQ(archive_stem(name), stem) << name;
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values, std::size_t pad_to = 0) {
    std::vector<std::uint8_t> out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    if (out.size() < pad_to) out.resize(pad_to, 0);
    return out;
}

TEST(SignatureMatches, NeedsTheWholeMagicOfTheFormat) {
    EXPECT_FALSE(signature_matches(F::Tar, std::vector<std::uint8_t>(511, 0)));
    EXPECT_TRUE(signature_matches(F::Tar, std::vector<std::uint8_t>(512, 0)));
    EXPECT_FALSE(signature_matches(F::Zip, bytes({0x50, 0x4B, 0x03})));
    EXPECT_TRUE(signature_matches(F::Zip, bytes({0x50, 0x4B, 0x05, 0x06, 0xFF})));
    EXPECT_TRUE(signature_matches(F::Zip, bytes({0x50, 0x4B, 0x07, 0x08})));
    EXPECT_TRUE(signature_matches(F::Rar, bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00})));
    EXPECT_FALSE(signature_matches(F::Rar, bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01})));
    EXPECT_TRUE(signature_matches(F::Rar, bytes({0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00})));
    EXPECT_TRUE(signature_matches(F::SevenZ, bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})));
    EXPECT_FALSE(signature_matches(F::SevenZ, bytes({0x37, 0x7A, 0xBC, 0xAF, 0x27})));
    EXPECT_TRUE(signature_matches(F::Gz, bytes({0x1F, 0x8B})));
    EXPECT_FALSE(signature_matches(F::TarGz, bytes({0x1F})));
    EXPECT_TRUE(signature_matches(F::TarXz, bytes({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})));
    EXPECT_TRUE(signature_matches(F::Zst, bytes({0x28, 0xB5, 0x2F, 0xFD})));
    EXPECT_TRUE(signature_matches(F::TarBz2, bytes({0x42, 0x5A, 0x68})));
    EXPECT_FALSE(signature_matches(F::TarBz2, bytes({0x1F, 0x8B, 0x08})));
}

// An old (pre-POSIX) tar header: no magic, only the checksum tells it is one.
std::vector<std::uint8_t> v7_header(bool correct_sum, const char* sum_text = nullptr) {
    std::vector<std::uint8_t> head(512, 0);
    const std::string name = "file.txt";
    std::copy(name.begin(), name.end(), head.begin());
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32 : head[i];
    char text[9];
    std::snprintf(text, sizeof text, "%06o", correct_sum ? sum : sum + 1);
    if (sum_text != nullptr) std::snprintf(text, sizeof text, "%s", sum_text);
    for (std::size_t i = 0; i < 8 && text[i] != '\0'; ++i) head[148 + i] = static_cast<std::uint8_t>(text[i]);
    return head;
}

TEST(SignatureMatches, AcceptsATarHeaderWithoutMagicByItsChecksum) {
    EXPECT_TRUE(signature_matches(F::Tar, v7_header(true)));
    EXPECT_FALSE(signature_matches(F::Tar, v7_header(false)));
    EXPECT_FALSE(signature_matches(F::Tar, v7_header(false, "-")));
    EXPECT_FALSE(signature_matches(F::Tar, v7_header(false, "9")));
}

TEST(ArchiveErrorText, SaysWhatHappenedInASentence) {
    const std::vector<std::pair<ArchiveError, std::string>> cases = {
        {ArchiveError::needs_password(), "This archive needs a password"},
        {ArchiveError::wrong_password(), "The password is wrong"},
        {ArchiveError::not_an_archive(), "This isn't a valid archive"},
        {ArchiveError::unsupported("Zip as a stream"), "Not supported: Zip as a stream"},
        {ArchiveError::cant_write("/tmp/x\xFF"), "Can't write in /tmp/x\uFFFD"},
        {ArchiveError::no_space(10, 3), "Not enough space: needs 10 bytes, 3 bytes free"},
        {ArchiveError::suspicious_ratio(1111), "This archive expands 1111 times its size, which is suspicious"},
        {ArchiveError::outside_destination("../x"), "The archive tries to write outside the destination: ../x"},
        {ArchiveError::cancelled(), "Cancelled"},
        {ArchiveError::from_io(SystemError::from_errno(EACCES)), SystemError::from_errno(EACCES).text},
        {ArchiveError::damaged("link without a target"), "The archive is damaged: link without a target"},
        {ArchiveError::truncated(RecoveredItems{"/x", 2}),
         "The archive ends early. It's probably an unfinished download"},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(ArchiveErrorFromIo, TellsAShortArchiveFromADamagedOne) {
    using K = ReadErrorKind;
    EXPECT_EQ(archive_error_from_io(ReadError::make(K::UnexpectedEof, "premature eof")), ArchiveError::truncated());
    for (const char* words : {"failed to read entire block", "failed to read extension", "unexpected EOF during skip"})
        EXPECT_EQ(archive_error_from_io(ReadError::make(K::Other, words)), ArchiveError::truncated()) << words;
    EXPECT_EQ(archive_error_from_io(ReadError::make(K::InvalidData, "failed to read entire block")).message(),
              "The archive is damaged: failed to read entire block");
    EXPECT_EQ(archive_error_from_io(ReadError::make(K::InvalidInput, "corrupt deflate stream")),
              ArchiveError::damaged("corrupt deflate stream"));
}

}  // namespace
}  // namespace quillon::archive
