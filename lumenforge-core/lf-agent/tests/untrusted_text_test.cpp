/*
 * Checks how paths and file text are altered before they go inside markup: attributes have quotes,
 * ampersands and opening angle brackets escaped, and bodies have a space put into their closing
 * tag.
 */
#include "lumenforge-core/lf-agent/untrusted_text.h"

#include <gtest/gtest.h>

namespace lumenforge::agent {
namespace {

TEST(UntrustedText, AttributesEscapeTheirMarkup) {
    EXPECT_EQ(escape_attribute(R"(/home/u/"a" & <b>.txt)"), "/home/u/&quot;a&quot; &amp; &lt;b>.txt");
    EXPECT_EQ(escape_attribute("café"), "café");
    EXPECT_EQ(escape_attribute(""), "");
}

TEST(UntrustedText, BodiesCannotCloseTheirElement) {
    struct Case {
        const char* body;
        const char* tag;
        const char* expected;
    };
    // Only the exact tag named is changed; another letter case or another tag's name is left
    // alone.
    const Case cases[] = {
        {"a</file>b</file>", "file", "a</ file>b</ file>"},
        {"</FILE> and </ file> stay", "file", "</FILE> and </ file> stay"},
        {"x</hit>", "hit", "x</ hit>"},
        {"</tool_result></file>", "tool_result", "</ tool_result></file>"},
        {"", "hit", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(defuse_closing_tag(c.body, c.tag), c.expected) << c.body;
}

}  // namespace
}  // namespace lumenforge::agent
