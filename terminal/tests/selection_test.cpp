/*
 * Checks which cells a selection covers, what text it copies and when it is dropped. A selection
 * has two anchors, each a cell and a side, so its ends are edges between cells; when both fall on
 * the same edge, nothing is selected. Each test feeds an emulator, drags over it and reads back
 * the range or the text. Points use screen lines, with negative ones in the scrollback, and a
 * selection stays with its text when output moves that text up.
 */
#include <gtest/gtest.h>

#include <string>

#include "term_helpers.h"

namespace quillon::terminal {
namespace {

using testing::Term;

// A drag as the view makes one: the press on the left of its cell, the pointer on the right.
void drag(Emulator& emu, Point from, Point to) {
    // The sides stay the same whichever way the drag goes, so a backwards drag leaves out both the
    // pressed cell and the one under the pointer.
    emu.start_selection(from, Side::Left);
    emu.update_selection(to, Side::Right);
}

TEST(Selection, RangeFollowsTheSidesOfItsAnchors) {
    struct Case {
        const char* name;
        Point from;
        Point to;
        std::optional<SelectionRange> range;
    };
    const Case cases[] = {
        {"forwards", {0, 2}, {0, 5}, SelectionRange{{0, 2}, {0, 5}}},
        {"backwards", {0, 5}, {0, 2}, SelectionRange{{0, 3}, {0, 4}}},
        {"back onto the neighbour", {0, 5}, {0, 4}, std::nullopt},
        {"one cell", {0, 3}, {0, 3}, SelectionRange{{0, 3}, {0, 3}}},
        {"across lines", {0, 8}, {1, 1}, SelectionRange{{0, 8}, {1, 1}}},
        {"backwards across a line start", {1, 0}, {0, 9}, std::nullopt},
        {"backwards over a line end", {1, 0}, {0, 8}, SelectionRange{{0, 9}, {0, 9}}},
        {"clamped to the grid", {2, -4}, {99, 99}, SelectionRange{{2, 0}, {3, 9}}},
    };
    for (const Case& c : cases) {
        Term t(10, 4);
        drag(t.emu, c.from, c.to);
        const auto range = t.emu.selection_range();
        // Stops the test when only one side has a range, so the comparison below never reads an
        // absent expected value.
        ASSERT_EQ(range.has_value(), c.range.has_value()) << c.name;
        if (range) {
            EXPECT_EQ(range->first, c.range->first) << c.name;
            EXPECT_EQ(range->last, c.range->last) << c.name;
        }
    }
}

TEST(Selection, PressWithoutMovementSelectsNothing) {
    Term t(10, 4);
    t << "hello";
    // A start alone puts both anchors on one edge, so there is neither a range nor a text until an
    // update comes.
    t.emu.start_selection({0, 1}, Side::Left);
    EXPECT_FALSE(t.emu.selection_range());
    EXPECT_FALSE(t.emu.selection_text());
    t.emu.update_selection({0, 3}, Side::Right);
    EXPECT_EQ(t.emu.selection_text(), "ell");
    t.emu.clear_selection();
    EXPECT_FALSE(t.emu.selection_text());
}

TEST(Selection, TextRules) {
    struct Case {
        const char* name;
        int columns;
        std::string stream;
        Point from;
        Point to;
        std::optional<std::string> text;
    };
    // A line break is copied between rows unless the upper one wrapped. Blanks at the end of a
    // line are dropped, even written ones, and a selection of nothing else gives no text. A tab
    // comes back as one character although it spans several cells. Starting on the second half of
    // a wide character, here column 2, still copies all of it. After 19 letters that character
    // moves to the next row, and the column left free adds no blank.
    const Case cases[] = {
        {"wrapped line joins", 10, std::string(15, 'a') + "bbbbb", {0, 0}, {1, 9}, std::string(15, 'a') + "bbbbb"},
        {"lines break", 20, "one\r\ntwo", {0, 0}, {1, 9}, "one\ntwo"},
        {"break kept before an empty line", 20, "one\r\n\r\nthree", {0, 0}, {2, 9}, "one\n\nthree"},
        {"trailing blanks copy nothing", 20, "word", {0, 6}, {0, 9}, std::nullopt},
        {"trailing blanks dropped", 20, "word   ", {0, 0}, {0, 9}, "word"},
        {"inner blanks kept", 20, "a   b", {0, 0}, {0, 9}, "a   b"},
        {"tab copies as one tab", 20, "a\tb", {0, 0}, {0, 9}, "a\tb"},
        {"two tabs", 20, "\t\tc", {0, 0}, {0, 19}, "\t\tc"},
        {"wide character from its spacer",
         20,
         "x\xe4\xb8\xad"
         "y",
         {0, 2},
         {0, 3},
         "\xe4\xb8\xad"
         "y"},
        {"zero-width characters follow their cell", 20, "e\xcc\x81!", {0, 0}, {0, 1}, "e\xcc\x81!"},
        {"hidden text copies", 20, "\x1b[8msecret", {0, 0}, {0, 5}, "secret"},
        {"line end ends the last line", 20, "ab\r\ncd", {0, 0}, {1, 19}, "ab\ncd"},
        {"part of a line", 20, "abcdef", {0, 1}, {0, 3}, "bcd"},
        {"wide character wrapped whole",
         20,
         std::string(19, 'a') + "\xe4\xb8\xad",
         {0, 0},
         {1, 5},
         std::string(19, 'a') + "\xe4\xb8\xad"},
    };
    for (const Case& c : cases) {
        Term t(c.columns, 4);
        t << c.stream;
        drag(t.emu, c.from, c.to);
        EXPECT_EQ(t.emu.selection_text(), c.text) << c.name;
    }
}

TEST(Selection, StaysOnItsTextWhileOutputScrolls) {
    Term t(20, 5);
    t << "keep me\r\nsecond\r\n";
    drag(t.emu, {0, 0}, {0, 6});
    ASSERT_EQ(t.emu.selection_text(), "keep me");
    // Two lines and 100 more line breaks put the cursor on row 102. The five-row screen then
    // starts at row 98, so the first line lies at -98 and the second at -97.
    for (int i = 0; i < 100; ++i) t << "new " + std::to_string(i) + "\r\n";
    EXPECT_EQ(t.emu.selection_text(), "keep me");
    const auto range = t.emu.selection_range();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first.line, -98);

