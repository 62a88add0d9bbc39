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
    // A real picture padded to the limit: the bytes after its end are the codec's to ignore.
    VipsImage* flat = testing::flat_image(40, 30, 3, 90);
    std::string padded = testing::png_bytes(flat);
    g_object_unref(flat);
    padded.resize(kAiPictureSizeLimit, 'x');
    testing::write_file(dir / "at.png", padded);
    testing::write_file(dir / "over.png", padded + "x");
    testing::write_file(dir / "a.bmp", "x");

    const auto at = load_picture_for_ai(dir / "at.png");
    ASSERT_TRUE(at) << at.error();
    EXPECT_EQ(at->mime_type, "image/jpeg") << "over 4 MB: encoded anew";
    EXPECT_EQ(load_picture_for_ai(dir / "over.png").error(), "the picture is larger than 15 MB");
    EXPECT_EQ(load_picture_for_ai(dir / "a.bmp").error(), "this kind of picture cannot be read");
    EXPECT_FALSE(load_picture_for_ai(dir / "missing.png").error().empty());
}

// Only what the codecs recognise by content as one of the four picture types a model
// takes goes out, labelled by what it is; a picture name on anything else sends nothing.
TEST(LoadPictureForAi, OnlyBytesRecognisedAsAPictureAreSent) {
    TempDir dir;
    VipsImage* flat = testing::flat_image(40, 30, 3, 90);
    const std::string png = testing::png_bytes(flat);
    const std::string jpeg = testing::jpeg_bytes(flat, 80);
    void* buffer = nullptr;
    std::size_t length = 0;
    ASSERT_EQ(vips_tiffsave_buffer(flat, &buffer, &length, nullptr), 0);
    const std::string tiff = testing::take(buffer, length);
    ASSERT_EQ(vips_webpsave_buffer(flat, &buffer, &length, nullptr), 0);
    const std::string webp = testing::take(buffer, length);
    g_object_unref(flat);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string_view> sent_as;
    };
    const Case cases[] = {
        {"photo.png", png, "image/png"},
        {"scan.png", jpeg, "image/jpeg"},
        {"photo.webp", webp, "image/webp"},
        {"notes.jpg", "not a picture at all, only text", std::nullopt},
        {"key.webp", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n", std::nullopt},
        {"empty.gif", "", std::nullopt},
        {"page.png", tiff, std::nullopt},
        {"short.jpg", "\xFF\xD8", std::nullopt},
        {"text.jpg", "\xFF\xD8\xFF\xE0 then only text follows, no picture header at all", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(dir / c.name, c.bytes);
        const auto picture = load_picture_for_ai(dir / c.name);
        if (c.sent_as) {
            ASSERT_TRUE(picture) << picture.error();
            EXPECT_EQ(picture->mime_type, *c.sent_as);
            EXPECT_TRUE(testing::base64_decode(picture->data) == c.bytes);
        } else {
            ASSERT_FALSE(picture);
            EXPECT_EQ(picture.error(), "the file is not a PNG, JPEG, GIF or WebP picture");
        }
    }
}

TEST(PictureFromBytes, SmallPicturesGoOutUnchangedAndUnknownBytesNot) {
    VipsImage* noise = testing::noise_image(2048, 1536, 3, VIPS_FORMAT_UCHAR);
    const std::string jpeg = testing::jpeg_bytes(noise, 60);
    g_object_unref(noise);
    ASSERT_LE(jpeg.size(), 4'194'304u);
    ASSERT_GE(jpeg.size(), 1'000'000u);
    const auto picture = picture_from_bytes(jpeg);
    ASSERT_TRUE(picture);
    EXPECT_EQ(*picture, (AiPicture{"image/jpeg", testing::base64_decode(picture->data) == jpeg ? picture->data : ""}));

    const std::string junk(2000, 'j');
    EXPECT_EQ(picture_from_bytes(junk).error(), "the file is not a PNG, JPEG, GIF or WebP picture");
    EXPECT_EQ(picture_from_bytes("ab").error(), "the file is not a PNG, JPEG, GIF or WebP picture");
    EXPECT_EQ(picture_from_bytes(std::string(kAiPictureSizeLimit + 1, 'x')).error(),
              "the picture is larger than 15 MB");
}

TEST(PictureFromBytes, LargePicturesAreShrunkAndReencoded) {
    VipsImage* wide = testing::flat_image(2049, 100, 3, 90);
    const auto shrunk = picture_from_bytes(testing::png_bytes(wide));
    g_object_unref(wide);
    ASSERT_TRUE(shrunk) << shrunk.error();
    EXPECT_EQ(shrunk->mime_type, "image/jpeg");
    const auto probed = testing::probe(testing::base64_decode(shrunk->data));
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->loader, "VipsForeignLoadJpegBuffer");
    EXPECT_EQ(probed->width, 2048);
    EXPECT_EQ(probed->height, 100);

    VipsImage* tall = testing::flat_image(100, 4096, 1, 90);
    const auto narrow = picture_from_bytes(testing::png_bytes(tall));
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
    const auto reencoded = picture_from_bytes(png);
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
        const auto picture = picture_from_bytes(png);
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_EQ(picture->mime_type, lowest == 254 ? "image/png" : "image/jpeg");
        const auto probed = testing::probe(testing::base64_decode(picture->data));
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->bands, lowest == 254 ? 4 : 3);
    }
}

TEST(PictureFromBytes, NeverDecodesAPictureDeclaringTooManyPixels) {
    EXPECT_EQ(picture_from_bytes(testing::png_header_only(20'000, 20'000)).error(), "the picture has too many pixels");
    // A damaged picture that must be decoded reports the codec's error.
    const auto damaged = picture_from_bytes(testing::png_header_only(3'000, 3'000));
    ASSERT_FALSE(damaged);
    EXPECT_NE(damaged.error(), "the picture has too many pixels");
    EXPECT_FALSE(damaged.error().empty());
}

}  // namespace
}  // namespace quillon::ai
