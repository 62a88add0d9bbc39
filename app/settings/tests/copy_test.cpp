/*
 * Checks how the copy catalogue is loaded, looked up and filled in. Most cases append TOML to one
 * base text, pass it to load_copy_catalog_from and read the result back through copy_str or
 * copy_text. The embedded catalogue is checked apart, both as the single shared instance and for
 * the labels that the bindings table needs. Faulty catalogues and missing keys end the process, so
 * those cases are death tests. Placeholder filling and the name shown for a path are tested last,
 * on plain strings.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/shared_copy.h"

namespace {

using namespace quillon::app;

// The unclosed entry closes its first {key:...} but not its second, and about holds a placeholder
// that loading leaves alone, so this one text serves the spelling tests as well as the override
// tests.
constexpr std::string_view kBase = R"toml(
[menu]
quick_look = "Preview Item"
rename = "Rename"

[shortcuts]
go_back_key = "Back (without {cmd})"
two = "{key:cmd-shift-g} and {key:alt-c}"
unclosed = "Press {key:cmd-a} then {key:alt-c and go"
about = "About {product_name}"
)toml";

TEST(CopyCatalog, MergesLinuxWordingAndIgnoresTheRest) {
    // Only one of the two base keys in menu is overridden, so quick_look must change while rename
    // keeps its wording; merging the windows table by mistake would show up in rename.
    const std::string text = std::string(kBase) + R"(
[windows.chrome.menu]
rename = "Rename on the other desktop"
extra = "never a key"

[linux]
stray = "a plain value is ignored"

[linux.menu]
quick_look = "Quick View"
)";
    const settings::CopyCatalog catalog = settings::load_copy_catalog_from(text);
    EXPECT_EQ(settings::copy_str(catalog, "menu", "quick_look"), "Quick View");
    EXPECT_EQ(settings::copy_str(catalog, "menu", "rename"), "Rename");
    // Override tables leave no section of their own behind: linux.menu has been folded into menu,
    // and linux.stray, a string where a section is looked for, does not surface either.
    EXPECT_FALSE(catalog.contains("windows"));
    EXPECT_FALSE(catalog.contains("linux"));
    EXPECT_FALSE(catalog.contains("stray"));

    // A root `linux` that is not a table merges nothing.
    const settings::CopyCatalog plain = settings::load_copy_catalog_from(std::string(kBase) + "linux = 3\n");
    EXPECT_EQ(settings::copy_str(plain, "menu", "quick_look"), "Preview Item");
}

TEST(CopyCatalog, SpellsFixedKeysAndLeavesOtherPlaceholders) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog_from(kBase);
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "go_back_key"), "Back (without Ctrl)");
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "two"), "Ctrl+Shift+G and Alt+C");
    // A key placeholder is spelled only if its brace closes. Here cmd-a becomes Ctrl+A, while the
    // second one runs to the end of the text and stays as written.
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "unclosed"), "Press Ctrl+A then {key:alt-c and go");
    EXPECT_EQ(settings::copy_text(catalog, "shortcuts", "about"), "About {product_name}");
    // Loading does not fill {product_name}; the name appears only once the looked-up text goes
    // through fill_product_name.
    EXPECT_EQ(settings::fill_product_name(settings::copy_str(catalog, "shortcuts", "about")), "About Quillon");
}

TEST(CopyCatalog, SharedCatalogueIsOneParseForEveryThreadAndEqualsAFreshLoad) {
    // Callers racing the first parse wait for it and all get the one catalogue.
    std::vector<const settings::CopyCatalog*> seen(8, nullptr);
    // Each thread writes a slot of its own in a vector that no longer grows, so the writes need no
    // lock, and the joins order them before the reads.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &settings::shared_copy_catalog(); });
    for (std::thread& thread : threads) thread.join();
    for (const settings::CopyCatalog* catalog : seen) EXPECT_EQ(catalog, &settings::shared_copy_catalog());
    // The pointers above prove that there is one object; this compares its content with a
    // catalogue loaded separately.
    EXPECT_EQ(settings::shared_copy_catalog(), settings::load_copy_catalog());
}

TEST(CopyCatalog, EmbeddedCatalogueIsSpelledAndComplete) {
    const settings::CopyCatalog catalog = settings::load_copy_catalog();
    for (const auto& [section, entries] : catalog) {
        for (const auto& [key, text] : entries) {
            EXPECT_EQ(text.find("{cmd}"), std::string::npos) << section << "." << key;
            // Only the first {key: of a text is examined. It passes if there is none or if no
            // brace closes it, as loading leaves an unclosed one in place.
            const std::size_t open = text.find("{key:");
            EXPECT_TRUE(open == std::string::npos || text.find('}', open) == std::string::npos)
                << section << "." << key;
        }
    }
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "go_back_key"), "Back (without Ctrl)");
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "recording"),
              "Press the new keys. Esc cancels, Backspace clears");
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "plain_key"), "Without Ctrl or Alt it works only in the list.");
    EXPECT_EQ(settings::copy_str(catalog, "shortcuts", "preview"), "Quick View");
    EXPECT_EQ(settings::copy_str(catalog, "commands", "reveal_in_finder"), "Show in File Manager");

    // Every binding outside the search field has its label; the search field's have none.
    for (const settings::CommandRow& row : settings::binding_rows()) {
        const bool labelled = catalog.at("shortcuts").contains(row.name);
        // The label is looked up under the row's own name, so a new or renamed binding needs an
        // entry in shortcuts. The equality works both ways: a labelled search field row fails too.
        EXPECT_EQ(labelled, row.scope != settings::BindingScope::SearchField) << row.name;
    }
}

using CopyCatalogDeathTest = ::testing::Test;

TEST_F(CopyCatalogDeathTest, FaultyCatalogueStopsTheProgram) {
    // The threadsafe style starts the test binary afresh for the dying statement instead of going
    // on in a bare fork, which could inherit locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(settings::load_copy_catalog_from("[menu\nx = 1\n"), "copy catalog must be valid TOML: .*line 1");
    // An override may reword a key but not add one: menu exists in the base text, menu.x does not.
    EXPECT_DEATH(settings::load_copy_catalog_from(std::string(kBase) + "[linux.menu]\nx = \"X\"\n"),
                 "override menu\\.x must replace a base key");
    EXPECT_DEATH(settings::load_copy_catalog_from(std::string(kBase) + "[linux.startup]\nwindow_failed = \"X\"\n"),
                 "override section must exist in the base catalog");
    EXPECT_DEATH(
        settings::load_copy_catalog_from(std::string(kBase) + "startup = \"flat\"\n[linux.startup]\nx = \"X\"\n"),
        "override section must exist in the base catalog");
}

TEST_F(CopyCatalogDeathTest, MissingKeyStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const settings::CopyCatalog catalog =
        settings::load_copy_catalog_from(std::string(kBase) + "[linux.menu]\nquick_look = \"Quick View\"\n");
    EXPECT_DEATH(settings::copy_str(catalog, "menu", "missing"), "referenced copy key must exist");
    EXPECT_DEATH(settings::copy_str(catalog, "startup", "window_failed"), "referenced copy key must exist");
    // The linux table is gone after the merge, so asking for it ends the program like any unknown
    // name.
    EXPECT_DEATH(settings::copy_text(catalog, "linux", "menu"), "referenced copy key must exist");
    EXPECT_DEATH(settings::copy_str(catalog, "Menu", "rename"),
                 "referenced copy key must exist");  // names match exactly
}

TEST(FillPlaceholder, ReplacesEveryPlaceholderButNeverTheValue) {
    EXPECT_EQ(settings::fill_placeholder("{n} of {n}", "{n}", "3"), "3 of 3");
    EXPECT_EQ(settings::fill_placeholder("{n}", "{n}", "{n}{n}"), "{n}{n}") << "the value is not searched again";
    EXPECT_EQ(settings::fill_placeholder("no slot", "{n}", "3"), "no slot");
    EXPECT_EQ(settings::fill_placeholder("keep", "", "x"), "keep") << "an empty placeholder names nothing";
    EXPECT_EQ(settings::fill_product_name("{product_name} AI"), "Quillon AI");
}

TEST(PathDisplayName, LabelElseLastNameWithoutApp) {
    struct Case {
        std::string path;
        std::optional<std::string_view> label;
        std::string expected;
    };
    // A label is used unchanged, even with its .app. Without one, a trailing slash is ignored and
    // a final .app is cut, matching case, so .app alone gives an empty name and Tools.APP stays
    // whole. Where the path ends in no real name, as in / or /home/.., the whole path is shown.
    // The lone byte E9 is not valid UTF-8 and becomes U+FFFD.
    const Case cases[] = {
        {"/home/ana/Tools.app", "My Tools.app", "My Tools.app"},
        {"/home/ana/Tools.app", std::nullopt, "Tools"},
        {"/home/ana/Tools.app/", std::nullopt, "Tools"},
        {"/home/ana/Projects", std::nullopt, "Projects"},
        {"/", std::nullopt, "/"},
        {"/home/..", std::nullopt, "/home/.."},
        {"/opt/.app", std::nullopt, ""},
        {"/opt/Tools.APP", std::nullopt, "Tools.APP"},
        {"/data/caf\xE9", std::nullopt, "caf\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(settings::path_display_name(c.path, c.label), c.expected) << c.path;
}

}  // namespace
