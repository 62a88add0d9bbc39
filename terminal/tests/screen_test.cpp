/*
 * Checks how an emulator's grid becomes a snapshot of styled text runs with a cursor, and how
 * colour numbers become colours. No session or shell is needed: each snapshot test feeds output to
 * an emulator of its own and compares the result. Cells next to each other that look the same
 * share a run, so the expected runs also show where a style change must split a row. Blank cells
 * are part of the runs, which is why the expected texts are padded to the full width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/emulator.h"
#include "terminal/screen.h"

namespace quillon::terminal {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of `TextRun` and outside the unnamed one below. It makes a failed comparison readable.
void PrintTo(const TextRun& run, std::ostream* os) {
    *os << "{\"" << run.text << "\" fg " << static_cast<int>(run.fg.kind) << "/" << int{run.fg.index} << " bg "
        << static_cast<int>(run.bg.kind) << "/" << int{run.bg.index} << (run.bold ? " bold" : "")
        << (run.italic ? " italic" : "") << (run.underline ? " underline" : "") << (run.dim ? " dim" : "")
        << (run.selected ? " selected" : "") << "}";
}

namespace {

const TermColor kFg = TermColor::default_foreground();
const TermColor kBg = TermColor::default_background();

// Leaves the style flags at their defaults; tests that expect bold, italic or a selection set them
// on the result.
TextRun run(std::string text, TermColor fg = kFg, TermColor bg = kBg) {
    return TextRun{.text = std::move(text), .fg = fg, .bg = bg};
}

std::vector<TextRun> first_row(int columns, std::string_view output) {
    // Three lines are more than the cases need, so their output does not scroll and the first row
    // stays at index 0.
    Emulator emu(columns, 3);
    emu.feed(output);
    return snapshot_of(emu).rows.at(0);
}

TEST(ScreenSnapshot, GroupsCellsIntoStyledRuns) {
    struct Case {
        const char* what;
        int columns;
        std::string output;
        std::vector<TextRun> expected;
    };
    TextRun bold_red = run("ab", TermColor::ansi(1));
    bold_red.bold = true;
    TextRun styled = run("s");
    styled.italic = styled.underline = styled.dim = true;
    // Two letters at 40 columns leave a run of 38 blanks. A wide character fills two cells but
    // adds its text once, so with x it fills three columns. Hidden text becomes a blank and loses
    // its combining mark, yet keeps its colours. Index 5 equals the ANSI colour 5, and code 95 is
    // its bright form, 13. The c keeps foreground 16 because only the background was changed.
    // Curly underline counts as plain underline, and strikeout does not split a run.
    const Case cases[] = {
        {"bold red letters, then blanks", 40, "\x1b[1;31mab\x1b[0m", {bold_red, run(std::string(38, ' '))}},
        {"a wide character and a letter", 3, "\xe4\xb8\xadx", {run("\xe4\xb8\xadx")}},
        {"a hidden cell keeps its colours",
         2,
         "\x1b[8;32;44mQ\xcc\x81\x1b[0m",
         {run(" ", TermColor::ansi(2), TermColor::ansi(4)), run(" ")}},
        {"inverse defaults swap", 2, "\x1b[7mI\x1b[0m", {run("I", kBg, kFg), run(" ")}},
        {"indexed colours",
         4,
         "\x1b[38;5;5ma\x1b[38;5;16mb\x1b[48;2;1;2;3mc\x1b[0m\x1b[95md",
         {run("a", TermColor::ansi(5)), run("b", TermColor::indexed(16)),
          run("c", TermColor::indexed(16), TermColor::rgb(1, 2, 3)), run("d", TermColor::ansi(13))}},
        {"italic, curly underline and dim", 2, "\x1b[3;4:3;2ms\x1b[0m ", {styled, run(" ")}},
        {"strikeout is not carried", 2, "\x1b[9mx\x1b[0m", {run("x ")}},
        {"combining marks follow their letter", 3, "e\xcc\x81z", {run("e\xcc\x81z ")}},
    };
    for (const Case& c : cases) EXPECT_EQ(first_row(c.columns, c.output), c.expected) << c.what;
}

TEST(ScreenSnapshot, MarksSelectedCells) {
    Emulator emu(6, 2);
    emu.feed("abcdef");
    // From the left of column 1 to the right of column 3 covers b, c and d, so the selection cuts
    // a uniformly styled row into three runs.
    emu.start_selection({0, 1}, Side::Left);
    emu.update_selection({0, 3}, Side::Right);
    TextRun selected = run("bcd");
    selected.selected = true;
    EXPECT_EQ(snapshot_of(emu).rows[0], (std::vector<TextRun>{run("a"), selected, run("ef")}));
}

TEST(ScreenSnapshot, PlacesTheCursor) {
    Emulator emu(10, 3);
    // The wide character covers columns 0 and 1. The cursor stands at 2 after it and at 1 after
    // the step back, but is reported at 0, where the character begins.
    emu.feed("\r\n\xe4\xb8\xad\x1b[D");  // back onto the wide character's second half
    ScreenSnapshot shot = snapshot_of(emu);
    EXPECT_EQ(shot.cursor_row, 1);
    EXPECT_EQ(shot.cursor_column, 0u);
    EXPECT_TRUE(shot.cursor_visible);

    emu.feed("\x1b[?25l");
    EXPECT_FALSE(snapshot_of(emu).cursor_visible);
    emu.feed("\x1b[?25h");
    // The cursor goes from row 1 to row 6, which makes seven rows. Three fit on the screen, so
    // four are scrollback, and scrolling by 100 stops there.
    for (int i = 0; i < 5; ++i) emu.feed("\r\nline");
    emu.scroll_display(100);
    ASSERT_EQ(emu.display_offset(), 4u);
    shot = snapshot_of(emu);
    EXPECT_FALSE(shot.cursor_visible) << "no cursor while scrolled back";
    ASSERT_EQ(shot.rows.size(), 3u);
    EXPECT_EQ(shot.rows[0][0].text, "          ") << "the oldest line, above the first output";
    // The wide character takes two of the ten columns, so eight blanks follow it.
    EXPECT_EQ(shot.rows[1][0].text, "\xe4\xb8\xad        ");
}

TEST(AnsiColor, PicksTheLookAndTheLowFourBits) {
    // Builds an opaque colour from byte values, scaling each from 0-255 to 0-1.
    const auto hex = [](int r, int g, int b) { return RgbaColor{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; };
    EXPECT_EQ(ansi_color(TerminalLook::Dark, 0), hex(0x26, 0x28, 0x2D));
    EXPECT_EQ(ansi_color(TerminalLook::Dark, 1), hex(0xE8, 0x90, 0x7F));
    // Some bright colours repeat the normal one, as 9 does 1 in the dark look, but 8 has a shade
    // of its own and so cannot be folded onto 0.
    EXPECT_EQ(ansi_color(TerminalLook::Dark, 9), ansi_color(TerminalLook::Dark, 1));
    EXPECT_EQ(ansi_color(TerminalLook::Dark, 8), hex(0x6E, 0x67, 0x5C));
    EXPECT_EQ(ansi_color(TerminalLook::Dark, 15), hex(0xEA, 0xE6, 0xDD));
    EXPECT_EQ(ansi_color(TerminalLook::Light, 4), hex(0x2F, 0x5F, 0xA3));
    EXPECT_EQ(ansi_color(TerminalLook::Light, 7), hex(0x68, 0x60, 0x53));
    EXPECT_EQ(ansi_color(TerminalLook::Light, 15), ansi_color(TerminalLook::Light, 0));
    // 0x13 is 19, and its low four bits give 3, so larger numbers wrap round instead of reading
    // past the table.
    EXPECT_EQ(ansi_color(TerminalLook::Light, 0x13), ansi_color(TerminalLook::Light, 3));
}

}  // namespace
}  // namespace quillon::terminal
