// Encoded images come from users' files: decode_image reads the header first and refuses
// a picture that declares too many pixels, and formats whose loaders are unsafe on
// untrusted input are never read.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/picture_probe.h"
#include "uikit/assets/assets.h"

namespace {

using namespace quillon::uikit;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A complete, valid PNG of `side` × `side` black grey pixels. Its rows are deflated one at
// a time, so making it never holds more than a row of pixels, and the file stays small.
std::vector<std::uint8_t> black_png(std::uint32_t side) {
    std::vector<std::uint8_t> header;
    put_be32(header, side);
    put_be32(header, side);
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlacing

    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    std::vector<std::uint8_t> row(side + 1, 0);  // filter byte "none", then the pixels
    std::vector<std::uint8_t> deflated;
    std::uint8_t buffer[1 << 16];
    for (std::uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            deflated.insert(deflated.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", deflated);
    put_chunk(png, "IEND", {});
    return png;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(DecodeImage, RefusesAPictureDeclaringTooManyPixelsWithoutDecodingIt) {
    const std::vector<std::uint8_t> png = black_png(20'000);
    ASSERT_LT(png.size(), 1u << 20);
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    // A real picture of 400 million pixels: its decoded RGBA form would take 1.6 GB.
    ASSERT_EQ(quillon::tools::probe_picture(bytes), (quillon::tools::PictureSize{20'000, 20'000}));

    const long before = peak_rss_kib();
    auto decoded = decode_image(*Image::encoded(png));
    const long grown = peak_rss_kib() - before;
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "the picture has too many pixels (20000 × 20000, at most 100000000)");
    EXPECT_LT(grown, 200 * 1024) << "peak memory grew by " << grown << " KiB";
}

TEST(DecodeImage, OrdinaryPicturesStillDecode) {
    auto decoded = decode_image(*Image::encoded(black_png(3)));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->size, (Size<std::int32_t>{3, 3}));
    std::vector<std::uint8_t> opaque_black;
    for (int i = 0; i < 9; ++i) opaque_black.insert(opaque_black.end(), {0, 0, 0, 255});
    EXPECT_EQ(decoded->rgba, opaque_black);
}

TEST(DecodeImage, FormatsUnsafeOnUntrustedInputAreNotRead) {
    const std::string ppm = std::string("P6\n2 1\n255\n") + std::string(6, '\x7f');
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)";
    for (const std::string& text : {ppm, svg}) {
        auto decoded = decode_image(*Image::encoded({text.begin(), text.end()}));
        ASSERT_FALSE(decoded.has_value()) << text.substr(0, 2);
        EXPECT_EQ(decoded.error(), "not a picture in a format that may be read");
    }
}

}  // namespace
