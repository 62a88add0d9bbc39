#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "terminal/emulator.h"

namespace quillon::terminal {
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.line << ", " << p.column << ")";
}
}  // namespace quillon::terminal

namespace quillon::terminal::test {

// An emulator that records its replies.
struct Term {
    std::string replies;
    Emulator emu;

    explicit Term(int columns = 80, int lines = 24, std::size_t scrollback = Emulator::kDefaultScrollback)
        : emu(columns, lines, scrollback, [this](std::string_view r) { replies += r; }) {}

    Term& operator<<(std::string_view bytes) {
        emu.feed(bytes);
        return *this;
    }

    // The characters of grid line `line`, spacers left out, trailing blanks dropped.
    std::string text(int line) const {
        std::string out;
        const Row& row = emu.row(line);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const Cell& cell = row.cells[c];
            if (cell.has(cell_flag::spacer)) continue;
            append_utf8(out, cell.ch);
            for (char32_t z : emu.zero_width({line, static_cast<int>(c)})) append_utf8(out, z);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }

    const Cell& at(int line, int column) const { return emu.cell({line, column}); }

    // Checks the grid's invariants: every screen row is exactly as wide as the grid, the
    // cursor is inside it, wide characters have their spacer and scrollback rows are short.
    bool in_bounds() const {
        const int cols = emu.columns();
        if (emu.cursor().line < 0 || emu.cursor().line >= emu.screen_lines()) return false;
        if (emu.cursor().column < 0 || emu.cursor().column >= cols) return false;
        if (emu.display_offset() > emu.scrollback_lines()) return false;
        for (int l = -static_cast<int>(emu.scrollback_lines()); l < emu.screen_lines(); ++l) {
            const Row& row = emu.row(l);
            if (l >= 0 ? row.cells.size() != static_cast<std::size_t>(cols)
                       : row.cells.size() > static_cast<std::size_t>(cols))
                return false;
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                if (row.cells[c].has(cell_flag::wide) &&
                    (c + 1 >= row.cells.size() || !row.cells[c + 1].has(cell_flag::spacer)))
                    return false;
                if (row.cells[c].has(cell_flag::spacer) && (c == 0 || !row.cells[c - 1].has(cell_flag::wide)))
                    return false;
            }
            for (const ZeroWidth& z : row.zero_width)
                if (z.column >= row.cells.size()) return false;
        }
        return true;
    }
};

}  // namespace quillon::terminal::test
