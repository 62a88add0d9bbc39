/*
 * Checks the editing side: edit_info_files is run on real pictures, songs and office packages, and
 * the outcome is read back through read_file_info, the EXIF library or the raw bytes. The edit
 * helper supplies the stop flag and the counters and returns them with the report. Refused files
 * show up in the report's problems as path and text, in the order the paths were given. Byte
 * comparisons and directory listings then show that a refused file is unchanged and that no
 * partial file stays behind. The songs need the encoders, and one test also needs metaflac.
 */
#include "tools/meta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "tools/audio_tags.h"
#include "tools/in_place.h"
#include "tools/tests/info_test_support.h"

namespace quillon::tools {
namespace {

using fs::testing::read_file;
using fs::testing::TempDir;
using fs::testing::write_file;
using testing::exif_of;
using testing::ExifTag;

using Fields = std::map<InfoField, std::string>;
using Problems = std::vector<std::pair<std::filesystem::path, std::string>>;

// What one edit call left behind: its report and the final values of both counters.
struct Run {
    EditInfoReport report;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

Run edit(const std::vector<std::filesystem::path>& paths, Fields fields, bool remove_location = false) {
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    Run run;
    run.report = edit_info_files(paths, FileInfo{std::move(fields), remove_location}, stop, done, total);
    // Atomics can't be copied, so their values are loaded into plain numbers once the call has
    // returned.
    run.done = done;
    run.total = total;
    return run;
}

// The tags of the picture, without the directory pointers whose offsets a rewrite moves.
std::map<std::string, std::string> tags_of(const std::filesystem::path& path) {
    // A test that has to see whether the GPS directory is really gone must use exif_of, since this
    // function hides its pointer.
    auto tags = exif_of(path);
    tags.erase("Exif.Image.ExifTag");
    tags.erase("Exif.Image.GPSTag");
    return tags;
}

std::string jpeg_with(const std::vector<ExifTag>& tags, const std::string& xmp = "") {
    return testing::tagged(testing::plain_picture(".jpg"), tags, xmp);
}

// The names in `dir`, so that a left-over partial file shows.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    // The directory iterator gives names in no fixed order; sorting makes them comparable with a
    // written list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EditInfo, EachFileGetsTheEditsOfItsKind) {
    TempDir dir;
    write_file(dir / "p.jpg", jpeg_with({{"Exif.Image.Model", "Camera"}}));
    testing::make_song(dir / "s.mp3");
    write_file(dir / "n.txt", "text");
    // One set of edits goes to files of different kinds, and each takes the fields that its kind
    // has: the picture gets the artist but not the title, the song gets both.
    const auto run =
        edit({dir / "p.jpg", dir / "s.mp3", dir / "n.txt"}, {{InfoField::artist, "Ann"}, {InfoField::title, "Song"}});
    EXPECT_EQ(run.report.updated, 2u);
    EXPECT_EQ(run.report.problems, Problems{});
    // The text file has no kind, so it is neither updated nor a problem. It counts towards the
    // total of 3 but not towards the 2 files done.
    EXPECT_EQ(run.done, 2u);
    EXPECT_EQ(run.total, 3u);

    const auto exif = exif_of(dir / "p.jpg");
    EXPECT_EQ(exif.at("Exif.Image.Artist"), "Ann");
    EXPECT_EQ(exif.at("Exif.Image.Model"), "Camera");
    EXPECT_EQ(read_file_info(dir / "p.jpg")->fields, Fields({{InfoField::artist, "Ann"}}));
    EXPECT_EQ(read_file_info(dir / "s.mp3")->fields, Fields({{InfoField::artist, "Ann"}, {InfoField::title, "Song"}}));
    EXPECT_EQ(read_file(dir / "n.txt"), "text");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"n.txt", "p.jpg", "s.mp3"}));
}

