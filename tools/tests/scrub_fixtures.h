#pragma once

// Pictures for the metadata cleaner's tests: the codec library's output with hand-built
// segments and chunks around it, as cameras and editors leave them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picture_test_support.h"
#include "tools/clean_pieces.h"
#include "tools/picture_convert.h"

namespace quillon::tools::testing {

inline std::string le32(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

inline std::string segment(std::uint8_t marker, std::string_view payload) {
    std::string out;
    push_jpeg_segment(out, marker, payload);
    return out;
}

inline const std::string kExifHeader("Exif\0\0", 6);

// A big-endian EXIF block whose first directory holds the camera's make and the
// orientation, as cameras write it.
inline std::string camera_exif(std::uint16_t orientation) {
    std::string tiff("MM\0\x2a\0\0\0\x08\0\x02", 10);
    tiff += std::string("\x01\x0f\0\x02\0\0\0\x04", 8) + std::string("Cam\0", 4);
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01", 8) +
            std::string{static_cast<char>(orientation >> 8), static_cast<char>(orientation & 0xff), 0, 0};
    tiff += std::string(4, '\0');
    return tiff;
}

// The codec library's JPEG from its first table on: what follows the start marker and
// the application segments.
inline std::string jpeg_body(const Picture& picture) {
    const std::string jpeg = save(picture, ".jpg[strip]");
    std::size_t at = 2;
    while (true) {
        const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
        if (!((marker >= 0xe0 && marker <= 0xef) || marker == 0xfe)) return jpeg.substr(at);
        at += 2 + (static_cast<std::uint8_t>(jpeg[at + 2]) << 8 | static_cast<std::uint8_t>(jpeg[at + 3]));
    }
}

inline const std::string kSoi("\xff\xd8", 2);
// JFIF 1.1 without units, density 1 × 1, and a 2 × 1 thumbnail.
inline const std::string kJfifWithThumbnail =
    std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01", 12) + "\x02\x01" + std::string("\xff\0\0\0\xff\0", 6);
inline const std::string kJfifClean = std::string("JFIF\0\x01\x01\x00\x00\x01\x00\x01", 12) + std::string(2, '\0');

// A JPEG as a camera writes it: JFIF with a thumbnail, EXIF with the orientation, then
// the picture.
inline std::string camera_jpeg(std::uint16_t orientation) {
    return kSoi + segment(0xe0, kJfifWithThumbnail) + segment(0xe1, kExifHeader + camera_exif(orientation)) +
           jpeg_body(marked_picture());
}

// The PNG chunks of the codec library's PNG after its signature.
inline std::vector<std::string> png_chunks(const std::string& png) {
    std::vector<std::string> chunks;
    for (std::size_t at = 8; at < png.size();) {
        const std::size_t size =
            12 + (static_cast<std::uint8_t>(png[at]) << 24 | static_cast<std::uint8_t>(png[at + 1]) << 16 |
                  static_cast<std::uint8_t>(png[at + 2]) << 8 | static_cast<std::uint8_t>(png[at + 3]));
        chunks.push_back(png.substr(at, size));
        at += size;
    }
    return chunks;
}

inline const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

// The codec library's PNG with tEXt, iTXt, eXIf (orientation `orientation`), tIME and a
// private chunk after its header, and bytes after its end; and the same cleaned by hand.
struct PngCase {
    std::string dirty;
    std::string clean;
};
inline PngCase tagged_png(std::uint16_t orientation) {
    const std::vector<std::string> chunks = png_chunks(save(marked_picture(), ".png[strip]"));
    const std::string metadata =
        png_chunk(std::string("tEXtAuthor\0Ann", 14)) + png_chunk(std::string("iTXtPlace\0\0\0\0\0Oslo", 18)) +
        png_chunk("eXIf" + camera_exif(orientation)) + png_chunk(std::string("tIME\x07\xe8\x01\x02\x03\x04\x05", 11)) +
        png_chunk("prVtsecret");
    PngCase out{kPngSignature + chunks.front() + metadata, kPngSignature + chunks.front()};
    bool idat_seen = false;
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        if (!idat_seen && chunks[i].substr(4, 4) == "IDAT") {
            idat_seen = true;
            if (orientation > 1) out.clean += png_chunk("eXIf" + orientation_only_exif(orientation));
        }
        out.dirty += chunks[i];
        out.clean += chunks[i];
    }
    out.dirty += "trailing bytes";
    return out;
}

// The VP8 chunk of a simple lossy WebP of the marked picture.
inline std::string vp8_chunk() {
    const auto webp = convert_picture(marked_picture(), PictureOptions{std::nullopt, PictureFormat::Webp});
    EXPECT_TRUE(webp.has_value());
    if (!webp) return {};
    EXPECT_EQ(webp->substr(12, 4), "VP8 ");
    return webp->substr(12);
}

inline std::string riff(std::string_view chunks) {
    return "RIFF" + le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WEBP" + std::string(chunks);
}

inline std::string vp8x(std::uint8_t flags) {
    // The canvas of the marked picture: 40 × 30, stored less one in 24 bits each.
    return "VP8X" + le32(10) + std::string{static_cast<char>(flags), 0, 0, 0} + std::string("\x27\0\0\x1d\0\0", 6);
}

}  // namespace quillon::tools::testing
