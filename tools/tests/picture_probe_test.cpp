// Header probes, the pixel limit and the one start of the picture codecs.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <vips/vips.h>

#include "tools/picture_probe.h"

namespace {

using namespace quillon::tools;

// A PNG of `width` × `height` grey pixels, made by the codec library itself.
std::string grey_png(int width, int height) {
    const std::string pixels(static_cast<std::size_t>(width) * height, '\x80');
    VipsImage* image =
        vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 1, VIPS_FORMAT_UCHAR);
    EXPECT_NE(image, nullptr);
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_pngsave_buffer(image, &buffer, &length, nullptr), 0);
    g_object_unref(image);
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

TEST(PictureProbe, ReadsTheDeclaredSizeOfPermittedFormatsOnly) {
    ASSERT_TRUE(start_picture_codecs());
    EXPECT_EQ(probe_picture(grey_png(3, 2)), (PictureSize{3, 2}));

    // Not pictures, or formats whose loaders are not safe on users' files: a binary PPM
    // and an SVG document both name their sizes in a header the library could read.
    const struct {
        std::string_view what;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"text", "just some words\n"},
        {"truncated png", grey_png(3, 2).substr(0, 12)},
        {"ppm", std::string("P6\n2 1\n255\n", 11) + std::string(6, '\x7f')},
        {"svg",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30"/></svg>)"},
    };
    for (const auto& [what, bytes] : refused) EXPECT_EQ(probe_picture(bytes), std::nullopt) << what;
}

TEST(PictureProbe, PixelLimitHoldsForAnyDeclaredSides) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const struct {
        PictureSize size;
        bool too_many;
    } cases[] = {
        {{10'000, 10'000}, false},  // exactly the limit
        {{10'000, 10'001}, true},
        {{100'000'000, 1}, false},
        {{1, 100'000'001}, true},
        {{20'000, 20'000}, true},
        {{0, kMax}, false},
        {{kMax, 2}, true},  // the product would wrap around
        {{1ull << 32, 1ull << 32}, true},
    };
    for (const auto& [size, too_many] : cases)
        EXPECT_EQ(has_too_many_pixels(size), too_many) << size.width << " × " << size.height;
}

}  // namespace