TEST(EditInfo, PictureTagsAreSetRemovedOrWrittenBackUnchanged) {
    TempDir dir;
    write_file(dir / "p.jpg", jpeg_with({{"Exif.Image.ImageDescription", "Old"},
                                         {"Exif.Image.Model", "Camera"},
                                         {"Exif.Photo.DateTimeOriginal", "2020:01:01 10:00:00"}}));
    const auto before = tags_of(dir / "p.jpg");
    testing::make_song(dir / "s.mp3");

    // Only an audio field: the picture goes through the rewrite with no tag changed.
    const auto album = edit({dir / "p.jpg", dir / "s.mp3"}, {{InfoField::album, "Album"}});
    // The picture counts as updated even though none of its tags changed.
    EXPECT_EQ(album.report.updated, 2u);
    EXPECT_EQ(tags_of(dir / "p.jpg"), before);
    EXPECT_EQ(read_file_info(dir / "s.mp3")->fields, Fields({{InfoField::album, "Album"}}));

    // An empty text removes the tag, and any other text replaces its value. Expected tags are
    // built from the earlier ones, so a lost or added tag fails the comparison too.
    const auto cleared =
        edit({dir / "p.jpg"}, {{InfoField::description, ""}, {InfoField::date_taken, "2021:05:03 14:22:10"}});
    EXPECT_EQ(cleared.report.updated, 1u);
    auto expected = before;
    expected.erase("Exif.Image.ImageDescription");
    expected["Exif.Photo.DateTimeOriginal"] = "2021:05:03 14:22:10";
    EXPECT_EQ(tags_of(dir / "p.jpg"), expected);

    // A JPEG with a damaged EXIF block starts from none; a TIFF, whose EXIF is the
    // picture itself, fails with the EXIF library's text and stays as it was.
    write_file(dir / "broken.jpg", testing::plain_picture(".jpg").insert(2, std::string("\xFF\xE1\x00\x0E"
                                                                                        "Exif\0\0II*\0\xFF\xFF",
                                                                                        16)));
    // After the little-endian TIFF mark comes the offset of the first directory, 0x7FFFFFFF, which
    // lies far outside this file of 72 bytes.
    const std::string damaged_tiff = std::string("II*\0\xFF\xFF\xFF\x7F", 8) + std::string(64, '\0');
    write_file(dir / "broken.tif", damaged_tiff);
    const auto broken = edit({dir / "broken.jpg", dir / "broken.tif"}, {{InfoField::artist, "Ann"}});
    EXPECT_EQ(broken.report.updated, 1u);
    ASSERT_EQ(broken.report.problems.size(), 1u);
    EXPECT_EQ(broken.report.problems[0].first, dir / "broken.tif");
    // The text comes from the EXIF library, so the test asks only that there is one.
    EXPECT_FALSE(broken.report.problems[0].second.empty());
    EXPECT_EQ(tags_of(dir / "broken.jpg"), (std::map<std::string, std::string>{{"Exif.Image.Artist", "Ann"}}));
    EXPECT_EQ(read_file(dir / "broken.tif"), damaged_tiff);
}

TEST(EditInfo, RemovingTheLocationNotesAPlaceLeftInXmp) {
    TempDir dir;
    // The XMP packets are what sets the three pictures apart: coordinates in the first, none in
    // the second, a city name in the third. Their EXIF places are the same.
    const std::vector<ExifTag> gps{
        {"Exif.GPSInfo.GPSLatitudeRef", "N"}, {"Exif.GPSInfo.GPSMapDatum", "WGS-84"}, {"Exif.Image.Model", "Camera"}};
    write_file(dir / "xmp.jpg", jpeg_with(gps, testing::xmp_with("exif:GPSLatitude")));
    write_file(dir / "plain.jpg", jpeg_with(gps));
    write_file(dir / "city.jpg", jpeg_with(gps, testing::xmp_with("photoshop:City")));
    // Makes sure there is a GPS directory to remove, without which the check after the edit would
    // prove nothing.
    ASSERT_TRUE(exif_of(dir / "plain.jpg").contains("Exif.Image.GPSTag"));
    // Keeps the first 200 bytes of the packet, from its root element on. If the picture held no
    // packet, find would return npos and substr would throw.
    const std::string packet_before =
        read_file(dir / "xmp.jpg").substr(read_file(dir / "xmp.jpg").find("<x:xmpmeta"), 200);

    // No field is edited; the flag alone makes this an edit.
    const auto run = edit({dir / "xmp.jpg", dir / "plain.jpg", dir / "city.jpg"}, {}, true);
    EXPECT_EQ(run.report.updated, 3u);
    // A note is listed among the problems although its file was updated, so updated (3) and
    // problems (2) overlap. Both coordinates and a city name in XMP earn the note.
    EXPECT_EQ(run.report.notes, 2u);
    EXPECT_EQ(run.report.problems, (Problems{{dir / "xmp.jpg", std::string(kLocationElsewhereNote)},
                                             {dir / "city.jpg", std::string(kLocationElsewhereNote)}}));
    for (const char* name : {"xmp.jpg", "plain.jpg", "city.jpg"}) {
        // exif_of is used here, not tags_of, so a GPS pointer left without its directory would be
        // noticed.
        EXPECT_EQ(exif_of(dir / name), (std::map<std::string, std::string>{{"Exif.Image.Model", "Camera"}})) << name;
    }
    // The place in XMP is reported but not removed: the packet's bytes are still there.
    EXPECT_NE(read_file(dir / "xmp.jpg").find(packet_before), std::string::npos);
}

