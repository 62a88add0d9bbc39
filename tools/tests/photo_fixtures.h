#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Photo files built byte by byte for the tests: EXIF data (a TIFF structure with IFD0
// and an Exif IFD) and the five containers that carry it.
namespace quillon::tools::testing {

struct ExifDates {
    std::optional<std::string> original;   // DateTimeOriginal, in the Exif IFD
    std::optional<std::string> digitized;  // DateTimeDigitized, in the Exif IFD
    std::optional<std::string> date_time;  // DateTime, in IFD0
};

namespace detail {
inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void put32be(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
inline void put16be(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}
}  // namespace detail

// Little-endian EXIF data. With `ifd_at` the IFDs start at that offset (the bytes
// between are zero), so that they can lie deep inside a big file; `total` pads the end.
inline std::string exif_tiff(const ExifDates& dates, std::uint32_t ifd_at = 8, std::size_t total = 0) {
    using detail::put16;
    using detail::put32;
    std::string out = "II";
    put16(out, 42);
    put32(out, ifd_at);
    out.resize(ifd_at, '\0');
    // IFD0: DateTime (optional) and the Exif IFD pointer. Values follow the IFDs.
    const bool has_dt = dates.date_time.has_value();
    const std::uint32_t ifd0_count = has_dt ? 2 : 1;
    const std::uint32_t ifd0_size = 2 + 12 * ifd0_count + 4;
    const std::uint32_t exif_at = ifd_at + ifd0_size;
    const std::uint32_t exif_count = (dates.original ? 1 : 0) + (dates.digitized ? 1 : 0);
    const std::uint32_t exif_size = 2 + 12 * exif_count + 4;
    std::uint32_t values_at = exif_at + exif_size;
    std::string values;
    const auto ascii_entry = [&](std::string& ifd, std::uint16_t tag, const std::string& text) {
        std::string value = text;
        value.push_back('\0');
        put16(ifd, tag);
        put16(ifd, 2);
        put32(ifd, static_cast<std::uint32_t>(value.size()));
        if (value.size() <= 4) {
            value.resize(4, '\0');
            ifd += value;
        } else {
            put32(ifd, values_at + static_cast<std::uint32_t>(values.size()));
            values += value;
        }
    };
    std::string ifd0;
    put16(ifd0, ifd0_count);
    if (has_dt) ascii_entry(ifd0, 0x0132, *dates.date_time);
    put16(ifd0, 0x8769);
    put16(ifd0, 4);
    put32(ifd0, 1);
    put32(ifd0, exif_at);
    put32(ifd0, 0);
    std::string exif;
    put16(exif, exif_count);
    if (dates.original) ascii_entry(exif, 0x9003, *dates.original);
    if (dates.digitized) ascii_entry(exif, 0x9004, *dates.digitized);
    put32(exif, 0);
    out += ifd0 + exif + values;
    if (out.size() < total) out.resize(total, '\0');
    return out;
}

inline std::string jpeg_with(const std::string& tiff) {
    std::string out = "\xFF\xD8";
    out += "\xFF\xE0";  // a JFIF segment first, to be passed over
    detail::put16be(out, 16);
    out += std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14);
    out += "\xFF\xE1";
    detail::put16be(out, static_cast<std::uint32_t>(tiff.size() + 8));
    out += std::string("Exif\0\0", 6) + tiff;
    out += "\xFF\xDA";
    detail::put16be(out, 2);
    out += "\xFF\xD9";
    return out;
}

inline std::string png_with(const std::string& tiff) {
    std::string out = "\x89PNG\r\n\x1a\n";
    const auto chunk = [&](std::string_view type, const std::string& data) {
        detail::put32be(out, static_cast<std::uint32_t>(data.size()));
        out += type;
        out += data;
        out += std::string(4, '\0');  // the CRC is not checked
    };
    chunk("IHDR", std::string(13, '\x01'));
    chunk("eXIf", tiff);
    chunk("IEND", "");
    return out;
}

inline std::string webp_with(const std::string& tiff) {
    std::string body = "WEBP";
    body += "VP8X";
    detail::put32(body, 10);
    body += std::string(10, '\0');
    body += "EXIF";
    detail::put32(body, static_cast<std::uint32_t>(tiff.size()));
    body += tiff;
    if (tiff.size() % 2) body.push_back('\0');
    std::string out = "RIFF";
    detail::put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

// A minimal HEIF file: ftyp, a meta box whose iinf names one Exif item and whose iloc
// places it in the mdat that follows.
inline std::string heif_with(const std::string& tiff) {
    using detail::put16be;
    using detail::put32be;
    const auto box = [](std::string_view type, const std::string& body) {
        std::string out;
        put32be(out, static_cast<std::uint32_t>(body.size() + 8));
        out += type;
        return out + body;
    };
    std::string ftyp_body = "heic";
    put32be(ftyp_body, 0);
    ftyp_body += "mif1heic";
    const std::string ftyp = box("ftyp", ftyp_body);

    std::string infe_body = std::string("\x02\0\0\0", 4);
    put16be(infe_body, 1);  // item id
    put16be(infe_body, 0);
    infe_body += "Exif";
    infe_body.push_back('\0');
    std::string iinf_body = std::string(4, '\0');
    put16be(iinf_body, 1);
    iinf_body += box("infe", infe_body);

    std::string item = std::string(4, '\0') + tiff;  // no bytes before the TIFF header
    const auto meta_for = [&](std::uint32_t item_at) {
        std::string iloc_body = std::string(4, '\0');
        iloc_body.push_back('\x44');  // offsets and lengths of 4 bytes
        iloc_body.push_back('\0');
        put16be(iloc_body, 1);
        put16be(iloc_body, 1);  // item id
        put16be(iloc_body, 0);  // data reference
        put16be(iloc_body, 1);  // one extent
        put32be(iloc_body, item_at);
        put32be(iloc_body, static_cast<std::uint32_t>(item.size()));
        return box("meta", std::string(4, '\0') + box("iinf", iinf_body) + box("iloc", iloc_body));
    };
    const std::size_t meta_size = meta_for(0).size();
    const auto item_at = static_cast<std::uint32_t>(ftyp.size() + meta_size + 8);
    return ftyp + meta_for(item_at) + box("mdat", item);
}

}  // namespace quillon::tools::testing
