// Streams captured from real programs on an 80x24 pseudo-terminal with TERM=xterm-256color
// (data/capture.py): tput's sequences, a pager and an editor's full-screen redraws.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/tests/support/test_paths.h"
#include "term_helpers.h"

namespace quillon::terminal {
namespace {

using testing::Term;
namespace f = cell_flag;

// An ASSERT cannot be used in a function that returns a value, so a file that fails to open is
// reported here and the test goes on with an empty stream. Binary mode keeps the bytes as
// captured.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QUILLON_TEST_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// The pager and editor tests cut their stream at the last of these, to look at the alternate
// screen before it is left and at the main screen afterwards.
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";

// Whether two emulators hold the same grid, cursor, modes and replies.
::testing::AssertionResult same_state(const Term& a, const Term& b) {
    // The first difference is answered with its name, and the grid is left for last because it is
    // the longest comparison.
    if (a.replies != b.replies) return ::testing::AssertionFailure() << "replies differ";
    if (a.emu.cursor() != b.emu.cursor()) return ::testing::AssertionFailure() << "cursors differ";
    const Modes& ma = a.emu.modes();
    const Modes& mb = b.emu.modes();
    if (ma.app_cursor != mb.app_cursor || ma.bracketed_paste != mb.bracketed_paste ||
        ma.cursor_shown != mb.cursor_shown || ma.alternate_screen != mb.alternate_screen)
        return ::testing::AssertionFailure() << "modes differ";
    // Must come before the loop, which takes its range from `a` alone and asks `b` for the same
    // lines.
    if (a.emu.scrollback_lines() != b.emu.scrollback_lines())
        return ::testing::AssertionFailure() << "scrollback differs";
    // The count is unsigned, so it is cast before the minus sign; negating it first would wrap.
    // With 3 lines of scrollback on a 24-line screen, l runs from -3 to 23.
    for (int l = -static_cast<int>(a.emu.scrollback_lines()); l < a.emu.screen_lines(); ++l) {
        const Row& ra = a.emu.row(l);
        const Row& rb = b.emu.row(l);
        if (ra.cells != rb.cells || ra.wrapped != rb.wrapped || ra.zero_width.size() != rb.zero_width.size())
            return ::testing::AssertionFailure()
                   << "line " << l << " differs: \"" << a.text(l) << "\" \"" << b.text(l) << "\"";
    }
    return ::testing::AssertionSuccess();
}

TEST(Fixtures, TputSequencesOfXterm256color) {
    Term t(80, 24);
    t << fixture("tput.bin");
    EXPECT_EQ(t.text(0), "prompt$ red bold");
    // Column 7 is the blank after "prompt$"; bold and red must begin with the r of "red" and not
    // before it.
    EXPECT_EQ(t.at(0, 7).flags, 0);
    EXPECT_EQ(t.at(0, 8).fg, Color::named(1));
    EXPECT_EQ(t.at(0, 8).flags, f::bold);

    EXPECT_EQ(t.text(1), "idxuldi");
    // The line holds three runs: idx at 0, ul at 3 and di at 5. The first cell of each is checked
    // for its own attributes and for the end of those before it, such as the background at 3.
    EXPECT_EQ(t.at(1, 0).fg, Color::indexed(196));
    EXPECT_EQ(t.at(1, 0).bg, Color::named(4));
    EXPECT_EQ(t.at(1, 3).underline, Underline::Single);
    EXPECT_EQ(t.at(1, 3).bg, Color{});
    EXPECT_EQ(t.at(1, 5).flags, f::dim | f::italic);
    EXPECT_EQ(t.at(1, 5).underline, Underline::None);

    EXPECT_EQ(t.text(2), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90");
    EXPECT_EQ(t.text(3), "ab   cefgh");
    EXPECT_EQ(t.text(4), "X");
    EXPECT_EQ(t.text(10), "          far");
    EXPECT_EQ(t.emu.cursor(), (Point{4, 1}));
    EXPECT_TRUE(t.emu.modes().app_cursor);
    EXPECT_FALSE(t.emu.modes().cursor_shown);
    EXPECT_FALSE(t.emu.modes().alternate_screen);
    EXPECT_EQ(t.replies, "");
}

TEST(Fixtures, PagerDrawsOnTheAlternateScreenAndRestoresTheShell) {
    const std::string stream = fixture("less.bin");
    const std::size_t leave = stream.rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    Term t(80, 24);
    // Gives the main screen a line and a cursor position, {1, 0}, that the pager must hand back
    // when it leaves.
    t << "$ less lines.txt\r\n";
    // Stops just before the switch back, while the pager's last page is still on the alternate
    // screen.
    t << std::string_view(stream).substr(0, leave);
    EXPECT_TRUE(t.emu.modes().alternate_screen);
    EXPECT_EQ(t.text(0), "line 024 of the pager fixture");
    EXPECT_EQ(t.text(22), "line 046 of the pager fixture");
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
    t << std::string_view(stream).substr(leave);
    EXPECT_FALSE(t.emu.modes().alternate_screen);
    EXPECT_FALSE(t.emu.modes().app_cursor);
    EXPECT_EQ(t.text(0), "$ less lines.txt");
    EXPECT_EQ(t.emu.cursor(), (Point{1, 0}));
    EXPECT_EQ(t.emu.scrollback_lines(), 0u);
}

TEST(Fixtures, EditorRedrawAndItsQueries) {
    const std::string stream = fixture("vim.bin");
    const std::size_t leave = stream.rfind(kLeaveAlternate);
    ASSERT_NE(leave, std::string::npos);
    Term t(80, 24);
    t << std::string_view(stream).substr(0, leave);
    EXPECT_TRUE(t.emu.modes().alternate_screen);
    EXPECT_EQ(t.text(0), "#include <stdio.h>");
    EXPECT_EQ(t.at(0, 0).fg, Color::named(5));
    EXPECT_EQ(t.at(0, 9).fg, Color::named(1));
    EXPECT_EQ(t.text(2), "/* greeting */ // end");
    EXPECT_EQ(t.at(5, 4).fg, Color::indexed(130));
    EXPECT_EQ(t.text(7), "~");
    EXPECT_EQ(t.at(7, 0).fg, Color::named(12));

    // Cursor reports and the secondary attributes are answered; colour queries are not.
    std::size_t position_queries = 0;
    for (std::size_t at = stream.find("\x1b[6n"); at != std::string::npos; at = stream.find("\x1b[6n", at + 1))
        ++position_queries;
    std::size_t position_replies = 0;
    // A cursor report ends in R and the attributes reply has none, so counting R counts the cursor
    // reports.
    for (std::size_t at = t.replies.find('R'); at != std::string::npos; at = t.replies.find('R', at + 1))
        ++position_replies;
    // Without this the next check would also pass on a stream with no queries, as 0 equals 0.
    EXPECT_GT(position_queries, 0u);
    EXPECT_EQ(position_replies, position_queries);
    EXPECT_NE(t.replies.find("\x1b[>1;10;0c"), std::string::npos);
    // An answer to a colour query would be an OSC string, which starts with ESC ], so no bracket
    // of this kind may appear in the replies.
    EXPECT_EQ(t.replies.find(']'), std::string::npos);

    t << std::string_view(stream).substr(leave);
    EXPECT_FALSE(t.emu.modes().alternate_screen);
    EXPECT_TRUE(t.in_bounds());
}

TEST(Fixtures, CutAtEveryByteGivesTheSameScreen) {
    for (const char* name : {"tput.bin", "less.bin", "vim.bin"}) {
        const std::string stream = fixture(name);
        Term whole(80, 24);
        whole << stream;
        // Runs up to and including the size, so an empty first part and an empty second part are
        // both tried. Each cut replays the whole stream in a fresh emulator, so the time grows
        // with the square of a fixture's length.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            Term split(80, 24);
            split << std::string_view(stream).substr(0, cut);
            // Checked between the two writes as well, because the cut may fall in the middle of a
            // sequence or a character.
            ASSERT_TRUE(split.in_bounds()) << name << " cut at " << cut;
            split << std::string_view(stream).substr(cut);
            // The replies are part of the comparison, so a query cut in two must still be answered
            // exactly as it is when whole.
            ASSERT_TRUE(same_state(whole, split)) << name << " cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace quillon::terminal
