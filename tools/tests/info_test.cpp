/*
 * Checks the reading side of file information: the kind a file name gives, the EXIF container its
 * first bytes give, and the fields that come out of pictures, songs and office documents. Tests
 * that need a file write it into their own temporary directory, read it through read_file_info or
 * a narrower function, and compare the result with a map from field to text. The support header
 * makes the pictures and songs with real codecs and encoders, so the lame, flac and oggenc
 * programs must be installed. Several loops reuse one path, so each case has to replace what the
 * case before it left.
 */
#include "tools/info.h"

#include <gtest/gtest.h>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <cerrno>
#include <map>
#include <string>

#include "tools/audio_tags.h"
#include "tools/tests/info_test_support.h"

namespace quillon::tools {
namespace {

using fs::testing::TempDir;
using fs::testing::write_file;
using testing::ExifTag;

using Fields = std::map<InfoField, std::string>;

// Replaces the song's items with `items` (key to text), through the tag library.
void set_song_items(const std::filesystem::path& path, const std::map<std::string, std::string>& items) {
    TagLib::FileRef ref(path.c_str());
    // A fatal assertion returns from this function alone, which is why it returns void; the
    // calling test carries on with its next statement.
    ASSERT_FALSE(ref.isNull()) << path;
    TagLib::PropertyMap map;
    for (const auto& [key, text] : items)
        map.insert(key, TagLib::StringList(TagLib::String(text, TagLib::String::UTF8)));
    // setProperties drops the properties that the new map leaves out, so items of an earlier case
    // on the same song can't leak into this one.
    ref.file()->setProperties(map);
    ASSERT_TRUE(ref.save()) << path;
}

TEST(InfoKind, TheExtensionAloneDecides) {
    // Letter case is ignored and the last dot counts, so "archive.tar.docx" is an office file. A
    // name that is nothing but a dot and letters has no extension, nor does one that ends in a
    // dot. No such files exist: the name is enough.
    const std::pair<const char*, std::optional<InfoKind>> cases[] = {
        {"IMG_0001.JPG", InfoKind::Picture},
        {"/a/b.Heic", InfoKind::Picture},
        {"song.flac", InfoKind::Audio},
        {"book.M4B", InfoKind::Audio},
        {"deck.pptx", InfoKind::Office},
        {"notes.txt", std::nullopt},
        {".jpg", std::nullopt},
        {"photo.jpg.", std::nullopt},
        {"anim.gif", std::nullopt},
        {"jpg", std::nullopt},
        {"/a/..", std::nullopt},
        {"/", std::nullopt},
        {"archive.tar.docx", InfoKind::Office},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(info_kind_of(name), kind) << name;
    EXPECT_EQ(fields_of_kind(InfoKind::Audio).size(), 7u);
    // Positions are fixed as well as the count, so a reordering of the field lists fails here.
    EXPECT_EQ(fields_of_kind(InfoKind::Audio)[4], InfoField::year);
    EXPECT_EQ(fields_of_kind(InfoKind::Office)[1], InfoField::creator);
    EXPECT_EQ(fields_of_kind(InfoKind::Picture).front(), InfoField::date_taken);
}

TEST(InfoKind, ContainersAreToldByTheirFirstBytes) {
    // Strings with zero bytes carry an explicit length, or they would end at the first zero. The
    // "ftyp" literals are split because the "f" would otherwise be read as another hex digit of
    // \x18. Four bytes of a JPEG start are enough and three are not, "RIFF" without "WEBP" is
    // refused, and of the three "ftyp" brands tried "mif1" is the refused one.
    const std::pair<std::string, std::optional<ExifContainer>> cases[] = {
        {std::string("II*\0", 4), ExifContainer::Tiff},
        {std::string("MM\0*rest", 8), ExifContainer::Tiff},
        {"\xFF\xD8\xFF\xE0", ExifContainer::Jpeg},
        {"\x89PNG\r\n", ExifContainer::Png},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), ExifContainer::Webp},
        {std::string("\0\0\0\x18"
                     "ftypheic",
                     12),
         ExifContainer::Heif},
        {std::string("\x01\0\0\x18"
                     "ftypavif",
                     12),
         ExifContainer::Heif},
        {std::string("\0\0\0\x18"
                     "ftypmif1",
                     12),
         std::nullopt},
        {std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12), ExifContainer::Jxl},
        {"\xFF\x0A\x01\x02", ExifContainer::JxlCodestream},
        {"RIFF", std::nullopt},
        {"\xFF\xD8\xFF", std::nullopt},
        {"GIF89a", std::nullopt},
    };
    TempDir dir;
    for (const auto& [bytes, container] : cases) {
        // The name stays x.jpg for every case, so only the bytes can make the outcome differ.
        write_file(dir / "x.jpg", bytes);
        const auto held = can_hold_exif(dir / "x.jpg");
        if (container) {
            ASSERT_TRUE(held.has_value()) << testing::quoted(bytes);
            EXPECT_EQ(held->container, *container) << testing::quoted(bytes);
            // The result carries as many bytes as the file has, not just the few that identify the
            // container.
            EXPECT_EQ(held->bytes.size(), bytes.size());
        } else {
            ASSERT_FALSE(held.has_value()) << testing::quoted(bytes);
            EXPECT_EQ(held.error(), ToolError::unsupported(std::string(kNoExifText)));
        }
    }
    // A file that can't be opened is an Io error, distinct from the unsupported error for unknown
    // bytes.
    EXPECT_EQ(can_hold_exif(dir / "missing.jpg").error().kind, ToolError::Kind::Io);
}

