/*
 * Decodes BMP, QOI and ICO bytes held in memory to 8-bit RGBA, top row first, and writes BMP files
 * and single-picture icons. Bitmap files and icon bitmaps share one path: read_dib turns the
 * header into a Dib, and decode_dib uses it to read palette and pixels. For an icon, ico_largest
 * first picks one entry; an entry holding a PNG is only measured here, not decoded. The functions
 * share no mutable state and report failure as message text. Header sizes are held against the
 * pixel allowance before pixel memory is allocated.
 */
#include "tools/picture_codecs.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace quillon::tools::codecs {
namespace {

// No decoder here allocates more than this for its pixels, whatever a header claims.
constexpr std::uint64_t kMaxPixelBytes = 536'870'912;

constexpr std::string_view kCutShort = "the picture data is cut short";
// Spells out kMaxPixelBytes in words, so the two have to change together.
constexpr std::string_view kTooLarge = "the picture needs more than 512 MiB to decode";
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// Reads a little-endian number of up to four bytes, or nothing if it would run past the end.
// Testing `at` first keeps the subtraction from wrapping. The cast to an unsigned byte stops a
// signed char from spreading its sign over the higher bits. Bytes 34 12 with width 2 give 0x1234.
std::optional<std::uint32_t> le(std::string_view bytes, std::size_t at, std::size_t width) {
    if (at > bytes.size() || bytes.size() - at < width) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The big-endian counterpart, used for QOI and PNG headers: bytes 00 00 01 00 give 256.
std::optional<std::uint32_t> be32(std::string_view bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

void put_le(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Budgets four bytes per output pixel, 134217728 pixels in all. Dividing instead of multiplying
// keeps a huge claimed size from overflowing: at width 16384 the height may reach 8192 and no
// more. The zero test only guards the division; read_dib and qoi_header refuse empty pictures
// themselves.
bool fits_allowance(std::uint64_t width, std::uint64_t height) {
    return width == 0 || height <= kMaxPixelBytes / 4 / width;
}

// One colour channel of a packed pixel, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    // Finds where the channel sits and its largest value: mask 0x03e0 gives shift 5 and max 31. A
    // zero mask must return early, since countr_zero would answer 32 and shifting by that is
    // undefined. The full 32-bit mask is a separate case for the same reason.
    explicit Channel(std::uint32_t m) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        const int bits = std::min(std::popcount(mask >> shift), 32);
        max = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
    }
    // Scales to 0..255 by the channel's own maximum, so a full 5-bit value of 31 becomes 255 and
    // 16 becomes 131. The product is taken in 64 bits because a wide channel times 255 overflows
    // 32. A channel without a mask answers `absent`, which callers set to 0 for colours and 255
    // for alpha.
    std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
        if (mask == 0 || max == 0) return absent;
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>(value * 255 / max);
    }
};

// The parts of a bitmap's information header that decoding uses.
struct Dib {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
    bool has_masks = false;
    // Offset of the first palette entry from the start of the bytes given to read_dib. With no
    // palette, it is where the header and any masks end.
    std::size_t palette_at = 0;
    // Bytes from one palette entry to the next: 3 after a 12-byte header, otherwise 4, of which
    // decode_dib ignores the last.
    std::size_t palette_entry = 4;
    std::uint32_t palette_count = 0;
};

// Compression codes that read_dib accepts. Others, such as the run-length ones, are refused.
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kAlphaBitfields = 6;

// Reads the information header at `at`; `icon` halves the height, which counts the
// transparency mask too in an icon.
std::expected<Dib, std::string> read_dib(std::string_view bytes, std::size_t at, bool icon) {
    Dib dib;
    const auto size = le(bytes, at, 4);
    if (!size) return std::unexpected(std::string(kCutShort));
    // Signed 64-bit, so that negating the lowest 32-bit height can't overflow.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The old 12-byte header has unsigned 16-bit sizes and no compression field, so such a bitmap
    // is always bottom-up and uncompressed.
    if (*size == 12) {
        const auto w = le(bytes, at + 4, 2), h = le(bytes, at + 6, 2), bits = le(bytes, at + 10, 2);
        if (!w || !h || !bits) return std::unexpected(std::string(kCutShort));
        width = *w;
        height = *h;
        dib.bits = *bits;
        dib.palette_entry = 3;
    } else if (*size >= 40 && *size <= 1024) {
        const auto w = le(bytes, at + 4, 4), h = le(bytes, at + 8, 4), bits = le(bytes, at + 14, 2),
                   compression = le(bytes, at + 16, 4), used = le(bytes, at + 32, 4);
        if (!w || !h || !bits || !compression || !used) return std::unexpected(std::string(kCutShort));
        width = static_cast<std::int32_t>(*w);
        height = static_cast<std::int32_t>(*h);
        dib.bits = *bits;
        dib.compression = *compression;
        dib.palette_count = *used;
        std::size_t masks_end = at + *size;
        if (dib.compression == kBitfields || dib.compression == kAlphaBitfields) {
            dib.has_masks = true;
            const std::size_t count = dib.compression == kAlphaBitfields ? 4 : 3;
            // A plain information header is followed by the masks; later headers hold them
            // at the same place.
            const std::size_t masks_at = at + 40;
            if (*size == 40) masks_end = at + 40 + count * 4;
            for (std::size_t i = 0; i < count; ++i) {
                const auto mask = le(bytes, masks_at + i * 4, 4);
                if (!mask) return std::unexpected(std::string(kCutShort));
                dib.masks[i] = *mask;
            }
            // With three-mask bit fields, a header of 56 bytes or more still has room for an alpha
            // mask at offset 52. bmp_encode relies on this: its alpha mask is found here when its
            // output is read back.
            if (*size >= 56 && count == 3) {
                if (const auto alpha = le(bytes, at + 52, 4)) dib.masks[3] = *alpha;
            }
        }
        dib.palette_at = masks_end;
    } else {
        return std::unexpected(std::string("the bitmap header isn't one known here"));
    }
    if (*size == 12) dib.palette_at = at + 12;
    // A negative height means that the top row is stored first.
    if (height < 0) {
        dib.top_down = true;
        height = -height;
    }
    // Done after the sign is removed and before the empty check: a 32 by 32 icon stores 64, and a
    // stored height of 1 becomes 0 and is refused.
    if (icon) height /= 2;
    if (width <= 0 || height <= 0) return std::unexpected(std::string("the bitmap has no pixels"));
    dib.width = static_cast<std::uint32_t>(width);
    dib.height = static_cast<std::uint32_t>(height);

    switch (dib.bits) {
        case 1:
        case 4:
        case 8:
            if (dib.compression != kRgb)
                return std::unexpected(std::string("this bitmap compression can't be read here"));
            // Zero stands for a full palette, and a count above what an index can reach is cut to
            // it: 16 entries at 4 bits. ico_bitmap_decode also uses this count to find the pixels.
            if (dib.palette_count == 0 || dib.palette_count > (1u << dib.bits)) dib.palette_count = 1u << dib.bits;
            break;
        case 16:
        case 24:
        case 32:
            // Masks are honoured at 16 and 32 bits only; a 24-bit bitmap has to be uncompressed.
            if (dib.compression != kRgb && !(dib.bits != 24 && dib.has_masks))
                return std::unexpected(std::string("this bitmap compression can't be read here"));
            // Direct colour reads no palette. Clearing the count also makes ico_bitmap_decode
            // place the pixels right at palette_at.
            dib.palette_count = 0;
            // The standard layouts: five bits per channel at 16 bits, one byte per channel with
            // blue lowest at 24 and 32. The alpha mask stays zero, so 16 and 24 bits decode as
            // opaque, while decode_dib looks at the fourth byte of 32-bit pixels itself.
            if (!dib.has_masks) {
                if (dib.bits == 16)
                    dib.masks = {0x7c00, 0x03e0, 0x001f, 0};
                else
                    dib.masks = {0xff0000, 0xff00, 0xff, 0};
            }
            break;
        default:
            return std::unexpected(std::string("this bitmap depth can't be read here"));
    }
    return dib;
}

// Rows are padded to a multiple of four bytes: 3 pixels at 24 bits take 72 bits, rounded up to 12
// bytes.
std::uint64_t row_stride(std::uint32_t width, std::uint32_t bits) {
    return (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
}

// Decodes the pixels of `dib` found at `pixels_at`; `icon` applies the transparency mask
// that follows them where the pixels carry no alpha.
std::expected<Rgba, std::string> decode_dib(std::string_view bytes, const Dib& dib, std::size_t pixels_at, bool icon) {
    if (!fits_allowance(dib.width, dib.height)) return std::unexpected(std::string(kTooLarge));
    const std::uint64_t stride = row_stride(dib.width, dib.bits);
    // Every row must be present before anything is allocated; the row reads below have no bounds
    // check of their own and depend on this. The stride is at least 4 because read_dib refuses a
    // zero width, so the division is defined.
    if (pixels_at > bytes.size() || (bytes.size() - pixels_at) / stride < dib.height)
        return std::unexpected(std::string(kCutShort));

    std::vector<std::array<std::uint8_t, 3>> palette;
    for (std::uint32_t i = 0; i < dib.palette_count; ++i) {
        const std::size_t entry = dib.palette_at + i * dib.palette_entry;
        if (entry > bytes.size() || bytes.size() - entry < 3) return std::unexpected(std::string(kCutShort));
        // Entries are stored blue, green, red and turned round here.
        palette.push_back({static_cast<std::uint8_t>(bytes[entry + 2]), static_cast<std::uint8_t>(bytes[entry + 1]),
                           static_cast<std::uint8_t>(bytes[entry])});
    }
    const Channel red(dib.masks[0]), green(dib.masks[1]), blue(dib.masks[2]), alpha(dib.masks[3]);
    // A plain 32-bit bitmap may use its fourth byte for alpha; all zero means it does not.
    const bool plain32 = dib.bits == 32 && !dib.has_masks;
    bool any_alpha = false;

    Rgba out{dib.width, dib.height, {}};
    out.pixels.resize(static_cast<std::size_t>(dib.width) * dib.height * 4);
    for (std::uint32_t y = 0; y < dib.height; ++y) {
        // Output is always top row first, so a bottom-up source is read from its last row
        // backwards.
        const std::uint32_t source_row = dib.top_down ? y : dib.height - 1 - y;
        const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data() + pixels_at + source_row * stride);
        std::uint8_t* target = out.pixels.data() + static_cast<std::size_t>(y) * dib.width * 4;
        for (std::uint32_t x = 0; x < dib.width; ++x, target += 4) {
            if (dib.bits <= 8) {
                const std::uint64_t bit = static_cast<std::uint64_t>(x) * dib.bits;
                const std::uint8_t byte = row[bit / 8];
                // The leftmost pixel sits in the highest bits. At 4 bits, pixel 0 is shifted down
                // by 4 and pixel 1 by 0.
                const unsigned index = (byte >> (8 - dib.bits - bit % 8)) & ((1u << dib.bits) - 1);
                // A file may declare fewer colours than its indexes can name; an index past the
                // palette gives opaque black.
                const auto colour = index < palette.size() ? palette[index] : std::array<std::uint8_t, 3>{0, 0, 0};
                target[0] = colour[0], target[1] = colour[1], target[2] = colour[2], target[3] = 255;
                continue;
            }
            std::uint32_t pixel = 0;
            const std::size_t width = dib.bits / 8;
            for (std::size_t i = width; i-- > 0;) pixel = (pixel << 8) | row[x * width + i];
            target[0] = red.of(pixel, 0), target[1] = green.of(pixel, 0), target[2] = blue.of(pixel, 0);
            if (plain32) {
                target[3] = static_cast<std::uint8_t>(pixel >> 24);
                any_alpha = any_alpha || target[3] != 0;
            } else {
                target[3] = alpha.of(pixel, 255);
            }
        }
    }
    // Without this, a bitmap that leaves its fourth byte at zero would come out wholly
    // transparent.
    if (plain32 && !any_alpha)
        for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;

    // The one-bit mask follows the colour rows, and a set bit makes its pixel transparent. It is
    // used when the depth is below 32, or when plain 32-bit pixels had no alpha, after they were
    // made opaque above. Real alpha values take precedence over it.
    if (icon && (dib.bits < 32 || (plain32 && !any_alpha))) {
        const std::uint64_t mask_stride = row_stride(dib.width, 1);
        const std::size_t mask_at = pixels_at + stride * dib.height;
        // A missing or short mask isn't an error; the picture keeps the alpha it has.
        if (mask_at <= bytes.size() && (bytes.size() - mask_at) / mask_stride >= dib.height) {
            for (std::uint32_t y = 0; y < dib.height; ++y) {
                const std::uint32_t source_row = dib.top_down ? y : dib.height - 1 - y;
                const auto* row =
                    reinterpret_cast<const std::uint8_t*>(bytes.data() + mask_at + source_row * mask_stride);
                for (std::uint32_t x = 0; x < dib.width; ++x)
                    if ((row[x / 8] >> (7 - x % 8)) & 1)
                        out.pixels[(static_cast<std::size_t>(y) * dib.width + x) * 4 + 3] = 0;
            }
        }
    }
    return out;
}

}  // namespace

