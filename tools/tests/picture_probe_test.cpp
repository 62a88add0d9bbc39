// Header probes, the pixel limit and the one start of the picture codecs.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include <vips/vips.h>

#include "lumenforge-core/test-support/own_process.h"
#include "tools/picture_probe.h"

extern char** environ;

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

std::set<std::string> environment_entries() {
    std::set<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace(*entry);
    return entries;
}

// The names of the variables set in `after` and not the same way in `before`; no values,
// which may be secrets.
std::set<std::string> names_set_since(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> names;
    for (const std::string& entry : after)
        if (!before.contains(entry)) names.insert(entry.substr(0, entry.find('=')));
    return names;
}

// The start runs on whichever thread first needs a picture, while other threads read the
// environment: a variable added then would move the environment's table under them. So in
// a process started without the variable the library would add, the start leaves the
// table where it was, as it was.
TEST(PictureCodecsStart, LeavesTheEnvironmentAsItFindsIt) {
    if (lumenforge::test_support::ran_in_own_process({"VIPSHOME"})) return;
    char** const table = environ;
    const std::set<std::string> before = environment_entries();
    ASSERT_TRUE(start_picture_codecs());
    EXPECT_EQ(environ, table);
    EXPECT_EQ(names_set_since(before, environment_entries()), std::set<std::string>{});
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