TEST(FileInfo, FilesWithoutKindAndPicturesWithoutExif) {
    TempDir dir;
    for (const char* name : {"notes.txt", ".jpg"}) {
        write_file(dir / name, "text");
        EXPECT_EQ(read_file_info(dir / name).error(), ToolError::unsupported(std::string(kNoInfoText))) << name;
    }
    write_file(dir / "x.jpg", "GIF89a\x01\0\x01\0\0\0\0;");
    // GIF bytes under a picture name read as empty information, although can_hold_exif answers the
    // same kind of content with an error.
    EXPECT_EQ(read_file_info(dir / "x.jpg"), FileInfo{});
    write_file(dir / "plain.jpg", testing::plain_picture(".jpg"));
    EXPECT_EQ(read_file_info(dir / "plain.jpg"), FileInfo{});
    // The EXIF segment breaks off inside its TIFF header; that too reads as empty information. The
    // literal is split because "E" is a hex digit and would join \x10.
    write_file(dir / "broken.jpg", std::string("\xFF\xD8\xFF\xE1\x00\x10"
                                               "Exif\0\0II*\0\xFF\xFF",
                                               16));
    EXPECT_EQ(read_file_info(dir / "broken.jpg"), FileInfo{});
    // A missing picture is no error here, unlike a missing song further down.
    EXPECT_EQ(read_file_info(dir / "missing.png"), FileInfo{});
}

TEST(FileInfo, PicturesGiveTheirTextTags) {
    TempDir dir;
    // The date is 19 characters plus two zero bytes, 21 in all, and reads back without the zeros.
    // The artist is stored as undefined bytes instead of ASCII and therefore doesn't appear. Model
    // is valid text but belongs to no field. The empty description is kept as an empty text, not
    // left out.
    const std::vector<ExifTag> tags{
        {"Exif.Photo.DateTimeOriginal", std::string("2021:05:03 14:22:10\0\0", 21)},
        {"Exif.Image.Artist", "AB", false},
        {"Exif.Image.Copyright", "(c) Me"},
        {"Exif.Image.ImageDescription", ""},
        {"Exif.Image.Model", "Camera"},
    };
    const Fields expected{
        {InfoField::date_taken, "2021:05:03 14:22:10"}, {InfoField::copyright, "(c) Me"}, {InfoField::description, ""}};
    for (const char* suffix : {".jpg", ".png", ".tif", ".webp"}) {
        const auto path = dir / (std::string("p") + suffix);
        write_file(path, testing::tagged(testing::plain_picture(suffix), tags));
        const auto info = read_file_info(path);
        ASSERT_TRUE(info.has_value()) << suffix;
        EXPECT_EQ(info->fields, expected) << suffix;
        // The flag is an order to an edit, so a read leaves it false.
        EXPECT_FALSE(info->remove_location);
    }
}

