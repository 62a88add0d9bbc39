/*
 * Lets terminal tests feed bytes to an emulator and read back its replies, text and cells.
 */
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "core/utf8.h"
#include "terminal/emulator.h"

namespace quillon::terminal {
// GoogleTest finds this through the argument's namespace, so a failed comparison shows (line,
// column) rather than raw bytes.
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.line << ", " << p.column << ")";
}
}  // namespace quillon::terminal

namespace quillon::terminal::testing {

// An emulator that records its replies.
struct Term {
    std::string replies;
    Emulator emu;

    // The callback holds this object's address, so a Term must stay where it was built while emu
    // can still reply.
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
            // Zero-width characters come after the cell's own, the order in which Unicode text
            // holds combining marks.
            for (char32_t z : emu.zero_width({line, static_cast<int>(c)})) append_utf8(out, z);
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }

    const Cell& at(int line, int column) const { return emu.cell({line, column}); }

    bool in_bounds() const { return grid_is_consistent(emu); }
};

}  // namespace quillon::terminal::testing
