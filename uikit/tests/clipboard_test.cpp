// The plain-text clipboard through SDL on the X server the tests run under, and the test
// platform's stand-in for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "uikit/platform/clipboard.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon::uikit;

TEST(Clipboard, TextWrittenReadsBackUnderX11NonAsciiIncluded) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto platform = SdlPlatform::create();
    ASSERT_TRUE(platform.has_value()) << platform.error();
    App app(std::move(*platform));
    for (const std::string text : {"plain name.txt", "Größe — 文件 🗂 “quoted”", "two\nlines\ttab"}) {
        clipboard(app).write_text(text);
        EXPECT_EQ(clipboard(app).read_text(), text);
    }
}

TEST(Clipboard, TestPlatformKeepsTheLastText) {
    TestApp t;
    EXPECT_EQ(clipboard(t.app()).read_text(), std::nullopt);
    clipboard(t.app()).write_text("/home/ana/Größe");
    EXPECT_EQ(clipboard(t.app()).read_text(), "/home/ana/Größe");
}

}  // namespace