std::expected<Header, std::string> bmp_header(std::string_view file) {
    if (!file.starts_with("BM")) return std::unexpected(std::string("the file isn't a bitmap"));
    const auto dib = read_dib(file, 14, false);
    if (!dib) return std::unexpected(dib.error());
    return Header{dib->width, dib->height};
}

std::expected<Rgba, std::string> bmp_decode(std::string_view file) {
    if (!file.starts_with("BM")) return std::unexpected(std::string("the file isn't a bitmap"));
    const auto dib = read_dib(file, 14, false);
    if (!dib) return std::unexpected(dib.error());
    // A bitmap file states where its pixels start, so the end of the palette isn't used for that
    // here.
    const auto pixels_at = le(file, 10, 4);
    if (!pixels_at) return std::unexpected(std::string(kCutShort));
    return decode_dib(file, *dib, *pixels_at, false);
}

// Requires the full 14 bytes, which lets qoi_decode subtract 14 from the file size without
// wrapping.
std::expected<Header, std::string> qoi_header(std::string_view file) {
    const auto width = be32(file, 4), height = be32(file, 8);
    if (!file.starts_with("qoif") || !width || !height || file.size() < 14)
        return std::unexpected(std::string("the QOI header is cut short"));
    if (*width == 0 || *height == 0) return std::unexpected(std::string("the picture has no pixels"));
    return Header{*width, *height};
}

