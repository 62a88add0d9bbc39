#include "ai/apps/overlay_file.h"

#include <string>

#include <gtest/gtest.h>

#include "ai/apps/catalog.h"
#include "fs/toml.h"

namespace quillon::ai {
namespace {

App overlay_app(std::string name, AppKind kind = AppKind::OpenSource) {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = "https://example.org";
    app.types = {"txt"};
    return app;
}

std::string written(const AppCatalog& catalog) {
    auto text = write_app_catalog(catalog);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
}

std::string read_error(std::string_view text) {
    auto catalog = read_app_catalog(text);
    EXPECT_FALSE(catalog.has_value()) << text;
    return catalog ? std::string() : catalog.error();
}

TEST(OverlayFileRead, RequiredFieldsAloneGiveNoDescriptionLicenseOrPlatformsAndWriteBackSo) {
    const auto catalog = read_app_catalog(
        "[[app]]\n"
        "name = \"Gimp\"\n"
        "kind = \"open-source\"\n"
        "url = \"https://www.gimp.org\"\n"
        "types = [\"png\", \"xcf\"]\n");
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    ASSERT_EQ(catalog->app.size(), 1U);
    const App& app = catalog->app[0];
    EXPECT_EQ(app.name, "Gimp");
    EXPECT_EQ(app.kind, AppKind::OpenSource);
    EXPECT_EQ(app.url, "https://www.gimp.org");
    EXPECT_EQ(app.description, std::nullopt);
    EXPECT_EQ(app.license, std::nullopt);
    EXPECT_TRUE(app.platforms.empty());
    EXPECT_EQ(app.types, (std::vector<std::string>{"png", "xcf"}));
    EXPECT_TRUE(catalog->removed.empty());

    EXPECT_EQ(written(*catalog),
              "[[app]]\n"
              "name = \"Gimp\"\n"
              "kind = \"open-source\"\n"
              "url = \"https://www.gimp.org\"\n"
              "platforms = []\n"
              "types = [\"png\", \"xcf\"]\n");
}

TEST(OverlayFileRead, EveryFieldAndTheRemovedNamesAreRead) {
    const auto catalog = read_app_catalog(
        "removed = [\"Old\", \"Older\"]\n"
        "[[app]]\n"
        "types = [\"md\"]\n"
        "license = \"MIT\"\n"
        "platforms = [\"linux\", \"macos\"]\n"
        "description = \"Notes\"\n"
        "url = \"https://notes.example\"\n"
        "kind = \"freemium\"\n"
        "name = \"Notes\"\n");
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    App expected{.name = "Notes",
                 .kind = AppKind::Freemium,
                 .url = "https://notes.example",
                 .description = "Notes",
                 .platforms = {"linux", "macos"},
                 .license = "MIT",
                 .types = {"md"}};
    EXPECT_EQ(*catalog, (AppCatalog{.app = {expected}, .removed = {"Old", "Older"}}));
}

TEST(OverlayFileRead, TheFirstProblemFailsTheWholeDocument) {
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"[[app]]\nname = \"A\"\nkind = \"Free\"\nurl = \"https://a\"\ntypes = []\n",
         "unknown variant `Free`, expected one of `free`, `freemium`, `open-source`, `paid`"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\n", "missing field `url`"},
        {"[[app]]\nkind = \"free\"\nurl = \"https://a\"\n", "missing field `name`"},
        {"[[app]]\nname = \"A\"\nurl = \"https://a\"\ntypes = []\n", "missing field `kind`"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\n", "missing field `types`"},
        // A good app first: still nothing is read.
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = []\n"
         "[[app]]\nname = 5\nkind = \"free\"\nurl = \"https://a\"\ntypes = []\n",
         "invalid type: integer `5`, expected a string"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = \"txt\"\n",
         "invalid type: string \"txt\", expected a sequence"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = [\"txt\", true]\n",
         "invalid type: boolean `true`, expected a string"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = []\ndescription = 1.5\n",
         "invalid type: floating point `1.5`, expected a string"},
        {"[[app]]\nname = [\"A\"]\nkind = \"free\"\nurl = \"https://a\"\ntypes = []\n",
         "invalid type: sequence, expected a string"},
        {"[[app]]\nname = \"A\"\nkind = 1\nurl = \"https://a\"\ntypes = []\n",
         "invalid type: integer `1`, expected a string"},
        {"[[app]]\nname = \"A\\\"q\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = []\nplatforms = \"linux\"\n",
         "invalid type: string \"linux\", expected a sequence"},
        {"app = \"Gimp\"\n", "invalid type: string \"Gimp\", expected a sequence"},
        {"[app]\nname = \"A\"\n", "invalid type: map, expected a sequence"},
        {"app = [1]\n", "invalid type: integer `1`, expected struct App with 7 elements"},
        {"removed = \"Gimp\"\n", "invalid type: string \"Gimp\", expected a sequence"},
        {"removed = [\"a\\\"b\", 2]\n", "invalid type: integer `2`, expected a string"},
        {"[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a\"\ntypes = [\"say \\\"hi\\\"\\n\"]\nlicense = "
         "[\"x\"]\n",
         "invalid type: sequence, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(OverlayFileRead, AStringValueFoundIsQuotedWithEscapes) {
    EXPECT_EQ(read_error("removed = \"say \\\"hi\\\"\\n\"\n"),
              "invalid type: string \"say \\\"hi\\\"\\n\", expected a sequence");
}

TEST(OverlayFileRead, ASyntaxErrorGivesTheTomlReadersMessage) {
    const std::string_view text = "[[app]]\nname = \"A\n";
    auto parsed = fs::parse_toml(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(read_error(text), parsed.error().message);
    EXPECT_NE(parsed.error().message.find("line 2"), std::string::npos) << parsed.error().message;
}

TEST(OverlayFileRead, KeysTheDocumentDoesNotDefineAreSkippedAndNotWrittenBack) {
    const auto catalog = read_app_catalog(
        "version = 3\n"
        "[[app]]\n"
        "name = \"A\"\n"
        "kind = \"paid\"\n"
        "url = \"https://a.example\"\n"
        "types = [\"a\"]\n"
        "rating = { stars = 5 }\n");
    ASSERT_TRUE(catalog.has_value()) << catalog.error();
    const std::string text = written(*catalog);
    EXPECT_EQ(text,
              "[[app]]\n"
              "name = \"A\"\n"
              "kind = \"paid\"\n"
              "url = \"https://a.example\"\n"
              "platforms = []\n"
              "types = [\"a\"]\n");
}

TEST(OverlayFileRead, AnAppWrittenAsAnArrayIsReadByPosition) {
    // All seven, then without the optional fields at its end.
    auto full = read_app_catalog(
        "app = [[\"A\", \"free\", \"https://a\", \"About A\", [\"linux\"], \"GPL\", [\"a\", \"b\"]]]\n");
    ASSERT_TRUE(full.has_value()) << full.error();
    EXPECT_EQ(full->app.at(0), (App{.name = "A",
                                    .kind = AppKind::Free,
                                    .url = "https://a",
                                    .description = "About A",
                                    .platforms = {"linux"},
                                    .license = "GPL",
                                    .types = {"a", "b"}}));

    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"app = [[\"A\", \"free\", \"https://a\", \"About\", [], \"GPL\"]]\n",
         "invalid length 6, expected struct App with 7 elements"},
        {"app = [[\"A\", \"free\", \"https://a\"]]\n", "invalid length 6, expected struct App with 7 elements"},
        {"app = [[\"A\", \"free\"]]\n", "invalid length 2, expected struct App with 7 elements"},
        {"app = [[]]\n", "invalid length 0, expected struct App with 7 elements"},
        {"app = [[\"A\", \"free\", \"https://a\", \"d\", [], \"l\", [], \"extra\"]]\n",
         "invalid length 8, expected struct App with 7 elements"},
        {"app = [[\"A\", \"Paid\", \"https://a\", \"d\", [], \"l\", []]]\n",
         "unknown variant `Paid`, expected one of `free`, `freemium`, `open-source`, `paid`"},
        {"app = [[\"A\", \"paid\", \"https://a\", \"d\", \"linux\", \"l\", []]]\n",
         "invalid type: string \"linux\", expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text;
}

TEST(OverlayFileRead, AnAddressThatIsNotHttpsStaysWhereTheOpeningDecoderDropsIt) {
    const std::string_view text =
        "[[app]]\nname = \"Plain\"\nkind = \"free\"\nurl = \"http://plain.example\"\ntypes = [\"txt\"]\n"
        "[[app]]\nname = \"Safe\"\nkind = \"free\"\nurl = \"https://safe.example\"\ntypes = [\"txt\"]\n";
    auto strict = read_app_catalog(text);
    ASSERT_TRUE(strict.has_value()) << strict.error();
    ASSERT_EQ(strict->app.size(), 2U);
    EXPECT_EQ(strict->app[0].url, "http://plain.example");
    const AppCatalog opening = parse_apps_catalog(text);
    ASSERT_EQ(opening.app.size(), 1U);
    EXPECT_EQ(opening.app[0].name, "Safe");
}

TEST(OverlayFileWrite, TopLevelValuesComeFirst) {
    EXPECT_EQ(written({}), "app = []\n");
    EXPECT_EQ(written({.app = {}, .removed = {"A", "B"}}), "app = []\nremoved = [\"A\", \"B\"]\n");
    EXPECT_EQ(written({.app = {overlay_app("One")}, .removed = {"Gone"}}),
              "removed = [\"Gone\"]\n"
              "\n"
              "[[app]]\n"
              "name = \"One\"\n"
              "kind = \"open-source\"\n"
              "url = \"https://example.org\"\n"
              "platforms = []\n"
              "types = [\"txt\"]\n");
}

TEST(OverlayFileWrite, TablesStandApartByOneBlankLineWithFieldsInDeclarationOrder) {
    App second = overlay_app("Two", AppKind::Paid);
    second.description = "The second";
    second.platforms = {"windows", "linux"};
    second.license = "Proprietary";
    second.types = {"doc", "docx"};
    EXPECT_EQ(written({.app = {overlay_app("One"), second}, .removed = {}}),
              "[[app]]\n"
              "name = \"One\"\n"
              "kind = \"open-source\"\n"
              "url = \"https://example.org\"\n"
              "platforms = []\n"
              "types = [\"txt\"]\n"
              "\n"
              "[[app]]\n"
              "name = \"Two\"\n"
              "kind = \"paid\"\n"
              "url = \"https://example.org\"\n"
              "description = \"The second\"\n"
              "platforms = [\"windows\", \"linux\"]\n"
              "license = \"Proprietary\"\n"
              "types = [\"doc\", \"docx\"]\n");
}

TEST(OverlayFileWrite, WhatIsWrittenReadsBackTheSame) {
    App odd = overlay_app("Quote \" back\\slash\ttab");
    odd.description = "line\nbreak and \x01 control";
    odd.kind = AppKind::Free;
    App empty_texts = overlay_app("Empty", AppKind::Freemium);
    empty_texts.description = "";
    empty_texts.license = "";
    empty_texts.types = {};
    const AppCatalog catalog{.app = {odd, empty_texts}, .removed = {"Ångström", "a\"b"}};
    const std::string text = written(catalog);
    EXPECT_NE(text.find(R"(name = "Quote \" back\\slash\ttab")"), std::string::npos) << text;
    auto back = read_app_catalog(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, catalog);
}

TEST(OverlayFileWrite, TextThatIsNotUtf8IsRefused) {
    auto text = write_app_catalog({.app = {overlay_app("Bad \xFF name")}, .removed = {}});
    ASSERT_FALSE(text.has_value());
    EXPECT_FALSE(text.error().empty());
}

}  // namespace
}  // namespace quillon::ai
