// Resizing: the main screen and its scrollback are rewrapped along the rows' wrap flags; the
// alternate screen, which a full-screen program redraws anyway, is cut or padded.
#include <algorithm>

#include "terminal/emulator.h"
#include "terminal/rows.h"

namespace quillon::terminal {
namespace {

// One logical line: the cells of a run of rows joined by wrap flags.
struct LogicalLine {
    std::vector<Cell> cells;
    std::vector<std::pair<std::size_t, std::u32string>> zero_width;  // by cell index
};

// Where a tracked cursor went: its row among all rewrapped rows and its column.
struct TrackedCursor {
    std::size_t index = 0;  // the cell index in its logical line
    bool after = false;     // the cursor waits to wrap after that cell
    bool found = false;
    std::size_t row = 0;
    int column = 0;
};

// Appends the rows of `line` wrapped at `columns` to `out`.
void rewrap(const LogicalLine& line, int columns, std::vector<Row>& out, TrackedCursor* cursor) {
    out.emplace_back();
    Row* row = &out.back();
    row->cells.reserve(static_cast<std::size_t>(columns));
    std::size_t zw = 0;
    const std::size_t n = line.cells.size();
    for (std::size_t i = 0; i < n; ++i) {
        Cell cell = line.cells[i];
        const bool wide = cell.has(cell_flag::wide) && i + 1 < n && line.cells[i + 1].has(cell_flag::spacer);
        if (cell.has(cell_flag::spacer)) {
            cell.ch = U' ';  // a second half without its first: a blank
            cell.flags &= static_cast<std::uint16_t>(~cell_flag::spacer);
        }
        if (cell.has(cell_flag::wide) && !wide) cell.flags &= static_cast<std::uint16_t>(~cell_flag::wide);
        const int need = wide ? 2 : 1;
        if (static_cast<int>(row->cells.size()) + need > columns) {
            if (static_cast<int>(row->cells.size()) < columns) {  // a wide character wraps whole
                Cell filler;
                filler.flags = cell_flag::wrap_filler;
                row->cells.push_back(filler);
            }
            row->wrapped = true;
            out.emplace_back();
            row = &out.back();
            row->cells.reserve(static_cast<std::size_t>(columns));
        }
        const int column = static_cast<int>(row->cells.size());
        if (cursor && !cursor->found && cursor->index == i) {
            cursor->found = true;
            cursor->row = out.size() - 1;
            cursor->column = column;
        }
        while (zw < line.zero_width.size() && line.zero_width[zw].first < i) ++zw;
        if (zw < line.zero_width.size() && line.zero_width[zw].first == i) {
            row->zero_width.push_back(ZeroWidth{static_cast<std::uint16_t>(column), line.zero_width[zw].second});
            cell.flags |= cell_flag::combining;
        } else {
            cell.flags &= static_cast<std::uint16_t>(~cell_flag::combining);
        }
        row->cells.push_back(cell);
        if (wide) {
            row->cells.push_back(line.cells[++i]);
            row->cells.back().flags &= static_cast<std::uint16_t>(~cell_flag::combining);
        }
    }
    if (cursor && cursor->found && cursor->after) {
        // After its cell: at the next column, or waiting to wrap at the end of the row.
        const Row& r = out[cursor->row];
        const int width = r.cells[static_cast<std::size_t>(cursor->column)].has(cell_flag::wide) ? 2 : 1;
        if (cursor->column + width < columns) {
            cursor->column += width;
            cursor->after = false;
        } else {
            cursor->column = columns - 1;
        }
    }
}

}  // namespace

void Emulator::resize(int columns, int lines) {
    columns = std::clamp(columns, 2, 65'535);
    lines = std::clamp(lines, 1, 65'535);
    if (columns == columns_ && lines == lines_) return;
    selection_.reset();
    reflow_main(columns, lines);
    cut_alternate(columns, lines);

    const int old_columns = columns_;
    columns_ = columns;
    lines_ = lines;
    tab_stops_.resize(static_cast<std::size_t>(columns), false);
    for (int c = (old_columns + 7) / 8 * 8; c < columns; c += 8) tab_stops_[static_cast<std::size_t>(c)] = true;
    top_ = 0;
    bottom_ = lines - 1;
    for (SavedCursor* s : {&saved_main_, &saved_alt_}) {
        s->cursor.row = std::min(s->cursor.row, lines - 1);
        s->cursor.column = std::min(s->cursor.column, columns - 1);
    }
    display_offset_ = std::min(display_offset_, scrollback_lines());
}

void Emulator::reflow_main(int columns, int lines) {
    const bool main_shown = !modes_.alternate_screen;
    // The main screen's cursor: the live one, or the one saved on entering the other screen.
    Cursor& cursor = main_shown ? cursor_ : saved_main_.cursor;

    // Rows below both the cursor and the last written row are empty space, not content.
    int last_row = std::min(cursor.row, lines_ - 1);
    for (int r = lines_ - 1; r > last_row; --r) {
        const Row& row = main_rows_[static_cast<std::size_t>(r)];
        if (row.wrapped || content_length(row) > 0) {
            last_row = r;
            break;
        }
    }

    std::vector<Row> out;
    out.reserve(scrollback_.size() + static_cast<std::size_t>(lines));
    TrackedCursor tracked;
    LogicalLine line;
    bool tracking = false;
    auto finish_line = [&] {
        if (tracking && line.cells.size() <= tracked.index) line.cells.resize(tracked.index + 1);
        rewrap(line, columns, out, tracking ? &tracked : nullptr);
        tracking = false;
        line.cells.clear();
        line.zero_width.clear();
    };
    auto add_row = [&](const Row& row, bool on_screen, int screen_row) {
        const std::size_t base = line.cells.size();
        // A wrapped row's text runs to its last column (a scrollback row was stored without
        // its trailing blanks, but they were written); a wide character's filler is no text.
        std::size_t n = content_length(row);
        if (row.wrapped) {
            n = static_cast<std::size_t>(columns_);
            if (row.cells.size() >= n && row.cells[n - 1].has(cell_flag::wrap_filler)) --n;
        }
        const std::size_t stored = std::min(n, row.cells.size());
        line.cells.insert(line.cells.end(), row.cells.begin(), row.cells.begin() + static_cast<std::ptrdiff_t>(stored));
        line.cells.resize(base + n);
        for (const ZeroWidth& z : row.zero_width)
            if (z.column < n) line.zero_width.emplace_back(base + z.column, z.chars);
        if (on_screen && screen_row == cursor.row) {
            int column = cursor.column;
            const auto at = static_cast<std::size_t>(column);
            if (column > 0 && at < row.cells.size() && row.cells[at].has(cell_flag::spacer)) --column;
            tracking = true;
            tracked.index = base + static_cast<std::size_t>(column);
            tracked.after = cursor.pending_wrap;
        }
        if (!row.wrapped) finish_line();
    };
    for (const Row& row : scrollback_) add_row(row, false, 0);
    for (int r = 0; r <= last_row; ++r) add_row(main_rows_[static_cast<std::size_t>(r)], true, r);
    if (!line.cells.empty() || tracking) finish_line();
    if (!out.empty()) out.back().wrapped = false;

    const std::size_t total = out.size();
    const std::size_t screen_top =
        total > static_cast<std::size_t>(lines) ? total - static_cast<std::size_t>(lines) : 0;

    const std::int64_t old_scrollback = static_cast<std::int64_t>(scrollback_.size());
    scrollback_.clear();
    const std::size_t first_kept = screen_top > scrollback_limit_ ? screen_top - scrollback_limit_ : 0;
    for (std::size_t i = first_kept; i < screen_top; ++i) {
        Row& row = out[i];
        row.cells.resize(content_length(row));
        row.cells.shrink_to_fit();
        scrollback_.push_back(std::move(row));
    }
    lines_scrolled_ = std::max(lines_scrolled_ + static_cast<std::int64_t>(scrollback_.size()) - old_scrollback,
                               static_cast<std::int64_t>(scrollback_.size()));

    main_rows_.assign(static_cast<std::size_t>(lines), Row{});
    for (std::size_t i = screen_top; i < total; ++i) main_rows_[i - screen_top] = std::move(out[i]);
    for (Row& row : main_rows_) row.cells.resize(static_cast<std::size_t>(columns), Cell{});

    if (tracked.found && tracked.row >= screen_top) {
        cursor.row = static_cast<int>(tracked.row - screen_top);
        cursor.column = tracked.column;
        cursor.pending_wrap = tracked.after;
    } else {
        cursor.row = 0;
        cursor.column = std::min(cursor.column, columns - 1);
        cursor.pending_wrap = false;
    }
}

void Emulator::cut_alternate(int columns, int lines) {
    alt_rows_.resize(static_cast<std::size_t>(lines));
    for (Row& row : alt_rows_) {
        if (row.cells.size() > static_cast<std::size_t>(columns)) {
            row.wrapped = false;
            Cell& last = row.cells[static_cast<std::size_t>(columns - 1)];
            if (last.has(cell_flag::wide)) {  // its second half is cut off
                last.ch = U' ';
                last.flags &= static_cast<std::uint16_t>(~(cell_flag::wide | cell_flag::combining));
                std::erase_if(row.zero_width, [&](const ZeroWidth& z) { return z.column == columns - 1; });
            }
            std::erase_if(row.zero_width, [&](const ZeroWidth& z) { return z.column >= columns; });
        }
        row.cells.resize(static_cast<std::size_t>(columns), Cell{});
    }
    if (modes_.alternate_screen) {
        cursor_.row = std::min(cursor_.row, lines - 1);
        if (cursor_.column >= columns) {
            cursor_.column = columns - 1;
            cursor_.pending_wrap = false;
        }
    }
}

}  // namespace quillon::terminal