TEST(EditInfo, SongTagsAndTrackNumbers) {
    TempDir dir;
    testing::make_song(dir / "s.mp3");
    ASSERT_EQ(edit({dir / "s.mp3"}, {{InfoField::title, "T"}, {InfoField::year, "1999-05-03"}}).report.updated, 1u);
    // These bytes are the reference for the refused edits below.
    const std::string tagged = read_file(dir / "s.mp3");

    for (const char* track : {"seven", "4294967296", "7/12", "-3"}) {
        // A bad track refuses the whole edit of the file, so the valid title beside it isn't
        // written either.
        const auto run = edit({dir / "s.mp3"}, {{InfoField::title, "Other"}, {InfoField::track, track}});
        EXPECT_EQ(run.report.updated, 0u) << track;
        EXPECT_EQ(run.report.problems, (Problems{{dir / "s.mp3", std::string(kTrackNotNumberText)}})) << track;
        // A refused file still counts as done.
        EXPECT_EQ(run.done, 1u);
        EXPECT_EQ(read_file(dir / "s.mp3"), tagged) << track;
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"s.mp3"});

    // The track is normalised on the way in, "+7" to "7", while the empty title removes that item.
    // The year isn't mentioned in the edit and stays.
    ASSERT_EQ(edit({dir / "s.mp3"}, {{InfoField::track, "+7"}, {InfoField::title, ""}}).report.updated, 1u);
    EXPECT_EQ(read_file_info(dir / "s.mp3")->fields,
              Fields({{InfoField::track, "7"}, {InfoField::year, "1999-05-03"}}));
    ASSERT_EQ(edit({dir / "s.mp3"}, {{InfoField::track, ""}}).report.updated, 1u);
    EXPECT_EQ(read_file_info(dir / "s.mp3")->fields, Fields({{InfoField::year, "1999-05-03"}}));
    // The byte after "ID3" is the tag's major version: a song that had no tag was given one of
    // version 4.
    EXPECT_EQ(read_file(dir / "s.mp3").substr(0, 4), std::string("ID3\x04", 4));
}

