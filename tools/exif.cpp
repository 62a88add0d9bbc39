/*
 * Reads and rewrites a few EXIF text tags of a picture held in memory, and can drop its GPS tags,
 * with Exiv2 doing the parsing and writing. Reading and editing share one tag table and one
 * function that sets up the library and picks the reader by container. Reading turns a failure
 * into an empty result, while editing returns the error text. An edit changes a copy of the EXIF
 * data, sets it back into the image, has the image written, and then reads the new bytes out of
 * the image's memory stream.
 */
#include "tools/exif.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <exiv2/bmffimage.hpp>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>

namespace quillon::tools {

namespace {

// Edits address a tag by `key`, while reads go by `tag` and directory, so an artist stored in the
// thumbnail directory is still found.
struct PictureTag {
    InfoField field;
    const char* key;    // the tag's key in its usual directory
    std::uint16_t tag;  // its number
    bool in_exif_ifd;   // the EXIF sub-directory, not an image directory
};

// An edit for a field without a row here is skipped without an error.
constexpr std::array<PictureTag, 4> kPictureTags{{
    {InfoField::date_taken, "Exif.Photo.DateTimeOriginal", 0x9003, true},
    {InfoField::artist, "Exif.Image.Artist", 0x013B, false},
    {InfoField::copyright, "Exif.Image.Copyright", 0x8298, false},
    {InfoField::description, "Exif.Image.ImageDescription", 0x010E, false},
}};

constexpr std::uint16_t kGpsPointerTag = 0x8825;
// Inclusive: entries of the GPS group with a higher number survive the removal of the location.
constexpr std::uint16_t kLastGpsTag = 0x1F;

// The words of an XMP packet that name a place.
constexpr std::array<std::string_view, 5> kXmpPlaceWords{"exif:GPS", "photoshop:City", "photoshop:State",
                                                         "photoshop:Country", "Iptc4xmpCore:Location"};

// The setup changes state of the whole library, so it runs once even when several threads open
// pictures at the same time. HEIF and JPEG XL containers are not read until BMFF support is
// switched on.
void start_library() {
    static std::once_flag started;
    std::call_once(started, [] {
        // Its warnings about odd files would go to the standard error of the program.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

bool in_image_directory(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    return group == "Image" || group == "Thumbnail" || group == "Image2" || group == "Image3";
}

// The picture in its container's reader and writer, over a copy of the bytes in memory.
Exiv2::Image::AutoPtr open_picture(const ExifBytes& picture) {
    start_library();
    // MemIo reads the given memory in place until something is written, so `picture` must outlive
    // the use of the image.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(picture.bytes.data(), static_cast<long>(picture.bytes.size())));
    // Each constructor takes over `io`; the false argument makes it use the given bytes instead of
    // starting a blank image.
    switch (picture.container) {
        case ExifContainer::Jpeg:
            return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
        case ExifContainer::Png:
            return Exiv2::Image::AutoPtr(new Exiv2::PngImage(io, false));
        case ExifContainer::Tiff:
            return Exiv2::Image::AutoPtr(new Exiv2::TiffImage(io, false));
        case ExifContainer::Webp:
            return Exiv2::Image::AutoPtr(new Exiv2::WebPImage(io));
        case ExifContainer::Heif:
        case ExifContainer::Jxl:
            return Exiv2::Image::AutoPtr(new Exiv2::BmffImage(io, false));
        case ExifContainer::JxlCodestream:
            break;
    }
    // No reader of its own: the library's guess, which tells what it lacks.
    return Exiv2::ImageFactory::open(picture.bytes.data(), static_cast<long>(picture.bytes.size()));
}

bool names_a_place(const std::vector<std::uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t packet = text.find("<x:xmpmeta");
    if (packet == std::string_view::npos) return false;
    // The search runs to the end of the bytes rather than to the end of the first packet, so later
    // packets are covered too.
    const std::string_view rest = text.substr(packet);
    return std::any_of(kXmpPlaceWords.begin(), kXmpPlaceWords.end(),
                       [&](std::string_view word) { return rest.find(word) != std::string_view::npos; });
}

// The JPEG without its EXIF segments (APP1 "Exif\0\0" before the scan), or none when
// its segments cannot be followed.
std::optional<std::vector<std::uint8_t>> jpeg_without_exif(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + std::min<std::size_t>(2, bytes.size()));
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        const std::uint8_t marker = bytes[pos + 1];
        // Start of scan or end of image: compressed data follows a scan header, so segment lengths
        // can no longer be followed.
        if (marker == 0xDA || marker == 0xD9) break;
        // The big-endian length counts its own two bytes but not the marker. With 00 10 at
        // position 4, the segment that starts at 2 has length 16 and the next one starts at 2 + 2
        // + 16 = 20.
        const std::size_t length = (std::size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
        if (length < 2 || pos + 2 + length > bytes.size()) return std::nullopt;
        // The explicit size keeps the two NULs, at which a plain literal would end.
        static constexpr std::string_view kExifHeader{"Exif\0\0", 6};
        // XMP also travels in APP1, so the marker alone does not decide. The length test keeps the
        // comparison inside the segment.
        const bool exif = marker == 0xE1 && length >= 2 + kExifHeader.size() &&
                          std::equal(kExifHeader.begin(), kExifHeader.end(), bytes.begin() + pos + 4);
        if (!exif) out.insert(out.end(), bytes.begin() + pos, bytes.begin() + pos + 2 + length);
        pos += 2 + length;
    }
    // The loop also ends where no marker is found, which counts as failure. A closing FF D9 in the
    // last two bytes is too short for the loop but passes here.
    if (pos + 2 > bytes.size() || bytes[pos] != 0xFF) return std::nullopt;
    out.insert(out.end(), bytes.begin() + pos, bytes.end());
    return out;
}

}  // namespace

FileInfo read_exif_fields(const ExifBytes& picture) {
    FileInfo info;
    try {
        Exiv2::Image::AutoPtr image = open_picture(picture);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        for (const auto& wanted : kPictureTags) {
            // The first matching entry in the library's order wins; entries of another type or
            // directory are passed over.
            for (const auto& datum : exif) {
                if (datum.tag() != wanted.tag || datum.typeId() != Exiv2::asciiString) continue;
                if (wanted.in_exif_ifd ? datum.groupName() != "Photo" : !in_image_directory(datum)) continue;
                // The size includes the terminating NUL: a date such as "2019:07:14 09:30:00"
                // takes 20 bytes and is trimmed to 19 characters. A value of NULs alone is
                // reported as an empty string, not as missing.
                std::string text(static_cast<std::size_t>(datum.size()), '\0');
                datum.copy(reinterpret_cast<Exiv2::byte*>(text.data()), Exiv2::littleEndian);
                while (!text.empty() && text.back() == '\0') text.pop_back();
                info.fields.emplace(wanted.field, std::move(text));
                break;
            }
        }
    } catch (const std::exception&) {
        // Fields collected before the failure are dropped as well.
        return {};
    }
    return info;
}

// A field absent from `edit.fields` stays as it is, an empty text removes its tag, and other text
// replaces it.
std::expected<ExifEdited, std::string> edit_exif(const ExifBytes& picture, const ExifEdit& edit) {
    try {
        Exiv2::Image::AutoPtr image = open_picture(picture);
        // A JPEG whose EXIF cannot be read starts from none: its EXIF segments are left
        // out and the rest of its metadata is read again.
        std::optional<ExifBytes> without_exif;
        try {
            image->readMetadata();
        } catch (const std::exception&) {
            // Rethrown errors reach the outer handler, which returns their text; so does a failure
            // of the second attempt.
            if (picture.container != ExifContainer::Jpeg) throw;
            auto stripped = jpeg_without_exif(picture.bytes);
            if (!stripped) throw;
            // Kept outside the inner try because the reopened image still needs these bytes for
            // writing, and the location check reads them later.
            without_exif = ExifBytes{std::move(*stripped), ExifContainer::Jpeg};
            image = open_picture(*without_exif);
            image->readMetadata();
        }
        // The XMP packet goes back as it was read.
        image->writeXmpFromPacket(true);
        Exiv2::ExifData exif = image->exifData();
        const auto erase_where = [&](auto matches) {
            // `erase` returns the following entry, so the loop neither uses an invalid iterator
            // nor skips a neighbour.
            for (auto it = exif.begin(); it != exif.end();) it = matches(*it) ? exif.erase(it) : std::next(it);
        };
        for (const auto& tag : kPictureTags) {
            const auto it = edit.fields.find(tag.field);
            if (it == edit.fields.end()) continue;
            const Exiv2::ExifKey key(tag.key);
            // `add` does not look for duplicates, so existing entries with this key have to go
            // first.
            erase_where([&](const Exiv2::Exifdatum& datum) { return datum.key() == key.key(); });
            if (!it->second.empty()) {
                const Exiv2::AsciiValue value(it->second);
                exif.add(key, &value);
            }
        }
        bool location_elsewhere = false;
        if (edit.remove_location) {
            erase_where([](const Exiv2::Exifdatum& datum) {
                return (datum.tag() == kGpsPointerTag && datum.groupName() == "Image") ||
                       (datum.groupName() == "GPSInfo" && datum.tag() <= kLastGpsTag);
            });
            // Place names in XMP are only reported, not removed, since the packet is written back
            // unchanged.
            location_elsewhere = names_a_place(without_exif ? without_exif->bytes : picture.bytes);
        }
        // `exif` is a copy, so without this call the write would keep the old tags.
        image->setExifData(exif);
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        ExifEdited edited;
        edited.location_elsewhere = location_elsewhere;
        edited.bytes.resize(io.size());
        // Exiv2's own errors are not thrown here: the library loads on its first call, and
        // throwing its type would need its typeinfo at link time.
        if (io.open() != 0) return std::unexpected(std::string("the edited picture could not be read back"));
        io.seek(0, Exiv2::BasicIo::beg);
        const long got = io.read(edited.bytes.data(), static_cast<long>(edited.bytes.size()));
        io.close();
        // A short read would leave zero bytes at the end of the buffer, so it is an error rather
        // than a shorter picture.
        if (got != static_cast<long>(edited.bytes.size()))
            return std::unexpected(std::string("the edited picture was read back short"));
        return edited;
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace quillon::tools
