/*
 * Checks how shortcut text becomes a Keystroke and how it is written back. Tables of accepted and
 * refused strings go through parse, and the last test feeds to_string output into parse again, so
 * the two functions have to agree on one spelling.
 */
#include <gtest/gtest.h>

#include "core/keystroke.h"

namespace {

using quillon::Keystroke;

TEST(Keystroke, ParsesModifiersAndKeys) {
    struct Case {
        std::string_view text;
        Keystroke expected;
    };
    // The flags stand for ctrl, alt and shift, in that order. cmd and super set the same flag as
    // ctrl, while fn is accepted and leaves no mark.
    const Case cases[] = {
        {"cmd-shift-g", {"g", true, false, true}},
        {"ctrl-shift-g", {"g", true, false, true}},
        {"super-shift-g", {"g", true, false, true}},
        {"alt-1", {"1", false, true, false}},
        {"cmd--", {"-", true, false, false}},
        {"cmd-+", {"+", true, false, false}},
        {"-", {"-", false, false, false}},
        {"ctrl-`", {"`", true, false, false}},
        {"cmd-alt-shift-backspace", {"backspace", true, true, true}},
        {"fn-f2", {"f2", false, false, false}},
        {"f24", {"f24", false, false, false}},
        {"pagedown", {"pagedown", false, false, false}},
        {"cmd-A", {"a", true, false, false}},
        {"alt-\xC3\x96", {"\xC3\xB6", false, true, false}},  // Ö on a German layout
        {"\xC4\xB0", {"i", false, false, false}},            // İ, whose full lower case is two characters
    };
    for (const Case& c : cases) {
        const auto parsed = Keystroke::parse(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(Keystroke, RefusesWhatIsNotOneKeystroke) {
    // A dash is both separator and key: "cmd--" is ctrl with "-", but "--" has nothing before its
    // separator.
    for (std::string_view text :
         {"", "cmd-", "cmd-shift", "shift", "cmd-a b", " cmd-a", "cmd-a ", "--", "a-b", "cmd-ab", "Ctrl-a", "cmd-Enter",
          "f0", "f25", "f02", "cmd-\t", "cmd-\xC2\xA0", "cmd-\xFF", "\x01"}) {
        EXPECT_FALSE(Keystroke::parse(text).has_value()) << testing::PrintToString(std::string(text));
    }
}

TEST(Keystroke, WritesTheCanonicalString) {
    // Modifiers may come in any order but are written as ctrl, alt, shift.
    EXPECT_EQ(Keystroke::parse("shift-cmd-alt-=")->to_string(), "ctrl-alt-shift-=");
    EXPECT_EQ(Keystroke::parse("cmd--")->to_string(), "ctrl--");
    EXPECT_EQ(Keystroke::parse(Keystroke::parse("cmd--")->to_string()), Keystroke::parse("cmd--"));
    EXPECT_EQ(Keystroke::parse(Keystroke::parse("\xC4\xB0")->to_string()), Keystroke::parse("\xC4\xB0"));
    // Equal keystrokes must hash alike to work as keys of unordered containers.
    EXPECT_EQ(std::hash<Keystroke>{}(*Keystroke::parse("cmd-c")), std::hash<Keystroke>{}(*Keystroke::parse("super-c")));
}

}  // namespace