std::expected<Rgba, std::string> qoi_decode(std::string_view file) {
    const auto header = qoi_header(file);
    if (!header) return std::unexpected(header.error());
    if (!fits_allowance(header->width, header->height)) return std::unexpected(std::string(kTooLarge));
    const std::size_t count = static_cast<std::size_t>(header->width) * header->height;
    // One byte gives at most a run of 62 pixels: fewer bytes cannot hold the picture, and
    // the pixels are not allocated for it.
    if ((file.size() - 14) * 62 < count) return std::unexpected(std::string(kCutShort));
    Rgba out{header->width, header->height, {}};
    out.pixels.resize(count * 4);

    // Pixels seen earlier, kept by hash so that one byte can recall them. Both this zeroed table
    // and the opaque black starting pixel are part of the format; other values would decode to
    // wrong colours.
    std::array<std::array<std::uint8_t, 4>, 64> seen{};
    std::array<std::uint8_t, 4> pixel{0, 0, 0, 255};
    std::size_t at = 14;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
    for (std::size_t done = 0; done < count;) {
        if (at >= file.size()) return std::unexpected(std::string(kCutShort));
        const std::uint8_t op = byte(at++);
        std::size_t run = 1;
        // These two codes also have both top bits set, so they must be tested before the run case.
        // That leaves runs of 1 to 62.
        if (op == 0xfe || op == 0xff) {
            const std::size_t length = op == 0xfe ? 3 : 4;
            if (file.size() - at < length) return std::unexpected(std::string(kCutShort));
            for (std::size_t i = 0; i < length; ++i) pixel[i] = byte(at + i);
            at += length;
        } else if ((op >> 6) == 0) {
            pixel = seen[op & 0x3f];
        } else if ((op >> 6) == 1) {
            // Each two-bit difference is stored with 2 added, giving -2 to 1. The cast wraps
            // modulo 256, as the format expects: 0 minus 1 is 255.
            pixel[0] = static_cast<std::uint8_t>(pixel[0] + ((op >> 4) & 3) - 2);
            pixel[1] = static_cast<std::uint8_t>(pixel[1] + ((op >> 2) & 3) - 2);
            pixel[2] = static_cast<std::uint8_t>(pixel[2] + (op & 3) - 2);
        } else if ((op >> 6) == 2) {
            if (at >= file.size()) return std::unexpected(std::string(kCutShort));
            const std::uint8_t next = byte(at++);
            // Green moves by -32 to 31, and red and blue move by that plus their own -8 to 7.
            // Bytes 0xa5 0x9a add 5 to green, 6 to red and 7 to blue.
            const int green = (op & 0x3f) - 32;
            pixel[0] = static_cast<std::uint8_t>(pixel[0] + green + (next >> 4) - 8);
            pixel[1] = static_cast<std::uint8_t>(pixel[1] + green);
            pixel[2] = static_cast<std::uint8_t>(pixel[2] + green + (next & 0xf) - 8);
        } else {
            run = (op & 0x3f) + 1u;
        }
        // Runs after every code, since later codes may recall the pixel by its slot. Opaque black
        // hashes to 2805, which is slot 53.
        seen[(pixel[0] * 3 + pixel[1] * 5 + pixel[2] * 7 + pixel[3] * 11) % 64] = pixel;
        // Testing `done` as well cuts off a run that would write past the last pixel.
        for (; run > 0 && done < count; --run, ++done) std::copy(pixel.begin(), pixel.end(), &out.pixels[done * 4]);
    }
    return out;
}