TEST(FileInfo, SongsGiveTheirPrimaryTagsItems) {
    struct Case {
        std::map<std::string, std::string> items;
        Fields expected;
    };
    // Track texts are parsed and printed again, so "07" becomes "7" and "+5" becomes "5"; one that
    // doesn't parse gives no field at all, and the read still succeeds. The date is passed on
    // whole, so a full date stays in the year field.
    const Case cases[] = {
        {{{"TITLE", "T"},
          {"ARTIST", "A"},
          {"ALBUM", "L"},
          {"ALBUMARTIST", "AA"},
          {"GENRE", "G"},
          {"TRACKNUMBER", "07"},
          {"DATE", "1999"}},
         {{InfoField::title, "T"},
          {InfoField::artist, "A"},
          {InfoField::album, "L"},
          {InfoField::album_artist, "AA"},
          {InfoField::genre, "G"},
          {InfoField::track, "7"},
          {InfoField::year, "1999"}}},
        {{{"TRACKNUMBER", "+5"}, {"DATE", "1999-05-03"}}, {{InfoField::track, "5"}, {InfoField::year, "1999-05-03"}}},
        {{{"TRACKNUMBER", "7/12"}}, {}},
        {{{"TRACKNUMBER", "-3"}}, {}},
        {{{"TRACKNUMBER", "+"}}, {}},
        {{{"TRACKNUMBER", "4294967296"}}, {}},
    };
    TempDir dir;
    for (const char* name : {"s.flac", "s.mp3", "s.ogg"}) {
        testing::make_song(dir / name);
        // An untouched song must give no fields, otherwise the cases below would compare against
        // leftovers of the encoder.
        const auto bare = read_file_info(dir / name);
        ASSERT_TRUE(bare.has_value()) << name << ": " << bare.error().text();
        EXPECT_EQ(bare->fields, Fields{}) << name;
        for (const auto& c : cases) {
            set_song_items(dir / name, c.items);
            const auto info = read_file_info(dir / name);
            ASSERT_TRUE(info.has_value()) << name;
            EXPECT_EQ(info->fields, c.expected) << name << " " << c.items.begin()->second;
        }
    }
    write_file(dir / "noise.flac", "not a song at all");
    EXPECT_EQ(read_file_info(dir / "noise.flac").error(), ToolError::failed(std::string(kTagsUnreadableText)));
    const auto missing = read_file_info(dir / "missing.ogg");
    ASSERT_FALSE(missing.has_value());
    // For songs a missing file is of kind Failed, with the system's text for ENOENT, not of kind
    // Io.
    EXPECT_EQ(missing.error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(missing.error().message, SystemError::from_errno(ENOENT).text);
}

TEST(FileInfo, TrackNumbers) {
    // The whole text must be one number that fits 32 bits: 4294967295 is the largest accepted and
    // one more is refused. Leading zeros and a single plus pass; a space, a minus or a "/12" part
    // doesn't.
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"07", 7},
        {"+5", 5},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"7/12", std::nullopt},
        {"-3", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" 7", std::nullopt},
        {"seven", std::nullopt},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(parse_track_number(text), number) << text;
}

TEST(FileInfo, OfficeDocumentsGiveTheirCoreProperties) {
    TempDir dir;
    write_file(dir / "a.docx", testing::office_package(testing::core_part("<dc:title>T</dc:title>")));
    const auto info = read_file_info(dir / "a.docx");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->fields, Fields({{InfoField::title, "T"}}));
    write_file(dir / "b.docx", "no zip");
    // A file that exists but is no archive is of kind Failed.
    EXPECT_EQ(read_file_info(dir / "b.docx").error().kind, ToolError::Kind::Failed);
}

}  // namespace
}  // namespace quillon::tools
