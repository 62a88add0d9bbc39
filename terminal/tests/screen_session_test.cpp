/*
 * Checks the functions that tie a view to a running session: fitting the grid to pixels,
 * scrolling, and selecting with the mouse. The shell behind the session only sleeps, so the screen
 * holds just what a test feeds into the emulator. The view's geometry keeps state between calls,
 * namely its origin, the grid last sent and whether a drag is under way, so the order of calls
 * within a test matters. As with other tests that choose SHELL, the bodies run in a child process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "session_support.h"
#include "terminal/screen.h"
#include "terminal/session.h"

namespace quillon::terminal::testing {
namespace {

using quillon_linux::testing::ChildRun;

// A session whose "shell" writes nothing, so the test alone decides what the screen holds.
class QuietSession : public SessionTest {
protected:
    bool in_quiet_child() {
        // `exec` replaces the script with the sleeping program, which keeps the session alive
        // without printing a prompt.
        const fs::path shell = install_script("quiet", "exec sleep 1000\n");
        return !handed_to_child(ChildRun{.env = {{"SHELL", shell.native()}}});
    }

    void feed(std::string_view bytes) {
        session->with_screen([&](Emulator& emu) { emu.feed(bytes); });
    }

    // Columns come first and lines second, the reverse of the line and column order of a `Point`.
    std::pair<int, int> grid() {
        return session->with_screen([](const Emulator& emu) { return std::pair{emu.columns(), emu.screen_lines()}; });
    }

    std::size_t offset() {
        return session->with_screen([](const Emulator& emu) { return emu.display_offset(); });
    }

    std::shared_ptr<TerminalSession> session;
};

TEST_F(QuietSession, FitsTheGridToTheView) {
    if (!in_quiet_child()) return;
    session = start(tmp);
    ASSERT_TRUE(session);
    EXPECT_EQ(grid(), (std::pair{80, 12}));

    TerminalGeometry view{.cell_width = 8};
    // The padding takes 24 pixels of the width and 16 of the height, and a row is 17 high: (824 -
    // 24) / 8 = 100 columns and (140 - 16) / 17 = 7 rows, rounded down.
    EXPECT_TRUE(resize_terminal(view, *session, 10, 20, 824, 140));
    EXPECT_EQ(grid(), (std::pair{100, 7}));
    EXPECT_EQ(view.origin_x, 10);
    EXPECT_EQ(view.origin_y, 20);

    // Nothing is sent for the grid sent last, even when the view moved.
    session->with_screen([](Emulator& emu) { emu.resize(50, 5); });
    // The extra pixels still give 100 by 7, the grid sent last, so nothing is resized. The
    // emulator was set to 50 by 5 behind the view's back so that a needless resize would be
    // noticed. The origin is updated all the same, as mouse positions depend on it.
    EXPECT_FALSE(resize_terminal(view, *session, 30, 40, 827, 141));
    EXPECT_EQ(grid(), (std::pair{50, 5}));
    EXPECT_EQ(view.origin_x, 30);

    // The padding alone exceeds this size, so the minimum of 2 columns and 1 row applies.
    EXPECT_TRUE(resize_terminal(view, *session, 0, 0, 10, 3));
    EXPECT_EQ(grid(), (std::pair{2, 1})) << "a tiny view still gets a grid";
    // With no cell width the columns fall to the minimum of 2, while (60 - 16) / 17 still gives 2
    // rows. That differs from the 2 by 1 sent before, so the call reports a change.
    view.cell_width = 0;
    EXPECT_TRUE(resize_terminal(view, *session, 0, 0, 24, 60));
    EXPECT_EQ(grid(), (std::pair{2, 2})) << "a view without a measured cell";
}

TEST_F(QuietSession, ScrollsWithinTheScrollback) {
    if (!in_quiet_child()) return;
    session = start(tmp);
    ASSERT_TRUE(session);
    for (int i = 0; i < 40; ++i) feed("line " + std::to_string(i) + "\r\n");
    const std::size_t history = session->with_screen([](const Emulator& emu) { return emu.scrollback_lines(); });
    // The next step scrolls by 5, which would be cut short with less history.
    ASSERT_GT(history, 5u);

    scroll_display(*session, 5);
    EXPECT_EQ(offset(), 5u);
    EXPECT_FALSE(screen_snapshot(*session).cursor_visible);
    // A distance beyond the history stops at the oldest line, the first one fed.
    scroll_display(*session, 100'000);
    EXPECT_EQ(offset(), history);
    EXPECT_EQ(screen_snapshot(*session).rows[0][0].text.substr(0, 6), "line 0");
    // The smallest 32-bit value has no positive counterpart, so this covers the extreme of
    // scrolling down, which must stop at the live screen.
    scroll_display(*session, INT32_MIN);
    EXPECT_EQ(offset(), 0u);
    EXPECT_TRUE(screen_snapshot(*session).cursor_visible);

    scroll_display(*session, 3);
    // Scrolled back by 3, the top row of the view shows line -3; the column is unchanged.
    EXPECT_EQ(viewport_to_point(*session, 0, 4), (Point{-3, 4}));
    scroll_to_bottom(*session);
    EXPECT_EQ(offset(), 0u);
}

TEST_F(QuietSession, SelectsWithTheMouse) {
    if (!in_quiet_child()) return;
    session = start(tmp);
    ASSERT_TRUE(session);
    TerminalGeometry view{.cell_width = 8};
    resize_terminal(view, *session, 100, 50, 824, 140);
    feed("\x1b[H\x1b[2Jabcdefgh\r\nsecond");
    // The middle of a cell, in window pixels.
    const auto x = [](int column) { return 100 + 12 + column * 8 + 4.0f; };
    // Like `x`, this adds the view's origin, the padding and half a cell: row 0 lies at 50 + 8 + 8
    // = 66, and column 2 at 100 + 12 + 16 + 4 = 132.
    const auto y = [](int row) { return 50 + 8 + row * 17 + 8.0f; };
    // A whole gesture from press to release. The move is left out when both cells are equal, so
    // that a plain click can be tested.
    const auto drag = [&](int from, int to) {
        terminal_mouse_down(view, *session, x(from), y(0));
        if (to != from) {
            EXPECT_TRUE(terminal_mouse_move(view, *session, x(to), y(0), true));
        }
        terminal_mouse_up(view);
        return selection_text(*session);
    };

    EXPECT_EQ(drag(2, 2), std::nullopt) << "a press without movement";
    EXPECT_EQ(drag(2, 5), "cdef");
    // The press holds the left edge of its cell and the pointer the right edge of its own. Going
    // back from 5 to 2 therefore leaves only columns 3 and 4, and from 5 to 4 nothing.
    EXPECT_EQ(drag(5, 2), "de");
    EXPECT_EQ(drag(5, 4), std::nullopt);

    terminal_mouse_down(view, *session, x(1), y(0));
    EXPECT_TRUE(view.selecting);
    // A move without the button changes nothing but does not end the drag: the next move with the
    // button held still extends it.
    EXPECT_FALSE(terminal_mouse_move(view, *session, x(3), y(1), false)) << "the button is no longer held";
    EXPECT_TRUE(terminal_mouse_move(view, *session, x(3), y(1), true));
    EXPECT_EQ(selection_text(*session), "bcdefgh\nseco");
    terminal_mouse_up(view);
    EXPECT_FALSE(view.selecting);
    EXPECT_FALSE(terminal_mouse_move(view, *session, x(7), y(1), true)) << "no selection after the release";
    EXPECT_EQ(selection_text(*session), "bcdefgh\nseco");

    // Left of and above the grid count as its first cell.
    terminal_mouse_down(view, *session, 0, 0);
    // The press at (0, 0) lies outside a view that starts at (100, 50) and counts as column 0, so
    // dragging to column 1 selects two letters.
    terminal_mouse_move(view, *session, x(1), y(0), true);
    EXPECT_EQ(selection_text(*session), "ab");
    clear_terminal_selection(*session);
    EXPECT_EQ(selection_text(*session), std::nullopt);
}

}  // namespace
}  // namespace quillon::terminal::testing
