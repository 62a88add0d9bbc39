#pragma once

// Files for the info tests: office packages written by the test, and the texts and stored
// bytes of their members read back with the archive reader; pictures made with the codec
// library and tagged with the EXIF library; short silent songs made by the encoders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <vips/vips.h>
#include <exiv2/exiv2.hpp>

#include "archive/tests/zip_test_support.h"
#include "archive/zip.h"
#include "fs/tests/support/fs_test_support.h"
#include "tools/info.h"
#include "tools/office.h"
#include "tools/picture_probe.h"

namespace quillon::tools {
inline void PrintTo(const ToolError& error, std::ostream* out) {
    *out << '"' << error.text() << '"';
}
}  // namespace quillon::tools

namespace quillon::tools::testing {

inline constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
inline constexpr std::string_view kRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// A core properties part whose root holds `body`.
inline std::string core_part(std::string_view body) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
               "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
               "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
               "xmlns:dcterms=\"http://purl.org/dc/terms/\">") +
           std::string(body) + "</cp:coreProperties>";
}

// A package with content types, relationships, a document and, when given, `core`.
inline std::string office_package(std::optional<std::string_view> core, std::string_view rels = kRelationships,
                                  std::string_view types = kContentTypes) {
    using archive::testing::zip_file;
    std::vector<archive::testing::ZipSpec> members{
        zip_file("[Content_Types].xml", types),
        zip_file("_rels/.rels", rels),
        zip_file("word/document.xml", "<w:document>some words</w:document>"),
    };
    if (core) members.push_back(zip_file("docProps/core.xml", *core));
    members.push_back(zip_file("word/media/stored.bin", "raw bytes", archive::zip::kMethodStored));
    return archive::testing::build_zip(members);
}

struct StoredMember {
    std::string name;
    std::string stored;  // the data as it lies in the archive
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::string text;  // decoded
    bool operator==(const StoredMember&) const = default;
};

// Every member of the package at `path`, in order.
inline std::vector<StoredMember> members_of(const std::filesystem::path& path) {
    auto zip = archive::ZipArchive::open(path);
    EXPECT_TRUE(zip.has_value()) << path;
    std::vector<StoredMember> out;
    if (!zip) return out;
    for (std::size_t i = 0; i < zip->size(); ++i) {
        const auto& m = zip->member(i);
        auto stored = zip->read_stored(i);
        EXPECT_TRUE(stored.has_value()) << m.name;
        out.push_back({m.name, stored.value_or(""), m.method, m.crc32, m.dos_time, m.dos_date,
                       read_zip_text(*zip, m.name).value_or("<unreadable>")});
    }
    return out;
}

inline std::string member_text(const std::filesystem::path& path, std::string_view name) {
    for (auto& member : members_of(path))
        if (member.name == name) return member.text;
    return "<missing>";
}

// Runs a shell command line made of the test's own fixed words and quoted temporary
// paths; its status.
inline int run(const std::string& command) {
    return std::system(command.c_str());
}

inline std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// An 8 x 8 black picture in the type of `suffix` (".jpg", ".png", ".tif", ".webp"),
// without metadata.
inline std::string plain_picture(const char* suffix) {
    EXPECT_TRUE(start_picture_codecs());
    VipsImage* image = nullptr;
    EXPECT_EQ(vips_black(&image, 8, 8, "bands", 3, nullptr), 0);
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_image_write_to_buffer(image, (std::string(suffix) + "[strip]").c_str(), &buffer, &length, nullptr),
              0)
        << vips_error_buffer();
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    g_object_unref(image);
    return bytes;
}

// One EXIF tag to set: its key and an ASCII text, or other bytes of type `undefined`.
struct ExifTag {
    std::string key;
    std::string text;
    bool ascii = true;
};

// `picture` with `tags` set in its EXIF and, when given, `xmp` as its XMP packet.
inline std::string tagged(const std::string& picture, const std::vector<ExifTag>& tags, const std::string& xmp = "") {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(picture.data()),
                                                            static_cast<long>(picture.size()));
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    for (const auto& tag : tags) {
        if (tag.ascii) {
            const Exiv2::AsciiValue value(tag.text);
            exif.add(Exiv2::ExifKey(tag.key), &value);
        } else {
            Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(tag.text.data()),
                                   static_cast<long>(tag.text.size()), Exiv2::invalidByteOrder, Exiv2::undefined);
            exif.add(Exiv2::ExifKey(tag.key), &value);
        }
    }
    image->setExifData(exif);
    if (!xmp.empty()) {
        image->setXmpPacket(xmp);
        image->writeXmpFromPacket(true);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    std::string out(static_cast<std::size_t>(io.size()), '\0');
    io.read(reinterpret_cast<Exiv2::byte*>(out.data()), static_cast<long>(out.size()));
    io.close();
    return out;
}

// The EXIF tags of the picture at `path`: key to text.
inline std::map<std::string, std::string> exif_of(const std::filesystem::path& path) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    std::map<std::string, std::string> out;
    for (const auto& datum : image->exifData()) out[datum.key()] = datum.toString();
    return out;
}

// An XMP packet holding `property` (such as "exif:GPSLatitude") with a value.
inline std::string xmp_with(std::string_view property) {
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
           "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" " +
           std::string(property) + "=\"51,30.0N\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

// A tenth of a second of silent 16-bit mono sound as a WAV file.
inline std::string silent_wav() {
    const std::uint32_t samples = 4410;
    std::string out = "RIFF";
    archive::testing::detail::put32(out, 36 + samples * 2);
    out += "WAVEfmt ";
    archive::testing::detail::put32(out, 16);
    archive::testing::detail::put16(out, 1);
    archive::testing::detail::put16(out, 1);
    archive::testing::detail::put32(out, 44100);
    archive::testing::detail::put32(out, 88200);
    archive::testing::detail::put16(out, 2);
    archive::testing::detail::put16(out, 16);
    out += "data";
    archive::testing::detail::put32(out, samples * 2);
    out.append(samples * 2, '\0');
    return out;
}

// A silent song at `path` in the format of its extension (mp3, flac, ogg), made by that
// format's encoder without tags.
inline void make_song(const std::filesystem::path& path) {
    const std::filesystem::path wav = path.parent_path() / (path.filename().string() + ".source.wav");
    fs::testing::write_file(wav, silent_wav());
    const std::string extension = path.extension().string();
    std::string command;
    if (extension == ".mp3") command = "lame --quiet " + quoted(wav) + " " + quoted(path);
    if (extension == ".flac") command = "flac --silent --force -o " + quoted(path) + " " + quoted(wav);
    if (extension == ".ogg") command = "oggenc --quiet -o " + quoted(path) + " " + quoted(wav);
    ASSERT_FALSE(command.empty()) << path;
    ASSERT_EQ(run(command), 0) << command;
    std::filesystem::remove(wav);
}

}  // namespace quillon::tools::testing