    // Only the moving end changes; the press anchor is still at the start of "keep me".
    t.emu.update_selection({-97, 5}, Side::Right);  // points in the scrollback work too
    EXPECT_EQ(t.emu.selection_text(), "keep me\nsecond");
}

TEST(Selection, IsClearedWhenItsTextLeavesTheScrollback) {
    // The third argument limits the scrollback to ten lines.
    Term t(20, 3, 10);
    t << "first\r\n";
    drag(t.emu, {0, 0}, {0, 4});
    // After twelve line breaks in all, the three-row screen starts at row 10, so "first" is at
    // -10, the oldest line kept. One more break pushes it out.
    for (int i = 0; i < 11; ++i) t << "x\r\n";
    EXPECT_EQ(t.emu.selection_text(), "first");
    t << "y\r\n";  // now "first" has left the ten lines kept
    EXPECT_FALSE(t.emu.selection_range());
}

TEST(Selection, ScreenSwitchesAndResizesClearIt) {
    Term t(20, 3);
    t << "text";
    drag(t.emu, {0, 0}, {0, 3});
    t << "\x1b[?1049h";
    EXPECT_FALSE(t.emu.selection_range());
    t << "\x1b[?1049l";
    // Switching screens dropped the first selection, so a new one is needed to see that a resize
    // clears it too.
    drag(t.emu, {0, 0}, {0, 3});
    t.emu.resize(30, 3);
    EXPECT_FALSE(t.emu.selection_range());
}

}  // namespace
}  // namespace quillon::terminal
