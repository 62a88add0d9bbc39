/*
 * Finds a picture's orientation by walking the first directory of a TIFF block, and builds the
 * small block that states an orientation again. The first two letters set the byte order for
 * reading, while the block built here is always little-endian. JPEG segments are appended to a
 * buffer the caller owns, and the functions share no state.
 */
#include "tools/clean_pieces.h"

#include <cassert>

#include "tools/document.h"

namespace quillon::tools {
namespace {

// The length is given because the literal holds NULs; without it the view would end after "Exif".
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kMaxEntries = 512;

// Reads numbers of a TIFF structure in its byte order; every read is bounds-checked.
struct TiffReader {
    std::string_view bytes;
    bool little = true;

    std::optional<std::uint32_t> read(std::size_t offset, std::size_t width) const {
        // Testing the offset first keeps the subtraction from wrapping. With 10 bytes, a 4-byte
        // read at 8 finds 2 left and yields nothing.
        if (offset > bytes.size() || bytes.size() - offset < width) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[offset + (little ? width - 1 - i : i)]);
            value = (value << 8) | byte;
        }
        return value;
    }
    std::optional<std::uint32_t> u16(std::size_t offset) const { return read(offset, 2); }
    std::optional<std::uint32_t> u32(std::size_t offset) const { return read(offset, 4); }
};

}  // namespace

bool picture_format_of(const std::filesystem::path& path) {
    const std::string extension = text_of_extension(path);
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "webp";
}

std::optional<std::uint16_t> exif_orientation(std::string_view block) {
    if (block.starts_with(kExifHeader)) block.remove_prefix(kExifHeader.size());
    if (block.size() < 2) return std::nullopt;
    TiffReader tiff{block};
    if (block.starts_with("MM"))
        tiff.little = false;
    else if (!block.starts_with("II"))
        return std::nullopt;
    // The size check also ensures that the read at offset 4 below has a value to dereference.
    if (block.size() < 8 || tiff.u16(2) != 42u) return std::nullopt;

    const std::size_t directory = *tiff.u32(4);
    const auto count = tiff.u16(directory);
    if (!count || *count == 0) return std::nullopt;
    const std::size_t entries = std::min<std::size_t>(*count, kMaxEntries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        const auto tag = tiff.u16(entry);
        if (!tag) continue;
        if (*tag != kOrientationTag) continue;
        if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) != 1u) return std::nullopt;
        // A 2-byte value fills the front of the 4-byte value field in either byte order, so no
        // shift is needed.
        const auto value = tiff.u16(entry + 8);
        if (!value || *value < 2 || *value > 8) return std::nullopt;
        return static_cast<std::uint16_t>(*value);
    }
    return std::nullopt;
}

std::string orientation_only_exif(std::uint16_t value) {
    std::string block{
        "II\x2a\x00\x08\x00\x00\x00"
        "\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00",
        26};
    // The directory starts at 8, its entry at 10 after the count, and the value 8 bytes into that
    // entry, at 18.
    block[18] = static_cast<char>(value & 0xff);
    block[19] = static_cast<char>(value >> 8);
    return block;
}

void push_jpeg_segment(std::string& buffer, std::uint8_t marker, std::string_view payload) {
    // The length counts its own two bytes, so 65,533 gives 65,535, the most that 16 bits hold.
    assert(payload.size() <= 65'533);
    const std::size_t length = payload.size() + 2;
    buffer.push_back('\xff');
    buffer.push_back(static_cast<char>(marker));
    buffer.push_back(static_cast<char>(length >> 8));
    buffer.push_back(static_cast<char>(length & 0xff));
    buffer.append(payload);
}

ToolError layout_error() {
    return ToolError::failed(std::string(kLayoutUnreadable));
}

}  // namespace quillon::tools
