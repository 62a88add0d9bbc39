/*
 * Checks how text, cursor and scrollback are rearranged when the terminal is resized. Each test
 * streams output into an emulator, resizes it one or more times and compares rows, wrap flags and
 * cursor with positions worked out by hand. Row 0 is the top of the screen, negative rows lie in
 * the scrollback, and a row's wrap flag tells a line that continues below from one that ended.
 * Many tests write one more character after resizing, which shows where output really goes on.
 */
#include <gtest/gtest.h>

#include <string>

#include "term_helpers.h"

namespace quillon::terminal {
namespace {

using testing::Term;

// The repeating alphabet makes a wrong cut visible: the character at index 40 is 'o', since 40 %
// 26 is 14.
std::string hundred() {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST(Reflow, LongLineRewrapsAndComesBack) {
    // At 80 columns the 100 characters take rows 1 and 2 as 80 and 20, which leaves the cursor at
    // column 20 of row 2.
    Term t(80, 10);
    t << "$ "
      << "\r\n"
      << hundred();
    ASSERT_EQ(t.text(1) + t.text(2), hundred());
    ASSERT_EQ(t.emu.cursor(), (Point{2, 20}));

    t.emu.resize(120, 10);
    EXPECT_EQ(t.text(1), hundred());
    EXPECT_FALSE(t.emu.row(1).wrapped);
    EXPECT_EQ(t.emu.cursor(), (Point{1, 100}));

    // The line now splits into 40, 40 and 20. Only the rows that continue carry the wrap flag, and
    // the cursor follows its character to row 3, column 20.
    t.emu.resize(40, 10);
    EXPECT_EQ(t.text(1), hundred().substr(0, 40));
    EXPECT_EQ(t.text(2), hundred().substr(40, 40));
    EXPECT_EQ(t.text(3), hundred().substr(80));
    EXPECT_TRUE(t.emu.row(1).wrapped);
    EXPECT_TRUE(t.emu.row(2).wrapped);
    EXPECT_FALSE(t.emu.row(3).wrapped);
    EXPECT_EQ(t.emu.cursor(), (Point{3, 20}));

    t.emu.resize(80, 10);
    EXPECT_EQ(t.text(1), hundred().substr(0, 80));
    EXPECT_EQ(t.text(2), hundred().substr(80));
    EXPECT_EQ(t.emu.cursor(), (Point{2, 20}));
    t << "!";  // output goes on after the same character
    EXPECT_EQ(t.text(2), hundred().substr(80) + "!");
    EXPECT_TRUE(t.in_bounds());
}

TEST(Reflow, CursorWaitingToWrapStaysAfterItsCharacter) {
    Term t(10, 4);
    t << std::string(10, 'x');  // the cursor waits to wrap after the tenth
    t.emu.resize(20, 4);
    EXPECT_EQ(t.emu.cursor(), (Point{0, 10}));
    t << "y";
    EXPECT_EQ(t.text(0), std::string(10, 'x') + "y");

    // Narrowing splits the ten characters into two full rows, so the wait to wrap persists. The y
    // then opens row 2, and the flag on row 1 shows that it still belongs to the same line.
    Term w(10, 4);
    w << std::string(10, 'x');
    w.emu.resize(5, 4);
    EXPECT_EQ(w.text(0), "xxxxx");
    EXPECT_EQ(w.text(1), "xxxxx");
    w << "y";
    EXPECT_EQ(w.text(2), "y");
    EXPECT_TRUE(w.emu.row(1).wrapped);
}

TEST(Reflow, ScrollbackRewrapsToo) {
    Term t(80, 3);
    t << hundred() << "\r\nshort\r\n";
    for (int i = 0; i < 5; ++i) t << "filler " + std::to_string(i) + "\r\n";
    // The long line takes 2 rows, "short" 1, the fillers 5 and the cursor's empty row 1: 9 rows,
    // of which 3 fit on the screen.
    ASSERT_EQ(t.emu.scrollback_lines(), 6u);
    EXPECT_EQ(t.text(-6) + t.text(-5), hundred());

    t.emu.resize(120, 3);
    EXPECT_EQ(t.emu.scrollback_lines(), 5u);
    EXPECT_EQ(t.text(-5), hundred());
    EXPECT_EQ(t.text(-4), "short");

    // At 40 columns the long line needs 3 rows, so 10 rows less the 3 on the screen leave 7, with
    // the line at -7 to -5.
    t.emu.resize(40, 3);
    EXPECT_EQ(t.emu.scrollback_lines(), 7u);
    EXPECT_EQ(t.text(-7), hundred().substr(0, 40));
    EXPECT_EQ(t.text(-5), hundred().substr(80));
    EXPECT_TRUE(t.emu.row(-7).wrapped);
    EXPECT_FALSE(t.emu.row(-5).wrapped);
    EXPECT_EQ(t.text(1), "filler 4");
    EXPECT_EQ(t.emu.cursor(), (Point{2, 0}));
    EXPECT_TRUE(t.in_bounds());
}

TEST(Reflow, WrittenBlanksOfAWrappedLineSurvive) {
    Term t(10, 3);
    // The first row ends in seven written blanks. Dropping them when the rows are joined would
    // pull "def" up against "abc".
    t << "abc       def";  // the spaces were written: they stay text
    t.emu.resize(20, 3);
    EXPECT_EQ(t.text(0), "abc       def");
    t.emu.resize(6, 3);
    t.emu.resize(20, 3);
    EXPECT_EQ(t.text(0), "abc       def");
}

TEST(Reflow, WideCharactersWrapWholeAndZeroWidthFollows) {
    Term t(10, 3);
    // The literal is split because a hex escape takes in every hex digit that follows, and `e` is
    // one. The text fills exactly ten cells: five letters, two characters of two cells each and an
    // accented letter.
    t << "abcde\xe4\xb8\xad\xe4\xb8\xad"
         "e\xcc\x81";
    t.emu.resize(6, 3);
    // One column is free after "abcde", too few for a wide character, so it moves down whole. That
    // unused column must not come back as a blank when the rows are joined again.
    EXPECT_EQ(t.text(0), "abcde");
    EXPECT_TRUE(t.emu.row(0).wrapped);
    EXPECT_EQ(t.text(1),
              "\xe4\xb8\xad\xe4\xb8\xad"
              "e\xcc\x81");
    EXPECT_TRUE(t.in_bounds());
    t.emu.resize(10, 3);
    EXPECT_EQ(t.text(0),
              "abcde\xe4\xb8\xad\xe4\xb8\xad"
              "e\xcc\x81");
    EXPECT_EQ(t.emu.cursor(), (Point{1, 0}));  // after the last character, where it was
    t << "z";
    EXPECT_EQ(t.text(1), "z");
}

TEST(Reflow, HeightChangesMoveLinesBetweenScreenAndScrollback) {
    Term t(20, 6);
    // The last line gets no line break, so six lines fill six rows and the cursor stays on the
    // last one.
    for (int i = 0; i < 6; ++i) t << "l" + std::to_string(i) + (i < 5 ? "\r\n" : "");
    t.emu.resize(20, 3);
    EXPECT_EQ(t.emu.scrollback_lines(), 3u);
    EXPECT_EQ(t.text(0), "l3");
    EXPECT_EQ(t.emu.cursor(), (Point{2, 2}));
    t.emu.resize(20, 8);  // lines come back from the scrollback
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
    EXPECT_EQ(t.text(0), "l0");
    EXPECT_EQ(t.emu.cursor(), (Point{5, 2}));

    Term fresh(20, 6);
    fresh << "$ ";
    fresh.emu.resize(30, 10);  // empty lines below the prompt are not kept as text
    EXPECT_EQ(fresh.emu.cursor(), (Point{0, 2}));
    EXPECT_EQ(fresh.emu.scrollback_lines(), 0u);
}

TEST(Reflow, AlternateScreenIsCutNotReflowed) {
    Term t(10, 4);
    // Twenty characters fill two rows, the first ending in a blank, and leave the cursor in the
    // last column of row 1.
    t << "main line that wraps";
    t << "\x1b[?1049h\x1b[H"
      << "0123456789\x1b[2;1Hxy\x1b[4;8H";
    // The alternate screen loses what does not fit, and the cursor is clamped from (3, 7) to the
    // last cell, (1, 4). Widening later cannot restore the lost digits.
    t.emu.resize(5, 2);
    EXPECT_EQ(t.text(0), "01234");
    EXPECT_FALSE(t.emu.row(0).wrapped);
    EXPECT_EQ(t.text(1), "xy");
    EXPECT_EQ(t.emu.cursor(), (Point{1, 4}));
    t.emu.resize(10, 4);
    EXPECT_EQ(t.text(0), "01234");
    // The main screen went through both resizes while hidden, yet its line is whole again because
    // it was rewrapped rather than cut.
    t << "\x1b[?1049l";
    EXPECT_EQ(t.text(0), "main line");  // and the blank that ends it
    EXPECT_TRUE(t.emu.row(0).wrapped);
    EXPECT_EQ(t.text(1), "that wraps");
    EXPECT_EQ(t.emu.cursor(), (Point{1, 9}));
    EXPECT_TRUE(t.in_bounds());
}

}  // namespace
}  // namespace quillon::terminal
