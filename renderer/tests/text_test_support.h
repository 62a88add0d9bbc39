#pragma once

// Shared set-up of the text-system tests: a private fontconfig configuration whose
// installed fonts are only the fixtures and Debian's DejaVu core and Noto Color Emoji,
// so that results are the same on every machine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/support/end_of_run.h"
#include "core/tests/support/test_paths.h"
#include "embed/quillon_fonts.h"
#include "renderer/text/text_system.h"

namespace quillon::renderer::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtureDir = fs::path(QUILLON_TEST_SOURCE_DIR) / "fonts";
inline const fs::path kEmojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// A packed (WOFF2) face, from the font package itself: the program's own faces are
// unpacked as it is built.
inline const fs::path kPackedFont =
    fs::path(QUILLON_TEST_SOURCE_DIR) / "../../node_modules/inter-ui/web/Inter-Regular.woff2";

// Fixture files in the order the tests load them into memory.
inline const std::vector<std::string> kFixtureFiles = {
    "QuillSans-Regular.ttf",   "QuillSans-Light.ttf",    "QuillSans-Medium.ttf",     "QuillSans-Bold.ttf",
    "QuillSans-Italic.ttf",    "QuillSans-Oblique.ttf",  "QuillWidth-Condensed.ttf", "QuillWidth-Expanded.ttf",
    "QuillTwin-A.ttf",         "QuillTwin-B.ttf",        "QuillNoM-Regular.ttf",     "QuillGap-Regular.ttf",
    "QuillSymbol-Regular.ttf", "QuillGreek-Regular.ttf", "QuillExtra-Regular.ttf",   "QuillMono-Regular.ttf",
    "QuillBitmap-Regular.ttf"};

// Writes the private configuration once per test program and points FONTCONFIG_FILE at it.
inline void use_private_fontconfig() {
    static bool done = false;
    if (done) return;
    done = true;
    // A death test's child of the "threadsafe" style runs the program again from the start:
    // it takes the configuration its parent made and takes away, instead of leaving one
    // of its own behind when it ends.
    if (const char* inherited = std::getenv("FONTCONFIG_FILE");
        inherited && fs::path(inherited).parent_path().filename().native().starts_with("quillon-text-") &&
        fs::exists(inherited))
        return;
    char pattern[] = "/tmp/quillon-text-XXXXXX";
    static fs::path root = mkdtemp(pattern);
    quillon::testing::remove_when_the_run_ends(root);
    fs::path fonts = root / "fonts";
    fs::create_directories(fonts);
    for (const auto& name : kFixtureFiles) fs::create_symlink(kFixtureDir / name, fonts / name);
    for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
                             "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"}) {
        fs::path file = fs::path("/usr/share/fonts/truetype/dejavu") / name;
        if (fs::exists(file)) fs::create_symlink(file, fonts / name);
    }
    if (fs::exists(kEmojiFont)) fs::create_symlink(kEmojiFont, fonts / "NotoColorEmoji.ttf");
    std::ofstream conf(root / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         << "<fontconfig>\n  <dir>" << fonts.string() << "</dir>\n  <cachedir>" << (root / "cache").string()
         << "</cachedir>\n</fontconfig>\n";
    conf.close();
    setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
}

inline std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TextSystemTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { use_private_fontconfig(); }

    void SetUp() override {
        auto created = TextSystem::create();
        ASSERT_TRUE(created.has_value());
        text = std::move(*created);
    }

    void load_fixtures() {
        std::vector<std::vector<std::uint8_t>> blobs;
        for (const auto& name : kFixtureFiles) blobs.push_back(read_bytes(kFixtureDir / name));
        load(blobs);
    }

    void load_embedded_fonts() {
        std::vector<std::span<const std::uint8_t>> spans;
        for (const auto& file : fonts::embedded().files()) spans.push_back(file.bytes);
        text->add_fonts(spans);
    }

    void load(const std::vector<std::vector<std::uint8_t>>& blobs) {
        std::vector<std::span<const std::uint8_t>> spans(blobs.begin(), blobs.end());
        text->add_fonts(spans);
    }

    FontId font(const std::string& family, float weight = 400, FontStyle style = FontStyle::Normal,
                std::vector<std::string> fallbacks = {}) {
        uikit::Font d;
        d.family = family;
        d.weight = weight;
        d.style = style;
        d.fallbacks = std::move(fallbacks);
        auto id = text->resolve_font(d);
        EXPECT_TRUE(id.has_value()) << family << ": " << (id ? "" : id.error().message);
        return id.value_or(0);
    }

    // The fixtures' .notdef advance is 500 plus a number that names the face.
    int signature(FontId id) { return static_cast<int>(text->advance(id, 0)->width) - 500; }

    std::unique_ptr<TextSystem> text;
};

}  // namespace quillon::renderer::testing