TEST(EditInfo, SongsKeepTheirTagVersionAndGainMissingTags) {
    TempDir dir;
    testing::make_song(dir / "old.mp3");
    {
        TagLib::MPEG::File file((dir / "old.mp3").c_str());
        file.ID3v2Tag(true)->setTitle("Old");
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
    }
    // Confirms the starting point, version 3, without which the same check after the edit would
    // say nothing.
    ASSERT_EQ(read_file(dir / "old.mp3").substr(0, 4), std::string("ID3\x03", 4));

    testing::make_song(dir / "bare.flac");
    // The flac encoder writes a comment block by default. It is removed here so that the edit has
    // to create one.
    ASSERT_EQ(testing::run("metaflac --remove --block-type=VORBIS_COMMENT " + testing::quoted(dir / "bare.flac")), 0);
    ASSERT_FALSE(TagLib::FLAC::File((dir / "bare.flac").c_str()).hasXiphComment());
    testing::make_song(dir / "s.ogg");

    const auto run = edit({dir / "old.mp3", dir / "bare.flac", dir / "s.ogg"},
                          {{InfoField::artist, "Ann"}, {InfoField::album_artist, "Band"}, {InfoField::genre, "Jazz"}});
    EXPECT_EQ(run.report.updated, 3u);
    EXPECT_EQ(run.report.problems, Problems{});
    // A tag that exists keeps its version 3; version 4 is only for a song that gets its first tag.
    EXPECT_EQ(read_file(dir / "old.mp3").substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_TRUE(TagLib::FLAC::File((dir / "bare.flac").c_str()).hasXiphComment());
    const Fields edited{{InfoField::artist, "Ann"}, {InfoField::album_artist, "Band"}, {InfoField::genre, "Jazz"}};
    // The old title isn't among the edits and has to survive next to the new fields.
    auto with_title = edited;
    with_title[InfoField::title] = "Old";
    EXPECT_EQ(read_file_info(dir / "old.mp3")->fields, with_title);
    EXPECT_EQ(read_file_info(dir / "bare.flac")->fields, edited);
    EXPECT_EQ(read_file_info(dir / "s.ogg")->fields, edited);
}

TEST(EditInfo, OfficeDocumentsAndPicturesOfNoContainer) {
    TempDir dir;
    write_file(dir / "a.docx", testing::office_package(testing::core_part("<dc:title>Old</dc:title>")));
    // The name says picture but the bytes are a GIF's. Reading such a file gives empty
    // information; editing it is a problem.
    write_file(dir / "anim.png", std::string("GIF89a\x01\0\x01\0\0\0\0;", 13));
    write_file(dir / "bad.pptx", "not a package");
    // Creator belongs to office files and artist to pictures and songs, so the document must
    // ignore the artist.
    const auto run = edit({dir / "a.docx", dir / "anim.png", dir / "bad.pptx"},
                          {{InfoField::creator, "Ann"}, {InfoField::title, "New"}, {InfoField::artist, "x"}});
    EXPECT_EQ(run.report.updated, 1u);
    ASSERT_EQ(run.report.problems.size(), 2u);
    EXPECT_EQ(run.report.problems[0], std::make_pair(dir / "anim.png", std::string(kNoExifText)));
    EXPECT_EQ(run.report.problems[1].first, dir / "bad.pptx");
    // Both refused files count as done, unlike a file without a kind.
    EXPECT_EQ(run.done, 3u);
    EXPECT_EQ(read_file_info(dir / "a.docx")->fields, Fields({{InfoField::title, "New"}, {InfoField::creator, "Ann"}}));
    EXPECT_EQ(read_file(dir / "anim.png"), std::string("GIF89a\x01\0\x01\0\0\0\0;", 13));
    EXPECT_EQ(read_file(dir / "bad.pptx"), "not a package");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.docx", "anim.png", "bad.pptx"}));
}

TEST(EditInfo, LinksBitsAndTags) {
    TempDir dir;
    const std::string picture = jpeg_with({});
    write_file(dir / "linked.jpg", picture);
    // Gives the file a second hard link, which is reason enough to refuse the edit.
    ASSERT_EQ(::link((dir / "linked.jpg").c_str(), (dir / "second.jpg").c_str()), 0);
    write_file(dir / "target.jpg", picture);
    // The target is relative, so it resolves inside the link's own directory.
    std::filesystem::create_symlink("target.jpg", dir / "link.jpg");
    ASSERT_EQ(::chmod((dir / "target.jpg").c_str(), 0640), 0);
    const std::string tags = "red,blue";
    // Some file systems refuse user attributes. The result is remembered so that the check at the
    // end runs only where the attribute could be set.
    const bool has_tags = ::setxattr((dir / "target.jpg").c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0;

    const auto run = edit({dir / "linked.jpg", dir / "link.jpg", dir / "missing.jpg"}, {{InfoField::artist, "Ann"}});
    EXPECT_EQ(run.report.updated, 1u);
    ASSERT_EQ(run.report.problems.size(), 2u);
    EXPECT_EQ(run.report.problems[0], std::make_pair(dir / "linked.jpg", std::string(kHardLinkedText)));
    EXPECT_EQ(run.report.problems[1], std::make_pair(dir / "missing.jpg", SystemError::from_errno(ENOENT).text));
    EXPECT_EQ(run.done, 3u);
    // The hard-linked picture keeps its exact bytes.
    EXPECT_EQ(read_file(dir / "linked.jpg"), picture);

    // An edit through a symbolic link changes the target and leaves the link a link.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.jpg"));
    EXPECT_EQ(exif_of(dir / "target.jpg").at("Exif.Image.Artist"), "Ann");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "target.jpg").c_str(), &st), 0);
    // The mask drops the file type bits, so only the permission bits are compared with 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (has_tags) {
        std::string read(64, '\0');
        const ssize_t size = ::getxattr((dir / "target.jpg").c_str(), "user.xdg.tags", read.data(), read.size());
        ASSERT_GT(size, 0);
        // getxattr returns a length and adds no terminating zero; the 64-byte buffer is cut to the
        // 8 bytes of "red,blue".
        EXPECT_EQ(read.substr(0, static_cast<std::size_t>(size)), tags);
    }
}

TEST(EditInfo, ARaisedStopEndsBeforeTheNextFile) {
    TempDir dir;
    write_file(dir / "p.jpg", jpeg_with({}));
    std::atomic<bool> stop{true};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    // Called directly because the edit helper's stop flag stays false.
    const auto report =
        edit_info_files({dir / "p.jpg", dir / "p.jpg"}, FileInfo{{{InfoField::artist, "A"}}, false}, stop, done, total);
    EXPECT_EQ(report.updated, 0u);
    EXPECT_EQ(done, 0u);
    // The total is set even when the stop is already raised, and it counts list entries: the same
    // path given twice makes 2.
    EXPECT_EQ(total, 2u);
    EXPECT_FALSE(exif_of(dir / "p.jpg").contains("Exif.Image.Artist"));
}

}  // namespace
}  // namespace quillon::tools
