// The character-wise selection: anchors on absolute lines, so a selection stays on its text
// while output scrolls, and the range and text rules the terminal panel copies by.
#include <algorithm>

#include "core/utf8.h"
#include "terminal/emulator.h"
#include "terminal/rows.h"

namespace quillon::terminal {

void Emulator::start_selection(Point p, Side side) {
    const Anchor a{lines_scrolled_ + p.line, p.column, side};
    selection_ = Selection{a, a};
}

void Emulator::update_selection(Point p, Side side) {
    // Without a started selection there is nothing to extend, so the call does nothing.
    if (selection_) selection_->end = Anchor{lines_scrolled_ + p.line, p.column, side};
}

std::optional<SelectionRange> Emulator::selection_range() const {
    if (!selection_) return std::nullopt;
    const std::int64_t first_line = first_line_number();
    const std::int64_t last_line = lines_scrolled_ + lines_ - 1;
    // Anchors can lie outside the grid, as pointer cells are not limited to it and the grid may
    // have shrunk since. Clamping works on copies, so the stored anchors keep their place.
    auto clamp = [&](Anchor a) {
        a.line = std::clamp(a.line, first_line, last_line);
        a.column = std::clamp(a.column, 0, columns_ - 1);
        return a;
    };
    Anchor start = clamp(selection_->start);
    Anchor end = clamp(selection_->end);
    auto before = [](const Anchor& x, const Anchor& y) {
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    };
    // A backward drag puts the end first. Each side travels with its anchor, so the trimming below
    // still applies to the right cell.
    if (before(end, start)) std::swap(start, end);

    const bool same_cell = start.line == end.line && start.column == end.column;
    if (same_cell && !(start.side == Side::Left && end.side == Side::Right)) return std::nullopt;
    if (!same_cell) {
        // An anchor on the far side of its cell leaves that cell out.
        if (start.side == Side::Right && ++start.column == columns_) {
            start.column = 0;
            ++start.line;
        }
        if (end.side == Side::Left && --end.column < 0) {
            end.column = columns_ - 1;
            --end.line;
        }
        // Trimming can make the ends cross: a start right of column 3 and an end left of column 4
        // become 4 and 3, which encloses no cell.
        if (before(end, start)) return std::nullopt;
    }
    return SelectionRange{Point{static_cast<int>(start.line - lines_scrolled_), start.column},
                          Point{static_cast<int>(end.line - lines_scrolled_), end.column}};
}

std::optional<std::string> Emulator::selection_text() const {
    const std::optional<SelectionRange> range = selection_range();
    if (!range) return std::nullopt;
    std::string text;
    for (int line = range->first.line; line <= range->last.line; ++line) {
        const Row& row = this->row(line);
        int from = line == range->first.line ? range->first.column : 0;
        const int to = line == range->last.line ? range->last.column : columns_ - 1;
        // Finds the last cell with text, so trailing blanks are not copied; an empty row gives -1
        // and the cell loop is skipped.
        int last_text = static_cast<int>(std::min(row.cells.size(), static_cast<std::size_t>(columns_))) - 1;
        while (last_text >= 0 && row.cells[static_cast<std::size_t>(last_text)].is_blank()) --last_text;
        // A selection that begins on the second half of a wide character steps back to take the
        // whole character.
        if (from > 0 && from <= last_text && row.cells[static_cast<std::size_t>(from)].has(cell_flag::spacer)) --from;

        bool after_tab = false;
        for (int c = from; c <= std::min(to, last_text); ++c) {
            const Cell& cell = row.cells[static_cast<std::size_t>(c)];
            if (after_tab) {
                // The blanks a tab jumped over are part of the tab.
                if (cell.is_blank() && !tab_stops_[static_cast<std::size_t>(c)]) continue;
                after_tab = false;
            }
            if (cell.has(cell_flag::spacer) || cell.has(cell_flag::wrap_filler)) continue;
            append_utf8(text, cell.ch);
            if (cell.has(cell_flag::combining))
                for (char32_t z : zero_width_of(row, c)) append_utf8(text, z);
            after_tab = cell.ch == U'\t';
        }
        // A wrapped row continues on the next one, so its text is joined without a line break.
        const bool wrapped = row.wrapped && last_text >= 0;
        if (to == columns_ - 1 && !wrapped) text += '\n';
    }
    // Drops one final line break: rows "ab" and "cd" selected in full build "ab\ncd\n" and give
    // "ab\ncd". A single blank row is left empty and answers nothing.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace quillon::terminal