std::expected<IcoImage, std::string> ico_largest(std::string_view file) {
    const auto reserved = le(file, 0, 2), type = le(file, 2, 2), count = le(file, 4, 2);
    if (!reserved || !type || !count || *reserved != 0 || (*type != 1 && *type != 2) || *count == 0)
        return std::unexpected(std::string("the icon directory can't be read"));
    std::optional<IcoImage> best;
    std::uint64_t best_rank = 0;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::size_t entry = 6 + static_cast<std::size_t>(i) * 16;
        const auto bits = le(file, entry + 6, 2), size = le(file, entry + 8, 4), offset = le(file, entry + 12, 4);
        // Once the offset field has been read, the whole 16-byte entry is known to be present, so
        // the side bytes below can be indexed directly.
        if (!bits || !size || !offset) return std::unexpected(std::string(kCutShort));
        // An entry whose data is empty or lies outside the file is skipped, so one bad entry
        // doesn't lose the others.
        if (*offset > file.size() || file.size() - *offset < *size || *size == 0) continue;
        const std::uint64_t side_w =
            static_cast<std::uint8_t>(file[entry]) == 0 ? 256 : static_cast<std::uint8_t>(file[entry]);
        const std::uint64_t side_h =
            static_cast<std::uint8_t>(file[entry + 1]) == 0 ? 256 : static_cast<std::uint8_t>(file[entry + 1]);
        // Area decides first and depth only breaks ties, because depth is held below 256 in the
        // low eight bits: 32 by 32 at 32 bits ranks 262176. On an equal rank the earlier entry
        // stays.
        const std::uint64_t rank = (side_w * side_h) << 8 | std::min<std::uint32_t>(*bits, 255);
        if (best && rank <= best_rank) continue;
        const std::string_view data = file.substr(*offset, *size);
        best = IcoImage{data, data.starts_with(kPngSignature)};
        best_rank = rank;
    }
    if (!best) return std::unexpected(std::string(kCutShort));
    return *best;
}

