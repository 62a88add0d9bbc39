/*
 * Checks two text helpers: the one that turns a style guide into a prompt and the one that splits
 * a text into words. build_style_guide_prompt puts a fixed header before the parts of the guide
 * worth sending, and style_guide_prompt returns the prompt for the guide the program carries.
 */
#include "ai/tasks/style.h"

#include <gtest/gtest.h>

#include "ai/tasks/question_words.h"

namespace quillon::ai {
namespace {

constexpr std::string_view kHeader = "Follow this style guide in your reply.\n\n";

// The header comes back alone even though two of these guides have a body. In the second, front
// matter is opened but never closed, which counts as having none.
TEST(StyleGuidePrompt, WithoutFrontMatterOnlyTheHeader) {
    EXPECT_EQ(kHeader.size(), 40u);
    EXPECT_EQ(build_style_guide_prompt("# Guide\nBe plain.\n"), kHeader);
    EXPECT_EQ(build_style_guide_prompt("---\nname: x\n# Guide\nBe plain.\n"), kHeader);
    EXPECT_EQ(build_style_guide_prompt(""), kHeader);
}

// A dropped section runs on through "####" headings and ends at the next "##" or "###", so "###
// Kept sub-heading" survives inside "## How to work". Example marks count only at the start of a
// line. The closing "---" may have spaces around it.
TEST(StyleGuidePrompt, KeepsTheBodyWithoutNotesExamplesAndQuotes) {
    const std::string source =
        "before\n"
        "---\n"
        "name: g\n"
        "  ---  \n"
        "# Guide\n"
        "\n"
        "## Source\n"
        "dropped\n"
        "#### deeper heading, still dropped\n"
        "## Rules\n"
        "  indented\n"
        "   \n"
        "**Before:** bad\n"
        "**After:** good\n"
        "> quote\n"
        "Text with **Before later\n"
        "## How to work\n"
        "dropped too\n"
        "### Kept sub-heading\n"
        "kept after it\n"
        "### What to return\n"
        "only the text\n"
        "## End\n"
        "last";
    // The last source line has no line break and gains one here.
    const std::string expected = std::string(kHeader) +
                                 "# Guide\n"
                                 "\n"
                                 "## Rules\n"
                                 "  indented\n"
                                 "   \n"
                                 "Text with **Before later\n"
                                 "### Kept sub-heading\n"
                                 "kept after it\n"
                                 "## End\n"
                                 "last\n";
    EXPECT_EQ(build_style_guide_prompt(source), expected);

    // The same guide with CRLF line ends must give the same text, without carriage returns.
    std::string crlf;
    for (char c : source) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    EXPECT_EQ(build_style_guide_prompt(crlf), expected);
}

TEST(StyleGuidePrompt, TheCarriedGuideIsBuiltOnce) {
    const std::string& prompt = style_guide_prompt();
    EXPECT_EQ(&prompt, &style_guide_prompt());
    EXPECT_TRUE(prompt.starts_with(kHeader));
    // A prompt holding only the header would pass the searches below, so the length shows that a
    // body is there.
    EXPECT_GT(prompt.size(), kHeader.size() + 1000);
    EXPECT_EQ(prompt.find("## Source"), std::string::npos);
    EXPECT_EQ(prompt.find("**Before"), std::string::npos);
    EXPECT_EQ(prompt.find("name:"), std::string::npos);
}

// Both kinds of apostrophe belong to a word, even at its end, while hyphens, underscores and emoji
// separate words. Case is kept.
TEST(SplitWords, WordsAsWritten) {
    struct Case {
        std::string_view text;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"move these to the trash!", {"move", "these", "to", "the", "trash"}},
        {"don't touch photos\u2019", {"don't", "touch", "photos\u2019"}},
        {"re-organise snake_case", {"re", "organise", "snake", "case"}},
        {"3\u00BD na\u00EFve \u2166", {"3\u00BD", "na\u00EFve", "\u2166"}},
        {"  --Move\U0001F600IT!! ", {"Move", "IT"}},
        {"", {}},
        {" ,.;- !? ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

}  // namespace
}  // namespace quillon::ai
