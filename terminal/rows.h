#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/emulator.h"

// Helpers over one grid row, shared by the emulator's rooms (grid, reflow, selection).
namespace quillon::terminal {

// A space in the default colours with no attributes: what an untouched cell holds.
inline bool is_default_blank(const Cell& c) {
    return c.ch == U' ' && c.flags == 0 && c.underline == Underline::None && c.fg.kind == Color::Kind::Default &&
           c.bg.kind == Color::Kind::Default;
}

// The number of cells up to and including the last one that is not a default blank.
inline std::size_t content_length(const Row& row) {
    std::size_t n = row.cells.size();
    while (n > 0 && is_default_blank(row.cells[n - 1])) --n;
    return n;
}

// Removes the zero-width characters of the columns [from, to) and clears their cells' flag.
void drop_zero_width(Row& row, int from, int to);

// The zero-width characters kept for `column`, empty when there are none.
std::u32string_view zero_width_of(const Row& row, int column);

}  // namespace quillon::terminal