std::expected<Header, std::string> ico_image_header(const IcoImage& image) {
    if (image.png) {
        // In a PNG the IHDR name is at 12, the width at 16 and the height at 20. Reading the
        // height first proves at least 24 bytes, so substr can't throw.
        const auto width = be32(image.data, 16), height = be32(image.data, 20);
        if (!width || !height || image.data.substr(12, 4) != "IHDR")
            return std::unexpected(std::string("the icon's picture header can't be read"));
        return Header{*width, *height};
    }
    const auto dib = read_dib(image.data, 0, true);
    if (!dib) return std::unexpected(dib.error());
    return Header{dib->width, dib->height};
}

std::expected<Rgba, std::string> ico_bitmap_decode(std::string_view dib_bytes) {
    const auto dib = read_dib(dib_bytes, 0, true);
    if (!dib) return std::unexpected(dib.error());
    // An icon bitmap has no file header to point at its pixels; they follow the palette. At 4 bits
    // with a 40-byte header and a full palette, that is 40 + 16 * 4 = 104.
    return decode_dib(dib_bytes, *dib, dib->palette_at + dib->palette_count * dib->palette_entry, true);
}

// Reads width * height * 4 bytes from `rgba`, top row first. The fields written must add up to
// kHeaders, which is also stored as the pixel offset. Rows need no padding because a 4-byte pixel
// already keeps them aligned.
std::string bmp_encode(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kHeaders = 14 + 108;
    const std::uint64_t pixel_bytes = static_cast<std::uint64_t>(width) * height * 4;
    std::string out;
    out.reserve(kHeaders + pixel_bytes);
    out += "BM";
    // The size fields have 32 bits, so a larger total is written as the highest value rather than
    // wrapped.
    put_le(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(kHeaders + pixel_bytes, 0xffffffffu)), 4);
    put_le(out, 0, 4);
    put_le(out, kHeaders, 4);
    // A version 4 information header: bit fields name the alpha channel.
    put_le(out, 108, 4);
    put_le(out, width, 4);
    put_le(out, height, 4);  // bottom row first
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, kBitfields, 4);
    put_le(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(pixel_bytes, 0xffffffffu)), 4);
    put_le(out, 2835, 4);  // 72 dots per inch
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, 0x00ff0000, 4);
    put_le(out, 0x0000ff00, 4);
    put_le(out, 0x000000ff, 4);
    put_le(out, 0xff000000, 4);
    put_le(out, 0x73524742, 4);  // "sRGB"
    out.append(36 + 12, '\0');   // end points and gamma, unused for sRGB
    for (std::uint32_t y = height; y-- > 0;) {
        const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, row += 4) {
            out.push_back(static_cast<char>(row[2]));
            out.push_back(static_cast<char>(row[1]));
            out.push_back(static_cast<char>(row[0]));
            out.push_back(static_cast<char>(row[3]));
        }
    }
    return out;
}

// Wraps an encoded PNG unchanged as the only entry; its data starts at 22, after the 6-byte
// directory and one 16-byte entry. The sizes are taken from the caller and not compared with the
// PNG.
std::string ico_encode_png(std::string_view png, std::uint32_t width, std::uint32_t height) {
    std::string out;
    put_le(out, 0, 2);
    put_le(out, 1, 2);  // an icon, not a cursor
    put_le(out, 1, 2);
    out.push_back(static_cast<char>(width >= 256 ? 0 : width));  // 0 stands for 256
    out.push_back(static_cast<char>(height >= 256 ? 0 : height));
    out.push_back('\0');  // no palette
    out.push_back('\0');
    put_le(out, 1, 2);   // planes
    put_le(out, 32, 2);  // bits per pixel
    put_le(out, static_cast<std::uint32_t>(png.size()), 4);
    put_le(out, 6 + 16, 4);
    out.append(png);
    return out;
}

}  // namespace quillon::tools::codecs
