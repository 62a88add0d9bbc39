#include "ai/tasks/pictures.h"

#include <gtest/gtest.h>

#include "ai/tests/picture_support.h"
#include "ai/tests/test_support.h"

namespace quillon::ai {
namespace {

using testing::TempDir;

TEST(PictureMimeType, ByExtensionOnly) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> mime;
    };
    const Case cases[] = {
        {"a.png", "image/png"},     {"/x/b.JPEG", "image/jpeg"},
        {"c.Jpg", "image/jpeg"},    {"d.gif", "image/gif"},
        {"e.WebP", "image/webp"},   {".x.png", "image/png"},
        {"f.jpe", std::nullopt},    {"g.tiff", std::nullopt},
        {"h.heic", std::nullopt},   {"archive.tar.gz", std::nullopt},
        {".png", std::nullopt},     {"x.", std::nullopt},
        {"/", std::nullopt},        {"a/..", std::nullopt},
        {"bad.\xff", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(picture_mime_type(c.path), c.mime) << c.path;
}

TEST(LoadPictureForAi, ReadsUpTo15MegabytesAndRefusesMore) {
    TempDir dir;
    const std::string limit(kAiPictureSizeLimit, 'x');
    testing::write_file(dir / "at.png", limit);
    testing::write_file(dir / "over.png", limit + "x");
    testing::write_file(dir / "a.bmp", "x");

    const auto at = load_picture_for_ai(dir / "at.png");
    ASSERT_TRUE(at) << at.error();
    EXPECT_EQ(at->mime_type, "image/png");
    EXPECT_EQ(at->data.size(), kAiPictureSizeLimit / 3 * 4);
    EXPECT_EQ(load_picture_for_ai(dir / "over.png").error(), "the picture is larger than 15 MB");
    EXPECT_EQ(load_picture_for_ai(dir / "a.bmp").error(), "this kind of picture cannot be read");
    EXPECT_FALSE(load_picture_for_ai(dir / "missing.png").error().empty());
}

TEST(PictureFromBytes, SmallPicturesAndUnknownBytesGoOutUnchanged) {
    VipsImage* noise = testing::noise_image(2048, 1536, 3, VIPS_FORMAT_UCHAR);
    const std::string jpeg = testing::jpeg_bytes(noise, 60);
    g_object_unref(noise);
    ASSERT_LE(jpeg.size(), 4'194'304u);
    ASSERT_GE(jpeg.size(), 1'000'000u);
    const auto picture = picture_from_bytes(jpeg, "image/jpeg");
    ASSERT_TRUE(picture);
    EXPECT_EQ(*picture, (AiPicture{"image/jpeg", testing::base64_decode(picture->data) == jpeg ? picture->data : ""}));

    const std::string junk(2000, 'j');
    EXPECT_EQ(picture_from_bytes(junk, "image/png").value().mime_type, "image/png");
    EXPECT_EQ(testing::base64_decode(picture_from_bytes(junk, "image/png").value().data), junk);
    EXPECT_EQ(picture_from_bytes("ab", "image/gif").value().data, "YWI=");
    EXPECT_EQ(picture_from_bytes(std::string(kAiPictureSizeLimit + 1, 'x'), "image/png").error(),
              "the picture is larger than 15 MB");
}

TEST(PictureFromBytes, LargePicturesAreShrunkAndReencoded) {
    VipsImage* wide = testing::flat_image(2049, 100, 3, 90);
    const auto shrunk = picture_from_bytes(testing::png_bytes(wide), "image/png");
    g_object_unref(wide);
    ASSERT_TRUE(shrunk) << shrunk.error();
    EXPECT_EQ(shrunk->mime_type, "image/jpeg");
    const auto probed = testing::probe(testing::base64_decode(shrunk->data));
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->loader, "VipsForeignLoadJpegBuffer");
    EXPECT_EQ(probed->width, 2048);
    EXPECT_EQ(probed->height, 100);

    VipsImage* tall = testing::flat_image(100, 4096, 1, 90);
    const auto narrow = picture_from_bytes(testing::png_bytes(tall), "image/png");
    g_object_unref(tall);
    ASSERT_TRUE(narrow) << narrow.error();
    EXPECT_EQ(testing::probe(testing::base64_decode(narrow->data))->width, 50);

    // Over 4 MB but small enough: re-encoded as a JPEG at quality 85 of the same pixels.
    VipsImage* deep = testing::noise_image(1000, 1000, 3, VIPS_FORMAT_USHORT);
    const std::string png = testing::png_bytes(deep, 1);
    ASSERT_GT(png.size(), 4'194'304u);
    VipsImage* eight = nullptr;
    ASSERT_EQ(vips_colourspace(deep, &eight, VIPS_INTERPRETATION_sRGB, nullptr), 0);
    void* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_jpegsave_buffer(eight, &buffer, &length, "Q", 85, "strip", TRUE, nullptr), 0);
    const std::string expected = testing::take(buffer, length);
    g_object_unref(eight);
    g_object_unref(deep);
    const auto reencoded = picture_from_bytes(png, "image/png");
    ASSERT_TRUE(reencoded) << reencoded.error();
    EXPECT_EQ(reencoded->mime_type, "image/jpeg");
    EXPECT_TRUE(testing::base64_decode(reencoded->data) == expected);
}

TEST(PictureFromBytes, OnlyATranslucentPixelKeepsPng) {
    for (const std::uint8_t lowest : {254, 255}) {
        VipsImage* rgba = testing::noise_image(1300, 1000, 4, VIPS_FORMAT_UCHAR);
        auto* pixels = static_cast<std::uint8_t*>(VIPS_IMAGE_ADDR(rgba, 0, 0));
        for (std::size_t i = 3; i < 1300u * 1000u * 4u; i += 4) pixels[i] = 255;
        pixels[4 * 600 + 3] = lowest;
        const std::string png = testing::png_bytes(rgba, 1);
        g_object_unref(rgba);
        ASSERT_GT(png.size(), 4'194'304u);
        const auto picture = picture_from_bytes(png, "image/png");
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(picture->mime_type, lowest == 254 ? "image/png" : "image/jpeg");
        const auto probed = testing::probe(testing::base64_decode(picture->data));
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->bands, lowest == 254 ? 4 : 3);
    }
}

TEST(PictureFromBytes, NeverDecodesAPictureDeclaringTooManyPixels) {
    EXPECT_EQ(picture_from_bytes(testing::png_header_only(20'000, 20'000), "image/png").error(),
              "the picture has too many pixels");
    // A damaged picture that must be decoded reports the codec's error.
    const auto damaged = picture_from_bytes(testing::png_header_only(3'000, 3'000), "image/png");
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error(), "the picture has too many pixels");
    EXPECT_FALSE(damaged.error().empty());
}

}  // namespace
}  // namespace quillon::ai
