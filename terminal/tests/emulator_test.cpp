/*
 * Checks the emulator by writing byte streams into a Term and reading back its text, cells,
 * cursor, modes, scrollback and replies. Points and rows count from 0 at the top of the screen,
 * with -1 the newest scrollback line, while the positions inside escape sequences count from 1.
 * Table tests build a fresh Term for each row, so rows cannot affect each other. The other tests
 * build up state step by step, so the order of their writes matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "term_helpers.h"

namespace quillon::terminal {
namespace {

using testing::Term;
namespace f = cell_flag;

TEST(EmulatorReplies, AnswersOnlyStatusAndAttributeQueries) {
    struct Case {
        const char* name;
        std::string stream;
        std::string reply;
    };
    const Case cases[] = {
        {"cursor position", "\x1b[3;5H\x1b[6n", "\x1b[3;5R"},
        {"device status", "\x1b[5n", "\x1b[0n"},
        {"position in origin mode", "\x1b[5;10r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
        {"primary attributes", "\x1b[c", "\x1b[?62;22c"},
        {"secondary attributes", "\x1b[>c", "\x1b[>1;10;0c"},
        {"clipboard read", "\x1b]52;c;?\x07", ""},
        {"foreground colour query", "\x1b]10;?\x1b\\", ""},
        {"background colour query", "\x1b]11;?\x07", ""},
        {"title report", "\x1b[21t", ""},
        {"window size report", "\x1b[18t\x1b[14t", ""},
        {"extended cursor position", "\x1b[?6n", ""},
        {"terminal parameters", "\x1b[x\x1bP$qm\x1b\\", ""},
    };
    for (const Case& c : cases) {
        Term t;
        t << c.stream;
        EXPECT_EQ(t.replies, c.reply) << c.name;
    }
}

TEST(EmulatorModes, SwitchedByTheShellAndResetByRis) {
    Term t;
    EXPECT_FALSE(t.emu.modes().app_cursor);
    t << "\x1b[?1h";
    EXPECT_TRUE(t.emu.modes().app_cursor);
    t << "\x1b[?1l";
    EXPECT_FALSE(t.emu.modes().app_cursor);
    t << "\x1b[?2004h";
    EXPECT_TRUE(t.emu.modes().bracketed_paste);
    t << "\x1b[?25l";
    EXPECT_FALSE(t.emu.modes().cursor_shown);
    t << "\x1b[?1000;1006h";  // mouse reporting: accepted, nothing changes
    // Turns application cursor keys on again so that the reset has something to undo; bracketed
    // paste and the hidden cursor are still in force from above. The literal is split because C++
    // would read \x1bc as a single hexadecimal escape.
    t << "\x1b[?1h\x1b"
         "c";
    EXPECT_FALSE(t.emu.modes().app_cursor);
    EXPECT_FALSE(t.emu.modes().bracketed_paste);
    EXPECT_TRUE(t.emu.modes().cursor_shown);
}

TEST(EmulatorModes, AlternateScreenAddsNoScrollbackAndRestoresTheMainScreen) {
    Term t(20, 5);
    t << "main text\r\n\x1b[2;4H";
    t << "\x1b[?1049h";
    EXPECT_TRUE(t.emu.modes().alternate_screen);
    EXPECT_EQ(t.text(0), "");
    // Over forty of these lines scroll off the five-line screen; on the main screen they would
    // have become history.
    for (int i = 0; i < 50; ++i) t << "alt line\r\n";
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
    t << "\x1b[?1049l";
    EXPECT_FALSE(t.emu.modes().alternate_screen);
    EXPECT_EQ(t.text(0), "main text");
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
    EXPECT_EQ(t.emu.cursor(), (Point{1, 3}));

    t << "\x1b[?1049h\x1b"
         "c";  // RIS leaves the alternate screen too
    EXPECT_FALSE(t.emu.modes().alternate_screen);
}

TEST(EmulatorModes, InsertModeAndAutowrap) {
    Term t(10, 3);
    // In insert mode X and Y push abcdef to the right instead of replacing its first two letters.
    t << "abcdef\r\x1b[4hXY\x1b[4l";
    EXPECT_EQ(t.text(0), "XYabcdef");
    // With autowrap off the digits fill all ten columns, then A, B and C each overwrite the last
    // one, so only C remains there and the next line stays empty.
    t << "\x1b[?7l\r\n0123456789ABC";
    EXPECT_EQ(t.text(1), "012345678C");
    EXPECT_FALSE(t.emu.row(1).wrapped);
    EXPECT_EQ(t.text(2), "");
}

TEST(EmulatorSgr, SetsAndClearsAttributesAndColours) {
    struct Case {
        const char* sgr;
        std::uint16_t flags;
        Underline underline;
        Color fg;
        Color bg;
    };
    // The default colour, which is also what 39, 49 and 0 go back to.
    const Color def{};
    // Several rows end in a 1 or 3 after a colour to show that the colour takes exactly its own
    // parameters: in 38;5;196;1 the final 1 is bold. Colons bind subparameters, so 4:3 is a curly
    // underline while 4;3 would be underline and italic. An index above 255, as in 38;5;300,
    // leaves the colour unchanged.
    const Case cases[] = {
        {"1", f::bold, Underline::None, def, def},
        {"2", f::dim, Underline::None, def, def},
        {"3", f::italic, Underline::None, def, def},
        {"4", 0, Underline::Single, def, def},
        {"4:3", 0, Underline::Curly, def, def},
        {"4:0", 0, Underline::None, def, def},
        {"21", 0, Underline::Double, def, def},
        {"7", f::inverse, Underline::None, def, def},
        {"8", f::hidden, Underline::None, def, def},
        {"9", f::strikeout, Underline::None, def, def},
        {"1;2;22", 0, Underline::None, def, def},
        {"3;23;4;24;7;27;8;28", 0, Underline::None, def, def},
        {"31", 0, Underline::None, Color::named(1), def},
        {"91", 0, Underline::None, Color::named(9), def},
        {"44", 0, Underline::None, def, Color::named(4)},
        {"107", 0, Underline::None, def, Color::named(15)},
        {"38;5;196", 0, Underline::None, Color::indexed(196), def},
        {"48;5;5", 0, Underline::None, def, Color::indexed(5)},
        {"38;2;1;2;3", 0, Underline::None, Color::rgb(1, 2, 3), def},
        {"38:2::1:2:3", 0, Underline::None, Color::rgb(1, 2, 3), def},
        {"38:2:1:2:3", 0, Underline::None, Color::rgb(1, 2, 3), def},
        {"48:5:200", 0, Underline::None, def, Color::indexed(200)},
        {"38;5;196;1", f::bold, Underline::None, Color::indexed(196), def},
        {"58;2;9;9;9;1", f::bold, Underline::None, def, def},  // underline colour skipped whole
        {"58:5:3;3", f::italic, Underline::None, def, def},
        {"31;44;39;49", 0, Underline::None, def, def},
        {"1;31;0", 0, Underline::None, def, def},
        {"38;5;300", 0, Underline::None, def, def},
    };
    for (const Case& c : cases) {
        Term t;
        // The attributes are read from the cell of an X printed after the sequence, as SGR affects
        // only what is written later.
        t << "\x1b[" << c.sgr << "mX";
        const Cell& cell = t.at(0, 0);
        EXPECT_EQ(cell.ch, U'X') << c.sgr;
        EXPECT_EQ(cell.flags, c.flags) << c.sgr;
        EXPECT_EQ(cell.underline, c.underline) << c.sgr;
        EXPECT_EQ(cell.fg, c.fg) << c.sgr;
        EXPECT_EQ(cell.bg, c.bg) << c.sgr;
    }
}

TEST(EmulatorWrapping, AutowrapSetsTheWrapFlag) {
    Term t(80, 5);
    // The 81st letter goes to the second line and leaves the cursor at column 1; the flag on the
    // first line records that the width broke it, not a newline.
    t << std::string(81, 'a');
    EXPECT_TRUE(t.emu.row(0).wrapped);
    EXPECT_EQ(t.at(1, 0).ch, U'a');
    EXPECT_EQ(t.emu.cursor(), (Point{1, 1}));

    Term exact(80, 5);
    // Filling the last column does not wrap yet. The wrap waits for another character, and here CR
    // LF comes first, so the line keeps its flag clear.
    exact << std::string(80, 'a') << "\r\nb";
    EXPECT_FALSE(exact.emu.row(0).wrapped);
    EXPECT_EQ(exact.text(1), "b");

    Term wide(10, 3);
    wide << "123456789\xe4\xb8\xad";  // U+4E2D does not fit in the last column
    EXPECT_TRUE(wide.emu.row(0).wrapped);
    EXPECT_EQ(wide.text(0), "123456789");
    EXPECT_EQ(wide.at(1, 0).ch, U'\u4E2D');
    // A wide character takes two cells: the first holds it and the second is a spacer, hence the
    // cursor at column 2.
    EXPECT_TRUE(wide.at(1, 0).has(f::wide));
    EXPECT_TRUE(wide.at(1, 1).has(f::spacer));
    EXPECT_EQ(wide.emu.cursor(), (Point{1, 2}));
}

TEST(EmulatorCells, WideAndZeroWidthCharacters) {
    Term t(10, 3);
    t << "e\xcc\x81x";  // e + combining acute
    EXPECT_EQ(t.text(0), "e\xcc\x81x");
    // Three code points but two columns: the accent is stored with the cell of its letter and does
    // not move the cursor.
    EXPECT_EQ(t.emu.cursor().column, 2);

    t << "\r\xe4\xb8\xad\xe4\xb8\xad";  // two wide characters over "éx"
    EXPECT_EQ(t.text(0), "\xe4\xb8\xad\xe4\xb8\xad");
    // Overwriting a cell must drop its marks too, or the old accent would show on the new
    // character.
    EXPECT_TRUE(t.emu.zero_width({0, 0}).empty());
    // CR and one step right put the cursor on the second half of the first wide character. Its
    // first half cannot stand alone, so it becomes a blank before the z.
    t << "\r\x1b[Cz";  // writing over a spacer blanks its first half
    EXPECT_EQ(t.text(0), " z\xe4\xb8\xad");
    EXPECT_TRUE(t.in_bounds());

    Term ins(10, 2);  // inserting and deleting after a mark leaves it on its letter
    // The cursor goes to index 2, before y. Two blanks make "x  yz" after the accented e, and
    // deleting one leaves "x yz"; the mark at index 0 must not shift with the cells.
    ins << "e\xcc\x81xyz\x1b[3G\x1b[2@\x1b[P";
    EXPECT_EQ(ins.text(0), "e\xcc\x81x yz");
    EXPECT_TRUE(ins.in_bounds());

    Term g(10, 2);
    // While line drawing is selected l, q and k print as a corner, a line and a corner; after ESC
    // ( B the same q is a letter again.
    g << "\x1b(0lqk\x1b(B q";  // DEC line drawing in G0, then ASCII again
    EXPECT_EQ(g.text(0), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 q");
    g << "\r\n\x1b)0\x0eq\x0fq";  // G1 through shift out and in
    EXPECT_EQ(g.text(1), "\xe2\x94\x80q");
}

TEST(EmulatorCells, TabLeavesATabCharacterInABlankCell) {
    Term t(40, 2);
    t << "a\tb";
    // The tab starts at column 1 and moves to the stop at 8. The character is kept in the first
    // cell it passes.
    EXPECT_EQ(t.at(0, 1).ch, U'\t');
    EXPECT_EQ(t.at(0, 8).ch, U'b');
    t << "\r\n\x1b[3gx\x1b[5G\x1bH\r\tc\x1b[g\x1b[Z\x1b[I";  // only the stop at 4, then cleared
    EXPECT_EQ(t.at(1, 4).ch, U'c');
    // With no stop ahead of the cursor, a forward tab ends on the last column, 39.
    EXPECT_EQ(t.emu.cursor(), (Point{1, 39}));
}

TEST(EmulatorEditing, CursorMovesEraseInsertAndDelete) {
    struct Case {
        const char* name;
        std::string stream;
        std::string row0;
        Point cursor;
    };
    // Expected cursors are one lower than the numbers in the streams: 5;6H is {4, 5}, and two
    // lines up gives {2, 5}. Erasing and shifting cells leaves the cursor where it was. At the top
    // line ESC M scrolls the screen down instead of moving, which is why row 0 is empty there. The
    // decstr row needs both modes cleared, or later text could be placed or inserted differently.
    const Case cases[] = {
        {"cup and cuu", "\x1b[5;6H\x1b[2A", "", {2, 5}},
        {"cud cuf cub", "\x1b[2B\x1b[10C\x1b[3D", "", {2, 7}},
        {"cnl cpl", "\x1b[3;4H\x1b[2E\x1b[F", "", {3, 0}},
        {"cha hpa vpa", "\x1b[7G\x1b[3d\x1b[2`", "", {2, 1}},
        {"hvp", "\x1b[2;2f", "", {1, 1}},
        {"el to end", "abcdef\x1b[3G\x1b[K", "ab", {0, 2}},
        {"el to start", "abcdef\x1b[3G\x1b[1K", "   def", {0, 2}},
        {"el whole", "abcdef\x1b[2K", "", {0, 6}},
        {"ech", "abcdef\x1b[2G\x1b[2X", "a  def", {0, 1}},
        {"ich", "abcdef\x1b[2G\x1b[2@", "a  bcdef", {0, 1}},
        {"dch", "abcdef\x1b[2G\x1b[2P", "adef", {0, 1}},
        {"rep", "ab\x1b[3b", "abbbb", {0, 5}},
        {"ed below", "abc\r\nxyz\x1b[1;2H\x1b[J", "a", {0, 1}},
        {"il and dl", "one\r\ntwo\x1b[1;1H\x1b[L", "", {0, 0}},
        {"ri at top", "one\x1bM", "", {0, 3}},
        {"nel",
         "ab\x1b"
         "Ecd",
         "ab",
         {1, 2}},
        {"decsc decrc",
         "\x1b[3;3H\x1b"
         "7\x1b[H\x1b"
         "8",
         "",
         {2, 2}},
        {"scosc scorc", "\x1b[4;4H\x1b[s\x1b[H\x1b[u", "", {3, 3}},
        {"backspace from pending wrap", std::string(20, 'x') + "\b", std::string(20, 'x'), {0, 18}},
        {"decstr", "\x1b[?6h\x1b[4h\x1b[!pab", "ab", {0, 2}},
    };
    for (const Case& c : cases) {
        // Twenty columns make the row of twenty x exactly full, so its backspace starts from
        // column 19 with a wrap pending and lands on 18.
        Term t(20, 6);
        t << c.stream;
        EXPECT_EQ(t.text(0), c.row0) << c.name;
        EXPECT_EQ(t.emu.cursor(), c.cursor) << c.name;
        EXPECT_TRUE(t.in_bounds()) << c.name;
    }
}

TEST(EmulatorEditing, ScrollRegionKeepsTheLinesOutsideIt) {
    Term t(10, 5);
    t << "top\r\n1\r\n2\r\n3\r\nbottom\x1b[2;4r\x1b[4;1H\n\nnew";
    EXPECT_EQ(t.text(0), "top");
    EXPECT_EQ(t.text(1), "3");
    EXPECT_EQ(t.text(3), "new");
    EXPECT_EQ(t.text(4), "bottom");
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);  // a region's lines are not history
    t << "\x1b[2;1H\x1b[M";                   // DL inside the region pulls the rest up
    EXPECT_EQ(t.text(1), "");
    EXPECT_EQ(t.text(2), "new");
    // Scrolls the region up by one, and the T below scrolls it back down, so "new" goes from index
    // 2 to 1 and back while the outer lines stay.
    t << "\x1b[S";
    EXPECT_EQ(t.text(1), "new");
    t << "\x1b[T";
    EXPECT_EQ(t.text(2), "new");
    EXPECT_EQ(t.text(4), "bottom");
}

TEST(EmulatorScrollback, KeepsTheNewestTenThousandLines) {
    Term t(80, 24);
    for (int i = 0; i < 10'050; ++i) t << "line " + std::to_string(i) + "\r\n";
    // 10,050 lines and the empty line the cursor ends on: 10,051 rows, 24 on screen.
    EXPECT_EQ(t.emu.scrollback_lines(), 10'000u);
    EXPECT_EQ(t.text(-1), "line 10026");
    EXPECT_EQ(t.text(-10'000), "line 27");
    EXPECT_EQ(t.text(23), "");
    EXPECT_EQ(t.emu.row(-1).cells.size(), 10u);  // stored without its trailing blanks

    t << "\x1b[?1049h";
    for (int i = 0; i < 100; ++i) t << "alt\r\n";
    t << "\x1b[?1049l";
    EXPECT_EQ(t.emu.scrollback_lines(), 10'000u);
    EXPECT_EQ(t.text(-1), "line 10026");

    t << "\x1b[3J";  // "clear" drops the history
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
}

TEST(EmulatorScrollback, DisplayOffsetIsClampedAndFollowsItsLines) {
    Term t(20, 4);
    for (int i = 0; i < 30; ++i) t << "l" + std::to_string(i) + "\r\n";
    // Thirty lines and the empty one with the cursor make 31 rows, less the 4 on screen.
    ASSERT_EQ(t.emu.scrollback_lines(), 27u);
    t.emu.scroll_display(5);
    EXPECT_EQ(t.emu.display_offset(), 5u);
    t.emu.scroll_display(100'000);
    EXPECT_EQ(t.emu.display_offset(), 27u);
    // Going back by 3 from 27 gives 24; the line that "more" then pushes into history raises the
    // offset to 25.
    t.emu.scroll_display(-3);
    t << "more\r\n";  // the view stays on the lines it shows
    EXPECT_EQ(t.emu.display_offset(), 25u);
    t.emu.scroll_display(-100'000);
    EXPECT_EQ(t.emu.display_offset(), 0u);

    Term full(20, 4, 10);  // with the scrollback full, the oldest lines go but the view stays
    for (int i = 0; i < 30; ++i) full << "l" + std::to_string(i) + "\r\n";
    full.emu.scroll_display(3);
    full << "more\r\n";
    EXPECT_EQ(full.emu.display_offset(), 4u);
    // Before the write l24 was at -3, the top of the view. As l27 enters the history it moves to
    // -4, and the offset moves with it.
    EXPECT_EQ(full.text(-4), "l24");
    // Following its lines would take the offset to 24, but only 10 lines are kept, so it stops at
    // the oldest.
    for (int i = 0; i < 20; ++i) full << "x\r\n";
    EXPECT_EQ(full.emu.display_offset(), 10u);
}

TEST(EmulatorRobustness, HostileSequencesStayInBounds) {
    // Oversized counts, too many or missing parameters, ill-formed UTF-8, piles of marks and
    // strings that never end. Only the bounds are checked, not what the screen shows.
    const std::string cases[] = {
        "\x1b[99999999999;99999999999H",
        "x\x1b[999999999b",
        "\x1b[65535@",
        "abc\x1b[65535P\x1b[65535X\x1b[65535L\x1b[65535M",
        "\x1b[65535S\x1b[65535T\x1b[65535A\x1b[65535D\x1b[65535Z\x1b[65535I",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33;34;35m",
        "\x1b[38;2m\x1b[38;5m\x1b[38:2m\x1b[48;2;1;2m\x1b[38m",
        "\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80",
        std::string("\xe4\xb8\xad") + std::string(5000, '\xcc') + "\x81",
        "e" +
            [] {
                std::string s;
                // The repeating string constructor takes a single char, so the two-byte accent is
                // appended in a loop.
                for (int i = 0; i < 1000; ++i) s += "\xcc\x81";
                return s;
            }(),
        "\x1b]0;" + std::string(100'000, 'x'),
        "\x1bP" + std::string(1000, '\x1b') + "\x1b\\",
        "\x1b[?1049h\x1b[65535;65535r\x1b[0;0r\x1b[5;2r\x1b[?6h\x1b[99;99H\x1b[6n",
        "\x1b[\x9b\x1b[?\x1b[>\x1b[?1;?2h\x1b[1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18:19:20:21:22:23:24:25:26:27:"
        "28:29:30:31:32:33:34m",
    };
    for (const std::string& s : cases) {
        Term t(20, 5);
        t << s;
        // Prints control bytes in readable form, cut to 40 because one input is over 100,000 bytes
        // long.
        EXPECT_TRUE(t.in_bounds()) << ::testing::PrintToString(s.substr(0, 40));
        t << "ok";  // still parsing
    }
}

TEST(EmulatorRobustness, InvalidUtf8IsReplacedAndSplitCharactersAreJoined) {
    Term t(20, 3);
    // The pieces of U+4E2D and U+1F600 come in separate writes and must be joined. The last E4 is
    // followed by x, which cannot continue it, so it becomes U+FFFD and the x is still printed.
    t << "a\xe4\xb8"
      << "\xad"
         "b"
      << "\xf0\x9f"
      << "\x98"
      << "\x80"
      << "\xe4"
      << "x";
    EXPECT_EQ(t.text(0),
              "a\xe4\xb8\xad"
              "b\xf0\x9f\x98\x80\xef\xbf\xbdx");
    Term bad(20, 3);
    // 80 may not follow E0, nor A0 follow ED, so no two of these bytes form a valid start and each
    // gets its own replacement: three before each bar.
    bad << "\xe0\x80\xaf|\xed\xa0\x80|";  // one U+FFFD per maximal ill-formed subpart
    EXPECT_EQ(bad.text(0), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd|");

    Term split(20, 3);  // sequences cut between reads
    // Writing one byte at a time cuts inside the colour, the title and the ESC backslash that ends
    // it, so the parser must keep its state between writes.
    for (char c : std::string("\x1b[31mR\x1b]0;title\x1b\\\x1b[0mN")) split << std::string_view(&c, 1);
    EXPECT_EQ(split.text(0), "RN");
    EXPECT_EQ(split.at(0, 0).fg, Color::named(1));
    EXPECT_EQ(split.at(0, 1).fg, Color{});
}

}  // namespace
}  // namespace quillon::terminal
