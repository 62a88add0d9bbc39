// The grid side of the emulator: writing characters, erasing, inserting and deleting,
// scrolling into the scrollback, tab stops, the saved cursor and the two screens.
#include <algorithm>

#include "terminal/emulator.h"
#include "terminal/rows.h"

namespace quillon::terminal {
namespace {

// Zero-width characters kept per cell at most: enough for any real cluster, and a bound
// on what a hostile stream of combining marks can make the emulator store.
constexpr std::size_t kMaxZeroWidth = 16;

// Returned by reference for places that hold no cell or row, so both must outlive every call;
// callers get a valid object instead of an error.
const Cell kDefaultCell{};
const Row kEmptyRow{};

}  // namespace

// Removes the entries in columns [from, to) and clears the combining flag of their cells in the
// same pass, because a list entry and its flag must agree. The size check guards the flag write,
// as a row may hold fewer cells than an entry's column.
void drop_zero_width(Row& row, int from, int to) {
    if (row.zero_width.empty()) return;
    std::erase_if(row.zero_width, [&](const ZeroWidth& z) {
        if (z.column < from || z.column >= to) return false;
        if (z.column < row.cells.size()) row.cells[z.column].flags &= static_cast<std::uint16_t>(~cell_flag::combining);
        return true;
    });
}

// The view points into the row's own storage, so it stays valid only until the row's zero-width
// list changes.
std::u32string_view zero_width_of(const Row& row, int column) {
    for (const ZeroWidth& z : row.zero_width)
        if (z.column == column) return z.chars;
    return {};
}

Cell Emulator::blank_cell() const {
    Cell c;
    c.bg = pen_.bg;  // erased cells take the current background, as xterm's do
    return c;
}

// Sizes the row to `columns_` as well as blanking it, so a row of any earlier width comes out
// exactly as wide as the grid. The background comes from the caller, which takes it from the pen
// or uses the default.
void Emulator::clear_row(Row& row, const Cell& blank) {
    row.cells.assign(static_cast<std::size_t>(columns_), blank);
    row.zero_width.clear();
    row.wrapped = false;
}

// `column` must be a valid index of the row. Both halves become spaces without wide or spacer
// flags, but keep their colours and other attributes. A spacer at column 5 blanks 4 and 5; a first
// half at 5 blanks 5 and 6. Any other cell is left alone.
void Emulator::split_wide_at(Row& row, int column) {
    // Writing over one half of a wide character leaves the other half blank.
    auto blank_out = [&](int c) {
        if (c < 0 || c >= static_cast<int>(row.cells.size())) return;
        Cell& cell = row.cells[static_cast<std::size_t>(c)];
        cell.ch = U' ';
        cell.flags &= static_cast<std::uint16_t>(~(cell_flag::wide | cell_flag::spacer));
        drop_zero_width(row, c, c + 1);
    };
    const Cell& cell = row.cells[static_cast<std::size_t>(column)];
    if (cell.has(cell_flag::wide)) {
        blank_out(column + 1);
        blank_out(column);
    } else if (cell.has(cell_flag::spacer)) {
        blank_out(column - 1);
        blank_out(column);
    }
}

// Requires 0 <= from and to <= the row's width; an empty or reversed range does nothing.
void Emulator::erase_cells(Row& row, int from, int to) {
    if (from >= to) return;
    // Only a pair that straddles an edge needs splitting, since one inside the range is
    // overwritten whole. Erasing [4, 8) with pairs at 3-4 and 7-8 also blanks columns 3 and 8,
    // which lie outside the range and would otherwise be left as lone halves.
    if (row.cells[static_cast<std::size_t>(from)].has(cell_flag::spacer)) split_wide_at(row, from);
    if (row.cells[static_cast<std::size_t>(to - 1)].has(cell_flag::wide)) split_wide_at(row, to - 1);
    drop_zero_width(row, from, to);
    std::fill(row.cells.begin() + from, row.cells.begin() + to, blank_cell());
}

// Writes one character of width 0, 1 or 2 at the cursor. The order matters: settle a waiting wrap,
// make room for a wide character, shift the line in insert mode, clear what is overwritten, then
// store and advance.
void Emulator::put_char(char32_t c, int width) {
    if (width == 0) {
        attach_zero_width(c);
        return;
    }
    std::vector<Row>& rows = screen();
    if (cursor_.pending_wrap) {
        // The flag must be set before `line_feed`, which may copy this row into the scrollback and
        // then clear it. Set later, it would land on another row and the joined text would break
        // here.
        rows[static_cast<std::size_t>(cursor_.row)].wrapped = true;
        cursor_.column = 0;
        line_feed();
    }
    if (width == 2 && cursor_.column == columns_ - 1) {
        if (modes_.autowrap) {
            // A wide character does not fit in the last column: it wraps whole.
            Row& row = rows[static_cast<std::size_t>(cursor_.row)];
            // Erasing first also blanks the first half of a wide character whose spacer sat in the
            // last column. The filler flag then tells this blank from a space the shell printed.
            erase_cells(row, cursor_.column, columns_);
            row.cells[static_cast<std::size_t>(cursor_.column)].flags |= cell_flag::wrap_filler;
            row.wrapped = true;
            cursor_.column = 0;
            line_feed();
        } else {
            // With wrapping off the pair is moved back to fit: in 80 columns it takes 78 and 79
            // instead of starting at 79.
            cursor_.column = columns_ - 2;
        }
    }
    // Runs after any wrap, so the cells are shifted on the line that receives the character.
    if (modes_.insert) insert_cells(width);
    Row& row = rows[static_cast<std::size_t>(cursor_.row)];
    const int col = cursor_.column;
    // Each column about to be written may hold half of another wide character, so a wide write
    // checks both. Writing a pair at 4-5 over pairs at 3-4 and 5-6 blanks columns 3 and 6 too.
    split_wide_at(row, col);
    if (width == 2) split_wide_at(row, col + 1);
    if (!row.zero_width.empty()) drop_zero_width(row, col, col + width);
    Cell& cell = row.cells[static_cast<std::size_t>(col)];
    cell = Cell{c, pen_.fg, pen_.bg, pen_.flags, pen_.underline};
    if (width == 2) {
        cell.flags |= cell_flag::wide;
        Cell& spacer = row.cells[static_cast<std::size_t>(col + 1)];
        spacer =
            Cell{U' ', pen_.fg, pen_.bg, static_cast<std::uint16_t>(pen_.flags | cell_flag::spacer), pen_.underline};
    }
    // In 80 columns a narrow character at 78 moves the cursor to 79. One at 79, or a pair at
    // 78-79, leaves it at 79 with the wrap pending, so a full line does not scroll until another
    // character arrives.
    if (col + width < columns_) {
        cursor_.column = col + width;
    } else {
        cursor_.column = columns_ - 1;
        cursor_.pending_wrap = modes_.autowrap;
    }
}

void Emulator::attach_zero_width(char32_t c) {
    Row& row = screen()[static_cast<std::size_t>(cursor_.row)];
    // While a wrap is pending the last character is under the cursor, not to its left.
    int col = cursor_.pending_wrap ? cursor_.column : cursor_.column - 1;
    // The marks of a wide character belong to its first half: after a pair at 4-5 the cursor is at
    // 6, column 5 is a spacer, and the mark goes to 4.
    if (col >= 0 && row.cells[static_cast<std::size_t>(col)].has(cell_flag::spacer)) --col;
    if (col < 0) return;  // nothing before it on this line to combine with
    // Finds the first entry at or after the column, so inserting there keeps the list sorted with
    // one entry per column.
    auto it =
        std::find_if(row.zero_width.begin(), row.zero_width.end(), [&](const ZeroWidth& z) { return z.column >= col; });
    if (it == row.zero_width.end() || it->column != col)
        it = row.zero_width.insert(it, ZeroWidth{static_cast<std::uint16_t>(col), {}});
    // Marks past the limit are dropped silently; the cell keeps those it already has.
    if (it->chars.size() < kMaxZeroWidth) it->chars.push_back(c);
    row.cells[static_cast<std::size_t>(col)].flags |= cell_flag::combining;
}

// Scrolls only when the cursor is on the bottom line of the region. Below the region it moves down
// and then stays on the last screen line, without scrolling. The column is kept.
void Emulator::line_feed() {
    cursor_.pending_wrap = false;
    if (cursor_.row == bottom_)
        scroll_up(top_, bottom_, 1, true);
    else if (cursor_.row < lines_ - 1)
        ++cursor_.row;
}

void Emulator::reverse_index() {
    cursor_.pending_wrap = false;
    if (cursor_.row == top_)
        scroll_down(top_, bottom_, 1);
    else if (cursor_.row > 0)
        --cursor_.row;
}

void Emulator::scroll_up(int top, int bottom, int count, bool into_scrollback) {
    // Clamping to the height of the region keeps the rotation in range; a larger count just clears
    // the region.
    count = std::min(count, bottom - top + 1);
    if (count <= 0) return;
    std::vector<Row>& rows = screen();
    // Only lines scrolled off the whole main screen are kept: a program's scroll region (a
    // pager's body above its status line) and deleted lines are not history.
    const bool keep = into_scrollback && !modes_.alternate_screen && top == 0 && bottom == lines_ - 1;
    // The rows must be copied before the rotation and clearing below. The selection check follows
    // because a full scrollback loses its oldest lines here.
    if (keep) {
        for (int i = 0; i < count; ++i) push_scrollback(rows[static_cast<std::size_t>(i)]);
        forget_lost_selection();
    }
    // Rotating moves rows without copying their cells. With region 0-23 and a count of 2, rows
    // 2-23 become 0-21 and the old rows 0 and 1 land at 22 and 23, where they are cleared for
    // reuse.
    std::rotate(rows.begin() + top, rows.begin() + top + count, rows.begin() + bottom + 1);
    const Cell blank = blank_cell();
    for (int r = bottom - count + 1; r <= bottom; ++r) clear_row(rows[static_cast<std::size_t>(r)], blank);
}

void Emulator::scroll_down(int top, int bottom, int count) {
    count = std::min(count, bottom - top + 1);
    if (count <= 0) return;
    std::vector<Row>& rows = screen();
    // With region 2-9 and a count of 3, the rows 7-9 come round to 2-4 and are cleared, while 2-6
    // move to 5-9.
    std::rotate(rows.begin() + top, rows.begin() + bottom + 1 - count, rows.begin() + bottom + 1);
    const Cell blank = blank_cell();
    for (int r = top; r < top + count; ++r) clear_row(rows[static_cast<std::size_t>(r)], blank);
}

void Emulator::push_scrollback(const Row& row) {
    // Counted even when no scrollback is kept, because the absolute line numbers of selections
    // depend on it.
    ++lines_scrolled_;
    if (scrollback_limit_ == 0) return;
    Row kept;
    if (scrollback_.size() >= scrollback_limit_) {
        kept = std::move(scrollback_.front());  // reuse the oldest line's storage
        scrollback_.pop_front();
    }
    // Trailing default blanks are not stored; `cell` supplies them again when the row is read.
    const std::size_t n = content_length(row);
    kept.cells.assign(row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(n));
    kept.zero_width = row.zero_width;
    kept.wrapped = row.wrapped;
    scrollback_.push_back(std::move(kept));
    // A view scrolled back moves one line further so that it shows the same text. The bound
    // matters once the scrollback is full: a view at its oldest line cannot follow and drifts to
    // newer text. At offset 0 the view follows the output.
    if (display_offset_ > 0)
        display_offset_ = std::min(display_offset_ + 1, scrollback_.size());  // stay on the lines shown
}

std::int64_t Emulator::first_line_number() const {
    if (modes_.alternate_screen) return lines_scrolled_;
    return lines_scrolled_ - static_cast<std::int64_t>(scrollback_.size());
}

// The anchors may be in either order, so the smaller line decides. The whole selection goes as
// soon as its topmost line is lost, rather than being shortened.
void Emulator::forget_lost_selection() {
    if (selection_ && std::min(selection_->start.line, selection_->end.line) < first_line_number()) selection_.reset();
}

std::size_t Emulator::scrollback_lines() const {
    return modes_.alternate_screen ? 0 : scrollback_.size();
}

void Emulator::scroll_display(std::int32_t lines) {
    const auto limit = static_cast<std::int64_t>(scrollback_lines());
    // The sum is made in 64 bits so that an extreme `lines` cannot overflow before it is clamped.
    // On the alternate screen the limit is 0, which pins the offset to 0.
    display_offset_ = static_cast<std::size_t>(
        std::clamp(static_cast<std::int64_t>(display_offset_) + lines, std::int64_t{0}, limit));
}

const Row& Emulator::row(int line) const {
    if (line >= 0) return line < lines_ ? screen()[static_cast<std::size_t>(line)] : kEmptyRow;
    // Widened before negating, since the smallest int has no positive counterpart. Line -1 gives
    // 1, the back of the deque; with 100 lines kept, -100 gives index 0.
    const auto back = static_cast<std::size_t>(-static_cast<std::int64_t>(line));
    if (back > scrollback_lines()) return kEmptyRow;
    return scrollback_[scrollback_.size() - back];
}

const Cell& Emulator::cell(Point p) const {
    const Row& r = row(p.line);
    if (p.column < 0 || p.column >= static_cast<int>(r.cells.size())) return kDefaultCell;
    return r.cells[static_cast<std::size_t>(p.column)];
}

std::u32string_view Emulator::zero_width(Point p) const {
    const Row& r = row(p.line);
    if (r.zero_width.empty()) return {};
    return zero_width_of(r, p.column);
}

void Emulator::insert_cells(int count) {
    Row& row = screen()[static_cast<std::size_t>(cursor_.row)];
    const int col = cursor_.column;
    // At column 77 of 80 at most 3 cells can be inserted. A count of zero or less still cancels
    // the pending wrap.
    count = std::min(count, columns_ - col);
    cursor_.pending_wrap = false;
    if (count <= 0) return;
    split_wide_at(row, col);
    auto& cells = row.cells;
    // Copies from the right because source and destination overlap. The combining flags travel
    // with the cells, so the entries in `zero_width` are shifted by the same amount below.
    std::move_backward(cells.begin() + col, cells.end() - count, cells.end());
    std::fill(cells.begin() + col, cells.begin() + col + count, blank_cell());
    for (ZeroWidth& z : row.zero_width)
        if (z.column >= col) z.column = static_cast<std::uint16_t>(z.column + count);
    // Characters attached to cells pushed off the line go with them.
    std::erase_if(row.zero_width, [&](const ZeroWidth& z) { return z.column >= columns_; });
    Cell& last = cells.back();
    if (last.has(cell_flag::wide)) {  // its second half was pushed off the line
        last.ch = U' ';
        last.flags &= static_cast<std::uint16_t>(~(cell_flag::wide | cell_flag::combining));
        std::erase_if(row.zero_width, [&](const ZeroWidth& z) { return z.column == columns_ - 1; });
    }
}

void Emulator::delete_cells(int count) {
    Row& row = screen()[static_cast<std::size_t>(cursor_.row)];
    const int col = cursor_.column;
    count = std::min(count, columns_ - col);
    cursor_.pending_wrap = false;
    if (count <= 0) return;
    split_wide_at(row, col);
    // The check keeps the index inside the row when the deletion reaches its end.
    if (col + count < columns_) split_wide_at(row, col + count);
    // Dropped before the rest is shifted, or two entries could share a column. Deleting 3 cells at
    // column 2 removes the entries at 2-4 and moves one at 6 to 3.
    drop_zero_width(row, col, col + count);
    for (ZeroWidth& z : row.zero_width)
        if (z.column >= col + count) z.column = static_cast<std::uint16_t>(z.column - count);
    auto& cells = row.cells;
    std::move(cells.begin() + col + count, cells.end(), cells.begin() + col);
    std::fill(cells.end() - count, cells.end(), blank_cell());
}

void Emulator::erase_line(int mode) {
    Row& row = screen()[static_cast<std::size_t>(cursor_.row)];
    switch (mode) {
        case 0:
            erase_cells(row, cursor_.column, columns_);
            // The end of the line is gone, so its text no longer runs on into the next line. Mode
            // 1 keeps the flag.
            row.wrapped = false;
            break;
        case 1:
            erase_cells(row, 0, cursor_.column + 1);
            break;
        case 2:
            erase_cells(row, 0, columns_);
            row.wrapped = false;
            break;
        default:
            break;
    }
}

void Emulator::erase_display(int mode) {
    std::vector<Row>& rows = screen();
    const Cell blank = blank_cell();
    switch (mode) {
        case 0:
            erase_line(0);
            for (int r = cursor_.row + 1; r < lines_; ++r) clear_row(rows[static_cast<std::size_t>(r)], blank);
            break;
        case 1:
            for (int r = 0; r < cursor_.row; ++r) clear_row(rows[static_cast<std::size_t>(r)], blank);
            erase_line(1);
            break;
        case 2:
            for (Row& r : rows) clear_row(r, blank);
            break;
        case 3:  // the scrollback ("clear" sends it)
            if (!modes_.alternate_screen) {
                // `lines_scrolled_` stays as it is, so the numbers of the screen lines do not
                // change. A selection reaching into the scrollback is dropped, and one wholly on
                // the screen survives.
                scrollback_.clear();
                display_offset_ = 0;
                forget_lost_selection();
            }
            break;
        default:
            break;
    }
}

// Takes screen coordinates and ignores origin mode; `set_cursor_row_origin` is the one that
// honours it. Out-of-range values stop at the edge.
void Emulator::move_cursor(int row, int column) {
    cursor_.row = std::clamp(row, 0, lines_ - 1);
    cursor_.column = std::clamp(column, 0, columns_ - 1);
    cursor_.pending_wrap = false;
}

// In origin mode the row counts from the top of the region and cannot leave it: with region 5-20,
// row 3 becomes 8 and row 30 becomes 20. The column is not touched.
void Emulator::set_cursor_row_origin(int row) {
    cursor_.pending_wrap = false;
    if (modes_.origin)
        cursor_.row = std::clamp(row + top_, top_, bottom_);
    else
        cursor_.row = std::clamp(row, 0, lines_ - 1);
}

void Emulator::tab_forward(int count) {
    for (int i = 0; i < count && cursor_.column < columns_ - 1; ++i) {
        Cell& from = screen()[static_cast<std::size_t>(cursor_.row)].cells[static_cast<std::size_t>(cursor_.column)];
        // Only the cell the first tab starts from is marked, and only if it is blank, so tabbing
        // over existing text does not change it.
        if (i == 0 && !cursor_.pending_wrap && from.is_blank() && !from.has(cell_flag::spacer)) from.ch = U'\t';
        int c = cursor_.column + 1;
        while (c < columns_ - 1 && !tab_stops_[static_cast<std::size_t>(c)]) ++c;
        // Without a further stop the cursor ends in the last column. With stops every 8 columns,
        // column 3 goes to 8, and in 80 columns 75 goes to 79. A tab never wraps.
        cursor_.column = c;
    }
}

void Emulator::tab_backward(int count) {
    cursor_.pending_wrap = false;
    for (int i = 0; i < count && cursor_.column > 0; ++i) {
        int c = cursor_.column - 1;
        while (c > 0 && !tab_stops_[static_cast<std::size_t>(c)]) --c;
        // Column 0 ends the search even though it has no stop.
        cursor_.column = c;
    }
}

void Emulator::save_cursor() {
    // Each screen has its own slot, so a save on one does not overwrite the other's. Which slot is
    // used depends on the mode at the time of the call, here and in `restore_cursor`.
    SavedCursor& s = modes_.alternate_screen ? saved_alt_ : saved_main_;
    s = SavedCursor{cursor_, pen_, modes_.origin, modes_.autowrap, g0_, g1_, shift_out_};
}

void Emulator::restore_cursor() {
    const SavedCursor& s = modes_.alternate_screen ? saved_alt_ : saved_main_;
    cursor_ = s.cursor;
    // The grid may have shrunk since the save. A pending wrap makes sense only in the last column,
    // so it is dropped anywhere else. With nothing saved, the defaults put the cursor at the top
    // left.
    cursor_.row = std::clamp(cursor_.row, 0, lines_ - 1);
    cursor_.column = std::clamp(cursor_.column, 0, columns_ - 1);
    if (cursor_.column != columns_ - 1) cursor_.pending_wrap = false;
    pen_ = s.pen;
    modes_.origin = s.origin;
    modes_.autowrap = s.autowrap;
    g0_ = s.g0;
    g1_ = s.g1;
    shift_out_ = s.shift_out;
}

void Emulator::enter_alternate(bool clear) {
    if (!modes_.alternate_screen) {
        modes_.alternate_screen = true;
        // Line numbers mean different text on the other screen, so a selection cannot be carried
        // across, and the alternate screen has no scrollback for the view to be in.
        selection_.reset();
        display_offset_ = 0;
    }
    if (clear) {
        const Cell blank = blank_cell();
        for (Row& r : alt_rows_) clear_row(r, blank);
    }
}

// Does nothing on the main screen, even when asked to clear. The cursor is shared by both screens
// and is not moved here.
void Emulator::leave_alternate(bool clear) {
    if (!modes_.alternate_screen) return;
    if (clear) {
        const Cell blank = blank_cell();
        for (Row& r : alt_rows_) clear_row(r, blank);
    }
    modes_.alternate_screen = false;
    selection_.reset();
}

// Resets modes, region, pen, character sets and saved cursors, but leaves the text, cursor
// position, tab stops, selection and the choice of screen as they are.
void Emulator::soft_reset() {
    modes_.cursor_shown = true;
    modes_.app_cursor = false;
    modes_.origin = false;
    modes_.autowrap = true;
    modes_.insert = false;
    top_ = 0;
    bottom_ = lines_ - 1;
    pen_ = Pen{};
    g0_ = g1_ = Charset::Ascii;
    shift_out_ = false;
    saved_main_ = saved_alt_ = SavedCursor{};
}

void Emulator::full_reset() {
    // Also returns to the main screen, since the choice of screen is one of the modes.
    modes_ = Modes{};
    pen_ = Pen{};
    cursor_ = Cursor{};
    top_ = 0;
    bottom_ = lines_ - 1;
    g0_ = g1_ = Charset::Ascii;
    shift_out_ = false;
    saved_main_ = saved_alt_ = SavedCursor{};
    last_printed_ = 0;
    selection_.reset();
    display_offset_ = 0;
    tab_stops_.assign(static_cast<std::size_t>(columns_), false);
    // In 80 columns this sets stops at 8, 16 and so on up to 72.
    for (std::size_t c = 8; c < tab_stops_.size(); c += 8) tab_stops_[c] = true;
    main_rows_.resize(static_cast<std::size_t>(lines_));
    alt_rows_.resize(static_cast<std::size_t>(lines_));
    // Cleared with a default cell rather than the pen's background. `clear_row` also gives rows
    // just added by the resize their full width.
    for (Row& r : main_rows_) clear_row(r, Cell{});
    for (Row& r : alt_rows_) clear_row(r, Cell{});
}

bool grid_is_consistent(const Emulator& emu) {
    const int cols = emu.columns();
    const Point cursor = emu.cursor();
    if (cursor.line < 0 || cursor.line >= emu.screen_lines() || cursor.column < 0 || cursor.column >= cols)
        return false;
    if (emu.display_offset() > emu.scrollback_lines()) return false;
    for (int l = -static_cast<int>(emu.scrollback_lines()); l < emu.screen_lines(); ++l) {
        const Row& row = emu.row(l);
        const std::size_t n = row.cells.size();
        // Screen rows must match the width exactly, because the writing code indexes them without
        // checking; scrollback rows may be shorter.
        if (l >= 0 ? n != static_cast<std::size_t>(cols) : n > static_cast<std::size_t>(cols)) return false;
        for (std::size_t c = 0; c < n; ++c) {
            const Cell& cell = row.cells[c];
            // Both directions are tested, so a lone first half and a lone spacer each fail,
            // including at the ends of a row.
            if (cell.has(cell_flag::wide) && (c + 1 >= n || !row.cells[c + 1].has(cell_flag::spacer))) return false;
            if (cell.has(cell_flag::spacer) && (c == 0 || !row.cells[c - 1].has(cell_flag::wide))) return false;
        }
        for (const ZeroWidth& z : row.zero_width)
            if (z.column >= n || !row.cells[z.column].has(cell_flag::combining)) return false;
    }
    return true;
}

}  // namespace quillon::terminal
