// The program's asset source: every icon in every weight, the tag ribbons, and nothing
// else, matched byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "app/startup/program_assets/program_assets.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/frame/frame.h"
#include "uikit/platform/test/test_platform.h"

namespace {

using namespace quillon;
using namespace quillon::uikit;

// Views the bytes as text without copying them, so the result is valid only as long as the asset's
// bytes are.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Walks the whole icon table through the path builder and back through load, so a name that one
// side spells differently from the other fails here.
TEST(ProgramAssets, EveryIconInEveryWeightIsFoundUnderItsPathAsTheSameStaticBytes) {
    quillon::app::startup::program_assets::ProgramAssets assets;
    for (std::size_t i = 0; i < quillon::fs::kIconCount; ++i)
        for (std::size_t w = 0; w < quillon::fs::kIconWeightCount; ++w) {
            const auto icon = static_cast<quillon::fs::Icon>(i);
            const auto weight = static_cast<quillon::fs::IconWeight>(w);
            const std::string path = quillon::fs::icon_asset_path(icon, weight);
            auto bytes = assets.load(path);
            ASSERT_TRUE(bytes.has_value()) << path;
            // Equal addresses prove that load hands out the icon table's own text and not a copy.
            // The casts to void pointers let the byte and character pointers be compared, and make
            // a failure print addresses instead of text.
            EXPECT_EQ(static_cast<const void*>(bytes->data()), quillon::fs::icon_svg(icon, weight).data()) << path;
            EXPECT_EQ(bytes->size(), quillon::fs::icon_svg(icon, weight).size()) << path;
        }
}

TEST(ProgramAssets, PathsMatchExactlyAndNothingElseIsFound) {
    quillon::app::startup::program_assets::ProgramAssets assets;
    ASSERT_TRUE(assets.load("tags/ribbon.svg").has_value());
    ASSERT_TRUE(assets.load("tags/ribbon-fold.svg").has_value());
    // The sizes count the newline that ends each document, so an edit to either ribbon's text has
    // to change the number here too.
    EXPECT_EQ(assets.load("tags/ribbon.svg")->size(), 176u);
    EXPECT_EQ(assets.load("tags/ribbon-fold.svg")->size(), 143u);
    EXPECT_NE(text_of(*assets.load("tags/ribbon.svg")).find("fill=\"currentColor\""), std::string_view::npos);

    // Each entry breaks one part of the match. "icons/.svg" has 10 characters, one short of the
    // least length; "icons/-.svg" has 11 and splits into two empty parts that name nothing; the
    // doubled slash leaves "/Folder" as the icon; the trailing blank spoils the suffix.
    for (const char* missing :
         {"Icons/Folder-Regular.svg", "icons/folder-regular.svg", "icons/Folder-regular.svg", "icons/Folder-Bold.svg",
          "icons/Folder.svg", "icons/.svg", "icons/-.svg", "icons/Folder-Regular", "icons/Folder-Regular.SVG",
          "/icons/Folder-Regular.svg", "icons/Folder-Regular.svg ", "icons//Folder-Regular.svg", "tags/Ribbon.svg",
          "tags/ribbon.svg/", "", "icons/"})
        EXPECT_FALSE(assets.load(missing).has_value()) << '"' << missing << '"';

    EXPECT_TRUE(assets.list("icons").empty());
    EXPECT_TRUE(assets.list("icons/").empty());
    EXPECT_TRUE(assets.list("").empty());
}

TEST(ProgramAssets, TheMarksAndEveryProviderLogoAreSingleColourDrawingsUnderTheirExactPaths) {
    quillon::app::startup::program_assets::ProgramAssets assets;
    for (const char* mark : {"ai/mark/mark-dots.svg", "ai/mark/mark-letters.svg"}) {
        auto bytes = assets.load(mark);
        ASSERT_TRUE(bytes.has_value()) << mark;
        const std::string_view text = text_of(*bytes);
        EXPECT_NE(text.find("viewBox=\"0 0 240 240\""), std::string_view::npos) << mark;
        EXPECT_NE(text.find("fill=\"currentColor\""), std::string_view::npos) << mark;
    }
    // File name and title are separate columns because they can differ by more than case: the path
    // uses "xai" while the drawing's title is "Grok".
    const std::pair<const char*, const char*> providers[] = {
        {"openai", "OpenAI"},     {"anthropic", "Anthropic"}, {"gemini", "Gemini"},
        {"deepseek", "DeepSeek"}, {"mistral", "Mistral"},     {"xai", "Grok"},
        {"ollama", "Ollama"},     {"lmstudio", "LM Studio"},
    };
    for (const auto& [name, title] : providers) {
        const std::string path = std::string("ai/providers/") + name + ".svg";
        auto bytes = assets.load(path);
        ASSERT_TRUE(bytes.has_value()) << path;
        const std::string_view text = text_of(*bytes);
        for (std::string_view part : {"viewBox=\"0 0 24 24\"", "width=\"1em\"", "height=\"1em\"",
                                      "fill=\"currentColor\"", "fill-rule=\"evenodd\""})
            EXPECT_NE(text.find(part), std::string_view::npos) << path << " lacks " << part;
        EXPECT_NE(text.find(std::string("<title>") + title + "</title>"), std::string_view::npos) << path;
        // The same bytes every time: static data, never a copy.
        EXPECT_EQ(assets.load(path)->data(), bytes->data());

        std::string upper = path;
        // The cast to unsigned char comes first because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_FALSE(assets.load(upper).has_value()) << upper;
        std::string capitalised = path;
        // "ai/providers/" is 13 characters long, so index 13 is the first letter of the name:
        // "openai" becomes "Openai".
        capitalised[13] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[13])));
        EXPECT_FALSE(assets.load(capitalised).has_value()) << capitalised;
    }
    // Grok is a title and not a file name, so it must not work as a path.
    EXPECT_FALSE(assets.load("ai/providers/grok.svg").has_value());
    EXPECT_FALSE(assets.load("ai/mark/mark.svg").has_value());
    EXPECT_TRUE(assets.list("ai/providers").empty());
}

// The smallest view that draws an asset by path. The drawing takes its colour from the text colour
// set on the box around it, which is how a single-colour asset gets tinted.
struct IconView {
    std::string path;
    Element render(Window&, Ctx<IconView>&) {
        return std::move(Box().child(Svg(path).id("icon").size(px(16))).text_color(rgb8(0x336699)));
    }
};

TEST(ProgramAssets, InstalledTheyDrawAnIconByPathAndNothingForAMisspeltOne) {
    TestApp t;
    quillon::app::startup::program_assets::install_program_assets(t.app());
    // Opens a new window for each path and counts the tinted sprites in its last scene, so one
    // path's result can't leak into the next. The loop has to run until idle first, or there may
    // be no scene to count.
    auto draw = [&](std::string path) {
        auto opened = t.app().open_window<IconView>({.title = "icons", .size = {64, 64}}, [&](Window&, App& a) {
            return a.create<IconView>([&](Ctx<IconView>&) { return IconView{path}; });
        });
        t.run_until_parked();
        const auto& r = static_cast<NullRenderer&>(t.app().window(opened->id())->renderer());
        return r.last_scene().monochrome_sprites().size();
    };
    EXPECT_EQ(draw(quillon::fs::icon_asset_path(quillon::fs::Icon::Folder, quillon::fs::IconWeight::Regular)), 1u);
    // A path that isn't found leaves the window without a sprite and raises no error, so a wrong
    // capital shows up only as a missing picture.
    EXPECT_EQ(draw("Icons/Folder-Regular.svg"), 0u);
}

}  // namespace
