#include "terminal/screen.h"

#include <algorithm>
#include <cmath>

#include "core/utf8.h"
#include "terminal/rows.h"
#include "terminal/session.h"

namespace quillon::terminal {
namespace {

// The largest size that fits the unsigned short fields resize_pty writes into winsize, so its
// casts cannot wrap.
constexpr int kMaxGrid = 65'535;

// Indexed colours below 16 become the same Ansi value as named ones, so named 1 and indexed 1
// compare equal and their cells can share a run. A named value of 16 or more ends up as the
// default, and `foreground` decides which default that is.
TermColor convert(Color color, bool foreground) {
    switch (color.kind) {
        case Color::Kind::Default:
            break;
        case Color::Kind::Named:
            if (color.value < 16) return TermColor::ansi(color.value);
            break;
        case Color::Kind::Indexed:
            return color.value < 16 ? TermColor::ansi(color.value) : TermColor::indexed(color.value);
        case Color::Kind::Rgb:
            return TermColor::rgb(color.value, color.green, color.blue);
    }
    return foreground ? TermColor::default_foreground() : TermColor::default_background();
}

// floor(`value`) within [low, kMaxGrid]; a size that is no number (a cell width of 0 on an
// empty view) counts as the smallest.
int grid_count(double value, int low) {
    // Negated because a comparison with NaN is false: 0 divided by 0 lands here and gives `low`,
    // while a positive size over 0 is infinite and stops at kMaxGrid below. Both tests must
    // precede the cast, which is undefined for values outside int.
    if (!(value >= low)) return low;
    if (value >= kMaxGrid) return kMaxGrid;
    return static_cast<int>(std::floor(value));
}

// The screen row and column under a pointer; not limited to the grid.
std::pair<int, int> pointer_cell(const TerminalGeometry& view, float x, float y) {
    // A pointer left of or above the grid counts as cell 0. With the origin at 0 and cells 8 wide,
    // x = 30 leaves 18 after the padding, which is column 2.
    const double across = std::max(static_cast<double>(x) - view.origin_x - kGridPadLeft, 0.0);
    const double down = std::max(static_cast<double>(y) - view.origin_y - kGridPadTop, 0.0);
    const double column = view.cell_width > 0 ? std::floor(across / view.cell_width) : 0.0;
    const double row = std::floor(down / kLineHeight);
    // Limited before the cast, for the same reason as in grid_count. A cell past the grid's edge
    // passes through; Emulator::selection_range clamps it later.
    return {static_cast<int>(std::min(row, double{kMaxGrid})), static_cast<int>(std::min(column, double{kMaxGrid}))};
}

struct Rgb8 {
    std::uint8_t r, g, b;
};

constexpr Rgb8 kDarkPalette[16] = {
    {0x26, 0x28, 0x2D}, {0xE8, 0x90, 0x7F}, {0x9F, 0xD0, 0x8A}, {0xE6, 0xC8, 0x4E},
    {0x8F, 0xB0, 0xE6}, {0xC8, 0xA2, 0xD4}, {0x7C, 0xC4, 0xE6}, {0xA2, 0x9A, 0x8C},
    {0x6E, 0x67, 0x5C}, {0xE8, 0x90, 0x7F}, {0x9F, 0xD0, 0x8A}, {0xE6, 0xC8, 0x4E},
    {0x8F, 0xB0, 0xE6}, {0xC8, 0xA2, 0xD4}, {0x7C, 0xC4, 0xE6}, {0xEA, 0xE6, 0xDD},
};
constexpr Rgb8 kLightPalette[16] = {
    {0x2A, 0x27, 0x23}, {0xB0, 0x42, 0x2F}, {0x3C, 0x7D, 0x2E}, {0x8F, 0x6D, 0x00},
    {0x2F, 0x5F, 0xA3}, {0x7A, 0x4E, 0x86}, {0x1F, 0x78, 0xA8}, {0x68, 0x60, 0x53},
    {0xA3, 0x9B, 0x8E}, {0xB0, 0x42, 0x2F}, {0x3C, 0x7D, 0x2E}, {0x8F, 0x6D, 0x00},
    {0x2F, 0x5F, 0xA3}, {0x7A, 0x4E, 0x86}, {0x1F, 0x78, 0xA8}, {0x2A, 0x27, 0x23},
};

}  // namespace

// The snapshot owns its strings and refers to nothing in the emulator, so it can be drawn after
// the screen lock is released.
ScreenSnapshot screen_snapshot(TerminalSession& session) {
    return session.with_screen([](const Emulator& emu) { return snapshot_of(emu); });
}

ScreenSnapshot snapshot_of(const Emulator& emu) {
    const int lines = emu.screen_lines();
    const int columns = emu.columns();
    const int offset = static_cast<int>(emu.display_offset());
    const auto range = emu.selection_range();
    // Stands in for columns past a row's stored cells. `style` may point at it, so it has to
    // outlive the column loop.
    static const Cell blank{};

    ScreenSnapshot snapshot;
    snapshot.rows.resize(static_cast<std::size_t>(lines));
    for (int screen_row = 0; screen_row < lines; ++screen_row) {
        const int line = screen_row - offset;
        const Row& row = emu.row(line);
        const int stored = static_cast<int>(row.cells.size());
        std::vector<TextRun>& runs = snapshot.rows[static_cast<std::size_t>(screen_row)];
        // The style of the last run as the cell it came from shows it: most cells repeat
        // the one before, and are then only appended.
        const Cell* style = nullptr;
        bool style_selected = false;
        for (int column = 0; column < columns; ++column) {
            // A scrollback row keeps no default blanks past its end.
            const Cell& cell = column < stored ? row.cells[static_cast<std::size_t>(column)] : blank;
            if (cell.has(cell_flag::spacer)) continue;
            const bool selected = range && range->contains(Point{line, column});
            // Compares the raw cell first, which is cheaper than building a run. The first cell
            // drawn in a row has no `style` yet and no run to join, so it pushes one; that is why
            // runs.back() below is valid.
            if (!style || cell.fg != style->fg || cell.bg != style->bg || cell.flags != style->flags ||
                cell.underline != style->underline || selected != style_selected) {
                TermColor fg = convert(cell.fg, true);
                TermColor bg = convert(cell.bg, false);
                // Swapped after conversion, so an inverse cell in default colours gets
                // DefaultBackground as its text colour and DefaultForeground behind it.
                if (cell.has(cell_flag::inverse)) std::swap(fg, bg);
                TextRun run{.text = {},
                            .fg = fg,
                            .bg = bg,
                            .bold = cell.has(cell_flag::bold),
                            .italic = cell.has(cell_flag::italic),
                            .underline = cell.underline != Underline::None,
                            .dim = cell.has(cell_flag::dim),
                            .selected = selected};
                // Cells that differ only in what the view does not draw still join one run.
                TextRun* last = runs.empty() ? nullptr : &runs.back();
                if (!last || last->fg != run.fg || last->bg != run.bg || last->bold != run.bold ||
                    last->italic != run.italic || last->underline != run.underline || last->dim != run.dim ||
                    last->selected != run.selected)
                    runs.push_back(std::move(run));
                style = &cell;
                style_selected = selected;
            }
            std::string& text = runs.back().text;
            // A hidden cell shows nothing of its text, its combining marks included.
            if (cell.has(cell_flag::hidden)) {
                text += ' ';
                continue;
            }
            if (cell.ch < 0x80)
                text += static_cast<char>(cell.ch);
            else
                append_utf8(text, cell.ch);
            if (!row.zero_width.empty())
                for (char32_t mark : zero_width_of(row, column)) append_utf8(text, mark);
        }
    }

    const Point cursor = emu.cursor();
    snapshot.cursor_row = cursor.line;
    snapshot.cursor_column = static_cast<unsigned>(cursor.column);
    // On the second half of a wide character the cursor moves to the first: column 5 becomes 4
    // when cell 5 is a spacer.
    if (cursor.column > 0 && emu.cell(cursor).has(cell_flag::spacer)) --snapshot.cursor_column;
    // The cursor's line belongs to the live screen and is not shifted by the offset, so it is
    // shown only when the view is not scrolled back.
    snapshot.cursor_visible = emu.modes().cursor_shown && offset == 0 && cursor.line >= 0 && cursor.line < lines;
    return snapshot;
}

bool resize_terminal(TerminalGeometry& view, TerminalSession& session, float x, float y, float width, float height) {
    // Stored before the early return below, because pointer_cell needs the current origin even
    // when the grid size stays the same.
    view.origin_x = x;
    view.origin_y = y;
    view.width = width;
    view.height = height;
    // A width of 824 less 24 of padding at 8 per cell gives 100 columns. The minimum of 2 leaves
    // room for a wide character and its spacer.
    const int columns = grid_count((static_cast<double>(width) - kGridPadWidth) / view.cell_width, 2);
    const int rows = grid_count((static_cast<double>(height) - kGridPadHeight) / kLineHeight, 1);
    // The minimums of 2 and 1 can never equal the initial 0 by 0, so the first fit is always sent.
    if (columns == view.columns && rows == view.rows) return false;
    view.columns = columns;
    view.rows = rows;
    session.resize_pty(rows, columns);
    session.with_screen([&](Emulator& emu) { emu.resize(columns, rows); });
    return true;
}

void scroll_display(TerminalSession& session, std::int32_t lines) {
    session.with_screen([&](Emulator& emu) { emu.scroll_display(lines); });
}

void scroll_to_bottom(TerminalSession& session) {
    session.with_screen([](Emulator& emu) { emu.scroll_to_bottom(); });
}

// Neither coordinate is limited to the grid here.
Point viewport_to_point(TerminalSession& session, int row, int column) {
    return session.with_screen([&](const Emulator& emu) {
        return Point{row - static_cast<int>(emu.display_offset()), column};
    });
}

void session_start_selection(TerminalSession& session, int row, int column) {
    // Worked out before entering with_screen below, because viewport_to_point takes the screen
    // lock itself.
    const Point point = viewport_to_point(session, row, column);
    // A press leaves both anchors on the left side of one cell, which selection_range treats as
    // empty, so a plain click selects nothing.
    session.with_screen([&](Emulator& emu) { emu.start_selection(point, Side::Left); });
}

void session_update_selection(TerminalSession& session, int row, int column) {
    const Point point = viewport_to_point(session, row, column);
    // The right side takes in the cell under the pointer on a forward drag; a move within the
    // pressed cell selects just that cell.
    session.with_screen([&](Emulator& emu) { emu.update_selection(point, Side::Right); });
}

void clear_terminal_selection(TerminalSession& session) {
    session.with_screen([](Emulator& emu) { emu.clear_selection(); });
}

std::optional<std::string> selection_text(TerminalSession& session) {
    return session.with_screen([](const Emulator& emu) { return emu.selection_text(); });
}

bool app_cursor_mode(TerminalSession& session) {
    return session.with_screen([](const Emulator& emu) { return emu.modes().app_cursor; });
}

bool bracketed_paste_mode(TerminalSession& session) {
    return session.with_screen([](const Emulator& emu) { return emu.modes().bracketed_paste; });
}

RgbaColor ansi_color(TerminalLook look, std::uint8_t index) {
    // The mask keeps the lookup inside the 16 entries: index 17 reads entry 1.
    const Rgb8 c = (look == TerminalLook::Dark ? kDarkPalette : kLightPalette)[index & 0x0F];
    return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f};
}

void terminal_mouse_down(TerminalGeometry& view, TerminalSession& session, float x, float y) {
    const auto [row, column] = pointer_cell(view, x, y);
    session_start_selection(session, row, column);
    view.selecting = true;
}

bool terminal_mouse_move(TerminalGeometry& view, TerminalSession& session, float x, float y, bool left_button_held) {
    // Without a press on this view, a move with the button held leaves the selection alone.
    if (!view.selecting || !left_button_held) return false;
    const auto [row, column] = pointer_cell(view, x, y);
    session_update_selection(session, row, column);
    return true;
}

// Ends only the drag; the selection stays in the emulator for copying.
void terminal_mouse_up(TerminalGeometry& view) {
    view.selecting = false;
}

}  // namespace quillon::terminal
